/*
 * Checks an event bus in which constructing a TValueEvent is what publishes it: the observers are
 * called before the constructor returns. Each payload type has one publisher for the whole
 * process, reached by subscribeEvent, unsubscribeEvent and the observer proxy. Tests that share a
 * payload type therefore have to leave its publisher empty, or a later test would call objects
 * that no longer exist.
 */
#include "toolkit/valueevent.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Norvak::SwToolkit;

namespace {

struct Ping {
    int n;
};

struct Recorder {
    // The log is borrowed and shared by several recorders, so it has to outlive them; the order of
    // its entries shows the order of the calls.
    explicit Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void onPing(const TValueEvent<Ping>& e) { log->push_back(name + std::to_string(e.value.n)); }
    std::vector<std::string>* log;
    std::string name;
};

using PingProxy = TValueEventObserverProxy<Recorder, TValueEvent<Ping>>;

} // namespace

TEST(EventBus, ObserversRunOldestSubscriptionFirst) {
    std::vector<std::string> log;
    Recorder a(&log, "A"), b(&log, "B"), c(&log, "C");
    PingProxy pa(&a, &Recorder::onPing);
    auto pb = std::make_unique<PingProxy>(&b, &Recorder::onPing);
    PingProxy pc(&c, &Recorder::onPing);
    TValueEvent<Ping>(Ping{1});
    EXPECT_EQ(log, (std::vector<std::string>{"A1", "B1", "C1"}));

    log.clear();
    // Destroying a proxy ends its subscription. The new one joins at the end, so B moves from the
    // middle to behind C.
    pb.reset();
    pb = std::make_unique<PingProxy>(&b, &Recorder::onPing);
    TValueEvent<Ping>(Ping{2});
    EXPECT_EQ(log, (std::vector<std::string>{"A2", "C2", "B2"}));
}

TEST(EventBus, PublishingWithoutObserversCallsNobody) {
    // A type local to the test has a publisher that no other test can have touched.
    struct Lonely {};
    TValueEvent<Lonely>{Lonely{}};
    EXPECT_EQ(TValueEvent<Lonely>::publisher().count(), 0u);
}

namespace {
struct Counter : IObserver<const TValueEvent<int>&> {
    void notify(const TValueEvent<int>&) override { ++calls; }
    int calls = 0;
};
} // namespace

// Subscribing the same observer twice makes two entries, and both are called. Unsubscribing
// removes every entry of that observer, so calls to the two functions need not be paired.
TEST(EventBus, DoubleSubscriptionCallsTwiceAndOneUnsubscribeRemovesBoth) {
    Counter c, stranger;
    subscribeEvent<int>(&c);
    subscribeEvent<int>(&c);
    unsubscribeEvent<int>(&stranger); // never subscribed: nothing changes
    EXPECT_EQ(TValueEvent<int>::publisher().count(), 2u);
    TValueEvent<int>(5);
    EXPECT_EQ(c.calls, 2);
    unsubscribeEvent<int>(&c);
    TValueEvent<int>(6);
    EXPECT_EQ(c.calls, 2);
    EXPECT_EQ(TValueEvent<int>::publisher().count(), 0u);
}

namespace {
struct Chain : IObserver<const TValueEvent<double>&> {
    void notify(const TValueEvent<double>& e) override {
        // The name is logged before the action runs, so an observer that throws still shows up in
        // the log.
        log->push_back(name);
        // Calling an empty std::function would throw, and most observers here have no action.
        if (action)
            action(e);
    }
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void(const TValueEvent<double>&)> action;
};
} // namespace

TEST(EventBus, ObserverSubscribedDuringNotifyIsReachedInTheSamePass) {
    std::vector<std::string> log;
    Chain a, late;
    a.log = late.log = &log;
    a.name = "A";
    late.name = "late";
    bool added = false;
    a.action = [&](const TValueEvent<double>&) {
        // The flag keeps a further publish from subscribing late a second time.
        if (!added) {
            added = true;
            subscribeEvent<double>(&late);
        }
    };
    subscribeEvent<double>(&a);
    TValueEvent<double>(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "late"}));
    // Both observers are locals, while the publisher lives on after the test.
    unsubscribeEvent<double>(&a);
    unsubscribeEvent<double>(&late);
}

TEST(EventBus, UnsubscribingDuringNotifyKeepsTheWalkValid) {
    // The observer being called removes itself and the one after it; a third
    // one is still reached, and nothing is called twice.
    std::vector<std::string> log;
    Chain a, b, c;
    a.log = b.log = c.log = &log;
    a.name = "A";
    b.name = "B";
    c.name = "C";
    // Two entries vanish while A is being called, including the one whose turn is next. The walk
    // must continue at C without skipping or repeating it.
    a.action = [&](const TValueEvent<double>&) {
        unsubscribeEvent<double>(&a);
        unsubscribeEvent<double>(&b);
    };
    subscribeEvent<double>(&a);
    subscribeEvent<double>(&b);
    subscribeEvent<double>(&c);
    TValueEvent<double>(2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(TValueEvent<double>::publisher().count(), 1u);
    log.clear();
    TValueEvent<double>(3.0);
    EXPECT_EQ(log, (std::vector<std::string>{"C"}));
    unsubscribeEvent<double>(&c);
}

TEST(EventBus, ExceptionFromSecondObserverStopsTheThirdAndReachesThePublisher) {
    std::vector<std::string> log;
    Chain a, b, c;
    a.log = b.log = c.log = &log;
    a.name = "A";
    b.name = "B";
    c.name = "C";
    // The exception passes through the constructor of the event to the code that publishes; C is
    // never reached, and the subscriptions stay in place.
    b.action = [](const TValueEvent<double>&) { throw std::runtime_error("boom"); };
    subscribeEvent<double>(&a);
    subscribeEvent<double>(&b);
    subscribeEvent<double>(&c);
    EXPECT_THROW(TValueEvent<double>(4.0), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    // The publisher is usable afterwards, also for removal.
    unsubscribeEvent<double>(&a);
    unsubscribeEvent<double>(&b);
    unsubscribeEvent<double>(&c);
    EXPECT_EQ(TValueEvent<double>::publisher().count(), 0u);
}

namespace {
struct Progress {
    int state = 0;
    bool cancel = false;
};
struct Canceller {
    // The event is const, but its value is a reference, so the object behind it can still be
    // changed. This lets an observer answer the publisher.
    void onProgress(const TValueEvent<Progress&>& e) { e.value.cancel = true; }
};
} // namespace

TEST(EventBus, ReferencePayloadIsTheCallersObject) {
    Canceller c;
    TValueEventObserverProxy<Canceller, TValueEvent<Progress&>> proxy(&c, &Canceller::onProgress);
    Progress p;
    p.state = 2;
    // The braces are needed: with parentheses this statement would declare a variable named p.
    TValueEvent<Progress&>{p};
    EXPECT_TRUE(p.cancel);
}

TEST(EventBus, PublisherAfterExitCleanupIsBuiltEmptyAgain) {
    struct Late {};
    struct Obs : IObserver<const TValueEvent<Late>&> {
        void notify(const TValueEvent<Late>&) override { ++calls; }
        int calls = 0;
    } o;
    subscribeEvent<Late>(&o);
    // The subscription goes with the old publisher, which is why the event below leaves calls at
    // 0.
    TValueEvent<Late>::exitCleanup();
    unsubscribeEvent<Late>(&o); // a late unsubscribe builds an empty publisher
    EXPECT_EQ(TValueEvent<Late>::publisher().count(), 0u);
    TValueEvent<Late>{Late{}};
    EXPECT_EQ(o.calls, 0);
}

namespace {
struct Sensor {
    int id;
};
} // namespace
// Chooses the lock for this payload. It has to stand before the first use of TValueEvent<Sensor>,
// because a template may not be specialized after it has been instantiated.
template <> struct Norvak::SwToolkit::EventLockPolicy<Sensor> { using type = std::recursive_mutex; };

TEST(EventBus, WorkerThreadEventsTakeARealLock) {
    static_assert(
        std::is_same_v<TValueEvent<Sensor>::Base, TEvent<const TValueEvent<Sensor>&, std::recursive_mutex>>);
    struct Obs : IObserver<const TValueEvent<Sensor>&> {
        // The lock is tried from a second thread because a recursive mutex would let the
        // publishing thread take it again. That same property allows the unsubscribe below, which
        // would block forever on a plain mutex.
        void notify(const TValueEvent<Sensor>&) override {
            // The lock is held during the publish (a second owner cannot take it).
            std::thread t([&] { locked = !TValueEvent<Sensor>::publisherLock().try_lock(); });
            // Joining here, still inside the publish, makes sure the attempt was made while the
            // lock was held and that locked is written before the test reads it.
            t.join();
            // The publishing thread may re-enter: unsubscribe from inside.
            unsubscribeEvent<Sensor>(this);
        }
        bool locked = false;
    } o;
    subscribeEvent<Sensor>(&o);
    TValueEvent<Sensor>{Sensor{1}};
    EXPECT_TRUE(o.locked);
    EXPECT_EQ(TValueEvent<Sensor>::publisher().count(), 0u);
}
