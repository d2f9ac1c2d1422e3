// The watchdog that keeps a dialog nobody answers from hanging a test run.
#include "common/modalwatchdog.h"
#include "qttestapp.h"

#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

namespace {

using namespace std::chrono_literals;

class ModalWatchdogTest : public Norvak::Test::QtAppTest {};

TEST_F(ModalWatchdogTest, ADialogNobodyAnswersFailsTheTestByItsTitleAndCloses) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Nobody answers"));
    // Neither Rejected (0) nor Accepted (1), so the later check shows that exec() really returned
    // a result.
    int result = -1;
    const auto start = std::chrono::steady_clock::now();
    // Passes only if the block yields exactly one non-fatal failure containing the given text.
    EXPECT_NONFATAL_FAILURE(
        {
            Norvak::Test::ModalDialogWatchdog dog(200ms);
            result = dialog.exec();
        },
        "QDialog \"Nobody answers\"");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST_F(ModalWatchdogTest, AnInnerBoxIsClosedFirstThenTheDialogUnderIt) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Outer"));
    // The zero timer fires once exec() below runs its loop, so the box opens nested inside the
    // dialog.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QMessageBox::question(&dialog, QStringLiteral("Inner"), QStringLiteral("Still there?"));
    });
    ::testing::TestPartResultArray failures;
    {
        // Collects this thread's failures in the array instead of failing this test.
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        Norvak::Test::ModalDialogWatchdog dog(200ms);
        dialog.exec();
    }
    // Stops here on any other count, since the lines below index both entries. Their order is the
    // closing order: the inner box must return before the outer exec() can.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_THAT(failures.GetTestPartResult(0).message(), ::testing::HasSubstr("QMessageBox \"Inner\""));
    EXPECT_THAT(failures.GetTestPartResult(1).message(), ::testing::HasSubstr("QDialog \"Outer\""));
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
