// The logs vrexsim serves must look like a real athlete's, or the views that show
// them (calendar, weeks, zones, laps) would be tried on nonsense.
#include "sim/athletelogs.h"
#include "sim/q5q7unit.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Norvak::Sim;
using namespace std::chrono;

// One set of inputs for athleteLogs. The tests loop over CASES and put name() in the trace, so a
// failure tells which set broke.
struct Case {
    std::size_t count;
    year_month_day today;
    std::uint32_t seed;
};

// Builds the trace text, such as "15 logs before 2026-12-14, seed 7".
std::string name(const Case& c) {
    return std::to_string(c.count) + " logs before " + std::to_string(int(c.today.year())) + "-" +
           std::to_string(unsigned(c.today.month())) + "-" + std::to_string(unsigned(c.today.day())) +
           ", seed " + std::to_string(c.seed);
}

// Durations are compared as whole tenths of a second, so sums stay exact: 20 minutes is 12000 and
// 2 hours is 72000.
unsigned tenths(unsigned h, unsigned m, unsigned s, unsigned t) {
    return ((h * 60 + m) * 60 + s) * 10 + t;
}

unsigned durationTenths(const SimLog& log) {
    return tenths(log.durationHours, log.durationMinutes, log.durationSeconds, log.durationTenths);
}

// Reads the log's clock fields as one point on a timeline without summer-time jumps, so that
// starts can be subtracted and compared across month and year ends.
sys_seconds startOf(const SimLog& log) {
    return sys_days(year(log.year) / log.month / log.day) + hours(log.hour) + minutes(log.minute) +
           seconds(log.second);
}

// Byte for byte, as the unit would store them.
bool sameLogs(const std::vector<SimLog>& a, const std::vector<SimLog>& b) {
    // Sizes first: the loop below indexes b with a's positions.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The lap counts must match before the lap loop runs, as it reads b's laps at a's indexes.
        if (Q5Q7Unit::encodeHeader(a[i], false) != Q5Q7Unit::encodeHeader(b[i], false) ||
            a[i].laps.size() != b[i].laps.size())
            return false;
        for (std::size_t k = 0; k < a[i].laps.size(); ++k)
            if (Q5Q7Unit::encodeLap(a[i].laps[k]) != Q5Q7Unit::encodeLap(b[i].laps[k]))
                return false;
    }
    return true;
}

// The third case looks back from 10 March 2024 to 28 January and so spans 29 February. The fourth
// has a single log, for which the checks between neighbours and on the spread don't apply.
const std::vector<Case> CASES = {
    {15, 2026y / 12 / 14, 7},
    // The weeks before reach into the year before, and over a leap day.
    {15, 2026y / 1 / 3, 7},
    {12, 2024y / 3 / 10, 1},
    {1, 2025y / 6 / 1, 99},
    {15, 2030y / 8 / 31, 123456},
};

// Walks the logs in the order returned and checks each against today and against the one before
// it, so order, overlap and the six-week window are tested in one pass.
TEST(AthleteLogs, StartsSpreadOverTheWeeksBeforeTodayOldestFirst) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(name(c));
        const std::vector<SimLog> logs = athleteLogs(c.count, c.today, c.seed);
        // Stops here on a wrong count, since front() and back() below need at least one log.
        ASSERT_EQ(logs.size(), c.count);
        const sys_days today(c.today);
        for (std::size_t i = 0; i < logs.size(); ++i) {
            SCOPED_TRACE(i);
            const sys_seconds start = startOf(logs[i]);
            ASSERT_TRUE(year_month_day(floor<days>(start)).ok());
            // Ended before today began, and no more than six weeks back.
            EXPECT_LE(start + seconds(durationTenths(logs[i]) / 10 + 1), today);
            // The window is counted from midnight at the start of today: for 14 December 2026 the
            // earliest start allowed is 2 November at 00:00.
            EXPECT_GE(start, today - weeks(6));
            if (i > 0) {
                // The log before must have ended, not just started, before this one starts.
                // Dividing drops the tenths and the added second covers them: 36005 tenths count
                // as 3601 s.
                EXPECT_LT(startOf(logs[i - 1]) + seconds(durationTenths(logs[i - 1]) / 10 + 1), start);
            }
        }
        // Spread, not bunched: over more than a week.
        if (c.count > 1) {
            // Only starts are compared, first to last. One log alone has a spread of zero and
            // would fail, hence the condition.
            EXPECT_GT(startOf(logs.back()) - startOf(logs.front()), weeks(1));
        }
    }
}

// Checks the summary values of a log against one another: speed is worked out again from distance
// and duration instead of being taken from the log.
TEST(AthleteLogs, DurationDistanceAndSpeedsFit) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(name(c));
        for (const SimLog& log : athleteLogs(c.count, c.today, c.seed)) {
            SCOPED_TRACE(std::to_string(log.month) + "/" + std::to_string(log.day));
            EXPECT_EQ(Q5Q7Unit::checkLog(log, false), "");
            const unsigned t = durationTenths(log);
            EXPECT_GE(t, tenths(0, 20, 0, 0));
            // Two hours is the outer limit here; the header test allows an hours byte of at most
            // 1, so for the same cases a log has to stay just below it.
            EXPECT_LE(t, tenths(2, 0, 0, 0));
            const double secondsTaken = t / 10.0;
            ASSERT_GE(log.distanceSource, 1);
            ASSERT_LE(log.distanceSource, 3);
            // Walking pace to a fast ride.
            const double speed = log.distanceMetres() / secondsTaken;
            // In km/h the bounds are 5.4 and 43.2.
            EXPECT_GE(speed, 1.5);
            EXPECT_LE(speed, 12.0);
            // Speed is stored in steps of 1/256 m/s, about 0.004, so the stored average may differ
            // from the exact quotient by up to one step.
            EXPECT_NEAR(log.avgSpeed(), speed, 1.0 / 256);
            EXPECT_GT(log.maxSpeed(false), log.avgSpeed());
            // The peak must be above the average yet below twice the average, so a log at 3 m/s
            // needs a peak between 3 and 6.
            EXPECT_LT(log.maxSpeed(false), 2 * log.avgSpeed());
            EXPECT_GE(log.hrAvg, 100);
            EXPECT_LT(log.hrAvg, log.hrMax);
            EXPECT_LE(log.hrMax, 210);
            EXPECT_GT(log.energy, 0);
            EXPECT_GE(log.trainingEffect(), 1.0);
            EXPECT_LE(log.trainingEffect(), 5.0);
            // The header test below keeps the same value out by ending the range of this field at
            // 0xFFFE.
            EXPECT_NE(log.peakEpoc, 0xFFFF);
        }
    }
}

// Both sets of times are kept in whole minutes, so each must add up to the duration with its
// seconds and tenths dropped: 1:23:45.6 gives 83 minutes for the zones and 83 for the limits.
TEST(AthleteLogs, ZoneAndLimitTimesAddUpToTheDuration) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(name(c));
        for (const SimLog& log : athleteLogs(c.count, c.today, c.seed)) {
            const unsigned wholeMinutes = log.durationHours * 60u + log.durationMinutes;
            unsigned zones = 0;
            for (std::uint16_t m : log.zoneMinutes)
                zones += m;
            unsigned limits = 0;
            for (std::uint16_t m : log.limitMinutes)
                limits += m;
            EXPECT_EQ(zones, wholeMinutes);
            EXPECT_EQ(limits, wholeMinutes);
            // The athlete's settings: rising zones in percent of the maximum
            // heart rate, whose first starts below the lower limit and whose
            // last starts above the upper one.
            const SimSettings settings;
            // The log carries its own copy of the limits and zones, which must equal those of
            // default settings.
            EXPECT_EQ(log.hrLimitBelow, settings.hrLowLimit);
            EXPECT_EQ(log.hrLimitAbove, settings.hrHighLimit);
            EXPECT_EQ(log.hrZones, settings.hrZones);
            for (std::size_t k = 1; k < log.hrZones.size(); ++k)
                EXPECT_LT(log.hrZones[k - 1], log.hrZones[k]);
            // Zones are in percent and limits in bpm, so the percentage is applied to the maximum
            // heart rate before comparing. With a maximum of 190, for example, 60 % would be 114
            // bpm.
            EXPECT_LT(settings.maxHr * log.hrZones[0] / 100, log.hrLimitBelow);
            EXPECT_GT(settings.maxHr * log.hrZones[3] / 100, log.hrLimitAbove);
        }
    }
}

// Each field of a stored header as the unit's byte layout places it, in the
// unit, range and relation the device format gives.
struct HeaderField {
    // Text for the failure message only; the value is found by offset and size.
    const char* name;
    std::size_t offset;
    std::size_t size;
    // Both bounds are inclusive.
    unsigned low;
    unsigned high;
};

// Two-byte fields have their low byte first: the year 2026 is 0x07EA and is stored as EA 07. Any
// size other than 1 is read as two bytes, so the table may hold only 1 and 2.
unsigned fieldValue(const std::array<std::uint8_t, Q5Q7Map::HEADER_SIZE>& h, std::size_t offset,
                    std::size_t size) {
    return size == 1 ? h[offset] : unsigned(h[offset]) | unsigned(h[offset + 1]) << 8;
}

// Minutes of one (hours, minutes) pair.
unsigned pairMinutes(const std::array<std::uint8_t, Q5Q7Map::HEADER_SIZE>& h, std::size_t offset) {
    // The hours byte comes first: 1 and 23 give 83 minutes.
    return h[offset] * 60u + h[offset + 1];
}

// Works on the encoded bytes rather than on SimLog's members, so a value that is lost or moved in
// encodeHeader or encodeLap shows up too. The table covers ranges of single fields; the checks
// after it cover how fields relate.
TEST(AthleteLogs, EveryHeaderFieldLiesInTheUnitsRangeAndRelations) {
    const SimSettings settings;
    const unsigned maxHr = settings.maxHr;
    // Offsets count from the start of the header. The time pairs at 24 to 29 and 34 to 43 are left
    // out of the table, as they are checked as pairs below.
    const std::vector<HeaderField> fields = {
        {"year", 0, 2, 2000, 2099},
        {"month", 2, 1, 1, 12},
        {"day", 3, 1, 1, 31},
        {"hour", 4, 1, 0, 23},
        {"minute", 5, 1, 0, 59},
        {"second", 6, 1, 0, 59},
        {"duration hours", 7, 1, 0, 1},
        {"duration minutes", 8, 1, 0, 59},
        {"duration seconds", 9, 1, 0, 59},
        {"duration tenths", 10, 1, 0, 9},
        {"laps", 11, 1, 1, unsigned(Q5Q7Map::MAX_LAPS)},
        {"activity class x 10", 12, 1, 0, 100},
        {"distance source", 13, 1, 1, 3},
        {"average heart rate", 14, 1, 30, maxHr},
        {"peak heart rate", 15, 1, 30, maxHr},
        {"training effect x 10", 16, 1, 10, 50},
        {"energy, kcal", 17, 2, 1, 9999},
        {"peak EPOC", 19, 2, 0, 0xFFFE},
        {"lower limit, bpm", 22, 1, 30, maxHr},
        {"upper limit, bpm", 23, 1, 30, maxHr},
        {"zone 1, percent", 30, 1, 1, 100},
        {"zone 2, percent", 31, 1, 1, 100},
        {"zone 3, percent", 32, 1, 1, 100},
        {"zone above, percent", 33, 1, 1, 100},
        {"distance / 10", 44, 2, 1, 0xFFFF},
        {"average speed x 256", 46, 2, 1, 0xFFFF},
        {"peak speed x 256", 48, 2, 1, 0xFFFF},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(name(c));
        for (const SimLog& log : athleteLogs(c.count, c.today, c.seed)) {
            const auto h = Q5Q7Unit::encodeHeader(log, false);
            SCOPED_TRACE(std::to_string(h[2]) + "/" + std::to_string(h[3]));
            for (const HeaderField& f : fields) {
                const unsigned v = fieldValue(h, f.offset, f.size);
                EXPECT_GE(v, f.low) << f.name;
                EXPECT_LE(v, f.high) << f.name;
            }
            // Times (hours, minutes) below 60 minutes in their minute byte.
            for (const std::size_t at : {24, 26, 28, 34, 36, 38, 40, 42})
                EXPECT_LE(h[at + 1], 59u) << "time at byte " << at;

            // Relations: heart rates, limits, zones and the speeds.
            EXPECT_LT(h[14], h[15]);
            EXPECT_LT(h[22], h[23]);
            // Starts at 31 because each zone is compared with the byte before it; the four
            // percentages fill bytes 30 to 33.
            for (std::size_t k = 31; k < 34; ++k)
                EXPECT_LT(h[k - 1], h[k]) << "zone at byte " << k;
            EXPECT_LE(fieldValue(h, 46, 2), fieldValue(h, 48, 2));

            // The times add up to the whole minutes of the duration.
            const unsigned wholeMinutes = h[7] * 60u + h[8];
            EXPECT_EQ(pairMinutes(h, 24) + pairMinutes(h, 26) + pairMinutes(h, 28), wholeMinutes);
            unsigned zones = 0;
            // Four zone starts divide the scale into five parts, so there are five times. The pair
            // at 34 is the time below the first zone.
            for (std::size_t at = 34; at < 44; at += 2)
                zones += pairMinutes(h, at);
            EXPECT_EQ(zones, wholeMinutes);
            // Nothing is spent where the peak heart rate never went.
            const unsigned peak = h[15];
            for (std::size_t k = 0; k < 4; ++k) {
                // Because the pair at 34 lies below the first zone, the zone starting at
                // percentage k has its time at 36 + 2k. With a maximum of 190, a zone from 90 %
                // starts at 171 bpm, so a log peaking at 165 must show no time there.
                if (maxHr * h[30 + k] / 100 >= peak) {
                    EXPECT_EQ(pairMinutes(h, 36 + 2 * k), 0u) << "zone from " << unsigned(h[30 + k]) << " %";
                }
            }
            // A peak equal to the upper limit still counts as not above it.
            if (peak <= h[23]) {
                EXPECT_EQ(pairMinutes(h, 28), 0u) << "above the upper limit";
            }

            // Laps: their own times, heart rates up to the peak, speeds up to the peak speed.
            for (const SimLap& lap : log.laps) {
                const auto b = Q5Q7Unit::encodeLap(lap);
                EXPECT_LE(b[1], 59u);
                EXPECT_LE(b[2], 59u);
                EXPECT_LE(b[3], 9u);
                EXPECT_GE(b[8], 30u);
                EXPECT_LE(b[8], peak);
                // Lap speed is two bytes, low byte first, in the same scale as the header's peak
                // speed, so the raw numbers can be compared.
                EXPECT_LE(unsigned(b[4]) | unsigned(b[5]) << 8, fieldValue(h, 48, 2));
            }
        }
    }
}

// Sums the laps in the units they are stored in, so total time and distance must match the log
// exactly, with no rounding allowance.
TEST(AthleteLogs, LapsAddUpToTheLogAndKeepItsPace) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(name(c));
        for (const SimLog& log : athleteLogs(c.count, c.today, c.seed)) {
            ASSERT_GE(log.laps.size(), 1u);
            ASSERT_LE(log.laps.size(), Q5Q7Map::MAX_LAPS);
            unsigned time = 0;
            unsigned distanceTens = 0;
            for (const SimLap& lap : log.laps) {
                const unsigned t = tenths(lap.hours, lap.minutes, lap.seconds, lap.tenths);
                // Guards the division by t in the speed check below.
                ASSERT_GT(t, 0u);
                time += t;
                distanceTens += lap.distanceTens;
                EXPECT_NEAR(lap.speed(), lap.distanceMetres() / (t / 10.0), 1.0 / 256);
                // A lap of some length runs within a tenth of the log's pace.
                if (lap.distanceMetres() >= 500) {
                    // Distance counts in steps of 10 m. One step is 2 % of a 500 m lap but 10 % of
                    // a 100 m lap, which would use up the whole tolerance, so short laps are left
                    // out.
                    EXPECT_NEAR(lap.speed(), log.avgSpeed(), log.avgSpeed() * 0.1);
                }
                EXPECT_NEAR(lap.hrAvg, log.hrAvg, 10);
            }
            EXPECT_EQ(time, durationTenths(log));
            EXPECT_EQ(distanceTens, log.distanceTens);
        }
    }
}

// Repeatable logs let other tests rely on a seed. The second check shows that the seed is really
// used and the first doesn't pass on constant data.
TEST(AthleteLogs, TheSameSeedGivesTheSameLogsAndAnotherOtherLogs) {
    const year_month_day today = 2026y / 12 / 14;
    EXPECT_TRUE(sameLogs(athleteLogs(15, today, 7), athleteLogs(15, today, 7)));
    EXPECT_FALSE(sameLogs(athleteLogs(15, today, 7), athleteLogs(15, today, 8)));
}

TEST(AthleteLogs, AQ7TakesThemAllAndNumbersTheNewestFirst) {
    const std::vector<SimLog> logs = athleteLogs(15, 2026y / 12 / 14, 7);
    Q5Q7AntUnit unit(Q5Q7Unit::Config::q7(NEW_UNIT));
    // Added oldest first, the order athleteLogs returns, as a watch would record them.
    for (const SimLog& log : logs)
        ASSERT_TRUE(unit.unit().addLog(log));
    const std::vector<SimLog> stored = unit.unit().logs();
    ASSERT_EQ(stored.size(), logs.size());
    // The unit lists its newest log first, so the expected list is the input read backwards.
    EXPECT_TRUE(sameLogs(stored, std::vector<SimLog>(logs.rbegin(), logs.rend())));
}

} // namespace
