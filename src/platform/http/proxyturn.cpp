#include "platform/http/proxyturn.h"

#include "platform/loopwaker.h"

#include <QEventLoop>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Norvak::Platform {

namespace {

// A lookup left behind may give the turn back while the program ends: this
// is never destroyed.
struct TurnState {
    std::mutex mutex;
    bool taken = false;
    // The wakers of the waits.
    std::vector<const LoopWaker*> waits;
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
    LoopWaker m_waker;
};

ProxyTurnWait::ProxyTurnWait(std::function<void()> freed) : m_waker(std::move(freed)) {
    // Without a waker nothing wakes the wait: it lasts until the post's
    // limits end it.
    if (!m_waker.ready())
        return;
    TurnState& state = turnState();
    const std::lock_guard lock(state.mutex);
    state.waits.push_back(&m_waker);
}

ProxyTurnWait::~ProxyTurnWait() {
    if (!m_waker.ready())
        return;
    TurnState& state = turnState();
    const std::lock_guard lock(state.mutex);
    state.waits.erase(std::find(state.waits.begin(), state.waits.end(), &m_waker));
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
    for (const LoopWaker* wait : state.waits)
        wait->wake();
}

} // namespace Norvak::Platform
