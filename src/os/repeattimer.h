#pragma once
#include "os/functor.h"
#include "os/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Norvak::Os {

// Runs one job (not owned) every period. A stop ends the current sleep at once,
// so a join never waits out a long period. A job that throws is traced and the
// timer goes on.
class TTimerThread final : public TThreadAbs {
public:
    TTimerThread(SwToolkit::FunctorAbs* job, std::chrono::milliseconds period,
                 signed char priority = PRIORITY_NORMAL, unsigned stackSize = 0);
    ~TTimerThread() override;

    std::chrono::milliseconds period() const { return m_period; }

protected:
    void run() override;
    void stop() override;

private:
    TSynchronized<SwToolkit::FunctorAbs*> m_job;
    const std::chrono::milliseconds m_period;
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};

using TimerThread = TTimerThread;

// A timer thread that runs from construction to destruction.
class RepeatTimer {
public:
    RepeatTimer(SwToolkit::FunctorAbs* job, std::chrono::milliseconds period);
    ~RepeatTimer();
    RepeatTimer(const RepeatTimer&) = delete;
    RepeatTimer& operator=(const RepeatTimer&) = delete;

    bool isRunning() const { return m_thread.isStarted(); }

private:
    TTimerThread m_thread;
};

} // namespace Norvak::Os
