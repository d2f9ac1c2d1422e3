/*
 * Checks how the window manager opens, places, counts and closes log windows, using a fake factory
 * that records what happens to each window. A test writes log files, asks for their windows by
 * event, and the log's type decides between a details window and a manual one. Windows go away
 * through a close report, a close event, close-all, a change of factory or the end of the manager.
 * The factory's records outlive the windows, so a test can still read them after a close. Along
 * the way the close-all action is expected to be visible just while windows are open, as long as
 * it is bound.
 */
#include "managers/windowmanagertestutil.h"

#include "toolkit/clock.h"
#include "toolkit/datetime.h"

#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace WindowManagerTesting;
using Tr::LogDetailsData;
using Tr::ShowPrintPreview;

// Log types as the log files hold them: 0 gets a details window and 1 a manual one. A log of
// another type, such as 2 further down, gets no window.
constexpr int DEVICE = 0;
constexpr int MANUAL = 1;

using WindowManagerTest = WindowManagerFixture;

// The second request finds the window already open for this log id and shows it again, so the
// factory builds one window and counts two shows.
TEST_F(WindowManagerTest, SecondRequestShowsTheOpenWindowAgain) {
    writeLog(1, DEVICE);
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    openDetails(1);
    openDetails(1);
    ASSERT_EQ(factory.windows.size(), 1u);
    EXPECT_EQ(factory.windows[0]->kind, WindowRecord::Details);
    EXPECT_EQ(factory.windows[0]->shows, 2);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_TRUE(closeAll.visible);
}

TEST_F(WindowManagerTest, ManualLogOpensItsOwnWindowOnce) {
    writeLog(7, MANUAL);
    openDetails(7);
    openDetails(7);
    ASSERT_EQ(factory.windows.size(), 1u);
    EXPECT_EQ(factory.windows[0]->kind, WindowRecord::Manual);
    EXPECT_FALSE(factory.windows[0]->newLog);
    EXPECT_EQ(factory.windows[0]->shows, 2);
    EXPECT_EQ(manager().openWindowCount(), 1);
}

// Windows of one kind opened in the order given, each where its form puts it
// (at the top 0), on a work area that holds a window with its top-left
// corner up to a left edge and a top; where every window lies in the end.
constexpr int NO_EDGE = std::numeric_limits<int>::max();

// Both limits are inclusive, and a case that leaves them out has no edge, since no int is greater
// than NO_EDGE. The placed list is in the order of opening, not of log ids.
struct CascadeCase {
    const char* name;
    std::vector<std::pair<int, int>> open;   // log id, left edge
    std::vector<std::pair<int, int>> placed; // left, top
    int lastLeft = NO_EDGE;
    int lastTop = NO_EDGE;
};

// A new window tries its own left edge, then steps 25 right and 25 down until no window of its
// kind has that left edge. Only left edges count as taken: with windows at 100 and 125, both at
// top 0, a third that wants 100 skips 125 and lands at 150, two steps down at top 50. A gap is
// used first: with 100 and 150 taken, it lands at 125, 25.
TEST_F(WindowManagerTest, NewWindowMovesOffTheLeftEdgesOfItsKind) {
    // When the next step would leave the area, the place with the fewest windows wins, the first
    // of them on a tie. With a last left edge of 150, windows at 100, 125 and 150 hold one each,
    // so the fourth goes back to 100, 0. Now 100 holds two, so the fifth goes to 125, 25.
    const CascadeCase cases[] = {
        {"first window stays", {{1, 100}}, {{100, 0}}},
        {"second at the same edge", {{1, 100}, {2, 100}}, {{100, 0}, {125, 25}}},
        {"elsewhere stays", {{1, 100}, {2, 300}}, {{100, 0}, {300, 0}}},
        {"x, x+25 then x", {{1, 100}, {2, 125}, {3, 100}}, {{100, 0}, {125, 0}, {150, 50}}},
        {"lower id at x+25", {{1, 125}, {2, 100}, {3, 100}}, {{125, 0}, {100, 0}, {150, 50}}},
        {"new id below the others", {{5, 125}, {6, 100}, {1, 100}}, {{125, 0}, {100, 0}, {150, 50}}},
        {"gap is filled", {{1, 100}, {2, 150}, {3, 100}}, {{100, 0}, {150, 0}, {125, 25}}},
        {"chain of four",
         {{4, 175}, {3, 150}, {2, 125}, {1, 100}, {9, 100}},
         {{175, 0}, {150, 0}, {125, 0}, {100, 0}, {200, 100}}},
        // Past the area's edge the cascade starts over at the place with the
        // fewest windows, the first of those.
        {"every place taken: back to the first",
         {{1, 100}, {2, 100}, {3, 100}, {4, 100}},
         {{100, 0}, {125, 25}, {150, 50}, {100, 0}},
         150},
        {"then on to the next",
         {{1, 100}, {2, 100}, {3, 100}, {4, 100}, {5, 100}},
         {{100, 0}, {125, 25}, {150, 50}, {100, 0}, {125, 25}},
         150},
        {"no room for a second place", {{1, 100}, {2, 100}}, {{100, 0}, {100, 0}}, 110},
        {"the bottom edge ends it too",
         {{1, 100}, {2, 100}, {3, 100}},
         {{100, 0}, {125, 25}, {100, 0}},
         NO_EDGE,
         25},
        {"the last place that fits",
         {{1, 100}, {2, 100}, {3, 100}},
         {{100, 0}, {125, 25}, {150, 50}},
         150,
         50},
    };
    for (const CascadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager goes before the records are cleared, because its end closes the windows of
        // the case before and those closes are still recorded.
        destroyManager();
        factory.windows.clear();
        factory.leftFor.clear();
        factory.fits = [&c](int left, int top) { return left <= c.lastLeft && top <= c.lastTop; };
        // The cases use the same log ids again, so no log loaded for an earlier case may stay in
        // the cache.
        cache()->clear();
        // Builds the new manager now: the requests below are events, and without a listener they
        // would be lost.
        manager();
        for (const auto& [id, left] : c.open) {
            writeLog(id, DEVICE);
            factory.leftFor[id] = left;
        }
        for (const auto& [id, left] : c.open)
            openDetails(id);
        ASSERT_EQ(factory.windows.size(), c.open.size());
        std::vector<std::pair<int, int>> placed;
        for (const auto& window : factory.windows)
            placed.emplace_back(window->left, window->top);
        EXPECT_EQ(placed, c.placed);
    }
    // The function refers to a case in the local table, so it must not stay in the factory once
    // this test returns.
    factory.fits = nullptr;
}

// The cascade is kept per kind: a details window and a manual one may share the default edge, and
// the second of either kind moves by one step of 25.
TEST_F(WindowManagerTest, DetailsAndManualWindowsDoNotPushEachOther) {
    writeLog(1, DEVICE);
    writeLog(2, MANUAL);
    writeLog(3, DEVICE);
    writeLog(4, MANUAL);
    openDetails(1);
    openDetails(2);
    EXPECT_EQ(factory.latest(1)->left, DEFAULT_LEFT);
    EXPECT_EQ(factory.latest(2)->left, DEFAULT_LEFT);
    openDetails(3);
    openDetails(4);
    EXPECT_EQ(factory.latest(3)->left, DEFAULT_LEFT + 25);
    EXPECT_EQ(factory.latest(4)->left, DEFAULT_LEFT + 25);
    EXPECT_EQ(manager().openWindowCount(), 4);
}

// Stands still, so two readings of the current time are equal and a start time can be compared
// exactly.
class FixedWallClock final : public Sw::IClock {
public:
    std::chrono::steady_clock::time_point monotonicNow() const override { return {}; }
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::from_time_t(1700000000);
    }
};

TEST_F(WindowManagerTest, CreateManualLogOpensANewLogUnplaced) {
    FixedWallClock clock;
    Sw::setClock(&clock);
    writeLog(1, MANUAL);
    FakeAction closeAll;
    FakeAction create;
    manager().bindActions(&closeAll, &create);
    EXPECT_TRUE(create.enabled);
    // An open manual window already takes the default left edge. If the new log's window were
    // cascaded, it would land 25 further right, which the check on its left edge would show.
    openDetails(1);
    manager().createManualLog();
    // The clock is a local object and a failed ASSERT leaves the test at once, so it is taken out
    // before the first of them. It goes back in briefly below to read the same instant for the
    // comparison.
    Sw::setClock(nullptr);

    ASSERT_EQ(creator.headers.size(), 1u);
    const Tr::NewLogHeader& h = creator.headers[0];
    EXPECT_EQ(h.trainingEffect, 0);
    EXPECT_EQ(h.footDistance, 0);
    EXPECT_EQ(h.bikeDistance, 0);
    EXPECT_EQ(h.gpsDistance, 0);
    Sw::setClock(&clock);
    EXPECT_EQ(h.startTime, Sw::NowTimeType());
    Sw::setClock(nullptr);

    // 500 is the id under which the creator's new log is found in the cache.
    WindowRecord* created = factory.latest(500);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->kind, WindowRecord::Manual);
    EXPECT_TRUE(created->newLog);
    EXPECT_EQ(created->shows, 1);
    EXPECT_EQ(created->left, DEFAULT_LEFT) << "a new manual log opens where its form puts it";
    EXPECT_EQ(cache()->getLog(500)->logType()->get(), MANUAL);
    EXPECT_EQ(manager().openWindowCount(), 2);
    EXPECT_TRUE(closeAll.visible);

    // Asking for it again shows the same window.
    openDetails(500);
    // The window of a new log is registered under its log id like any other, so the request finds
    // it.
    EXPECT_EQ(factory.windows.size(), 2u);
    EXPECT_EQ(created->shows, 2);
}

TEST_F(WindowManagerTest, CreateManualLogWithoutALogOpensNothing) {
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    creator.refuse = true;
    manager().createManualLog();
    // The creator was asked and gave no log; the request ends there, with no window and the action
    // still hidden.
    EXPECT_EQ(creator.headers.size(), 1u);
    EXPECT_TRUE(factory.windows.empty());
    EXPECT_EQ(manager().openWindowCount(), 0);
    EXPECT_FALSE(closeAll.visible);
}

TEST_F(WindowManagerTest, CreateManualLogNeedsACreatorAndAFactory) {
    manager().setLogCreator(nullptr);
    manager().createManualLog();
    EXPECT_TRUE(factory.windows.empty());
    EXPECT_NE(errorLog().find("VERIFY"), std::string::npos);

    // Without windows the log would be made and could never be kept or dropped.
    manager().setLogCreator(&creator);
    manager().setWindowFactory(nullptr);
    manager().createManualLog();
    // The missing factory is noticed before the creator is asked, so not even a header was passed
    // on.
    EXPECT_TRUE(creator.headers.empty());
    EXPECT_EQ(manager().openWindowCount(), 0);
}

TEST_F(WindowManagerTest, ClosedWindowIsDestroyedAndReleasesItsLog) {
    writeLog(1, DEVICE);
    writeLog(2, DEVICE);
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    openDetails(1);
    openDetails(2);
    // A weak pointer, so that the test itself does not keep the log alive and the use count below
    // stays meaningful.
    std::weak_ptr<Tr::TrainingLog> log = cache()->getLog(1);

    // The window itself holds no reference here: the manager keeps the log
    // loaded while a stream of other logs passes through the cache.
    for (int id = 1000; id < 1200; ++id)
        cache()->getLog(id);
    EXPECT_FALSE(log.expired());
    // The same object, not a second copy read from the file after the first was dropped.
    EXPECT_EQ(cache()->getLog(1).get(), log.lock().get());

    WindowRecord* first = factory.latest(1);
    // The first argument is the id of a log to print, and 0 asks for no print. The record stays
    // readable afterwards because the factory holds it, not the window.
    manager().windowClosed(0, first->handle);
    EXPECT_TRUE(first->destroyed);
    EXPECT_FALSE(factory.latest(2)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_TRUE(closeAll.visible);
    EXPECT_EQ(log.use_count(), 1) << "only the cache holds the log now";
    for (int id = 2000; id < 2200; ++id)
        cache()->getLog(id);
    // With the manager's reference gone, the same kind of stream of 200 other logs now pushes the
    // log out of the cache.
    EXPECT_TRUE(log.expired());

    manager().windowClosed(0, factory.latest(2)->handle);
    EXPECT_EQ(manager().openWindowCount(), 0);
    EXPECT_FALSE(closeAll.visible) << "the last close hides the close-all action";

    // Opened again, it is a new window.
    openDetails(1);
    // The factory keeps the records of the two closed windows, so the new one is the third.
    EXPECT_EQ(factory.windows.size(), 3u);
}

TEST_F(WindowManagerTest, ManualWindowClosesTheSameWay) {
    writeLog(3, MANUAL);
    openDetails(3);
    manager().windowClosed(0, factory.latest(3)->handle);
    EXPECT_TRUE(factory.latest(3)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 0);
}

TEST_F(WindowManagerTest, PrintRequestIsPublishedOnceBeforeTheWindowGoes) {
    writeLog(4, DEVICE);
    openDetails(4);
    WindowRecord* window = factory.latest(4);
    bool windowAliveAtPublish = false;
    // Starts at -1 so that a handler that never ran cannot be mistaken for a count of 0.
    int countAtPublish = -1;
    // Looks at the state from inside the publication: the preview request goes out while the
    // window still exists and is still counted, and the window is destroyed after that.
    EventSpy<ShowPrintPreview> spy([&](const ShowPrintPreview&) {
        windowAliveAtPublish = !window->destroyed;
        countAtPublish = manager().openWindowCount();
    });
    manager().windowClosed(4, window->handle);

    ASSERT_EQ(spy.values.size(), 1u);
    const ShowPrintPreview& p = spy.values[0];
    EXPECT_EQ(p.kind, ShowPrintPreview::Kind::LogDetails);
    EXPECT_EQ(p.logIds, std::vector<int>{4});
    EXPECT_TRUE(p.title.empty());
    EXPECT_TRUE(p.texts.empty());
    EXPECT_TRUE(p.series.empty());
    EXPECT_TRUE(windowAliveAtPublish);
    EXPECT_EQ(countAtPublish, 1);
    EXPECT_TRUE(window->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 0);
}

TEST_F(WindowManagerTest, ReportOfAnUnknownWindowOnlyRefreshesTheAction) {
    writeLog(1, DEVICE);
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    openDetails(1);
    EventSpy<ShowPrintPreview> spy;
    closeAll.visible = false; // so the refresh shows
    const int calls = closeAll.visibleCalls;

    // No window has this handle, so nothing is closed, but the close-all action is still set again
    // from the current count, exactly once.
    manager().windowClosed(0, factory.latest(1)->handle + 1000);
    EXPECT_TRUE(spy.values.empty());
    EXPECT_FALSE(factory.latest(1)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_TRUE(closeAll.visible);
    EXPECT_EQ(closeAll.visibleCalls, calls + 1);

    // A print request still goes out.
    manager().windowClosed(9, 0);
    // Printing does not depend on finding the window: handle 0 belongs to none, and the request
    // for log 9 is published all the same.
    ASSERT_EQ(spy.values.size(), 1u);
    EXPECT_EQ(spy.values[0].logIds, std::vector<int>{9});
    EXPECT_EQ(manager().openWindowCount(), 1);
}

TEST_F(WindowManagerTest, NegativePrintIdAsksForNoPrint) {
    writeLog(1, DEVICE);
    openDetails(1);
    EventSpy<ShowPrintPreview> spy;
    // A negative id counts as no print request, just like 0, and the window closes as usual.
    manager().windowClosed(-1, factory.latest(1)->handle);
    EXPECT_TRUE(spy.values.empty());
    EXPECT_EQ(manager().openWindowCount(), 0);
}

TEST_F(WindowManagerTest, CloseAllClosesDetailsThenManualInKeyOrder) {
    writeLog(5, DEVICE);
    writeLog(2, DEVICE);
    writeLog(3, MANUAL);
    writeLog(1, MANUAL);
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    for (int id : {5, 2, 3, 1})
        openDetails(id);
    EXPECT_TRUE(closeAll.visible);

    // The order is by kind first and then by rising log id, whatever the order of opening: 5, 2,
    // 3, 1 were opened, and they close as 2, 5, 1, 3.
    manager().closeAllWindows();
    EXPECT_EQ(factory.latest(2)->closeOrder, 0);
    EXPECT_EQ(factory.latest(5)->closeOrder, 1);
    EXPECT_EQ(factory.latest(1)->closeOrder, 2);
    EXPECT_EQ(factory.latest(3)->closeOrder, 3);
    for (const auto& w : factory.windows) {
        EXPECT_EQ(w->closes, 1);
        EXPECT_TRUE(w->destroyed);
    }
    EXPECT_EQ(manager().openWindowCount(), 0);
    EXPECT_FALSE(closeAll.visible);
}

TEST_F(WindowManagerTest, CloseAllEventAndEmptyCloseAll) {
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    manager().closeAllWindows();
    EXPECT_EQ(manager().openWindowCount(), 0);
    EXPECT_FALSE(closeAll.visible);

    writeLog(1, DEVICE);
    openDetails(1);
    // The event has the same effect as calling closeAllWindows, and it is complete once the
    // constructor returns.
    Sw::TValueEvent<Tr::CloseAllData> e(Tr::CloseAllData{});
    EXPECT_TRUE(factory.latest(1)->destroyed);
    EXPECT_EQ(factory.latest(1)->closes, 1);
    EXPECT_EQ(manager().openWindowCount(), 0);
    EXPECT_FALSE(closeAll.visible);
}

TEST_F(WindowManagerTest, ReportsPostedWhileClosingAllArriveLate) {
    writeLog(1, DEVICE);
    writeLog(2, MANUAL);
    // Each window posts its report from its close handling; they are handled
    // after close-all has destroyed the windows.
    std::vector<std::pair<int, Tr::LogWindowHandle>> posted;
    factory.onClose = [&](FakeWindow& w) { posted.emplace_back(w.record().logId, w.handle()); };
    openDetails(1);
    openDetails(2);
    manager().closeAllWindows();
    ASSERT_EQ(posted.size(), 2u);

    // Opening log 1 again may well reuse the old window's memory; the late
    // reports must not take the new window.
    openDetails(1);
    EventSpy<ShowPrintPreview> spy;
    for (const auto& [logId, handle] : posted)
        manager().windowClosed(logId, handle);
    // The new window has the same log id but another handle, and reports are matched by handle.
    // What is left of each late report is its print request, for logs 1 and 2.
    EXPECT_FALSE(factory.latest(1)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_EQ(spy.values.size(), 2u) << "late print requests still go out";
    // The handler writes to the local list, and the window for log 1 is still open. It closes
    // after this test body has ended, when the list is gone.
    factory.onClose = nullptr;
}

TEST_F(WindowManagerTest, CloseEventFromWithinCloseAllIsHarmless) {
    writeLog(1, DEVICE);
    writeLog(2, DEVICE);
    // A window whose close handling publishes more window requests while close-all runs.
    factory.onClose = [&](FakeWindow& w) {
        Sw::TValueEvent<Tr::CloseLogWindowData> e(Tr::CloseLogWindowData{w.handle()});
        openDetails(2);
    };
    openDetails(1);
    openDetails(2);
    // The handlers can add windows to the factory during close-all, so the checks cover only those
    // that were there before.
    const std::size_t before = factory.windows.size();
    manager().closeAllWindows();
    for (std::size_t i = 0; i < before; ++i) {
        // Each window asks for its own closing while it is being closed, and still gets just one
        // close.
        EXPECT_EQ(factory.windows[i]->closes, 1);
        EXPECT_TRUE(factory.windows[i]->destroyed);
    }
    // What the handlers opened meanwhile is a window like any other.
    int alive = 0;
    for (const auto& w : factory.windows)
        alive += w->destroyed ? 0 : 1;
    EXPECT_EQ(manager().openWindowCount(), alive);
    // Both closing windows asked for log 2, but a log has at most one window, so one is left.
    EXPECT_EQ(alive, 1);
    // The window left open closes later with the manager, and its close must not run this handler
    // and ask for log 2 once more.
    factory.onClose = nullptr;
}

TEST_F(WindowManagerTest, OtherLogTypesAndMissingLogsOpenNothing) {
    writeLog(1, DEVICE);
    writeLog(2, 2);
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    openDetails(1);
    // Counting the calls shows more than the visible flag does: a request that opens nothing must
    // not touch the action at all, even to set the same value.
    const int calls = closeAll.visibleCalls;
    openDetails(2);
    openDetails(77); // no file
    EXPECT_EQ(factory.windows.size(), 1u);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_EQ(closeAll.visibleCalls, calls) << "the action is left as it was";
    EXPECT_TRUE(closeAll.visible);
}

TEST_F(WindowManagerTest, WithoutAFactoryNothingOpensAndAVerifyLineIsWritten) {
    writeLog(1, DEVICE);
    manager().setWindowFactory(nullptr);
    openDetails(1);
    // The request is dropped with a line in the error log, and the log is not counted as open.
    EXPECT_EQ(manager().openWindowCount(), 0);
    EXPECT_TRUE(factory.windows.empty());
    EXPECT_NE(errorLog().find("VERIFY"), std::string::npos);
}

TEST_F(WindowManagerTest, WebUploadDialogRunsForTheLog) {
    Sw::TValueEvent<Tr::OpenWebvoWindowData> e(Tr::OpenWebvoWindowData{12});
    // The dialog is given just the log id: no log file was written for 12, and no window is
    // counted for it.
    EXPECT_EQ(factory.webvoDialogs, std::vector<int>{12});

    manager().setWindowFactory(nullptr);
    Sw::TValueEvent<Tr::OpenWebvoWindowData> again(Tr::OpenWebvoWindowData{13});
    EXPECT_EQ(factory.webvoDialogs, std::vector<int>{12});
    EXPECT_NE(errorLog().find("VERIFY"), std::string::npos);
}

TEST_F(WindowManagerTest, CloseLogWindowEventClosesEitherKind) {
    writeLog(1, DEVICE);
    writeLog(2, MANUAL);
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    openDetails(1);
    openDetails(2);
    EventSpy<ShowPrintPreview> spy;
    // The event carries a handle and no log to print, so either kind of window closes without a
    // preview request. The action stays visible until the second one has gone.
    Sw::TValueEvent<Tr::CloseLogWindowData> manual(Tr::CloseLogWindowData{factory.latest(2)->handle});
    EXPECT_TRUE(factory.latest(2)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 1);
    EXPECT_TRUE(closeAll.visible);
    Sw::TValueEvent<Tr::CloseLogWindowData> details(Tr::CloseLogWindowData{factory.latest(1)->handle});
    EXPECT_TRUE(factory.latest(1)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 0);
    EXPECT_FALSE(closeAll.visible);
    EXPECT_TRUE(spy.values.empty());
}

TEST_F(WindowManagerTest, BindingShowsTheActionOnlyWithOpenWindows) {
    FakeAction closeAll;
    FakeAction create;
    manager().bindActions(&closeAll, &create);
    EXPECT_FALSE(closeAll.visible);
    EXPECT_TRUE(create.enabled);

    writeLog(1, DEVICE);
    openDetails(1);
    FakeAction later;
    later.visible = false;
    manager().bindActions(&later, nullptr);
    // Binding sets the new action at once from the windows already open; it does not wait for the
    // next open or close.
    EXPECT_TRUE(later.visible);

    // Unbound actions are left alone.
    manager().bindActions(nullptr, nullptr);
    manager().closeAllWindows();
    // Close-all left no window open, yet this action still shows, because null bindings made the
    // manager let go of it.
    EXPECT_TRUE(later.visible);
}

TEST_F(WindowManagerTest, ChangingTheFactoryClosesTheWindowsItBuilt) {
    writeLog(1, DEVICE);
    openDetails(1);
    FakeWindowFactory other;
    manager().setWindowFactory(&other);
    // A window belongs to the factory that built it, so the old windows are closed before the new
    // factory takes over and the manager starts again from zero.
    EXPECT_EQ(factory.latest(1)->closes, 1);
    EXPECT_TRUE(factory.latest(1)->destroyed);
    EXPECT_EQ(manager().openWindowCount(), 0);
    openDetails(1);
    ASSERT_EQ(other.windows.size(), 1u);
    // The second factory is local to this test. Switching back closes the window it built and
    // leaves the manager without a pointer to it.
    manager().setWindowFactory(&factory);
    EXPECT_TRUE(other.windows[0]->destroyed);
}

TEST_F(WindowManagerTest, DestroyingTheManagerClosesWindowsAndStopsListening) {
    writeLog(1, DEVICE);
    writeLog(2, MANUAL);
    FakeAction closeAll;
    manager().bindActions(&closeAll, nullptr);
    openDetails(1);
    openDetails(2);
    const int calls = closeAll.visibleCalls;
    destroyManager();
    for (const auto& w : factory.windows) {
        EXPECT_EQ(w->closes, 1);
        EXPECT_TRUE(w->destroyed);
    }
    // Closing the windows as the manager ends must not update the action, so the number of calls
    // stays the same.
    EXPECT_EQ(closeAll.visibleCalls, calls) << "the main window's actions may be gone";

    openDetails(1);
    Sw::TValueEvent<Tr::CloseAllData> closeEvent(Tr::CloseAllData{});
    // Neither event has a listener any more: no third window is built for the request.
    EXPECT_EQ(factory.windows.size(), 2u);
}

// Reopens one log five times and compares the handles pair by pair. A handle is not used again
// even when the log is the same and the old window is gone, so a late close report cannot hit a
// newer window; 0 stays free to mean no window.
TEST_F(WindowManagerTest, HandlesAreNeverShared) {
    writeLog(1, DEVICE);
    std::vector<Tr::LogWindowHandle> handles;
    for (int i = 0; i < 5; ++i) {
        openDetails(1);
        handles.push_back(factory.latest(1)->handle);
        manager().closeAllWindows();
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        EXPECT_NE(handles[i], 0u);
        for (std::size_t j = i + 1; j < handles.size(); ++j)
            EXPECT_NE(handles[i], handles[j]);
    }
}

} // namespace
