/*
 * Checks that RepeatTimer runs a job repeatedly on its own, survives a job that throws, and can be
 * destroyed in the middle of a long period. The last test drives TTimerThread directly through
 * start, terminate and join. Ticker is the shared job: it counts runs under a mutex so the test
 * thread can wait for a given number.
 */
#include "os/repeattimer.h"
#include "ostestsupport.h"

#include <future>
#include <stdexcept>

using namespace Norvak::Os;
using OsTest::WAIT_LIMIT;

namespace {

// Counts its runs; can throw on its first run.
class Ticker : public Norvak::SwToolkit::FunctorAbs {
public:
    explicit Ticker(bool throwFirst = false) : m_throwFirst(throwFirst) {}
    // Counts and notifies before throwing, so the failed run is included in what waitRuns sees.
    // The lock is released as the exception leaves.
    void operator()() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_runs;
        m_changed.notify_all();
        if (m_throwFirst && m_runs == 1)
            throw std::runtime_error("tick went wrong");
    }
    bool waitRuns(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, WAIT_LIMIT, [&] { return m_runs >= n; });
    }
    int runs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_runs;
    }

private:
    const bool m_throwFirst;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_runs = 0;
};

using RepeatTimerTest = OsTest::ErrorLogFixture;

} // namespace

TEST_F(RepeatTimerTest, RunsTheJobAgainAndAgain) {
    Ticker ticker;
    // The ticker is declared before the timer and so outlives it, as the timer is given just its
    // address.
    RepeatTimer timer(&ticker, std::chrono::milliseconds(1));
    EXPECT_TRUE(timer.isRunning());
    EXPECT_TRUE(ticker.waitRuns(3));
}

TEST_F(RepeatTimerTest, AThrowingJobIsTracedAndTheTimerGoesOn) {
    Ticker ticker(true);
    {
        // The inner block ends the timer before the log is read. Three runs with one traced
        // failure show that it went on after the throw.
        RepeatTimer timer(&ticker, std::chrono::milliseconds(1));
        ASSERT_TRUE(ticker.waitRuns(3));
    }
    EXPECT_EQ(logCount("Timer job failed: tick went wrong"), 1);
}

TEST_F(RepeatTimerTest, DestroyingTheTimerDoesNotWaitOutALongPeriod) {
    Ticker ticker;
    auto destroyed = std::async(std::launch::async, [&] {
        RepeatTimer timer(&ticker, std::chrono::hours(1));
        // The result is taken while the timer lives, but the future becomes ready after the
        // timer's destructor has finished, so the wait below covers the destruction.
        return timer.isRunning();
    });
    ASSERT_EQ(destroyed.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_TRUE(destroyed.get());
    // The first run comes after a full period, not at the start.
    EXPECT_EQ(ticker.runs(), 0);
    EXPECT_EQ(logCount("VERIFY("), 0);
}

TEST_F(RepeatTimerTest, TimerThreadEndsOnTerminateAndJoinsOnce) {
    Ticker ticker;
    TTimerThread thread(&ticker, std::chrono::milliseconds(1));
    EXPECT_FALSE(thread.join()) << "not started yet";
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(ticker.waitRuns(2));
    thread.terminate();
    EXPECT_TRUE(thread.join(std::chrono::hours(1)));
    // Read after the join, so a later change would mean the job still ran on an ended thread.
    const int runs = ticker.runs();
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(ticker.runs(), runs);
}
