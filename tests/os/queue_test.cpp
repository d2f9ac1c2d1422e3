/*
 * Exercises Queue as a first-in, first-out buffer between threads: write_back appends one item or
 * a block, and read_front takes up to a wanted number, waiting at most its time-out in
 * milliseconds for them. The early tests run on one thread and pin down order, short reads,
 * time-outs and clear(). The later ones add producer or consumer threads and check that the
 * time-out bounds the whole call, that a waiting reader wakes, and that counts add up once the
 * threads are joined.
 */
#include "os/queue.h"

#include "common/waitlimit.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace Norvak::Os {
namespace {

using namespace std::chrono_literals;
using ByteQueue = Queue<std::uint8_t>;

using Norvak::Test::WAIT_LIMIT;

// Rounds down to whole milliseconds, so 99.9 ms counts as 99. The lower bounds in the tests
// therefore sit 10 ms under the time-out they check.
std::chrono::milliseconds elapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(QueueTest, TakesItemsInTheOrderTheyCame) {
    ByteQueue queue;
    const std::uint8_t first[] = {1, 2, 3};
    const std::uint8_t second[] = {4, 5};
    queue.write_back(first, 3);
    queue.write_back(second, 2);
    queue.write_back(std::uint8_t{6});
    EXPECT_EQ(queue.size(), 6u);

    std::uint8_t out[4] = {};
    // The read crosses the border between two writes: 1, 2, 3 come from the first block and 4 from
    // the second.
    ASSERT_EQ(queue.read_front(out, 4, 0), 4u);
    EXPECT_EQ((std::vector<std::uint8_t>(out, out + 4)), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(queue.size(), 2u);
    // Four are wanted but two are left. With a time-out of 0 the call returns those two at once,
    // and they land at the start of the buffer.
    ASSERT_EQ(queue.read_front(out, 4, 0), 2u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(QueueTest, NothingToAppendOrTakeChangesNothing) {
    ByteQueue queue;
    // A null source with a count of 5 and a valid source with a count of 0 must both append
    // nothing.
    queue.write_back(nullptr, 5);
    const std::uint8_t one = 7;
    queue.write_back(&one, 0);
    EXPECT_EQ(queue.size(), 0u);
    std::uint8_t out = 0;
    EXPECT_EQ(queue.read_front(&out, 0, 100), 0u);
}

TEST(QueueTest, ShortReadReturnsWhatCameAndTakesIt) {
    ByteQueue queue;
    const std::uint8_t bytes[] = {9, 8, 7};
    queue.write_back(bytes, 3);
    std::uint8_t out[5] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.read_front(out, 5, 100), 3u);
    EXPECT_GE(elapsedSince(start), 90ms);
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(out[2], 7);
}

TEST(QueueTest, TimedReadOnAnEmptyQueueWaitsItsTimeOut) {
    ByteQueue queue;
    std::uint8_t out[4] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.read_front(out, 4, 250), 0u);
    const auto waited = elapsedSince(start);
    EXPECT_GE(waited, 240ms);
    EXPECT_LT(waited, WAIT_LIMIT);
}

TEST(QueueTest, ZeroTimeOutDoesNotWait) {
    ByteQueue queue;
    std::uint8_t out[4] = {};
    EXPECT_EQ(queue.read_front(out, 4, 0), 0u);
    const std::uint8_t bytes[] = {1, 2};
    queue.write_back(bytes, 2);
    EXPECT_EQ(queue.read_front(out, 4, 0), 2u);
}

// The time-out bounds the whole call: items trickling in faster than the
// time-out end the read after it, not after one time-out per item. They keep
// coming until the read is over, or for as long as a test waits, so a read
// that waited afresh after each item would only end then.
TEST(QueueTest, TimeOutCoversTheWholeRead) {
    ByteQueue queue;
    std::atomic<bool> stop{false};
    queue.write_back(std::uint8_t{0});
    std::thread producer([&] {
        const auto giveUp = std::chrono::steady_clock::now() + WAIT_LIMIT;
        // Counting starts at 1 because item 0 was queued before the thread started, so each item's
        // value is its position modulo 256.
        for (unsigned i = 1; !stop && std::chrono::steady_clock::now() < giveUp; ++i) {
            std::this_thread::sleep_for(40ms);
            queue.write_back(static_cast<std::uint8_t>(i));
        }
    });
    // At one item per 40 ms, 65536 items would take over 40 minutes, so the read can end by its
    // time-out but not by filling the buffer.
    std::vector<std::uint8_t> out(1u << 16);
    const auto start = std::chrono::steady_clock::now();
    const std::size_t got = queue.read_front(out.data(), out.size(), 300);
    const auto waited = elapsedSince(start);
    stop = true;
    producer.join();
    EXPECT_GT(got, 0u);
    EXPECT_GE(waited, 290ms);
    // A read that began a new time-out at each item would last until the producer gives up, at
    // about WAIT_LIMIT. Half of that tells the two apart.
    EXPECT_LT(waited, WAIT_LIMIT / 2);
    for (std::size_t i = 0; i < got; ++i)
        EXPECT_EQ(out[i], static_cast<std::uint8_t>(i));
}

TEST(QueueTest, WaitingReaderWakesWhenItemsArrive) {
    ByteQueue queue;
    std::thread producer([&] {
        std::this_thread::sleep_for(50ms);
        const std::uint8_t bytes[] = {4, 5, 6};
        queue.write_back(bytes, 3);
    });
    std::uint8_t out[3] = {};
    // Dividing by 1ms turns the limit into a plain count of milliseconds. It is long enough that
    // the result of 3 has to come from the wake-up.
    EXPECT_EQ(queue.read_front(out, 3, static_cast<unsigned>(WAIT_LIMIT / 1ms)), 3u);
    producer.join();
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[2], 6);
}

TEST(QueueTest, ClearEmptiesTheQueueAndItsCount) {
    ByteQueue queue;
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    queue.write_back(bytes, 5);
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    std::uint8_t out = 0;
    // A count left over from before clear() would make this read hand out an item that is gone.
    EXPECT_EQ(queue.read_front(&out, 1, 50), 0u);
    queue.write_back(std::uint8_t{42});
    EXPECT_EQ(queue.read_front(&out, 1, 0), 1u);
    EXPECT_EQ(out, 42);
}

// Several producers append while one consumer takes: nothing is lost or
// doubled and each producer's items keep their order.
TEST(QueueTest, ManyProducersOneConsumer) {
    // Each item packs its producer into the top 8 bits and a running number into the low 24: item
    // 5 of producer 2 is 0x02000005. PER_PRODUCER must stay below 2^24 or the number would spill
    // into the producer bits.
    constexpr std::uint32_t PRODUCERS = 4;
    constexpr std::uint32_t PER_PRODUCER = 20000;
    Queue<std::uint32_t> queue;
    std::vector<std::thread> producers;
    for (std::uint32_t p = 0; p < PRODUCERS; ++p) {
        producers.emplace_back([&queue, p] {
            std::array<std::uint32_t, 7> chunk{};
            std::uint32_t next = 0;
            while (next < PER_PRODUCER) {
                std::size_t n = 0;
                while (n < chunk.size() && next < PER_PRODUCER)
                    chunk[n++] = (p << 24) | next++;
                // 20000 is 2857 chunks of 7 and one item more, so the last write passes n = 1, not
                // the full chunk size.
                queue.write_back(chunk.data(), n);
            }
        });
    }
    std::array<std::uint32_t, PRODUCERS> expected{};
    std::uint32_t total = 0;
    bool ordered = true;
    std::vector<std::uint32_t> out(1000);
    const auto start = std::chrono::steady_clock::now();
    while (total < PRODUCERS * PER_PRODUCER && elapsedSince(start) < WAIT_LIMIT) {
        const std::size_t got = queue.read_front(out.data(), out.size(), 100);
        for (std::size_t i = 0; i < got; ++i) {
            const std::uint32_t producer = out[i] >> 24;
            ASSERT_LT(producer, PRODUCERS);
            // expected[producer] is the next number due from that producer. A lost, doubled or
            // swapped item breaks the match, and ordered then stays false.
            ordered = ordered && (out[i] & 0xFFFFFF) == expected[producer];
            ++expected[producer];
        }
        total += static_cast<std::uint32_t>(got);
    }
    for (auto& t : producers)
        t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(total, PRODUCERS * PER_PRODUCER);
    for (std::uint32_t count : expected)
        EXPECT_EQ(count, PER_PRODUCER);
    EXPECT_EQ(queue.size(), 0u);
}

// Clearing while a consumer waits never hands it an item twice or a phantom one.
TEST(QueueTest, ClearWhileConsumersWait) {
    ByteQueue queue;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> taken{0};
    std::thread consumer([&] {
        std::uint8_t out[16];
        // The short time-out of 5 ms brings the consumer back to look at stop even when the queue
        // stays empty.
        while (!stop)
            taken += queue.read_front(out, sizeof out, 5);
    });
    std::size_t written = 0;
    for (int round = 0; round < 500; ++round) {
        const std::uint8_t bytes[] = {1, 2, 3};
        queue.write_back(bytes, 3);
        written += 3;
        if (round % 3 == 0)
            queue.clear();
    }
    stop = true;
    consumer.join();
    // An upper bound, not an equality: items dropped by clear() are neither taken nor left. The
    // consumer is joined first so that both numbers are final.
    EXPECT_LE(taken.load() + queue.size(), written);
    std::uint8_t out = 0;
    // Read once before the loop, since size() shrinks with each item taken. Each counted item must
    // be there without waiting, and none may follow.
    const std::size_t left = queue.size();
    for (std::size_t i = 0; i < left; ++i)
        ASSERT_EQ(queue.read_front(&out, 1, 0), 1u);
    EXPECT_EQ(queue.read_front(&out, 1, 20), 0u);
}

} // namespace
} // namespace Norvak::Os
