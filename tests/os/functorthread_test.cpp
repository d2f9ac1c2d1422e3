/*
 * Exercises a worker thread that runs jobs in posting order from a ring of N slots. post takes a
 * pointer to a job the caller keeps and fails at once on a full ring; postCopy stores the job in
 * the ring and waits for room. terminate refuses new posts but lets queued jobs finish, and join
 * then waits for the thread. Most tests first hold the worker inside a gated job, so the ring's
 * contents are known, and open the gate before joining. Calls that might hang run in a second
 * thread with a time limit.
 */
#include "os/functorthread.h"
#include "ostestsupport.h"

#include <atomic>
#include <future>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

using namespace Norvak::Os;
using Norvak::SwToolkit::TMemberFunctor1;
using OsTest::Gate;
using OsTest::WAIT_LIMIT;

namespace {

// Member jobs that record what ran, block on a gate or throw.
class Jobs {
public:
    void record(int i) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_order.push_back(i);
        m_changed.notify_all();
    }
    void block() {
        started.open();
        release.waitOpen();
    }
    void fail() { throw std::runtime_error("job went wrong"); }

    // Returns false when the time limit passes first. Only record adds to the order, so blocking
    // and throwing jobs do not count towards n.
    bool waitRuns(std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, WAIT_LIMIT, [&] { return m_order.size() >= n; });
    }
    std::vector<int> order() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_order;
    }

    Gate started;
    Gate release;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_order;
};

// Both ends are included: range(1, 9) has 9 - 1 + 1 = 9 values.
std::vector<int> range(int first, int last) {
    std::vector<int> v(static_cast<std::size_t>(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Occupies the worker with a job that waits for `jobs.release`.
template <int N> void blockWorker(FunctorThread<N>& worker, Jobs& jobs) {
    // The running job keeps its slot until it ends, so afterwards count() is 1 and N - 1 slots are
    // free. Waiting for the started gate makes sure the job has really begun. A failed ASSERT
    // leaves this helper but not the test that called it.
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::block));
    ASSERT_TRUE(jobs.started.waitOpen());
}

class FunctorThreadTest : public OsTest::ErrorLogFixture {
protected:
    // The switch is not part of the fixture object, so it is reset even after a test that stopped
    // early; left on, it would make later tests fail to start their workers.
    void TearDown() override {
        setThreadCreationFailsForTest(false);
        OsTest::ErrorLogFixture::TearDown();
    }
};

} // namespace

TEST_F(FunctorThreadTest, RingOfTenCountsTheRunningJobAndRefusesTheEleventh) {
    FunctorThread<10> worker;
    ASSERT_TRUE(worker.start());
    Jobs jobs;
    blockWorker(worker, jobs);

    std::vector<TMemberFunctor1<Jobs, void, int>> kept;
    // The ring holds pointers into this vector. Growing it would move the jobs and leave those
    // pointers dangling, so room is made for all ten: nine that fit and one that is refused.
    kept.reserve(10);
    for (int i = 1; i <= 9; ++i) {
        kept.emplace_back(&jobs, &Jobs::record, i);
        EXPECT_TRUE(worker.post(&kept.back())) << i;
    }
    // One running job and nine waiting ones fill the ten slots.
    EXPECT_EQ(worker.count(), 10);
    EXPECT_TRUE(worker.isBusy());
    kept.emplace_back(&jobs, &Jobs::record, 10);
    EXPECT_FALSE(worker.post(&kept.back()));
    EXPECT_EQ(worker.count(), 10);

    jobs.release.open();
    ASSERT_TRUE(jobs.waitRuns(9));
    worker.terminate();
    EXPECT_TRUE(worker.join());
    EXPECT_EQ(jobs.order(), range(1, 9));
    EXPECT_EQ(worker.count(), 0);
    EXPECT_EQ(logCount("VERIFY("), 0) << "a full ring is no failed check";
}

TEST_F(FunctorThreadTest, KeepsPostingOrderAcrossTheWrapOfTheIndices) {
    FunctorThread<10> worker;
    ASSERT_TRUE(worker.start());
    Jobs jobs;
    blockWorker(worker, jobs);
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, i));
    // The gate has to open before the next loop. The ring is full with the blocked job and jobs 1
    // to 9, so the post of job 10 would otherwise wait without end.
    jobs.release.open();
    // The waiting post waits for room; the write index wraps several times.
    for (int i = 10; i <= 49; ++i)
        ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, i));
    worker.terminate();
    EXPECT_TRUE(worker.join());
    EXPECT_EQ(jobs.order(), range(1, 49));
    EXPECT_EQ(worker.count(), 0);
}

TEST_F(FunctorThreadTest, TerminateRunsTheQueuedJobsAndRefusesNewOnes) {
    FunctorThread<10> worker;
    ASSERT_TRUE(worker.start());
    Jobs jobs;
    blockWorker(worker, jobs);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, i));

    // The stop takes its turn behind the three waiting jobs, so they still run after the gate
    // opens, while later posts of both kinds are refused and logged.
    worker.terminate();
    EXPECT_TRUE(worker.isBusy());
    TMemberFunctor1<Jobs, void, int> late(&jobs, &Jobs::record, 99);
    EXPECT_FALSE(worker.post(&late));
    EXPECT_FALSE(worker.postCopy(&jobs, &Jobs::record, 98));
    EXPECT_EQ(logCount("VERIFY(!stopRequested())"), 2);

    jobs.release.open();
    EXPECT_TRUE(worker.join());
    EXPECT_EQ(jobs.order(), range(1, 3));
    EXPECT_EQ(worker.count(), 0);
}

TEST_F(FunctorThreadTest, TerminateTwicePostsTheStopJobOnce) {
    FunctorThread<10> worker;
    ASSERT_TRUE(worker.start());
    Jobs jobs;
    blockWorker(worker, jobs);
    ASSERT_EQ(worker.count(), 1);
    worker.terminate();
    // The stop job takes a slot like any other: one blocked job plus the stop job makes 2, and the
    // second terminate adds nothing.
    EXPECT_EQ(worker.count(), 2);
    worker.terminate();
    EXPECT_EQ(worker.count(), 2);
    jobs.release.open();
    EXPECT_TRUE(worker.join());
}

TEST_F(FunctorThreadTest, TerminateOnAFullRingStillEndsTheWorker) {
    FunctorThread<3> worker;
    ASSERT_TRUE(worker.start());
    Jobs jobs;
    blockWorker(worker, jobs);
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, 1));
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, 2));
    worker.terminate(); // no room for the stop job
    // The blocked job and jobs 1 and 2 fill all three slots, so the count stays at 3. The worker
    // must end by the stop request itself once the ring is empty.
    EXPECT_EQ(worker.count(), 3);
    jobs.release.open();
    EXPECT_TRUE(worker.join());
    EXPECT_EQ(jobs.order(), range(1, 2));
}

namespace {

struct SelfJoiner {
    FunctorThread<4>* worker = nullptr;
    // -1 means the job has not run, 0 that join refused and 1 that it claimed success. The value
    // is set before the gate opens, so the test reads the final result.
    std::atomic<int> result{-1};
    Gate done;
    void joinSelf() {
        // With a pause of an hour, only an immediate refusal lets this return.
        result = worker->join(std::chrono::hours(1)) ? 1 : 0;
        done.open();
    }
};

} // namespace

TEST_F(FunctorThreadTest, JoinOnTheWorkerItselfReturnsFalseAtOnce) {
    FunctorThread<4> worker;
    SelfJoiner joiner;
    joiner.worker = &worker;
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(worker.postCopy(&joiner, &SelfJoiner::joinSelf));
    ASSERT_TRUE(joiner.done.waitOpen());
    EXPECT_EQ(joiner.result.load(), 0);
    worker.terminate();
    EXPECT_TRUE(worker.join());
}

TEST_F(FunctorThreadTest, JoinOnANeverStartedThreadReturnsFalse) {
    FunctorThread<4> worker;
    // The hour makes a mistake visible: a join that paused before looking at the thread's state
    // would hold up the test.
    EXPECT_FALSE(worker.join(std::chrono::hours(1)));
    EXPECT_FALSE(worker.isStarted());
}

TEST_F(FunctorThreadTest, AThreadThatCannotBeCreatedRefusesEveryPost) {
    setThreadCreationFailsForTest(true);
    FunctorThread<2> worker;
    EXPECT_FALSE(worker.start());
    EXPECT_TRUE(worker.creationFailed());
    EXPECT_NE(errorLog().find("Thread could not be created"), std::string::npos);

    Jobs jobs;
    TMemberFunctor1<Jobs, void, int> job(&jobs, &Jobs::record, 1);
    EXPECT_FALSE(worker.post(&job));
    // The waiting post must not wait for a thread that will never drain the ring.
    auto waiting = std::async(std::launch::async, [&] {
        // The post stands before the || so that it is made in every round, even if an earlier one
        // succeeded. Five posts exceed the two slots, so a version that queued them would come to
        // a full ring and wait.
        bool any = false;
        for (int i = 0; i < 5; ++i)
            any = worker.postCopy(&jobs, &Jobs::record, i) || any;
        return any;
    });
    ASSERT_EQ(waiting.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(worker.count(), 0);
    EXPECT_FALSE(worker.join());
    // One post and five postCopy calls give at least six failed checks.
    EXPECT_GE(logCount("VERIFY(!creationFailed())"), 6);
    EXPECT_TRUE(jobs.order().empty());
}

TEST_F(FunctorThreadTest, AThrowingJobDoesNotEndTheWorker) {
    FunctorThread<10> worker;
    ASSERT_TRUE(worker.start());
    Jobs jobs;
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::fail));
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, 1));
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::fail));
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, 2));
    // The two failing jobs are not counted here. Reaching two records shows that the worker went
    // on after the first exception and also after the second.
    ASSERT_TRUE(jobs.waitRuns(2));
    worker.terminate();
    EXPECT_TRUE(worker.join());
    EXPECT_EQ(jobs.order(), range(1, 2));
    EXPECT_EQ(worker.count(), 0);
    EXPECT_EQ(logCount("Worker job failed: job went wrong"), 2);
}

TEST_F(FunctorThreadTest, APostToAStoppedWorkerReturnsFalseAtOnce) {
    FunctorThread<10> worker;
    ASSERT_TRUE(worker.start());
    worker.terminate();
    ASSERT_TRUE(worker.join());

    Jobs jobs;
    TMemberFunctor1<Jobs, void, int> job(&jobs, &Jobs::record, 1);
    EXPECT_FALSE(worker.post(&job));
    // The async policy forces a real thread. A deferred call would not start by itself, and
    // wait_for would report it as deferred instead of ready.
    auto waiting = std::async(std::launch::async, [&] { return worker.postCopy(&jobs, &Jobs::record, 2); });
    ASSERT_EQ(waiting.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(jobs.order().empty());
    EXPECT_EQ(logCount("VERIFY(!stopRequested())"), 2);
}

TEST_F(FunctorThreadTest, AWaitingPostGivesUpWhenTheWorkerStopsDuringTheWait) {
    FunctorThread<3> worker;
    ASSERT_TRUE(worker.start());
    Jobs jobs;
    blockWorker(worker, jobs);
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, 1));
    ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, 2));

    auto waiting = std::async(std::launch::async, [&] { return worker.postCopy(&jobs, &Jobs::record, 3); });
    // While the ring is full and the worker alive, the post has to wait.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    // The gate is still closed, so no slot can become free. The waiting post can therefore return
    // only because of the stop request, and job 3 never enters the ring.
    worker.terminate();
    ASSERT_EQ(waiting.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_FALSE(waiting.get());

    jobs.release.open();
    EXPECT_TRUE(worker.join());
    EXPECT_EQ(jobs.order(), range(1, 2));
}

namespace {

struct SelfPoster {
    FunctorThread<3>* worker = nullptr;
    Jobs* jobs = nullptr;
    std::vector<bool> results;
    // Runs on the worker and holds one of the three slots itself. Posts 0 and 1 take the other
    // two; post 2 would wait for a slot that cannot be freed before this job returns, so it has to
    // fail at once.
    void fill() {
        for (int i = 0; i < 3; ++i)
            results.push_back(worker->postCopy(jobs, &Jobs::record, i));
    }
};

} // namespace

TEST_F(FunctorThreadTest, TheWorkerCannotWaitForRoomInItsOwnFullRing) {
    FunctorThread<3> worker;
    Jobs jobs;
    SelfPoster poster{&worker, &jobs, {}};
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(worker.postCopy(&poster, &SelfPoster::fill));
    // Both records run after fill has returned, so by now all three posts are over. Terminating
    // earlier could refuse them because of the stop instead of the full ring.
    ASSERT_TRUE(jobs.waitRuns(2));
    worker.terminate();
    EXPECT_TRUE(worker.join());
    EXPECT_EQ(poster.results, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(jobs.order(), range(0, 1));
    EXPECT_EQ(logCount("VERIFY(!isCurrentThread())"), 1);
}

namespace {

struct TokenTaker {
    std::atomic<int> seen{0};
    // Each stored job carries its own copy of the shared pointer, so the token's use count shows
    // how many jobs still exist.
    void take(std::shared_ptr<int> token) { seen += *token; }
};

} // namespace

// The largest job in use: a member call with a shared pointer argument.
static_assert(sizeof(TMemberFunctor1<TokenTaker, void, std::shared_ptr<int>>) <= FunctorStorage::SIZE);

TEST_F(FunctorThreadTest, InPlaceJobsAreDestroyedOnceWhetherTheyRunOrNot) {
    auto token = std::make_shared<int>(1);
    TokenTaker taker;
    {
        FunctorThread<4> worker;
        ASSERT_TRUE(worker.start());
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(worker.postCopy(&taker, &TokenTaker::take, token));
        worker.terminate();
        ASSERT_TRUE(worker.join());
        // Six jobs went through four slots, so some slots were used twice. Only the test's own
        // reference is left, which means the copies were destroyed by the time the worker had
        // ended.
        EXPECT_EQ(token.use_count(), 1);
    }
    EXPECT_EQ(taker.seen.load(), 6);
    {
        FunctorThread<2> idle; // never started: its jobs are destroyed unrun
        ASSERT_TRUE(idle.postCopy(&taker, &TokenTaker::take, token));
        ASSERT_TRUE(idle.postCopy(&taker, &TokenTaker::take, token));
        // The test's own reference and two queued jobs make 3. Posting before start is allowed
        // while there is room; the check for a started thread fails only at the third post, which
        // would have to wait.
        EXPECT_EQ(token.use_count(), 3);
        EXPECT_FALSE(idle.postCopy(&taker, &TokenTaker::take, token)) << "full, and nobody drains it";
        EXPECT_EQ(logCount("VERIFY(isStarted())"), 1);
    }
    // Destroying the idle worker releases both queued copies, and the refused third post left none
    // behind.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(taker.seen.load(), 6);
}

namespace {

// A long job that polls the stop request of the thread running it.
struct LongJob {
    Gate started;
    std::atomic<bool> sawStop{false};
    void work() {
        started.open();
        const TThreadAbs* self = TThreadAbs::current();
        // The limit keeps a stop request that is never seen from hanging the test.
        const auto giveUp = std::chrono::steady_clock::now() + WAIT_LIMIT;
        while (self && !self->stopRequested() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Asked again after the loop, because the loop can also end by the time limit.
        sawStop = self && self->stopRequested();
    }
};

} // namespace

TEST_F(FunctorThreadTest, ALongJobSeesTheStopRequestSoJoinEndsSoon) {
    FunctorThread<10> worker;
    LongJob job;
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(worker.postCopy(&job, &LongJob::work));
    ASSERT_TRUE(job.started.waitOpen());
    EXPECT_FALSE(worker.stopRequested());
    worker.terminate();
    // The pause before the wait ends as soon as the thread has ended.
    auto joined = std::async(std::launch::async, [&] { return worker.join(std::chrono::hours(1)); });
    ASSERT_EQ(joined.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_TRUE(joined.get());
    EXPECT_TRUE(job.sawStop.load());
}

TEST_F(FunctorThreadTest, DestroyingAWorkerThatWasNotJoinedStopsItFirst) {
    // Declared outside the block so that it outlives the worker, whose destructor may still have
    // to run the posted job.
    Jobs jobs;
    {
        FunctorThread<4> worker;
        ASSERT_TRUE(worker.start());
        ASSERT_TRUE(worker.postCopy(&jobs, &Jobs::record, 1));
    }
    EXPECT_EQ(jobs.order(), range(1, 1));
    // The destructor records that nobody joined, then stops and joins by itself; job 1, posted
    // before that, has still run.
    EXPECT_EQ(logCount("VERIFY(!isJoinable())"), 1);
}
