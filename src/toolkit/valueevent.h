#pragma once
#include "toolkit/nulltype.h"
#include "toolkit/observer.h"
#include "toolkit/staticslot.h"

#include <cstdlib>
#include <mutex>
#include <type_traits>

namespace Norvak::SwToolkit {

// The lock policy of the event of payload X. Events published by worker
// threads specialise it to a real mutex next to their payload's declaration:
//   template <> struct EventLockPolicy<VrexData> { using type = std::recursive_mutex; };
// Every other event takes the no-op lock and is used on the GUI thread only.
template <class X> struct EventLockPolicy { using type = NullType; };

// Base of every value event; home of the event type's publisher and lock.
template <class E, class Policy> class TEvent {
public:
    using Publisher = TPublisher<E>;

    // The process-wide publisher of this event type, built on first use. After
    // the exit clean-up it is built again empty, so a late unsubscribe from a
    // destructor finds nothing and does nothing.
    static Publisher& publisher() {
        auto& s = slot();
        if (!s.built()) {
            const bool first = !s.destroyed();
            s.build();
            if (first)
                std::atexit(&exitCleanup);
        }
        return *s.get();
    }

    static Policy& publisherLock() {
        if constexpr (std::is_trivially_destructible_v<Policy>) {
            static Policy lock;
            return lock;
        } else {
            // Never destroyed: a real mutex must outlive every thread that publishes.
            static Policy* lock = new Policy();
            return *lock;
        }
    }

    // Frees the observer list without notifying anybody.
    static void exitCleanup() { slot().destroy(); }

protected:
    ~TEvent() = default;

private:
    static TStaticSlot<Publisher>& slot() {
        static TStaticSlot<Publisher> s; // constant-initialised, never destroyed
        return s;
    }
};

// Constructing a TValueEvent publishes it: every observer of the payload type
// runs on this thread before the constructor returns. X may be a reference
// type; observers given a non-const reference may write into the caller's
// object (a cancel flag, an answer).
template <class X, class Policy = typename EventLockPolicy<X>::type>
class TValueEvent : public TEvent<const TValueEvent<X, Policy>&, Policy> {
public:
    using Base = TEvent<const TValueEvent<X, Policy>&, Policy>;
    using Event = const TValueEvent<X, Policy>&;
    using Param = std::conditional_t<std::is_reference_v<X>, X, const X&>;

    explicit TValueEvent(Param v) : value(v) {
        TLock<Policy> lock(Base::publisherLock());
        Base::publisher().notify(*this);
    }
    TValueEvent(const TValueEvent&) = delete;
    TValueEvent& operator=(const TValueEvent&) = delete;

    X value;
};

// Subscribes its owner's member function to the event for the proxy's whole
// lifetime. Owners hold one as a member per event they observe.
template <class Owner, class Ev> class TValueEventObserverProxy;

template <class Owner, class X, class Policy>
class TValueEventObserverProxy<Owner, TValueEvent<X, Policy>>
    : public TMemberObserverProxy<Owner, const TValueEvent<X, Policy>&> {
public:
    using Ev = TValueEvent<X, Policy>;
    using Member = void (Owner::*)(const Ev&);

    TValueEventObserverProxy(Owner* owner, Member member)
        : TMemberObserverProxy<Owner, const Ev&>(owner, member) {
        TLock<Policy> lock(Ev::publisherLock());
        Ev::publisher().subscribe(this);
    }
    ~TValueEventObserverProxy() {
        TLock<Policy> lock(Ev::publisherLock());
        Ev::publisher().unsubscribe(this);
    }
    TValueEventObserverProxy(const TValueEventObserverProxy&) = delete;
    TValueEventObserverProxy& operator=(const TValueEventObserverProxy&) = delete;
};

// Subscribing an object that implements the observer interface itself.
template <class X, class Policy = typename EventLockPolicy<X>::type>
void subscribeEvent(IObserver<const TValueEvent<X, Policy>&>* o) {
    TLock<Policy> lock(TValueEvent<X, Policy>::publisherLock());
    TValueEvent<X, Policy>::publisher().subscribe(o);
}

template <class X, class Policy = typename EventLockPolicy<X>::type>
void unsubscribeEvent(IObserver<const TValueEvent<X, Policy>&>* o) {
    TLock<Policy> lock(TValueEvent<X, Policy>::publisherLock());
    TValueEvent<X, Policy>::publisher().unsubscribe(o);
}

} // namespace Norvak::SwToolkit
