// A call run on a thread of its own, which tells the calling thread's event
// loop when it has ended and which the caller may leave behind at any time:
// the upload's lookups and the printing system's calls both rest on it.
#include "common/eventloop.h"
#include "platform/detachedcall.h"
#include "platform/qttestapp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace Norvak::Platform {
namespace {

using namespace std::chrono_literals;

class DetachedCallTest : public Test::QtAppTest {};

TEST_F(DetachedCallTest, EndedRunsOnceOnTheCallingThreadAndMayDestroyTheCall) {
    int ended = 0;
    std::thread::id endedOn;
    std::optional<std::thread::id> ranOn;
    std::unique_ptr<DetachedCall<std::thread::id>> call;
    call = std::make_unique<DetachedCall<std::thread::id>>(
        [](std::stop_token) { return std::this_thread::get_id(); },
        [&] {
            ++ended;
            endedOn = std::this_thread::get_id();
            ranOn = call->take();
            call.reset();
        });
    ASSERT_TRUE(call->started());

    ASSERT_TRUE(Norvak::Test::processUntil([&ended] { return ended > 0; }));
    Norvak::Test::processFor(50ms);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(endedOn, std::this_thread::get_id());
    ASSERT_TRUE(ranOn.has_value());
    EXPECT_NE(*ranOn, std::this_thread::get_id());
}

// What the work and the test share: the work holds until it is asked to stop,
// and then until the test has left the call behind.
struct LeftBehindGate {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool open = false;
    bool askedToStop = false;
};

TEST_F(DetachedCallTest, ACallLeftBehindIsAskedToStopAndEndsWithoutTouchingItsCaller) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "the call destroyed" : "the call abandoned");
        auto gate = std::make_shared<LeftBehindGate>();
        // Freed with the work, once its thread has done all it does.
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> workHeld = held;
        int ended = 0;
        auto call = std::make_unique<DetachedCall<int>>(
            [gate, held = std::move(held)](std::stop_token stop) {
                std::unique_lock lock(gate->mutex);
                gate->changed.wait(lock, stop, [] { return false; });
                gate->askedToStop = stop.stop_requested();
                gate->changed.wait(lock, [&gate] { return gate->open; });
                return *held;
            },
            [&ended] { ++ended; });
        ASSERT_TRUE(call->started());

        if (destroyed)
            call.reset();
        else
            call->abandon();
        {
            const std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->changed.notify_all();

        ASSERT_TRUE(Norvak::Test::processUntil([&workHeld] { return workHeld.expired(); }));
        Norvak::Test::processFor(50ms);
        EXPECT_EQ(ended, 0);
        const std::lock_guard lock(gate->mutex);
        EXPECT_TRUE(gate->askedToStop);
    }
}

// A call that has ended, and whose end the caller's loop has not turned to
// yet, is abandoned: its end is never told, though the loop was woken.
TEST_F(DetachedCallTest, ACallAbandonedAfterItEndedIsNotToldItEnded) {
    int ended = 0;
    DetachedCall<int> call([](std::stop_token) { return 7; }, [&ended] { ++ended; });
    ASSERT_TRUE(call.started());
    // Without turning the loop: the result is there once the call has ended
    // and woken the loop.
    std::optional<int> result;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(result = call.take()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(result, 7);
    call.abandon();
    Norvak::Test::processFor(100ms);
    EXPECT_EQ(ended, 0);
}

} // namespace
} // namespace Norvak::Platform
