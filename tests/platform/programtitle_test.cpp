/*
 * Checks the application name and version that nameApplication sets, and the caption and text of a
 * message box raised through the toolkit's handler. These settings are global, so the fixture puts
 * name and version back and clears the handler after each test.
 */
#include "common/boxanswer.h"
#include "platform/messageboxhandler.h"
#include "platform/programtitle.h"
#include "qttestapp.h"
#include "toolkit/messagebox.h"
#include "toolkit/version.h"

#include <QGuiApplication>

using namespace Norvak;

namespace {

class ProgramTitleTest : public Test::QtAppTest {
protected:
    void TearDown() override {
        QCoreApplication::setApplicationName(m_name);
        QCoreApplication::setApplicationVersion(m_version);
        SwToolkit::setMessageHandler({});
        QtAppTest::TearDown();
    }

private:
    // Read while googletest constructs the fixture, which it does anew for each test, so these
    // hold the values from before the body calls nameApplication.
    QString m_name = QCoreApplication::applicationName();
    QString m_version = QCoreApplication::applicationVersion();
};

TEST_F(ProgramTitleTest, TheApplicationHasANameAndAVersionButNoDisplayName) {
    Platform::nameApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), "kelvadozolt");
    const VersionInfo version;
    // Each arg fills the lowest numbered marker left: 2, 5 and 1 give "2.5.1".
    EXPECT_EQ(QCoreApplication::applicationVersion(),
              QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.release));
    // A display name that was set is added to every window title ("Remove
    // User — Norvak Kelvado Zolt"); without one Qt falls back to the name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST_F(ProgramTitleTest, AFailureMessageHasTheProgramsNameAsCaption) {
    Platform::nameApplication();
    Platform::installMessageBoxHandler();
    Norvak::Test::Answer answer;
    answer.button = QMessageBox::Ok;
    // Armed before showMessage, since the answer is checked as soon as that call returns.
    answer.arm();
    SwToolkit::showMessage("PROPERTY NAME ERROR!");
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.caption, "Norvak Kelvado Zolt");
    EXPECT_EQ(answer.text, "PROPERTY NAME ERROR!");
}

} // namespace
