/*
 * Exercises SelectionManager, which holds a start and an end model and turns changes to them into
 * published time windows. Input arrives by setting a model, by setWindow or by a RefreshTimeWindow
 * event; output is the stream of TimeWindowEvent that a WindowRecorder collects, next to the
 * models' own values. The two outputs can differ: a published window has its bounds in order,
 * while the models keep what was set. The starting bounds come from the installed clock, so a
 * clock must be in place before a manager is built.
 */
#include "managers/selectionmanager.h"

#include "common/localclock.h"

#include "toolkit/clock.h"
#include "toolkit/datetime.h"
#include "toolkit/valueevent.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::time_type;
using SwToolkit::TValueEvent;
using Test::at;
using Test::LocalClock;

// Every window published while it lives.
struct WindowRecorder {
    WindowRecorder() : proxy(this, &WindowRecorder::onWindow) {}
    void onWindow(const TimeWindowEvent& e) { windows.push_back(e.value); }

    std::vector<TimeWindow> windows;
    // Declared last, so the vector exists before the first event can arrive and is still there
    // when the proxy goes.
    SwToolkit::TValueEventObserverProxy<WindowRecorder, TimeWindowEvent> proxy;
};

void expectWindow(const TimeWindow& w, const time_type& start, const time_type& end) {
    EXPECT_EQ(w.start, start);
    EXPECT_EQ(w.end, end);
}

void refresh() {
    // Constructing the event object is what publishes it, and the observers have run when the
    // constructor returns. The tests read the recorder straight after.
    TValueEvent<RefreshTimeWindow> request(RefreshTimeWindow{});
}

class SelectionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager takes its starting bounds from the clock while it is constructed, so the
        // clock goes in first.
        SwToolkit::setClock(&clock);
        manager = std::make_unique<SelectionManager>();
    }
    void TearDown() override {
        manager.reset();
        SwToolkit::setClock(nullptr);
    }

    LocalClock clock{at(2007, 5, 20, 14, 35, 12)};
    std::unique_ptr<SelectionManager> manager;
    WindowRecorder published;
};

struct InitialCase {
    time_type now;
    time_type start;
    time_type end;
};

// Days are counted on the calendar: 1 March 2008 less thirty days is 31 January because February
// has 29, while 1 March 2007 gives 30 January.
TEST(SelectionManagerInitial, ModelsStartThirtyDaysBackAndEndOneDayAheadKeepingTheTimeOfDay) {
    const InitialCase cases[] = {
        {at(2007, 5, 20, 14, 35, 12, 250), at(2007, 4, 20, 14, 35, 12, 250),
         at(2007, 5, 21, 14, 35, 12, 250)},
        {at(2008, 1, 15, 8), at(2007, 12, 16, 8), at(2008, 1, 16, 8)},
        {at(2007, 4, 10, 12), at(2007, 3, 11, 12), at(2007, 4, 11, 12)}, // across a change of summer time
        {at(2008, 3, 1, 23, 30), at(2008, 1, 31, 23, 30), at(2008, 3, 2, 23, 30)}, // leap year
        {at(2007, 3, 1, 23, 30), at(2007, 1, 30, 23, 30), at(2007, 3, 2, 23, 30)},
        {at(2007, 12, 31, 23, 59, 59, 999), at(2007, 12, 1, 23, 59, 59, 999),
         at(2008, 1, 1, 23, 59, 59, 999)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.now));
        LocalClock clock(c.now);
        SwToolkit::setClock(&clock);
        WindowRecorder published;
        SelectionManager manager;
        // The bounds are read below without this clock, so they must have been fixed at
        // construction.
        SwToolkit::setClock(nullptr);

        EXPECT_EQ(manager.getStartTime()->get(), c.start);
        EXPECT_EQ(manager.getEndTime()->get(), c.end);
        EXPECT_TRUE(published.windows.empty()) << "construction publishes nothing";
    }
}

// Refresh sends the stored last window, not one built from the models: these already hold dates in
// April and May, yet the window is still the default value.
TEST_F(SelectionManagerTest, RefreshBeforeAnySetPublishesTheZeroWindow) {
    refresh();
    ASSERT_EQ(published.windows.size(), 1u);
    expectWindow(published.windows[0], time_type{}, time_type{});
}

TEST_F(SelectionManagerTest, StartAfterEndIsPublishedInOrderAndTheModelsKeepTheirValues) {
    // 1 May is after the starting 20 April, so this first window needs no swap; the second, from
    // 10 May to 1 May, does.
    manager->getEndTime()->set(at(2007, 5, 1));
    manager->getStartTime()->set(at(2007, 5, 10));

    ASSERT_EQ(published.windows.size(), 2u);
    expectWindow(published.windows[1], at(2007, 5, 1), at(2007, 5, 10));
    EXPECT_EQ(manager->getStartTime()->get(), at(2007, 5, 10));
    EXPECT_EQ(manager->getEndTime()->get(), at(2007, 5, 1));
}

struct OrderCase {
    const char* name;
    time_type start;
    time_type end;
    bool swapped;
};

// The pairs would go wrong if single fields decided: 1 May is later than 30 April though its day
// is smaller, and one millisecond is enough to swap.
TEST_F(SelectionManagerTest, WindowIsOrderedAsDates) {
    const OrderCase cases[] = {
        {"in order", at(2007, 4, 30), at(2007, 5, 1), false},
        {"a year later", at(2008, 1, 1), at(2007, 12, 31, 23, 59, 59, 999), true},
        {"an earlier day of a later month", at(2007, 5, 1), at(2007, 4, 30), true},
        {"one millisecond later", at(2007, 5, 10, 0, 0, 0, 1), at(2007, 5, 10), true},
        {"one hour earlier", at(2007, 5, 10, 11), at(2007, 5, 10, 12), false},
        {"equal", at(2007, 5, 10, 12, 30), at(2007, 5, 10, 12, 30), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->getStartTime()->set(c.start);
        // Setting the start publishes too, paired with the end left by the previous case, so that
        // window is dropped before the one under test.
        published.windows.clear();
        manager->getEndTime()->set(c.end);

        ASSERT_EQ(published.windows.size(), 1u);
        if (c.swapped)
            expectWindow(published.windows[0], c.end, c.start);
        else
            expectWindow(published.windows[0], c.start, c.end);
        EXPECT_EQ(manager->getStartTime()->get(), c.start);
        EXPECT_EQ(manager->getEndTime()->get(), c.end);
    }
}

TEST_F(SelectionManagerTest, SettingTheValueAlreadyHeldPublishesAgain) {
    const time_type start = manager->getStartTime()->get();
    const time_type end = manager->getEndTime()->get();
    // Equal values are not filtered out: three sets give three windows, all with the starting
    // bounds.
    manager->getStartTime()->set(start);
    manager->getStartTime()->set(start);
    manager->getEndTime()->set(end);

    ASSERT_EQ(published.windows.size(), 3u);
    for (const auto& w : published.windows)
        expectWindow(w, at(2007, 4, 20, 14, 35, 12), at(2007, 5, 21, 14, 35, 12));
}

TEST_F(SelectionManagerTest, MovingTheWindowPublishesOnceForEachBound) {
    // The old end, 21 May, lies before 1 June, so this pair comes out swapped.
    manager->getStartTime()->set(at(2007, 6, 1));
    manager->getEndTime()->set(at(2007, 6, 30));

    ASSERT_EQ(published.windows.size(), 2u);
    // The first window pairs the new start with the old end.
    expectWindow(published.windows[0], at(2007, 5, 21, 14, 35, 12), at(2007, 6, 1));
    expectWindow(published.windows[1], at(2007, 6, 1), at(2007, 6, 30));
}

struct SetWindowCase {
    const char* name;
    time_type start;
    time_type end;
    time_type publishedStart;
    time_type publishedEnd;
};

// The window moves from May 2007 by years either way; only the final window
// may reach the views, never the new start paired with the old end.
TEST_F(SelectionManagerTest, SetWindowPublishesOnlyTheNewWindowOnce) {
    const SetWindowCase cases[] = {
        {"years later", at(2010, 3, 1), at(2010, 3, 31, 23, 59, 59), at(2010, 3, 1),
         at(2010, 3, 31, 23, 59, 59)},
        {"years earlier", at(2003, 1, 1), at(2003, 1, 15), at(2003, 1, 1), at(2003, 1, 15)},
        {"given in reverse", at(2007, 6, 30), at(2007, 6, 1), at(2007, 6, 1), at(2007, 6, 30)},
        {"unchanged", at(2007, 6, 1), at(2007, 6, 30), at(2007, 6, 1), at(2007, 6, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setWindow(at(2007, 5, 1), at(2007, 5, 31));
        published.windows.clear();

        manager->setWindow(c.start, c.end);

        ASSERT_EQ(published.windows.size(), 1u);
        expectWindow(published.windows[0], c.publishedStart, c.publishedEnd);
        // In the reversed case the start model holds 30 June and the end model 1 June, although
        // the window runs from 1 to 30 June.
        EXPECT_EQ(manager->getStartTime()->get(), c.start);
        EXPECT_EQ(manager->getEndTime()->get(), c.end);
        // The refresh shows that the stored window is the new one too, and that it is stored in
        // order.
        published.windows.clear();
        refresh();
        ASSERT_EQ(published.windows.size(), 1u);
        expectWindow(published.windows[0], c.publishedStart, c.publishedEnd);
    }
}

// After setWindow the single bounds publish as before.
TEST_F(SelectionManagerTest, SettingABoundAfterSetWindowPublishesAgain) {
    manager->setWindow(at(2007, 6, 1), at(2007, 6, 30));
    manager->getStartTime()->set(at(2007, 6, 10));
    ASSERT_EQ(published.windows.size(), 2u);
    expectWindow(published.windows[1], at(2007, 6, 10), at(2007, 6, 30));
}

TEST_F(SelectionManagerTest, RefreshRepublishesTheLastWindowUnchanged) {
    manager->getStartTime()->set(at(2007, 6, 30));
    manager->getEndTime()->set(at(2007, 6, 1));
    // The bounds were set in reverse; what refresh repeats is the ordered window, 1 to 30 June.
    published.windows.clear();

    refresh();
    refresh();
    ASSERT_EQ(published.windows.size(), 2u);
    for (const auto& w : published.windows)
        expectWindow(w, at(2007, 6, 1), at(2007, 6, 30));
}

// Observers of the window run inside the set, and a view that answers the
// window by setting a bound again sees its own window published in turn.
TEST_F(SelectionManagerTest, WindowObserversRunBeforeTheSetReturns) {
    struct Clamp {
        explicit Clamp(SelectionManager& m) : manager(m), proxy(this, &Clamp::onWindow) {}
        void onWindow(const TimeWindowEvent& e) {
            ++calls;
            // Ends the recursion: 1 June 2006 is too early and is replaced by 1 January 2007,
            // whose own window compares equal here and sets nothing. That makes two calls.
            if (SwToolkit::CompareTimeType(e.value.start, at(2007, 1, 1)) < 0)
                manager.getStartTime()->set(at(2007, 1, 1));
        }
        SelectionManager& manager;
        int calls = 0;
        SwToolkit::TValueEventObserverProxy<Clamp, TimeWindowEvent> proxy;
    } clamp(*manager);

    manager->getStartTime()->set(at(2006, 6, 1));

    EXPECT_EQ(clamp.calls, 2);
    EXPECT_EQ(manager->getStartTime()->get(), at(2007, 1, 1));
    // With a nested set, the arrival order at the recorder depends on who observes first, so the
    // last window is requested again before it is compared. The calls are counted earlier because
    // a refresh would add one.
    refresh();
    ASSERT_FALSE(published.windows.empty());
    expectWindow(published.windows.back(), at(2007, 1, 1), at(2007, 5, 21, 14, 35, 12));
}

TEST(SelectionManagerLifetime, DestructionLeavesNoObserverBehind) {
    auto& refreshPublisher = TValueEvent<RefreshTimeWindow>::publisher();
    // Counts are compared with the value before, so other observers of the same publisher do not
    // matter.
    const std::size_t before = refreshPublisher.count();
    {
        SelectionManager manager;
        EXPECT_EQ(refreshPublisher.count(), before + 1);
        // The observer count is read through the concrete model type, so the cast has to succeed
        // before the pointers are used.
        auto* start = dynamic_cast<ModelToolkit::TValueModel<time_type>*>(manager.getStartTime());
        auto* end = dynamic_cast<ModelToolkit::TValueModel<time_type>*>(manager.getEndTime());
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(start->observerCount(), 1u);
        EXPECT_EQ(end->observerCount(), 1u);
    }
    EXPECT_EQ(refreshPublisher.count(), before);

    WindowRecorder published;
    refresh();
    EXPECT_TRUE(published.windows.empty());
}

} // namespace
