#pragma once
#include <QCoreApplication>
#include <chrono>
#include <functional>

namespace Norvak::Test {

// How long a test waits for what should come through the event loop soon.
inline constexpr auto WAIT_LIMIT = std::chrono::seconds(20);

// Runs the event loop until the condition holds or the limit passes.
inline bool processUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the event loop for a while, for things that must not happen.
inline void processFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace Norvak::Test
