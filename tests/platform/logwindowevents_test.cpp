/*
 * Checks that a log window's close report waits in Qt's event queue and reaches the WindowManager
 * only when the loop runs. Each report names a log to print, or 0 for none, and the window it
 * concerns; a LogWindowClosedReceiver hands it to the manager it was built with. The tests open
 * fake windows through the fixture, post a report, call runEventLoopOnce and then look at the
 * window count, the destroyed flag and the ShowPrintPreview events. A receiver must exist before
 * the post, or the post returns false.
 */
#include "managers/windowmanagertestutil.h"
#include "platform/guijobreceiver.h"
#include "platform/logwindowevents.h"
#include "qttestapp.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace WindowManagerTesting;
using Norvak::Platform::LogWindowClosedReceiver;
using Norvak::Platform::postLogWindowClosed;
using Norvak::Test::ensureApplication;

constexpr int DEVICE = 0;
constexpr int MANUAL = 1;

void runEventLoopOnce() {
    // A report handled here may post another from a window's destructor.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

class LogWindowEventsTest : public WindowManagerFixture {
protected:
    void SetUp() override {
        ensureApplication();
        WindowManagerFixture::SetUp();
    }
    void TearDown() override {
        // Cleared before the base teardown, so that a window destroyed from here on posts no
        // further report.
        factory.onClose = nullptr;
        factory.onDestroy = nullptr;
        WindowManagerFixture::TearDown();
    }
};

TEST_F(LogWindowEventsTest, EventTypeIsAUserTypeOfItsOwn) {
    const QEvent::Type type = LogWindowClosedReceiver::eventType();
    EXPECT_GE(type, QEvent::User);
    EXPECT_LE(type, QEvent::MaxUser);
    EXPECT_EQ(LogWindowClosedReceiver::eventType(), type);
    // Both kinds of event are told apart by type alone, so a shared number would mix them up.
    EXPECT_NE(type, Norvak::Platform::GuiJobReceiver::jobEventType());
}

TEST_F(LogWindowEventsTest, ReportTravelsThroughTheEventLoop) {
    writeLog(3, DEVICE);
    LogWindowClosedReceiver receiver(manager());
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    openDetails(3);
    WindowRecord* record = factory.latest(3);
    EventSpy<Tr::ShowPrintPreview> spy;

    // As the form's close handling does: report and return, still alive.
    ASSERT_TRUE(postLogWindowClosed(3, record->window));
    // The post has only queued the report: the window still counts as open and no preview has been
    // asked for.
    EXPECT_FALSE(record->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_TRUE(spy.values.empty());

    runEventLoopOnce();
    EXPECT_TRUE(record->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 0);
    // Closing the last window also hides the bound close-all action.
    EXPECT_FALSE(closeAll.visible);
    ASSERT_EQ(spy.values.size(), 1u);
    EXPECT_EQ(spy.values[0].kind, Tr::ShowPrintPreview::Kind::LogDetails);
    EXPECT_EQ(spy.values[0].logIds, std::vector<int>{3});
}

TEST_F(LogWindowEventsTest, ReportFromADestructorNeverTakesANewerWindow) {
    writeLog(1, DEVICE);
    writeLog(2, MANUAL);
    LogWindowClosedReceiver receiver(manager());
    // Like the details form: once more from the destructor, with no print.
    factory.onDestroy = [](FakeWindow& w) { postLogWindowClosed(0, &w); };
    openDetails(1);
    openDetails(2);
    ASSERT_TRUE(postLogWindowClosed(0, factory.latest(1)->window));
    // Handling the first report destroys window 1, whose destructor posts a second one for the
    // same pointer. That one must not close window 2.
    runEventLoopOnce();
    EXPECT_TRUE(factory.latest(1)->destroyed);

    // Close-all destroys at once; the windows' late reports find nothing, also
    // once a new window of the same log is open.
    manager().closeAllWindows();
    // Window 2's report is already queued; without the hook, the new window for log 1 adds none of
    // its own.
    factory.onDestroy = nullptr;
    openDetails(1);
    EventSpy<Tr::ShowPrintPreview> spy;
    runEventLoopOnce();
    EXPECT_FALSE(factory.latest(1)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_TRUE(spy.values.empty());
}

TEST_F(LogWindowEventsTest, ReportsQueuedWhenTheReceiverGoesAreDropped) {
    writeLog(1, DEVICE);
    openDetails(1);
    {
        // The receiver is destroyed before the loop runs, and Qt discards events still queued for
        // a destroyed object.
        LogWindowClosedReceiver receiver(manager());
        ASSERT_TRUE(postLogWindowClosed(1, factory.latest(1)->window));
    }
    EventSpy<Tr::ShowPrintPreview> spy;
    runEventLoopOnce();
    EXPECT_FALSE(factory.latest(1)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_TRUE(spy.values.empty());
}

TEST_F(LogWindowEventsTest, WithoutAReceiverOrAWindowNothingIsPosted) {
    writeLog(1, DEVICE);
    openDetails(1);
    EXPECT_FALSE(postLogWindowClosed(0, factory.latest(1)->window));
    EXPECT_NE(errorLog().find("VERIFY"), std::string::npos);

    LogWindowClosedReceiver receiver(manager());
    // A receiver exists now, so it is the null window alone that makes the post fail.
    EXPECT_FALSE(postLogWindowClosed(0, nullptr));
    runEventLoopOnce();
    EXPECT_EQ(manager().openWindowCount(), 1);
}

TEST_F(LogWindowEventsTest, ReportsGoToTheNewestReceiver) {
    writeLog(1, DEVICE);
    openDetails(1);
    LogWindowClosedReceiver first(manager());
    Tr::WindowManager other;
    {
        // Bound to a manager that has no windows, so a report delivered here leaves the fixture's
        // window open.
        LogWindowClosedReceiver second(other);
        ASSERT_TRUE(postLogWindowClosed(0, factory.latest(1)->window));
        runEventLoopOnce();
        EXPECT_EQ(manager().openWindowCount(), 1) << "the report went to the other manager";
    }
    // The newest is gone and nothing takes its place.
    EXPECT_FALSE(postLogWindowClosed(0, factory.latest(1)->window));
}

TEST_F(LogWindowEventsTest, OtherEventsAreNotActedOn) {
    writeLog(1, DEVICE);
    openDetails(1);
    LogWindowClosedReceiver receiver(manager());
    QEvent unrelated(static_cast<QEvent::Type>(QEvent::registerEventType()));
    // sendEvent calls the receiver directly, so the result can be checked without running the
    // loop.
    QCoreApplication::sendEvent(&receiver, &unrelated);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_FALSE(factory.latest(1)->destroyed);
}

} // namespace
