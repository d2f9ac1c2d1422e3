#pragma once
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Norvak::Platform {

// Wakes the event loop of the thread that made it: woken runs on that
// thread, from its loop, after one or more calls of wake(). Any thread may
// call wake() while the waker lives; a thread other than the owner's keeps
// it alive by a lock of its own, which the owner takes before it lets the
// waker go.
class LoopWaker {
public:
    // woken may destroy the waker.
    explicit LoopWaker(std::function<void()> woken) : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (m_wake < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_wake, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this, woken = std::move(woken)] {
                             eventfd_t count = 0;
                             ::eventfd_read(m_wake, &count);
                             // The last use of this object: woken may destroy
                             // it, and the notifier with it, which Qt allows
                             // from the notifier's own signal.
                             woken();
                         });
    }
    ~LoopWaker() {
        m_notifier.reset();
        if (m_wake >= 0)
            ::close(m_wake);
    }
    LoopWaker(const LoopWaker&) = delete;
    LoopWaker& operator=(const LoopWaker&) = delete;

    // False when no descriptor could be had: nothing ever wakes the loop.
    bool ready() const { return m_notifier != nullptr; }
    void wake() const {
        if (m_wake >= 0)
            ::eventfd_write(m_wake, 1);
    }
    // woken runs no more.
    void silence() {
        if (m_notifier)
            m_notifier->setEnabled(false);
    }

private:
    const int m_wake;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace Norvak::Platform
