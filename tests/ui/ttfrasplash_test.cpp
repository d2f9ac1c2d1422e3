/*
 * Tests the splash frame and its window: the first tick of the start timer picks the first main
 * view from the users and logs at hand, and the picture stays centred as the frame changes size.
 * The timer tests build a frame with open(), which leaves the timer stopped, then call
 * startTimer() and run the event loop until mainView() holds the awaited value. The result is read
 * from that shared model, not from the frame.
 */
#include "common/eventloop.h"
#include "managers/userevents.h"
#include "ui/main/ttfrasplash.h"
#include "userfolderfixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>

using namespace Norvak;
using namespace Norvak::Training;
using namespace std::chrono_literals;

namespace {

class SplashTest : public Test::UserFolderTest {
protected:
    // The frame was built on raw pointers from users and userManager, so it goes before the base
    // class tears down.
    void TearDown() override {
        frame.reset();
        UserFolderTest::TearDown();
    }

    // Expects rather than asserts, since GoogleTest's ASSERT macros need a function that returns
    // void. The 10 ms interval keeps the waits short.
    TTfraSplash& open() {
        frame = std::make_unique<TTfraSplash>(users.get(), userManager.get());
        frame->setTimerInterval(10);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
        return *frame;
    }

    QTimer* timer() const { return frame->findChild<QTimer*>(QStringLiteral("timStart")); }

    std::unique_ptr<TTfraSplash> frame;
};

enum class Start { NoUser, UserWithoutLogs, UserWithLogs };

struct SplashCase {
    Start start;
    PresentationManager::MainVStat view;
};

TEST_F(SplashTest, TheTimerChoosesTheFirstView) {
    const SplashCase cases[] = {
        {Start::NoUser, PresentationManager::Welcome},
        {Start::UserWithoutLogs, PresentationManager::Connect},
        {Start::UserWithLogs, PresentationManager::Training},
    };
    for (const SplashCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.start));
        // Each start on a data folder of its own.
        TearDown();
        // GoogleTest has already run SetUp once and runs TearDown once more at the end, so this
        // order keeps the calls paired: four of each over the three cases.
        SetUp();
        if (c.start != Start::NoUser)
            create("Anna");
        if (c.start == Start::UserWithLogs) {
            ICreateLog& logs = *userManager;
            ASSERT_TRUE(
                logs.createLog(NewLogHeader{1.0, 0, 0, 0, SwToolkit::time_type{2024, 5, 6, 7, 8, 9, 0}}));
        }
        open();
        ASSERT_NE(timer(), nullptr);
        EXPECT_FALSE(timer()->isActive());
        frame->startTimer();
        ASSERT_TRUE(
            Norvak::Test::processUntil([] { return mainView()->get() != PresentationManager::Splash; }));
        EXPECT_EQ(int(mainView()->get()), int(c.view));
        EXPECT_FALSE(timer()->isActive());
    }
}

TEST_F(SplashTest, OnlyTheFirstTickDecides) {
    create("Anna");
    open();
    frame->startTimer();
    ASSERT_TRUE(Norvak::Test::processUntil([] { return mainView()->get() == PresentationManager::Connect; }));

    // Started again, the timer ticks on and chooses nothing.
    mainView()->set(PresentationManager::Splash);
    // Made after the deciding tick, so the spy counts ticks of the second run only.
    QSignalSpy ticks(timer(), &QTimer::timeout);
    frame->startTimer();
    ASSERT_TRUE(Norvak::Test::processUntil([&ticks] { return ticks.count() >= 3; }));
    EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Splash));
}

TEST_F(SplashTest, ThePictureStaysCentredInTheBackground) {
    open();
    QWidget* back = frame->findChild<QWidget*>(QStringLiteral("pnlBack"));
    QWidget* image = frame->findChild<QWidget*>(QStringLiteral("pnlImage"));
    ASSERT_TRUE(back && image);
    EXPECT_EQ(image->size(), QSize(557, 327));
    // In a background of 443 by 270 the picture overhangs: (443 - 557) / 2 is -57 and (270 - 327)
    // / 2 is -28, as integer division drops the half. In one of 1000 by 701 it sits at 221, 187.
    for (const QSize size : {QSize(443, 270), QSize(1000, 701)}) {
        frame->resize(size);
        EXPECT_EQ(image->pos(), QPoint((back->width() - 557) / 2, (back->height() - 327) / 2));
    }
}

TEST_F(SplashTest, TheSplashWindowShowsThePictureAndStartsNoTimer) {
    TTfrmSplash window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Norvak::Test::WAIT_LIMIT_MS));
    EXPECT_EQ(window.size(), QSize(713, 436));
    EXPECT_EQ(window.windowTitle().toStdString(), "Norvak Kelvado Zolt");
    ASSERT_NE(window.frame(), nullptr);
    EXPECT_EQ(window.frame()->geometry(), window.rect());
    auto* title = window.frame()->findChild<QLabel*>(QStringLiteral("LMDLabel5"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Starting up Norvak Kelvado Zolt...");
    // Gives a timer that was started after showing the time to turn up in the checks below.
    Norvak::Test::processFor(100ms);
    EXPECT_FALSE(window.frame()->findChild<QTimer*>(QStringLiteral("timStart"))->isActive());
    EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Splash));
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        window.grab().save(QString::fromUtf8(out) + QStringLiteral("/splash.png"));
}

} // namespace
