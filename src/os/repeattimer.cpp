/*
 * Calls a job again and again on a thread of its own. The thread sleeps one period on a condition
 * variable, then runs the job, until terminate sets the stop flag and stop wakes the sleeper.
 * RepeatTimer wraps such a thread, starting it on construction and terminating, then joining it on
 * destruction.
 */
#include "os/repeattimer.h"

#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <exception>

namespace Norvak::Os {

TTimerThread::TTimerThread(SwToolkit::FunctorAbs* job, std::chrono::milliseconds period, signed char priority,
                           unsigned stackSize)
    : TThreadAbs(priority, stackSize), m_job(job), m_period(period) {
    VERIFY(job != nullptr);
}

TTimerThread::~TTimerThread() {
    // A forgotten shutdown must not leave the thread sleeping on a dead object.
    if (!VERIFY(!isJoinable())) {
        terminate();
        join();
    }
}

void TTimerThread::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            // True means a stop was requested; a period that passes without one gives false and
            // the job runs. Sleeping starts after the job returns, so a 100 ms period with a 30 ms
            // job gives a call about every 130 ms.
            if (m_wake.wait_for(lock, m_period, [this] { return stopRequested(); }))
                return;
        }
        // The job runs under this lock but with the sleep mutex released, so stop never waits for
        // a running job.
        TSynchronized<SwToolkit::FunctorAbs*>::Lock lock(m_job);
        SwToolkit::FunctorAbs* job = lock.value();
        if (!job)
            continue;
        try {
            (*job)();
        } catch (const std::exception& e) {
            DebugTrace() << "Timer job failed: " << e.what() << "\n";
        } catch (...) {
            DebugTrace() << "Timer job failed with an unknown exception\n";
        }
    }
}

void TTimerThread::stop() {
    // Taking the lock orders the flag before the sleeper's next look at it.
    std::lock_guard<std::mutex> lock(m_sleepMutex);
    m_wake.notify_all();
}

RepeatTimer::RepeatTimer(SwToolkit::FunctorAbs* job, std::chrono::milliseconds period)
    : m_thread(job, period) {
    VERIFY(m_thread.start());
}

RepeatTimer::~RepeatTimer() {
    m_thread.terminate();
    if (!m_thread.isCurrentThread())
        VERIFY(m_thread.join(TThreadAbs::SHUTDOWN_PAUSE));
}

} // namespace Norvak::Os
