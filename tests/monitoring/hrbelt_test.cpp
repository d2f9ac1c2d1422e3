/*
 * Feeds HrBelt hand-built messages on a clock that moves only when told, and checks its two
 * results: the beat intervals it records and the heart rate it estimates. A message carries a
 * check byte, a beat count and three beat times, newest first; the belt weighs it against the
 * previous message and the time passed since. The interval tests start a recording first, while
 * the heart rate is estimated without one. Popping uses intervals up, so the tests drain between
 * steps to see only what the next step adds.
 */
#include "monitoring/sdk/hrbelt.h"
#include "monitoringtestsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Norvak::Monitoring::HrBelt;
using Norvak::Test::beltMessage;
using Norvak::Test::ManualClock;

namespace {

std::vector<int> drain(HrBelt& belt) {
    std::vector<int> out;
    // Zero ends the loop, which works because a zero interval is not recorded. After a long
    // silence a pop also yields fillers, so drain before moving the clock on if only recorded
    // beats are wanted.
    while (int iv = belt.popBeatInterval())
        out.push_back(iv);
    return out;
}

// A recording belt that has used one message: the beat times 2000, 1200, 400 at count 10.
struct RecordingBelt : ::testing::Test {
    ManualClock clock;
    HrBelt belt{516u << 16 | 3};

    void SetUp() override {
        belt.startRecording();
        belt.onData(beltMessage(1, 10, 2000, 1200, 400));
        ASSERT_EQ(drain(belt), (std::vector<int>{800, 800}));
    }
};

TEST(HrBelt, FirstMessageOfARecordingGivesBothIntervals) {
    ManualClock clock;
    HrBelt belt(516u << 16 | 1);
    EXPECT_STREQ(belt.typeName(), "HrBelt");
    EXPECT_EQ(belt.getId(), 516u << 16 | 1);
    belt.startRecording();
    // Intervals come out oldest first: 200 - 65000 wraps modulo 65536 to 736, then 1000 - 200
    // gives 800.
    belt.onData(beltMessage(1, 10, 1000, 200, 65000));
    EXPECT_EQ(drain(belt), (std::vector<int>{736, 800}));
}

TEST(HrBelt, ZeroIntervalIsNeverRecorded) {
    ManualClock clock;
    HrBelt belt(516u << 16 | 1);
    belt.startRecording();
    // The two equal times differ by 0, which is dropped; a stored 0 would look like the end of the
    // recording to drain.
    belt.onData(beltMessage(1, 10, 1000, 200, 200));
    EXPECT_EQ(drain(belt), (std::vector<int>{800}));
}

TEST(HrBelt, PopOnAnEmptyRecordingAnswersZero) {
    ManualClock clock;
    HrBelt belt(516u << 16 | 1);
    EXPECT_EQ(belt.popBeatInterval(), 0);
    belt.startRecording();
    EXPECT_EQ(belt.popBeatInterval(), 0);
}

// A rest is the time waited less the message's two intervals: 5000 - (800 + 900) = 3300, and 25000
// - 1600 = 23400, handed out as three times 5000 and the remaining 8400. A wait of 500 is shorter
// than 1600, so nothing is left to fill. Where count and beats both continue, 2000 - 1200 = 800 is
// already recorded and only 2900 - 2000 = 900 is new.
TEST_F(RecordingBelt, NextMessageTable) {
    struct Case {
        int waitMs;
        std::uint8_t check;
        std::uint8_t count;
        std::uint16_t t0, t1, t2;
        std::vector<int> expected;
        const char* why;
    };
    // The recording belt's last message: count 10, beats 2000, 1200, 400.
    const Case cases[] = {
        {900, 1, 11, 2900, 2000, 1200, {900}, "one new beat continues: only the latest interval"},
        {900, 1, 11, 2900, 2000, 1100, {900, 900}, "count continues but the beats do not: both intervals"},
        {1700, 1, 12, 3700, 2900, 2000, {900, 800}, "two new beats within the time passed"},
        {5000, 1, 12, 3700, 2900, 2000, {3300, 900, 800}, "two beats too few for the time: a rest first"},
        {25000, 1, 50, 40000, 39200, 38400, {5000, 5000, 5000, 8400, 800, 800}, "lost beats over 25 s"},
        {500, 1, 50, 40000, 39200, 38400, {800, 800}, "no continuity but no time unexplained: no rest"},
        {900, 30, 11, 2900, 2000, 1200, {900}, "checked byte 30 is used"},
        {900, 240, 11, 2900, 2000, 1200, {900}, "checked byte 240 is used"},
        {900, 0, 11, 2900, 2000, 1200, {}, "checked byte 0 is ignored"},
        {900, 29, 11, 2900, 2000, 1200, {}, "checked byte 29 is ignored"},
        {900, 241, 11, 2900, 2000, 1200, {}, "checked byte 241 is ignored"},
        {900, 77, 10, 2000, 1200, 400, {}, "a repeat with another checked byte is ignored"},
    };
    for (const Case& k : cases) {
        // A new belt for each case keeps the count and beat times of one case out of the next; the
        // clock is shared and simply runs on.
        HrBelt fresh(516u << 16 | 4);
        fresh.startRecording();
        fresh.onData(beltMessage(1, 10, 2000, 1200, 400));
        drain(fresh);
        clock.advance(k.waitMs);
        fresh.onData(beltMessage(k.check, k.count, k.t0, k.t1, k.t2));
        EXPECT_EQ(drain(fresh), k.expected) << k.why;
    }
}

TEST(HrBelt, BeatCountWrapsFrom255To0) {
    ManualClock clock;
    HrBelt belt(516u << 16 | 1);
    belt.startRecording();
    belt.onData(beltMessage(1, 255, 2000, 1200, 400));
    drain(belt);
    clock.advance(900);
    // Count 0 follows 255 as one new beat, so only 2900 - 2000 = 900 is added; taken as a break,
    // the message would also give 800.
    belt.onData(beltMessage(1, 0, 2900, 2000, 1200));
    EXPECT_EQ(drain(belt), (std::vector<int>{900}));
}

TEST(HrBelt, BeatTimesWrapAt65536) {
    ManualClock clock;
    HrBelt belt(516u << 16 | 1);
    belt.startRecording();
    belt.onData(beltMessage(1, 7, 65000, 64000, 63000));
    drain(belt);
    clock.advance(1000);
    // A beat 1000 ms after 65000 reads 66000 - 65536 = 464, and the difference modulo 65536 is
    // 1000 again.
    belt.onData(beltMessage(1, 8, 464, 65000, 64000));
    EXPECT_EQ(drain(belt), (std::vector<int>{1000}));
}

TEST_F(RecordingBelt, StopRecordsTheRestSinceTheLastBeat) {
    // The silence is split as a rest is: three times 5000 leave 8000, which stays whole.
    clock.advance(23000);
    belt.stopRecording();
    EXPECT_EQ(drain(belt), (std::vector<int>{5000, 5000, 5000, 8000}));
    // Not recording any more: further messages are not kept.
    clock.advance(900);
    belt.onData(beltMessage(1, 11, 2900, 2000, 1200));
    EXPECT_EQ(drain(belt), std::vector<int>{});
}

TEST_F(RecordingBelt, PopAfterLongSilenceHandsOutAFiller) {
    clock.advance(12000);
    EXPECT_EQ(belt.popBeatInterval(), 5000);
    // The filler moved the last message's time on by 5 s: 7 s of silence left.
    EXPECT_EQ(belt.popBeatInterval(), 0);
}

TEST_F(RecordingBelt, LongIntervalIsRecordedAndRestartsTheEstimate) {
    // Eight more intervals of 800 ms: the estimate is up.
    std::uint16_t t = 2000;
    std::uint8_t count = 10;
    for (int i = 0; i < 8; ++i) {
        clock.advance(800);
        // The two older times repeat the previous message's newest two, so each pass continues the
        // beats and adds one interval of 800.
        belt.onData(beltMessage(1, ++count, t + 800, t, t - 800));
        t += 800;
    }
    drain(belt);
    const int rate = belt.heartRate();
    EXPECT_GT(rate, 0);
    // One millisecond under 5000 keeps the estimate from going stale through time alone, so the
    // next checks show what the long interval itself does.
    clock.advance(5000 - 1);
    belt.onData(beltMessage(1, ++count, t + 5000, t, t - 800));
    t += 5000;
    EXPECT_EQ(drain(belt), (std::vector<int>{5000}));
    EXPECT_EQ(belt.heartRate(), rate) << "a long interval leaves the last estimate to go stale";
    clock.advance(800);
    belt.onData(beltMessage(1, ++count, t + 800, t, t - 5000));
    EXPECT_EQ(drain(belt), (std::vector<int>{800}));
    EXPECT_EQ(belt.heartRate(), -1) << "the estimator starts over";
}

TEST(HrBelt, HeartRateFromFiveIntervalsAndStaleAfterFiveSeconds) {
    ManualClock clock;
    HrBelt belt(516u << 16 | 1);
    EXPECT_EQ(belt.heartRate(), -1);
    std::uint16_t t = 10000;
    std::uint8_t count = 0;
    // The first message already holds two intervals, so three more messages make the five an
    // estimate needs.
    belt.onData(beltMessage(1, count, t, t - 1000, t - 2000));
    EXPECT_EQ(belt.heartRate(), -1);
    for (int i = 0; i < 3; ++i) {
        clock.advance(1000);
        belt.onData(beltMessage(1, ++count, t + 1000, t, t - 1000));
        t += 1000;
    }
    EXPECT_EQ(belt.heartRate(), 87);
    EXPECT_EQ(belt.get(), 87);
    // The limit is exact: 4999 ms after the last message the rate still stands, at 5000 it is
    // gone.
    clock.advance(4999);
    EXPECT_EQ(belt.heartRate(), 87);
    clock.advance(1);
    EXPECT_EQ(belt.heartRate(), -1);
    // Messages with intervals of 5 s or more keep coming: still stale.
    for (int i = 0; i < 3; ++i) {
        clock.advance(6000);
        belt.onData(beltMessage(1, ++count, t + 6000, t, t - 1000));
        t += 6000;
        EXPECT_EQ(belt.heartRate(), -1);
    }
}

} // namespace
