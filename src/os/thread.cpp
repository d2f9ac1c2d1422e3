/*
 * Runs a derived object's run on a std::thread and keeps track of its life. start creates the
 * thread, entry runs run on it, traces what it throws and signals the end, and terminate followed
 * by join shuts it down. The state leaves Suspended once, for Started or Failed, so an object
 * starts at most one thread.
 */
#include "os/thread.h"

#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <exception>
#include <system_error>

namespace Norvak::Os {
namespace {

std::atomic<bool> g_creationFails{false};
// Set by entry only while run executes, so current gives nullptr on threads not started through
// this class.
thread_local const TThreadAbs* t_current = nullptr;

} // namespace

void setThreadCreationFailsForTest(bool fails) {
    g_creationFails.store(fails);
}

TThreadAbs::TThreadAbs(signed char priority, unsigned stackSize)
    : m_priority(priority), m_stackSize(stackSize) {}

TThreadAbs::~TThreadAbs() {
    // Only the flag is set: the derived part is already destroyed, so a virtual call to stop would
    // not reach its override.
    m_stopped.store(true);
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (VERIFY(!m_thread.joinable()))
        return;
    // The owner skipped join. Waiting is the lesser harm: a thread left running
    // would go on using this object after it is gone.
    if (isCurrentThread())
        m_thread.detach();
    else
        m_thread.join();
}

const TThreadAbs* TThreadAbs::current() {
    return t_current;
}

bool TThreadAbs::start() {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (!VERIFY(m_state.load() == State::Suspended))
        return false;
    // Set before the thread exists, so that run already finds isStarted true; a refused creation
    // changes it to Failed.
    m_state.store(State::Started);
    try {
        if (g_creationFails.load())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread creation refused");
        m_thread = std::thread(&TThreadAbs::entry, this);
    } catch (const std::system_error& e) {
        m_state.store(State::Failed);
        DebugTrace() << "Thread could not be created: " << e.what() << "\n";
        return false;
    }
    // entry stores the same id, so isCurrentThread holds inside run even if the new thread gets
    // there before this line.
    m_threadId.store(m_thread.get_id());
    return true;
}

bool TThreadAbs::isJoinable() const {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    return m_thread.joinable();
}

void TThreadAbs::terminate() {
    if (!m_stopped.exchange(true))
        stop();
}

bool TThreadAbs::join(std::chrono::milliseconds pauseFirst) {
    if (m_state.load() != State::Started || isCurrentThread())
        return false;
    if (pauseFirst.count() > 0) {
        std::unique_lock<std::mutex> lock(m_endMutex);
        // The pause ends early once entry sets m_ended. If the time runs out first, the join below
        // still waits without a limit.
        m_endSignal.wait_for(lock, pauseFirst, [this] { return m_ended; });
    }
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

void TThreadAbs::entry(TThreadAbs* self) {
    self->m_threadId.store(std::this_thread::get_id());
    t_current = self;
    try {
        self->run();
    } catch (const std::exception& e) {
        DebugTrace() << "Thread ended by an exception: " << e.what() << "\n";
    } catch (...) {
        DebugTrace() << "Thread ended by an unknown exception\n";
    }
    t_current = nullptr;
    std::lock_guard<std::mutex> lock(self->m_endMutex);
    self->m_ended = true;
    self->m_endSignal.notify_all();
}

} // namespace Norvak::Os
