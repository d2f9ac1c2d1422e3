/*
 * Feeds THrCalculator beat intervals in milliseconds and checks the rate it answers, where one
 * interval stands for 60000 / interval bpm. The calculator keeps recent intervals and a longer
 * history, so most tests first settle it at 60 bpm and then disturb it.
 */
#include "monitoring/sdk/hrcalculator.h"

#include <gtest/gtest.h>

#include <vector>

using Norvak::Monitoring::THrCalculator;

namespace {

std::vector<int> feed(THrCalculator<int>& c, const std::vector<int>& intervals) {
    std::vector<int> out;
    for (int iv : intervals)
        out.push_back(c.add(iv));
    return out;
}

// A calculator whose ring and history hold nothing but 60 bpm.
THrCalculator<int> settledAt60() {
    // Returned by value, so a caller can disturb its calculator without touching another test's.
    THrCalculator<int> c;
    for (int i = 0; i < 40; ++i)
        c.add(1000);
    return c;
}

TEST(HrCalculator, FirstFourIntervalsGiveNoEstimateThenTheHistoryMean) {
    THrCalculator<int> c;
    // The fifth answer is 87 although each interval means 60, because the starting history still
    // weighs in.
    EXPECT_EQ(feed(c, {1000, 1000, 1000, 1000, 1000}), (std::vector<int>{-1, -1, -1, -1, 87}));
}

TEST(HrCalculator, LongRunOfOneSecondIntervalsSettlesAtSixty) {
    THrCalculator<int> c = settledAt60();
    EXPECT_EQ(c.add(1000), 60);
    EXPECT_EQ(c.estimate(), 60);
}

TEST(HrCalculator, OutliersAgainstASettledEstimate) {
    struct Case {
        int interval;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {2000, 60, "rate 30 spans two beats: taken as 60"},
        {400, 60, "rate 150 is outvoted by the most common interval"},
        {1150, 59, "rate 52 is close enough to be kept"},
        {1, 60, "rate 60000 is out of range"},
        {0, 60, "no interval, rate 0"},
        {1500, 60, "rate 40, a lone long interval: outvoted"},
    };
    for (const Case& k : cases) {
        // Each outlier meets a newly settled calculator, so the cases do not add up.
        THrCalculator<int> c = settledAt60();
        EXPECT_EQ(c.add(k.interval), k.expected) << k.why;
    }
}

TEST(HrCalculator, ResetKeepsTheHistory) {
    // Reset brings back the four answers of -1.
    THrCalculator<int> c = settledAt60();
    c.reset();
    // A new calculator would answer 87; the old history of 60s pulls it to 63.
    EXPECT_EQ(feed(c, {1000, 1000, 1000, 1000, 1000}), (std::vector<int>{-1, -1, -1, -1, 63}));
}

TEST(HrCalculator, RisingRateIsFollowed) {
    // 60000 / 500 = 120; only the answer after thirty such intervals is checked, not the climb.
    THrCalculator<int> c = settledAt60();
    int last = 0;
    for (int i = 0; i < 30; ++i)
        last = c.add(500);
    EXPECT_EQ(last, 120);
}

} // namespace
