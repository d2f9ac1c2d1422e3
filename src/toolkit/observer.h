#pragma once
#include "toolkit/nulltype.h"

#include <cstddef>
#include <list>

namespace Norvak::SwToolkit {

// Observer of events of type E (E is a const reference to the event object).
// A publisher never owns its observers and never deletes one through this
// interface, hence the protected non-virtual destructor.
template <class E> class IObserver {
public:
    virtual void notify(E e) = 0;

protected:
    ~IObserver() = default;
};

// Calls its observers oldest subscription first. Notifying allocates nothing.
// Observers may subscribe others during a notification (they are reached in the
// same pass) and may unsubscribe themselves or anybody else: a removed entry is
// only blanked while a pass runs and unlinked when the outermost pass ends.
template <class E> class TPublisher : public IObserver<E> {
public:
    TPublisher() = default;
    virtual ~TPublisher() = default;
    TPublisher(const TPublisher&) = delete;
    TPublisher& operator=(const TPublisher&) = delete;

    void notify(E e) override {
        PassGuard guard(*this);
        for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
            if (IObserver<E>* o = *it)
                o->notify(e);
        }
    }

    void subscribe(IObserver<E>* o) { m_observers.push_back(o); }

    void unsubscribe(IObserver<E>* o) {
        if (!o)
            return;
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (*it != o) {
                ++it;
            } else if (m_depth > 0) {
                *it = nullptr;
                m_blanked = true;
                ++it;
            } else {
                it = m_observers.erase(it);
            }
        }
    }

    // Entries currently subscribed (an observer subscribed twice counts twice).
    std::size_t count() const {
        std::size_t n = 0;
        for (IObserver<E>* o : m_observers)
            n += o ? 1 : 0;
        return n;
    }

private:
    struct PassGuard {
        explicit PassGuard(TPublisher& p) : pub(p) { ++pub.m_depth; }
        ~PassGuard() {
            if (--pub.m_depth == 0 && pub.m_blanked) {
                pub.m_observers.remove(nullptr);
                pub.m_blanked = false;
            }
        }
        TPublisher& pub;
    };

    std::list<IObserver<E>*> m_observers;
    int m_depth = 0;
    bool m_blanked = false;
};

// Forwards notifications to a member function of its owner. Its owner attaches
// and detaches it.
template <class Owner, class E> class TMemberObserverProxy : public IObserver<E> {
public:
    using Member = void (Owner::*)(E);

    TMemberObserverProxy(Owner* owner, Member member) : m_owner(owner), m_member(member) {}
    void notify(E e) override { (m_owner->*m_member)(e); }

private:
    Owner* m_owner;
    Member m_member;
};

} // namespace Norvak::SwToolkit
