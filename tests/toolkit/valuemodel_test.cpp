/*
 * Exercises TValueModel, a value with an optional acceptor and attached observers. A set lets the
 * acceptor judge the value, stores it if accepted, and then notifies the observers either way; an
 * exception from the acceptor ends it before both steps. The tests see this through Watcher, which
 * logs what the model holds during each notification.
 */
#include "toolkit/valuemodel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace Norvak::ModelToolkit;

namespace {

// Records each notification with the value the model holds at that moment.
template <class T> struct Watcher : IObserver<const typename IValueModel<T>::Event&> {
    explicit Watcher(std::vector<T>* seen) : seen(seen) {}
    // Reading through e.source, not from the proposal, shows that the new value is stored before
    // the observers hear of it.
    void notify(const typename IValueModel<T>::Event& e) override { seen->push_back(e.source->get()); }
    std::vector<T>* seen;
};

} // namespace

TEST(ValueModel, WithoutAcceptorEveryValueIsTakenAndAnnounced) {
    TValueModel<int> m(7);
    std::vector<int> seen;
    Watcher<int> w(&seen);
    m.attach(&w);
    m.set(-100000);
    m.set(-100000); // the same value again: stored and announced again
    EXPECT_EQ(m.get(), -100000);
    EXPECT_EQ(seen, (std::vector<int>{-100000, -100000}));
    // The model was given the watcher's address, and w is destroyed before m, so it is detached
    // first.
    m.detach(&w);
}

TEST(ValueModel, RangeAcceptorBoundsAreInclusiveInEitherOrder) {
    // The bounds are given high first; the acceptor sorts them into min 0 and max 9999.
    TRangeAcceptor<int> acc(9999, 0);
    EXPECT_EQ(acc.min, 0);
    EXPECT_EQ(acc.max, 9999);
    const struct {
        int v;
        bool ok;
    } cases[] = {{0, true}, {9999, true}, {-1, false}, {10000, false}, {5000, true}};
    for (const auto& c : cases)
        EXPECT_EQ(acc(c.v), c.ok) << c.v;

    TRangeAcceptor<double> dacc(1.5, -1.5);
    EXPECT_TRUE(dacc(-1.5));
    EXPECT_TRUE(dacc(1.5));
    EXPECT_FALSE(dacc(1.5000001));
    EXPECT_TRUE(dacc(std::nan(""))); // compares false both ways
}

TEST(ValueModel, RefusedValueKeepsTheOldOneAndStillNotifiesEveryObserverInOrder) {
    TRangeAcceptor<int> acc(0, 10);
    TValueModel<int> m(5, &acc);
    std::vector<int> first, second;
    Watcher<int> a(&first), b(&second);
    m.attach(&a);
    m.attach(&b);
    EXPECT_FALSE(m.accept(11));
    // accept judges without storing: 10 passes here, yet the model still holds 5 afterwards.
    EXPECT_TRUE(m.accept(10));
    m.set(11);
    EXPECT_EQ(m.get(), 5);
    EXPECT_EQ(first, std::vector<int>{5});
    EXPECT_EQ(second, std::vector<int>{5});
    m.detach(&a);
    m.detach(&b);
}

TEST(ValueModel, ObserverAttachedTwiceIsCalledTwiceAndOneDetachRemovesIt) {
    TValueModel<double> m(0.0);
    std::vector<double> seen;
    Watcher<double> w(&seen);
    m.attach(&w);
    m.attach(&w);
    m.set(1.5);
    EXPECT_EQ(seen.size(), 2u);
    // One detach clears both registrations: the count drops to 0 and the 2.5 reaches nobody.
    m.detach(&w);
    m.set(2.5);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(m.observerCount(), 0u);
}

TEST(ValueModel, VectorCopyDoesNotChangeTheModelUntilSet) {
    TValueModel<std::vector<int>> m(std::vector<int>{1, 2, 3});
    auto copy = m.get();
    copy.push_back(4);
    EXPECT_EQ(m.get().size(), 3u);
    m.set(copy);
    EXPECT_EQ(m.get(), (std::vector<int>{1, 2, 3, 4}));
}

namespace {
// An acceptor that would change the proposal if it were given the caller's object.
struct Mutating : IFunction1<bool, std::vector<int>> {
    // The parameter is taken by value, so clear() empties the acceptor's own copy and the model
    // must still store {4, 5}.
    bool operator()(std::vector<int> v) override {
        v.clear();
        return true;
    }
};
struct Thrower : IFunction1<bool, int> {
    bool operator()(int) override { throw std::runtime_error("acceptor"); }
};
} // namespace

TEST(ValueModel, AcceptorJudgesACopyAndItsExceptionStopsBeforeNotify) {
    Mutating mut;
    TValueModel<std::vector<int>> vm(std::vector<int>{}, &mut);
    const std::vector<int> proposal{4, 5};
    vm.set(proposal);
    EXPECT_EQ(vm.get(), proposal);

    Thrower thr;
    // Construction does not consult the acceptor, or this line would already throw.
    TValueModel<int> m(1, &thr);
    std::vector<int> seen;
    Watcher<int> w(&seen);
    m.attach(&w);
    EXPECT_THROW(m.set(2), std::runtime_error);
    EXPECT_EQ(m.get(), 1);
    EXPECT_TRUE(seen.empty());
    m.detach(&w);
}
