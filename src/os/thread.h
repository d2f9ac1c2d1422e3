#pragma once
#include "toolkit/nulltype.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <semaphore>
#include <thread>
#include <utility>

namespace Norvak::Os {

// A re-entrant critical section; lock it through SwToolkit::TLock<TMutex>.
class TMutex {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// A counting semaphore that starts at 0.
class TSemaphore {
public:
    static constexpr std::ptrdiff_t MAX_COUNT = 0x7FFFFFFF;

    void release(std::ptrdiff_t n = 1) { m_semaphore.release(n); }
    void acquire() { m_semaphore.acquire(); }
    bool tryAcquireFor(std::chrono::milliseconds timeout) { return m_semaphore.try_acquire_for(timeout); }

private:
    std::counting_semaphore<MAX_COUNT> m_semaphore{0};
};

// A value together with its own critical section; reach the value only
// through a Lock.
template <class T> class TSynchronized {
public:
    explicit TSynchronized(T value = T()) : m_value(std::move(value)) {}
    TSynchronized(const TSynchronized&) = delete;
    TSynchronized& operator=(const TSynchronized&) = delete;

    class Lock {
    public:
        explicit Lock(TSynchronized& owner) : m_guard(owner.m_mutex), m_owner(owner) {}
        T& value() { return m_owner.m_value; }

    private:
        SwToolkit::TLock<TMutex> m_guard;
        TSynchronized& m_owner;
    };

private:
    TMutex m_mutex;
    T m_value;
};

// Owns one thread that runs the object's `run`. The thread is created by
// `start`, once the derived object is complete. Owners shut it down with
// `terminate` and then `join` before they destroy the object.
//
// Long jobs: `join` waits for `run` to return, so a job that may take long
// should poll `stopRequested()` (on its worker, or through `current()`) and
// return early once it is set; otherwise the joining thread waits it out.
class TThreadAbs {
public:
    // Priorities as callers ask for them. A new thread runs at the priority
    // of the thread that started it; a thread that must run raised takes its
    // priority itself when it starts (a serial port's threads do).
    static constexpr signed char PRIORITY_NORMAL = 0;
    static constexpr signed char PRIORITY_ABOVE_NORMAL = 1;
    static constexpr signed char PRIORITY_TIME_CRITICAL = 15;

    // The pause owners allow a worker before they wait for its end on shutdown.
    static constexpr std::chrono::milliseconds SHUTDOWN_PAUSE{500};

    explicit TThreadAbs(signed char priority = PRIORITY_NORMAL, unsigned stackSize = 0);
    virtual ~TThreadAbs();
    TThreadAbs(const TThreadAbs&) = delete;
    TThreadAbs& operator=(const TThreadAbs&) = delete;

    // Creates the thread, which then runs `run`. False (and a trace line) when
    // the system refuses a new thread: the object then stays never created.
    bool start();

    // The first call sets the stop flag and calls `stop`; later calls do nothing.
    void terminate();

    // Waits for the thread to end and returns true. False at once when the
    // thread was never created or when called on the thread itself. From
    // another thread it first pauses up to `pauseFirst`, ending the pause as
    // soon as the thread has ended.
    bool join(std::chrono::milliseconds pauseFirst = std::chrono::milliseconds(0));

    bool stopRequested() const { return m_stopped.load(); }
    bool isStarted() const { return m_state.load() == State::Started; }
    bool creationFailed() const { return m_state.load() == State::Failed; }
    bool isCurrentThread() const { return m_threadId.load() == std::this_thread::get_id(); }
    std::thread::id threadId() const { return m_threadId.load(); }
    // Started and not joined yet.
    bool isJoinable() const;

    // The thread object whose `run` the calling thread executes, or nullptr.
    static const TThreadAbs* current();

    signed char priority() const { return m_priority; }
    unsigned stackSize() const { return m_stackSize; }

protected:
    virtual void run() = 0;
    // Asks `run` to finish; called once, by the first `terminate`.
    virtual void stop() {}

private:
    enum class State { Suspended, Started, Failed };

    static void entry(TThreadAbs* self);

    const signed char m_priority;
    const unsigned m_stackSize;
    std::atomic<State> m_state{State::Suspended};
    std::atomic<bool> m_stopped{false};
    std::atomic<std::thread::id> m_threadId{};
    mutable std::mutex m_threadMutex; // start and join
    std::thread m_thread;
    std::mutex m_endMutex;
    std::condition_variable m_endSignal;
    bool m_ended = false;
};

using ThreadAbs = TThreadAbs;

// Test seam: while set, `start` behaves as if the system refused a new thread.
void setThreadCreationFailsForTest(bool fails);

} // namespace Norvak::Os
