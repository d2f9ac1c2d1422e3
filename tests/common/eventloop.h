#pragma once
#include "common/waitlimit.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace Norvak::Test {

// The same ceiling for Qt's own waits, which count in milliseconds.
inline constexpr int WAIT_LIMIT_MS = static_cast<int>(WAIT_LIMIT.count());

// Runs the event loop until the condition holds or the limit passes.
inline bool processUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the event loop until the condition holds and answers how long after
// `since` it was seen to hold; nothing when the limit passed. For what must
// come only after a delay that started at `since`: a busy machine makes the
// answer longer, never shorter.
inline std::optional<std::chrono::milliseconds> elapsedUntil(std::chrono::steady_clock::time_point since,
                                                             const std::function<bool()>& done) {
    if (!processUntil(done))
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
}

// Runs the event loop for a while, for things that must not happen.
inline void processFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Counts the turns of this thread's event loop: a timer that fires as often
// as the loop lets it, every 10 ms at most.
class LoopTurns {
public:
    LoopTurns() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_turns; });
        m_timer.start(10);
    }
    int count() const { return m_turns; }

private:
    QTimer m_timer;
    int m_turns = 0;
};

// Stops a call that runs its own event loop until something ends it (a post
// that waits for its time-out), once it has run for as long as a test waits:
// a fault that takes the end away then fails the test instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(std::function<void()> stop) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [stop = std::move(stop)] {
            ADD_FAILURE() << "still waiting after " << WAIT_LIMIT.count() << " ms: stopped";
            stop();
        });
        m_timer.start(WAIT_LIMIT);
    }

private:
    QTimer m_timer;
};

} // namespace Norvak::Test
