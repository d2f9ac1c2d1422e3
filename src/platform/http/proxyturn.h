#pragma once
#include <functional>
#include <memory>

class QEventLoop;

namespace Norvak::Platform {

// The one turn to ask libproxy. It is not safe to call from two threads at
// once, and a call may never end: it fetches a proxy auto-configuration
// over a socket of its own and waits for the answer without a time-out. So
// a lookup takes the turn before its thread starts and gives it back as
// soon as libproxy has answered; a post that finds the turn taken starts no
// thread, but waits for the turn until its limits end it.
class ProxyTurn {
public:
    // The turn, when nobody holds it; empty otherwise.
    static std::shared_ptr<ProxyTurn> take();
    // The turn, waited for in loop while somebody holds it; empty when the
    // loop has ended otherwise, or once ended() says so.
    static std::shared_ptr<ProxyTurn> takeWaiting(QEventLoop& loop, const std::function<bool()>& ended);
    // Gives the turn back and wakes whoever waits for it; once.
    void release();
    ~ProxyTurn() { release(); }
    ProxyTurn(const ProxyTurn&) = delete;
    ProxyTurn& operator=(const ProxyTurn&) = delete;

private:
    ProxyTurn() = default;
    // Under the lock of the turn.
    bool m_held = false;
};

} // namespace Norvak::Platform
