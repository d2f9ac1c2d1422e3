#include "platform/http/proxyturn.h"

#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Norvak::Platform {

namespace {

// A lookup left behind may give the turn back while the program ends: this
// is never destroyed.
struct TurnState {
    std::mutex mutex;
    bool taken = false;
    // The wake descriptors of the waits.
    std::vector<int> waits;
};

TurnState& turnState() {
    static TurnState& state = *new TurnState;
    return state;
}

// A wait for the turn on the calling thread: freed runs from that thread's
// event loop each time the turn has been given back, while the wait lives.
class ProxyTurnWait {
public:
    explicit ProxyTurnWait(std::function<void()> freed);
    ~ProxyTurnWait();
    ProxyTurnWait(const ProxyTurnWait&) = delete;
    ProxyTurnWait& operator=(const ProxyTurnWait&) = delete;

private:
    const int m_wake;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

ProxyTurnWait::ProxyTurnWait(std::function<void()> freed) : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without a descriptor nothing wakes the wait: it lasts until the post's
    // limits end it.
    if (m_wake < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_wake, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this, freed = std::move(freed)] {
                         eventfd_t count = 0;
                         ::eventfd_read(m_wake, &count);
                         freed();
                     });
    TurnState& state = turnState();
    const std::lock_guard lock(state.mutex);
    state.waits.push_back(m_wake);
}

ProxyTurnWait::~ProxyTurnWait() {
    if (m_wake < 0)
        return;
    {
        TurnState& state = turnState();
        const std::lock_guard lock(state.mutex);
        state.waits.erase(std::find(state.waits.begin(), state.waits.end(), m_wake));
    }
    m_notifier.reset();
    ::close(m_wake);
}

} // namespace

std::shared_ptr<ProxyTurn> ProxyTurn::take() {
    // Made before the lock, and given back after it when it is not taken.
    std::shared_ptr<ProxyTurn> turn(new ProxyTurn);
    TurnState& state = turnState();
    const std::lock_guard lock(state.mutex);
    if (state.taken)
        return {};
    state.taken = true;
    turn->m_held = true;
    return turn;
}

std::shared_ptr<ProxyTurn> ProxyTurn::takeWaiting(QEventLoop& loop, const std::function<bool()>& ended) {
    std::shared_ptr<ProxyTurn> turn = take();
    if (turn)
        return turn;
    bool freed = false;
    const ProxyTurnWait wait([&loop, &freed] {
        freed = true;
        loop.quit();
    });
    while (!(turn = take())) {
        // What ended the wait may have come in the same turn of the loop as
        // the wake.
        if (ended())
            return {};
        freed = false;
        loop.exec();
        if (!freed)
            return {};
    }
    return turn;
}

void ProxyTurn::release() {
    TurnState& state = turnState();
    const std::lock_guard lock(state.mutex);
    if (!m_held)
        return;
    m_held = false;
    state.taken = false;
    for (const int wake : state.waits)
        ::eventfd_write(wake, 1);
}

} // namespace Norvak::Platform
