// The logs vrexsim serves must look like a real athlete's, or the views that show
// them (calendar, weeks, zones, laps) would be tried on nonsense.
#include "sim/athletelogs.h"
#include "sim/q5q7unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Norvak::Sim;
using namespace std::chrono;

struct Case {
    std::size_t count;
    year_month_day today;
    std::uint32_t seed;
};

std::string name(const Case& c) {
    return std::to_string(c.count) + " logs before " + std::to_string(int(c.today.year())) + "-" +
           std::to_string(unsigned(c.today.month())) + "-" + std::to_string(unsigned(c.today.day())) +
           ", seed " + std::to_string(c.seed);
}

unsigned tenths(unsigned h, unsigned m, unsigned s, unsigned t) {
    return ((h * 60 + m) * 60 + s) * 10 + t;
}

unsigned durationTenths(const SimLog& log) {
    return tenths(log.durationHours, log.durationMinutes, log.durationSeconds, log.durationTenths);
}

sys_seconds startOf(const SimLog& log) {
    return sys_days(year(log.year) / log.month / log.day) + hours(log.hour) + minutes(log.minute) +
           seconds(log.second);
}

// Byte for byte, as the unit would store them.
bool sameLogs(const std::vector<SimLog>& a, const std::vector<SimLog>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Q5Q7Unit::encodeHeader(a[i], false) != Q5Q7Unit::encodeHeader(b[i], false) ||
            a[i].laps.size() != b[i].laps.size())
            return false;
        for (std::size_t k = 0; k < a[i].laps.size(); ++k)
            if (Q5Q7Unit::encodeLap(a[i].laps[k]) != Q5Q7Unit::encodeLap(b[i].laps[k]))
                return false;
    }
    return true;
}

const std::vector<Case> CASES = {
    {15, 2026y / 12 / 14, 7},
    // The weeks before reach into the year before, and over a leap day.
    {15, 2026y / 1 / 3, 7},
    {12, 2024y / 3 / 10, 1},
    {1, 2025y / 6 / 1, 99},
    {15, 2030y / 8 / 31, 123456},
};

TEST(AthleteLogs, StartsSpreadOverTheWeeksBeforeTodayOldestFirst) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(name(c));
        const std::vector<SimLog> logs = athleteLogs(c.count, c.today, c.seed);
        ASSERT_EQ(logs.size(), c.count);
        const sys_days today(c.today);
        for (std::size_t i = 0; i < logs.size(); ++i) {
            SCOPED_TRACE(i);
            const sys_seconds start = startOf(logs[i]);
            ASSERT_TRUE(year_month_day(floor<days>(start)).ok());
            // Ended before today began, and no more than six weeks back.
            EXPECT_LE(start + seconds(durationTenths(logs[i]) / 10 + 1), today);
            EXPECT_GE(start, today - weeks(6));
            if (i > 0) {
                EXPECT_LT(startOf(logs[i - 1]) + seconds(durationTenths(logs[i - 1]) / 10 + 1), start);
            }
        }
        // Spread, not bunched: over more than a week.
        if (c.count > 1) {
            EXPECT_GT(startOf(logs.back()) - startOf(logs.front()), weeks(1));
        }
    }
}

TEST(AthleteLogs, DurationDistanceAndSpeedsFit) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(name(c));
        for (const SimLog& log : athleteLogs(c.count, c.today, c.seed)) {
            SCOPED_TRACE(std::to_string(log.month) + "/" + std::to_string(log.day));
            EXPECT_EQ(Q5Q7Unit::checkLog(log, false), "");
            const unsigned t = durationTenths(log);
            EXPECT_GE(t, tenths(0, 20, 0, 0));
            EXPECT_LE(t, tenths(2, 0, 0, 0));
            const double secondsTaken = t / 10.0;
            ASSERT_GE(log.distanceSource, 1);
            ASSERT_LE(log.distanceSource, 3);
            // Walking pace to a fast ride.
            const double speed = log.distanceMetres() / secondsTaken;
            EXPECT_GE(speed, 1.5);
            EXPECT_LE(speed, 12.0);
            EXPECT_NEAR(log.avgSpeed(), speed, 1.0 / 256);
            EXPECT_GT(log.maxSpeed(false), log.avgSpeed());
            EXPECT_LT(log.maxSpeed(false), 2 * log.avgSpeed());
            EXPECT_GE(log.hrAvg, 100);
            EXPECT_LT(log.hrAvg, log.hrMax);
            EXPECT_LE(log.hrMax, 210);
            EXPECT_GT(log.energy, 0);
            EXPECT_GE(log.trainingEffect(), 1.0);
            EXPECT_LE(log.trainingEffect(), 5.0);
            EXPECT_NE(log.peakEpoc, 0xFFFF);
        }
    }
}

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
            // Rising zone limits inside the limits' range of the athlete's settings.
            const SimSettings settings;
            EXPECT_EQ(log.hrLimitBelow, settings.hrLowLimit);
            EXPECT_EQ(log.hrLimitAbove, settings.hrHighLimit);
            for (std::size_t k = 1; k < log.hrZones.size(); ++k)
                EXPECT_LT(log.hrZones[k - 1], log.hrZones[k]);
            EXPECT_LT(log.hrZones[0], log.hrLimitBelow);
            EXPECT_GT(log.hrZones[3], log.hrLimitAbove);
        }
    }
}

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
                ASSERT_GT(t, 0u);
                time += t;
                distanceTens += lap.distanceTens;
                EXPECT_NEAR(lap.speed(), lap.distanceMetres() / (t / 10.0), 1.0 / 256);
                // A lap of some length runs within a tenth of the log's pace.
                if (lap.distanceMetres() >= 500) {
                    EXPECT_NEAR(lap.speed(), log.avgSpeed(), log.avgSpeed() * 0.1);
                }
                EXPECT_NEAR(lap.hrAvg, log.hrAvg, 10);
            }
            EXPECT_EQ(time, durationTenths(log));
            EXPECT_EQ(distanceTens, log.distanceTens);
        }
    }
}

TEST(AthleteLogs, TheSameSeedGivesTheSameLogsAndAnotherOtherLogs) {
    const year_month_day today = 2026y / 12 / 14;
    EXPECT_TRUE(sameLogs(athleteLogs(15, today, 7), athleteLogs(15, today, 7)));
    EXPECT_FALSE(sameLogs(athleteLogs(15, today, 7), athleteLogs(15, today, 8)));
}

TEST(AthleteLogs, AQ7TakesThemAllAndNumbersTheNewestFirst) {
    const std::vector<SimLog> logs = athleteLogs(15, 2026y / 12 / 14, 7);
    Q5Q7AntUnit unit(Q5Q7Unit::Config::q7(NEW_UNIT));
    for (const SimLog& log : logs)
        ASSERT_TRUE(unit.unit().addLog(log));
    const std::vector<SimLog> stored = unit.unit().logs();
    ASSERT_EQ(stored.size(), logs.size());
    EXPECT_TRUE(sameLogs(stored, std::vector<SimLog>(logs.rbegin(), logs.rend())));
}

} // namespace
