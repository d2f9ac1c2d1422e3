/*
 * Checks who runs a job posted to the GUI thread and who frees it. With a receiver set, the
 * manager hands the job over and it runs when the receiver passes it to execute; without one, a
 * post on the GUI thread runs at once and a post from another thread is refused. An owned job is
 * freed by the manager's side whether it runs, throws or is refused, while a kept job stays with
 * its poster. Tally counts the runs and destructions, and the error log shows which check failed.
 */
#include "os/functormgr.h"
#include "ostestsupport.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace Norvak::Os;
using Norvak::SwToolkit::FunctorAbs;

namespace {

// Jobs write here even from their destructors, so a tally must be declared before the jobs that
// refer to it. The counters are atomic because a job may be freed on a worker thread.
struct Tally {
    std::atomic<int> runs{0};
    std::atomic<int> destroyed{0};
    std::atomic<std::thread::id> ranOn{};
};

class CountedJob : public FunctorAbs {
public:
    explicit CountedJob(Tally& tally, bool throws = false) : m_tally(tally), m_throws(throws) {}
    ~CountedJob() override { ++m_tally.destroyed; }
    void operator()() override {
        // Counted before the throw, so a failing job still shows up as run.
        ++m_tally.runs;
        m_tally.ranOn = std::this_thread::get_id();
        if (m_throws)
            throw std::runtime_error("gui job went wrong");
    }

private:
    Tally& m_tally;
    const bool m_throws;
};

// Stands for the GUI thread's event loop: keeps the posts until `deliver`.
class FakeReceiver : public IJobReceiver {
public:
    // A refusal stores nothing, so an owned job stays the manager's to free.
    bool postJob(bool owned, FunctorAbs* job) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!accept)
            return false;
        queue.emplace_back(owned, job);
        return true;
    }
    // The queue is swapped out under the lock and run without it. A job that posts again would
    // otherwise block on the mutex its own thread holds; its new post waits for the next call.
    void deliver() {
        std::vector<std::pair<bool, FunctorAbs*>> taken;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            taken.swap(queue);
        }
        for (auto& [owned, job] : taken)
            FunctorMgr::execute(owned, job);
    }

    bool accept = true;
    std::vector<std::pair<bool, FunctorAbs*>> queue;

private:
    std::mutex m_mutex;
};

using FunctorMgrTest = OsTest::ErrorLogFixture;

const char* const NO_RECEIVER = "VERIFY(m_receiver != nullptr)";

} // namespace

TEST_F(FunctorMgrTest, JobsTravelThroughTheReceiverAndOwnedOnesAreFreedAfterRunning) {
    FunctorMgr mgr;
    FakeReceiver receiver;
    mgr.setReceiver(&receiver, FunctorMgr::JOB_MESSAGE);
    EXPECT_TRUE(mgr.hasReceiver());
    EXPECT_EQ(mgr.messageNumber(), 0x8A6Fu);

    Tally tally;
    EXPECT_TRUE(mgr.postOwned(std::make_unique<CountedJob>(tally)));
    // A kept job is queued by address, so it has to live until deliver has run it.
    CountedJob kept(tally);
    EXPECT_TRUE(mgr.post(&kept));
    // Also on the GUI thread the jobs wait for the event loop.
    EXPECT_EQ(tally.runs.load(), 0);
    ASSERT_EQ(receiver.queue.size(), 2u);
    EXPECT_TRUE(receiver.queue[0].first);
    EXPECT_FALSE(receiver.queue[1].first);
    EXPECT_EQ(receiver.queue[1].second, &kept);

    receiver.deliver();
    EXPECT_EQ(tally.runs.load(), 2);
    EXPECT_EQ(tally.destroyed.load(), 1) << "the owned job only";
    EXPECT_EQ(logCount("VERIFY("), 0);
}

TEST_F(FunctorMgrTest, WithoutReceiverAPostOnTheGuiThreadRunsAtOnce) {
    FunctorMgr mgr; // built here: this is its GUI thread
    EXPECT_TRUE(mgr.isGuiThread());
    Tally tally;
    CountedJob kept(tally);
    EXPECT_TRUE(mgr.post(&kept));
    EXPECT_EQ(tally.runs.load(), 1);
    EXPECT_EQ(tally.ranOn.load(), std::this_thread::get_id());
    EXPECT_TRUE(mgr.postOwned(std::make_unique<CountedJob>(tally)));
    EXPECT_EQ(tally.runs.load(), 2);
    EXPECT_EQ(tally.destroyed.load(), 1);
    // Both posts succeeded, yet each one records the missing receiver.
    EXPECT_EQ(logCount(NO_RECEIVER), 2);
}

TEST_F(FunctorMgrTest, WithoutReceiverAWorkerPostIsRefusedAndItsOwnedJobFreed) {
    FunctorMgr mgr;
    Tally tally;
    CountedJob kept(tally);
    // Both flags start as true so that the false expected below can only come from the worker's
    // posts. They need no atomics because they are read after the join.
    bool ownedPosted = true;
    bool keptPosted = true;
    std::thread worker([&] {
        ownedPosted = mgr.postOwned(std::make_unique<CountedJob>(tally));
        keptPosted = mgr.post(&kept);
    });
    worker.join();
    EXPECT_FALSE(ownedPosted);
    EXPECT_FALSE(keptPosted);
    EXPECT_EQ(tally.runs.load(), 0) << "never on the posting worker";
    EXPECT_EQ(tally.destroyed.load(), 1) << "the refused owned job is freed, the kept one is not";
    EXPECT_EQ(logCount(NO_RECEIVER), 2);

    // Another thread named as the GUI thread turns this one into a worker.
    mgr.setGuiThread(worker.get_id());
    // After the join, get_id() gives the id that stands for no thread. It differs from this
    // thread's id, which is enough to make this thread count as a worker.
    EXPECT_FALSE(mgr.isGuiThread());
    EXPECT_FALSE(mgr.post(&kept));
    EXPECT_EQ(tally.runs.load(), 0);
}

TEST_F(FunctorMgrTest, APostTheReceiverRefusesIsRecordedAndItsOwnedJobFreed) {
    FunctorMgr mgr;
    FakeReceiver receiver;
    receiver.accept = false;
    mgr.setReceiver(&receiver, FunctorMgr::JOB_MESSAGE);
    Tally tally;
    CountedJob kept(tally);
    EXPECT_FALSE(mgr.postOwned(std::make_unique<CountedJob>(tally)));
    EXPECT_FALSE(mgr.post(&kept));
    EXPECT_EQ(tally.runs.load(), 0);
    EXPECT_EQ(tally.destroyed.load(), 1);
    EXPECT_EQ(logCount("VERIFY(m_receiver->postJob(owned, job))"), 2);

    EXPECT_FALSE(mgr.post(nullptr));
    EXPECT_FALSE(mgr.postOwned(nullptr));
    EXPECT_EQ(logCount("VERIFY(job != nullptr)"), 2);
}

TEST_F(FunctorMgrTest, ExecuteTracesAThrowingJobAndStillFreesAnOwnedOne) {
    Tally tally;
    // The raw pointer passes to execute, which must free it although the job throws; the exception
    // ends there and its text goes to the log.
    FunctorMgr::execute(true, std::make_unique<CountedJob>(tally, true).release());
    EXPECT_EQ(tally.runs.load(), 1);
    EXPECT_EQ(tally.destroyed.load(), 1);
    CountedJob kept(tally, true);
    FunctorMgr::execute(false, &kept);
    EXPECT_EQ(tally.runs.load(), 2);
    EXPECT_EQ(tally.destroyed.load(), 1);
    EXPECT_EQ(logCount("GUI job failed: gui job went wrong"), 2);
}

TEST_F(FunctorMgrTest, ClearReceiverLeavesAnotherReceiverInPlace) {
    FunctorMgr mgr;
    FakeReceiver current;
    FakeReceiver former;
    mgr.setReceiver(&current, FunctorMgr::JOB_MESSAGE);
    // Clearing takes effect for the receiver that is set now, so one that goes away late cannot
    // detach its successor.
    mgr.clearReceiver(&former);
    EXPECT_TRUE(mgr.hasReceiver());
    mgr.clearReceiver(&current);
    EXPECT_FALSE(mgr.hasReceiver());
    EXPECT_EQ(mgr.messageNumber(), 0u);
}
