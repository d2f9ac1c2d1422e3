#include "devices/sdk/trlog.h"

#include "devices/sdk/hrintervalfilter.h"
#include "sdktestsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Norvak {
namespace {

const char* const CORRECTED_BEAT = "VERIFY(steadyRhythm || nearEstimate) failed";
const char* const IMPLAUSIBLE_RATE = "VERIFY(r >= PLAUSIBLE_MIN && r <= PLAUSIBLE_MAX) failed";

class TrLogTest : public Test::SdkTest {
protected:
    std::vector<std::uint16_t> heartRates() {
        std::vector<std::uint16_t> out;
        TrDeviceSample s{};
        for (unsigned i = 0; log.getSample(s, i); ++i)
            out.push_back(s.hr);
        return out;
    }

    // The derived rates from the sample of second `from` on.
    std::vector<std::uint16_t> ratesFrom(unsigned from) {
        const std::vector<std::uint16_t> all = heartRates();
        return from < all.size() ? std::vector<std::uint16_t>(all.begin() + from, all.end())
                                 : std::vector<std::uint16_t>();
    }

    static std::vector<std::uint16_t> rhythm(std::size_t beats, std::uint16_t ms) {
        return std::vector<std::uint16_t>(beats, ms);
    }

    static void append(std::vector<std::uint16_t>& to, const std::vector<std::uint16_t>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }

    TrLogImp imp;
    TrLog log{&imp};
};

// ---- the facade -------------------------------------------------------------

TEST_F(TrLogTest, AFacadeWithoutItsLogAnswersNothing) {
    TrLog empty(nullptr);
    TrDeviceLogHeader header{};
    TrDeviceLap lap{};
    TrDeviceSample sample{};
    std::uint16_t interval = 0;
    EXPECT_EQ(empty.lapCount(), 0u);
    EXPECT_EQ(empty.sampleCount(), 0u);
    EXPECT_EQ(empty.intervalCount(), 0u);
    EXPECT_FALSE(empty.getHeader(header));
    EXPECT_FALSE(empty.getLap(lap, 0));
    EXPECT_FALSE(empty.getInterval(interval, 0));
    EXPECT_FALSE(empty.getSample(sample, 0));
}

TEST_F(TrLogTest, ANewLogHasAZeroHeaderAndNothingElse) {
    TrDeviceLogHeader header;
    std::memset(&header, 0x5A, sizeof header);
    ASSERT_TRUE(log.getHeader(header));
    const TrDeviceLogHeader zero{};
    EXPECT_EQ(std::memcmp(&header, &zero, sizeof header), 0);
    EXPECT_EQ(log.lapCount(), 0u);
    EXPECT_EQ(log.intervalCount(), 0u);
    EXPECT_EQ(log.sampleCount(), 0u);
}

TEST_F(TrLogTest, CopiesWhatTheDriverFilledAndRefusesIndicesPastTheEnd) {
    imp.header.year = 2008;
    imp.header.hrMax = 181;
    TrDeviceLap first{};
    first.minute = 12;
    first.sample.word3 = 2500;
    TrDeviceLap second{};
    second.hrAvg = 150;
    imp.laps = {first, second};
    imp.intervals = {800, 810, 790};

    TrDeviceLogHeader header{};
    ASSERT_TRUE(log.getHeader(header));
    EXPECT_EQ(header.year, 2008);
    EXPECT_EQ(header.hrMax, 181);

    TrDeviceLap lap{};
    EXPECT_EQ(log.lapCount(), 2u);
    ASSERT_TRUE(log.getLap(lap, 0));
    EXPECT_EQ(lap.minute, 12);
    EXPECT_EQ(lap.sample.word3, 2500);
    ASSERT_TRUE(log.getLap(lap, 1));
    EXPECT_EQ(lap.hrAvg, 150);
    EXPECT_FALSE(log.getLap(lap, 2)); // index == lapCount

    std::uint16_t interval = 0;
    EXPECT_EQ(log.intervalCount(), 3u);
    ASSERT_TRUE(log.getInterval(interval, 2));
    EXPECT_EQ(interval, 790);
    EXPECT_FALSE(log.getInterval(interval, 3));

    TrDeviceSample sample{};
    EXPECT_EQ(log.sampleCount(), 0u); // no sample interval: nothing is built
    EXPECT_FALSE(log.getSample(sample, 0));
}

// ---- sample count -----------------------------------------------------------

TEST_F(TrLogTest, LapsWithoutIntervalsGiveNoSamples) {
    imp.laps.resize(3);
    imp.header.sampleInterval = 0;
    EXPECT_EQ(log.sampleCount(), 0u);
    imp.header.sampleInterval = 2;
    TrLogImp other;
    other.header.sampleInterval = 2;
    other.laps.resize(3);
    EXPECT_EQ(TrLog(&other).sampleCount(), 0u);
}

TEST_F(TrLogTest, SamplesOfTheDriverWithoutIntervalsAreCountedAsTheyAre) {
    imp.header.sampleInterval = 2;
    imp.samples = {{0, 1, 10}, {0, 2, 20}, {0, 3, 30}};
    EXPECT_EQ(log.sampleCount(), 3u);
    TrDeviceSample s{};
    ASSERT_TRUE(log.getSample(s, 2));
    EXPECT_EQ(s.hr, 0);
    EXPECT_EQ(s.word2, 3);
    EXPECT_EQ(s.word3, 30);
}

TEST_F(TrLogTest, TheCountIsComputedOnce) {
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(19, 500); // the last beat ends at 9.5 s
    ASSERT_EQ(log.sampleCount(), 10u);
    imp.samples.push_back({99, 0, 0}); // appended after the first call: not counted
    imp.intervals.push_back(500);
    EXPECT_EQ(log.sampleCount(), 10u);
    TrDeviceSample s{};
    EXPECT_FALSE(log.getSample(s, 10));
    EXPECT_EQ(imp.samples.size(), 11u); // nothing was built a second time
}

TEST_F(TrLogTest, SamplesRemovedAfterTheCountAreNotRead) {
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(19, 500);
    ASSERT_EQ(log.sampleCount(), 10u);
    imp.samples.resize(4);
    TrDeviceSample s{};
    EXPECT_TRUE(log.getSample(s, 3));
    EXPECT_FALSE(log.getSample(s, 4));
}

// ---- samples from beat intervals --------------------------------------------

TEST_F(TrLogTest, RegularBeatsSettleFromTheStartEstimateToTheTrueRate) {
    // 60 beats a minute, a sample every 2 s: sample k ends with beat 2k + 1.
    imp.header.sampleInterval = 2;
    imp.intervals = rhythm(30, 1000);
    ASSERT_EQ(log.sampleCount(), 16u);
    // The first four beats settle (0); then the estimate walks from 90 to 60
    // as the ring of the last ten outputs fills with 60.
    const std::vector<std::uint16_t> expected = {0,  0,  87, 81, 75, 69, 63, 60,
                                                 60, 60, 60, 60, 60, 60, 60, 60};
    EXPECT_EQ(heartRates(), expected);
    // The first four beats were 30 below the start estimate without a
    // steady window to vouch for them.
    EXPECT_EQ(count(newLogText(), CORRECTED_BEAT), 4u);
    EXPECT_EQ(newVerifyLines(), 4u);
}

TEST_F(TrLogTest, ARhythmCloseToTheStartEstimateLeavesNoLine) {
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(100, 600); // 100 beats a minute
    ASSERT_EQ(log.sampleCount(), 61u);
    EXPECT_EQ(ratesFrom(10), std::vector<std::uint16_t>(51, 100));
    EXPECT_EQ(newVerifyLines(), 0u);
}

TEST_F(TrLogTest, AMissedBeatDoesNotHalveTheRate) {
    // 100 beats a minute; one beat is missed, so one interval is 1200 ms.
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(60, 600);
    imp.intervals.push_back(1200);
    append(imp.intervals, rhythm(60, 600));
    ASSERT_EQ(log.sampleCount(), 74u);
    EXPECT_EQ(ratesFrom(10), std::vector<std::uint16_t>(64, 100));
    const std::string text = newLogText();
    EXPECT_EQ(count(text, CORRECTED_BEAT), 1u) << text;
    EXPECT_EQ(newVerifyLines(), 1u);
}

TEST_F(TrLogTest, AnExtraBeatDoesNotRaiseTheRate) {
    // 100 beats a minute; a spurious beat splits one 600 ms interval in two.
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(60, 600);
    append(imp.intervals, {200, 400});
    append(imp.intervals, rhythm(60, 600));
    ASSERT_EQ(log.sampleCount(), 73u);
    EXPECT_EQ(ratesFrom(10), std::vector<std::uint16_t>(63, 100));
    const std::string text = newLogText();
    EXPECT_EQ(count(text, CORRECTED_BEAT), 2u) << text; // both halves
    EXPECT_EQ(newVerifyLines(), 2u);
}

TEST_F(TrLogTest, MissedAndExtraBeatsInOneLogFollowTheTrueRate) {
    // 80 beats a minute (750 ms) with a missed beat, later an extra beat and
    // then another missed one; unfiltered they would read 40, then 240 and
    // 120, then 40.
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(40, 750);
    imp.intervals.push_back(1500);
    append(imp.intervals, rhythm(20, 750));
    append(imp.intervals, {250, 500});
    append(imp.intervals, rhythm(20, 750));
    imp.intervals.push_back(1500);
    append(imp.intervals, rhythm(20, 750));
    const unsigned n = log.sampleCount();
    ASSERT_EQ(n, 79u);
    EXPECT_EQ(ratesFrom(15), std::vector<std::uint16_t>(n - 15, 80));
    const std::string text = newLogText();
    EXPECT_EQ(count(text, CORRECTED_BEAT), 4u) << text;
    EXPECT_EQ(count(text, IMPLAUSIBLE_RATE), 0u) << text;
}

TEST_F(TrLogTest, SlotsWithoutABeatTakeTheRateOfTheNextBeat) {
    // 40 beats a minute: 1500 ms apart, so every third one-second slot has no
    // beat of its own.
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(60, 1500);
    ASSERT_EQ(log.sampleCount(), 91u);
    const std::vector<std::uint16_t> late = ratesFrom(40);
    EXPECT_EQ(late, std::vector<std::uint16_t>(late.size(), 40));
}

TEST_F(TrLogTest, ImplausibleBeatsNeverReachTheSamples) {
    // 600 beats a minute (100 ms): nothing plausible ever arrives, so the
    // output stays at the start estimate and every beat leaves a line.
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(50, 100);
    ASSERT_EQ(log.sampleCount(), 6u);
    EXPECT_EQ(heartRates(), std::vector<std::uint16_t>(6, HrIntervalFilter::START_ESTIMATE));
    const std::string text = newLogText();
    EXPECT_EQ(count(text, CORRECTED_BEAT), 4u);    // the first four, before the window is full
    EXPECT_EQ(count(text, IMPLAUSIBLE_RATE), 46u); // then a steady window of implausible rates
}

TEST_F(TrLogTest, ZeroIntervalsStayInTheFirstSlot) {
    imp.header.sampleInterval = 1;
    imp.intervals = rhythm(8, 0);
    ASSERT_EQ(log.sampleCount(), 1u);
    EXPECT_EQ(heartRates(), std::vector<std::uint16_t>{HrIntervalFilter::START_ESTIMATE});
}

TEST_F(TrLogTest, SamplesOfTheDriverKeepTheirOtherValues) {
    imp.header.sampleInterval = 1;
    for (std::uint16_t k = 0; k < 8; ++k)
        imp.samples.push_back({0, k, static_cast<std::uint16_t>(100 + k)});
    imp.intervals = rhythm(20, 600); // 12 s: four samples more than the driver had
    ASSERT_EQ(log.sampleCount(), 13u);
    TrDeviceSample s{};
    for (unsigned k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(log.getSample(s, k));
        EXPECT_EQ(s.word2, k < 8 ? k : 0u);
        EXPECT_EQ(s.word3, k < 8 ? 100 + k : 0u);
        EXPECT_EQ(s.hr != 0, k >= 3); // the first three slots end with settling beats
    }
}

TEST_F(TrLogTest, DriverSamplesNoBeatEndsInKeepTheirRate) {
    imp.header.sampleInterval = 1;
    imp.samples.assign(30, TrDeviceSample{0, 7, 8});
    imp.intervals = rhythm(20, 600); // 12 s of beats, 30 s of samples
    ASSERT_EQ(log.sampleCount(), 30u);
    const std::vector<std::uint16_t> rates = heartRates();
    EXPECT_NE(rates[11], 0);
    EXPECT_EQ(std::vector<std::uint16_t>(rates.begin() + 13, rates.end()), std::vector<std::uint16_t>(17, 0));
}

// ---- the filter on its own --------------------------------------------------

TEST(HrIntervalFilterTest, AnswersSettlingUntilFiveBeatsWereSeen) {
    HrIntervalFilter f;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.step(600), HrIntervalFilter::SETTLING);
    EXPECT_NE(f.step(600), HrIntervalFilter::SETTLING);
}

TEST(HrIntervalFilterTest, AMissedBeatInASteadyRhythmGivesTwiceItsRate) {
    Norvak::Test::TempFolder folder;
    HrIntervalFilter f;
    for (int i = 0; i < 30; ++i)
        f.step(500);
    ASSERT_EQ(f.estimate(), 120);
    EXPECT_EQ(f.step(1000), 120); // 60 taken as a missed beat: 2 x 60
    EXPECT_EQ(f.lastOutput(), 120);
    EXPECT_EQ(f.step(500), 120);
}

// What each beat is taken as (before smoothing) after a settled rhythm of
// 100 beats a minute, and how many corrections the error log shows.
TEST(HrIntervalFilterTest, EachBeatIsTakenAsTheRuleItMeetsSays) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> lead; // after 20 beats of 600 ms
        std::vector<std::uint16_t> beats;
        std::vector<std::uint16_t> taken;
        std::size_t corrected;
        std::size_t implausible;
    };
    std::vector<std::uint16_t> uneven; // 103 and 96 beats a minute in turn
    for (int i = 0; i < 20; ++i)
        uneven.push_back(i % 2 ? 620 : 580);
    const std::vector<Case> cases = {
        {"close to the estimate", {}, {680}, {88}, 0, 0},
        {"missed beat", {}, {1200}, {100}, 1, 0},
        // Here the most common interval of the window is the long one, so
        // only the missed-beat rule gets it right.
        {"missed beat in an uneven rhythm", uneven, {1200}, {100}, 1, 0},
        {"extra beat", {}, {200, 400, 600}, {100, 100, 100}, 2, 0},
        // A new rhythm is resisted by 2 a beat until the window agrees on it.
        {"slower rhythm", {}, {900, 900, 900, 900, 900}, {100, 100, 98, 98, 66}, 4, 0},
        {"faster rhythm", {}, {450, 450, 450, 450, 450}, {100, 100, 102, 102, 133}, 4, 0},
        {"implausibly fast", {}, {100, 100, 100, 100, 100, 100}, {100, 100, 102, 102, 100, 100}, 4, 2},
        {"zero interval", {}, {0}, {100}, 1, 0},
        {"longest interval", {}, {65535}, {100}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Norvak::Test::TempFolder folder;
        HrIntervalFilter f;
        for (int i = 0; i < 20; ++i)
            f.step(600);
        for (std::uint16_t ms : c.lead)
            f.step(ms);
        ASSERT_EQ(f.estimate(), 100);
        ASSERT_EQ(folder.errorLog(), ""); // the lead-in needs no correction
        std::vector<std::uint16_t> taken;
        for (std::uint16_t ms : c.beats) {
            f.step(ms);
            taken.push_back(f.lastOutput());
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(Norvak::Test::countOf(folder.errorLog(), CORRECTED_BEAT), c.corrected);
        EXPECT_EQ(Norvak::Test::countOf(folder.errorLog(), IMPLAUSIBLE_RATE), c.implausible);
    }
}

} // namespace
} // namespace Norvak
