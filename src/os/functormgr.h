#pragma once
#include "os/functor.h"

#include <memory>
#include <mutex>
#include <thread>

namespace Norvak::Os {

// The GUI thread's event loop as seen from the toolkit: it queues a job for the
// GUI thread, which then calls FunctorMgr::execute(owned, job). Thread-safe.
class IJobReceiver {
public:
    // False when the job cannot be queued; the job is then not taken.
    virtual bool postJob(bool owned, SwToolkit::FunctorAbs* job) = 0;

protected:
    ~IJobReceiver() = default;
};

// Hands jobs from any thread to the GUI thread. Jobs always travel through the
// receiver's event loop, so they run on the GUI thread in posting order per
// sender. Without a receiver only a post made on the GUI thread runs, at once;
// any other post is refused. Every post without a receiver and every refused
// post leaves a VERIFY line, and a refused owned job is freed.
// Reached through TSingleton<FunctorMgr>, first used on the GUI thread.
class FunctorMgr {
public:
    // The number of the job message the composition root uses.
    static constexpr unsigned JOB_MESSAGE = 0x8A6F;

    // The constructing thread counts as the GUI thread until told otherwise.
    FunctorMgr();
    FunctorMgr(const FunctorMgr&) = delete;
    FunctorMgr& operator=(const FunctorMgr&) = delete;

    // Sets (or with nullptr clears) the receiver; it stays in use until cleared.
    void setReceiver(IJobReceiver* receiver, unsigned messageNumber);
    // Clears the receiver when it is `receiver`; waits for posts in progress.
    void clearReceiver(const IJobReceiver* receiver);
    bool hasReceiver() const;
    unsigned messageNumber() const;

    void setGuiThread(std::thread::id id);
    bool isGuiThread() const;

    // The sender keeps the job alive until it has run and then frees it.
    // False when the job was refused; it has not run then.
    bool post(SwToolkit::FunctorAbs* job);
    // The job belongs to the GUI thread, which frees it after running it; a
    // refused or never-run job is freed too. False when it was refused.
    bool postOwned(std::unique_ptr<SwToolkit::FunctorAbs> job);

    // Runs the job (on the GUI thread) and frees it when `owned`. An exception
    // that leaves the job is traced and dropped.
    static void execute(bool owned, SwToolkit::FunctorAbs* job);

private:
    enum class Route { Posted, RunHere, Refused };
    Route route(bool owned, SwToolkit::FunctorAbs* job);

    mutable std::mutex m_mutex;
    IJobReceiver* m_receiver = nullptr;
    unsigned m_messageNumber = 0;
    std::thread::id m_guiThread;
};

} // namespace Norvak::Os
