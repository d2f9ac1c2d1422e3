/*
 * Decides for each posted job whether it is queued, run at once or refused, and settles who frees
 * it. One mutex guards the receiver, its message number and the GUI thread's id. `route` decides
 * under that mutex, while `post` and `postOwned` act on the answer after it is released, so a job
 * run on the spot can post again without a deadlock.
 */
#include "os/functormgr.h"

#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <exception>

namespace Norvak::Os {

using SwToolkit::FunctorAbs;

FunctorMgr::FunctorMgr() : m_guiThread(std::this_thread::get_id()) {}

void FunctorMgr::setReceiver(IJobReceiver* receiver, unsigned messageNumber) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiver = receiver;
    m_messageNumber = receiver ? messageNumber : 0;
}

void FunctorMgr::clearReceiver(const IJobReceiver* receiver) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // If B has replaced A as receiver, a late call for A leaves B in place.
    if (m_receiver == receiver) {
        m_receiver = nullptr;
        m_messageNumber = 0;
    }
}

bool FunctorMgr::hasReceiver() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receiver != nullptr;
}

unsigned FunctorMgr::messageNumber() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messageNumber;
}

void FunctorMgr::setGuiThread(std::thread::id id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_guiThread = id;
}

bool FunctorMgr::isGuiThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_guiThread == std::this_thread::get_id();
}

// The receiver is used under the lock, so clearing it waits for posts in progress.
FunctorMgr::Route FunctorMgr::route(bool owned, FunctorAbs* job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receiver)
        return VERIFY(m_receiver->postJob(owned, job)) ? Route::Posted : Route::Refused;
    // Bound to fail here, since the receiver is null: it only leaves the trace line.
    VERIFY(m_receiver != nullptr);
    // No event loop to travel through: only the GUI thread itself may run it.
    return m_guiThread == std::this_thread::get_id() ? Route::RunHere : Route::Refused;
}

bool FunctorMgr::post(FunctorAbs* job) {
    if (!VERIFY(job != nullptr))
        return false;
    switch (route(false, job)) {
    case Route::Posted:
        return true;
    case Route::RunHere:
        execute(false, job);
        return true;
    case Route::Refused:
        break;
    }
    return false;
}

bool FunctorMgr::postOwned(std::unique_ptr<FunctorAbs> job) {
    if (!VERIFY(job != nullptr))
        return false;
    // Only lends the pointer, so a refused job still has its owner. Once posted, the job may
    // already have run and been freed, so it must not be touched again.
    switch (route(true, job.get())) {
    case Route::Posted:
        (void)job.release(); // the receiver's event holds it now
        return true;
    case Route::RunHere:
        execute(true, job.release());
        return true;
    case Route::Refused:
        break;
    }
    return false; // the refused job is freed here
}

void FunctorMgr::execute(bool owned, FunctorAbs* job) {
    if (!VERIFY(job != nullptr))
        return;
    // Stays empty for a job the sender keeps; an owned one is freed even when it throws.
    std::unique_ptr<FunctorAbs> holder(owned ? job : nullptr);
    try {
        (*job)();
    } catch (const std::exception& e) {
        DebugTrace() << "GUI job failed: " << e.what() << "\n";
    } catch (...) {
        DebugTrace() << "GUI job failed with an unknown exception\n";
    }
}

} // namespace Norvak::Os
