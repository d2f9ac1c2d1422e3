/*
 * Builds simulated logs from a seed and checks what the driver makes of them. The same SimQ9Log
 * serves as input and as expected result: a test adds it to a simulated unit, opens a driver on
 * that unit through Q9DriverTest, and hands the driver's log to expectLog, which checks the header
 * through expectHeader before laps, intervals and samples. The unit's markers for missing values
 * are translated to the zeros the driver must deliver. The frame counters look at the other side,
 * the requests the host sent.
 */
#pragma once
// What the tests of the Q9 and Pulvan driver share: short waits, logs whose
// every field differs, and field-for-field checks of what the driver delivers.
#include "devices/anttestsupport.h"
#include "devices/sdk/q9device.h"
#include "devices/sdktestsupport.h"
#include "devices/serialtestsupport.h"
#include "sim/q9unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Q9Test {

using Sim::SimQ9Lap;
using Sim::SimQ9Log;

inline constexpr const char* Q9_PORT = "Norvak USB Serial Port";
inline constexpr std::uint8_t READ_MEMORY = 5;
// Both read commands carry the address from frame byte 3 on, high byte first: two bytes for
// READ_MEMORY, four for READ_MEMORY32.
inline constexpr std::uint8_t READ_MEMORY32 = 21;

// A short wait where the tests let ports stay silent; the unit answers every other
// request at once, so those waits only guard against a loaded machine.
inline Q9DeviceSettings fastSettings() {
    Q9DeviceSettings s;
    s.findTimeoutMs = 100;
    s.timeoutMs = 2000;
    s.deleteTimeoutMs = 2000;
    s.resetTimeoutMs = 2000;
    s.resetHistoryTimeoutMs = 2000;
    return s;
}

// Intervals around `base` ms that all differ a little.
inline std::vector<std::uint16_t> rhythm(std::size_t n, std::uint16_t base, unsigned seed) {
    std::vector<std::uint16_t> v(n);
    // The offset runs from -20 to 20, and since 37 and 41 share no factor it takes 41 different
    // values before repeating. Base 520 with seed 0 gives 500, 537, 533. A base below 20 would
    // wrap around in the unsigned result.
    for (std::size_t k = 0; k < n; ++k)
        v[k] = static_cast<std::uint16_t>(base + (k * 37 + seed) % 41 - 20);
    return v;
}

inline std::vector<std::uint16_t> ramp(std::size_t n, std::uint16_t start, std::uint16_t step) {
    std::vector<std::uint16_t> v(n);
    // Values past 65535 wrap around in the cast. Start 9000 and step 7 give 9000, 9007, 9014.
    for (std::size_t k = 0; k < n; ++k)
        v[k] = static_cast<std::uint16_t>(start + k * step);
    return v;
}

// A log with marked and plain laps, two stretches of beats over several pages and both
// extra streams; every field differs with `seed`.
inline SimQ9Log fullLog(unsigned seed, bool compressed) {
    // Month, seconds and tenths wrap with the seed, but day, hour and minutes simply grow: seeds
    // up to 17 keep the hour within 23.
    SimQ9Log log;
    log.year = static_cast<std::uint16_t>(2008 + seed);
    log.month = static_cast<std::uint8_t>(1 + seed % 12);
    log.day = static_cast<std::uint8_t>(3 + seed);
    log.hour = static_cast<std::uint8_t>(6 + seed);
    log.durationMinutes = static_cast<std::uint8_t>(10 + seed);
    log.durationSeconds = static_cast<std::uint8_t>(7 * seed % 60);
    log.durationTenths = static_cast<std::uint8_t>(seed % 10);
    log.extraInterval = 5;
    log.distanceTens = static_cast<std::uint16_t>(400 + 13 * seed);
    log.laps = {{1, 0, 4, 10, 2, 0x1111, 0x2222, 0x3333, 150, 140, 7000},
                {0, 0, 3, 59, 9, 0x0102, 0xFFFF, 0, 0xFF, 120, 55},
                {1, 1, 2, 3, 4, static_cast<std::uint16_t>(seed), 7, 8, 171, 163, 320}};
    // The second stretch uses the next seed, so its pattern differs from the first and beats taken
    // from the wrong stretch do not match.
    log.beats.stretches = {rhythm(300, 520, seed), rhythm(420, 430, seed + 1)};
    log.beats.firstCount = static_cast<std::uint16_t>(64000 + seed);
    log.beats.compressed = compressed;
    // The stream lengths come from the log as filled in so far. Set whatever sampleCount() depends
    // on before this line, or the streams no longer fit the log.
    log.secondStream = ramp(log.sampleCount(), static_cast<std::uint16_t>(100 * seed), 3);
    log.thirdStream = ramp(log.sampleCount(), 9000, 7);
    return log;
}

inline void expectHeader(const TrDeviceLogHeader& h, const SimQ9Log& log) {
    Norvak::Test::expectStartAndDuration(h, log);
    EXPECT_EQ(h.durationTenths, log.durationTenths);
    EXPECT_EQ(h.sampleInterval, log.extraInterval);
    // A lowest rate of 0xFF marks a log without heart rate; the driver must then report zeros for
    // all four fields, not the marker.
    const bool hasHr = log.hrLow != 0xFF;
    EXPECT_EQ(h.hasHr, hasHr ? 1 : 0);
    EXPECT_EQ(h.hrMin, hasHr ? log.hrLow : 0);
    EXPECT_EQ(h.hrMax, hasHr ? log.hrHigh : 0);
    // A stored average of 0 means none was kept, and the driver falls back to the middle of lowest
    // and highest, rounded down: 120 and 151 give 135.
    const unsigned average = log.hrAvg != 0 ? log.hrAvg : (log.hrLow + log.hrHigh) / 2u;
    EXPECT_EQ(h.hrAvg, hasHr ? average : 0u);
    EXPECT_EQ(h.hrLimitAbove, log.limitUpper);
    EXPECT_EQ(h.hrLimitBelow, log.limitLower);
    EXPECT_EQ(h.hrLimitAboveTime, log.secondsAbove);
    EXPECT_EQ(h.hrLimitInTime, log.secondsWithin);
    EXPECT_EQ(h.hrLimitBelowTime, log.secondsBelow);
    EXPECT_EQ(h.distance, log.distanceTens * 10u);
    const double seconds = log.durationInSeconds() + log.durationTenths * 0.1;
    // Speed is distance over duration including the tenths: 400 tens over 800 seconds give 4000 /
    // 800 = 5.0. A log of zero length must give 0.0 rather than a division by zero.
    EXPECT_DOUBLE_EQ(h.avgSpeed, seconds > 0 ? log.distanceTens * 10.0 / seconds : 0.0);
    // Unset values must arrive as 0. The marker depends on the field: 0xFFFF for most of those
    // passed here, 0x7F7F for the lowest value. deviceValues 1 and 3 have no marker and pass
    // unchanged.
    const auto unsetIs0 = [](std::uint16_t v, std::uint16_t unset) { return v == unset ? 0 : v; };
    EXPECT_EQ(h.deviceValues[0], unsetIs0(log.deviceValues[0], 0xFFFF));
    EXPECT_EQ(h.deviceValues[1], log.deviceValues[1]);
    EXPECT_EQ(h.deviceValues[2], unsetIs0(log.deviceValues[2], 0xFFFF));
    EXPECT_EQ(h.deviceValues[3], log.deviceValues[3]);
    EXPECT_EQ(h.highestValue, unsetIs0(log.highestValue, 0xFFFF));
    // Seconds of 60 or more mark the time as unknown, and then hour and minute must be zero too,
    // whatever the unit holds in them.
    const bool highestKnown = log.highestTime[2] < 60;
    EXPECT_EQ(h.highestHour, highestKnown ? log.highestTime[0] : 0);
    EXPECT_EQ(h.highestMinute, highestKnown ? log.highestTime[1] : 0);
    EXPECT_EQ(h.highestSecond, highestKnown ? log.highestTime[2] : 0);
    EXPECT_EQ(h.lowestValue, unsetIs0(log.lowestValue, 0x7F7F));
    const bool lowestKnown = log.lowestTime[2] < 60;
    EXPECT_EQ(h.lowestHour, lowestKnown ? log.lowestTime[0] : 0);
    EXPECT_EQ(h.lowestMinute, lowestKnown ? log.lowestTime[1] : 0);
    EXPECT_EQ(h.lowestSecond, lowestKnown ? log.lowestTime[2] : 0);
    // The Q9 keeps none of these.
    EXPECT_EQ(h.distanceSource, 0);
    EXPECT_EQ(h.trainingEffect, 0.0);
    EXPECT_EQ(h.activityClass, 0.0);
    EXPECT_EQ(h.energyConsumption, 0);
    EXPECT_EQ(h.maxSpeed, 0.0);
}

inline void expectLog(const ITrDevice& device, TrLog* trLog, const SimQ9Log& log) {
    // A failed ASSERT leaves this function but not the calling test, which goes on after the call.
    ASSERT_NE(trLog, nullptr);
    EXPECT_TRUE(device.validateLog(trLog));
    TrDeviceLogHeader h{};
    ASSERT_TRUE(trLog->getHeader(h));
    expectHeader(h, log);

    ASSERT_EQ(trLog->lapCount(), log.laps.size());
    for (unsigned k = 0; k < log.laps.size(); ++k) {
        SCOPED_TRACE("lap " + std::to_string(k));
        const SimQ9Lap& want = log.laps[k];
        TrDeviceLap lap{};
        ASSERT_TRUE(trLog->getLap(lap, k));
        EXPECT_EQ(lap.type, want.kind);
        EXPECT_EQ(lap.hour, want.hours);
        EXPECT_EQ(lap.minute, want.minutes);
        EXPECT_EQ(lap.second, want.seconds);
        EXPECT_EQ(lap.tenth, want.tenths);
        EXPECT_EQ(lap.sample.word2, want.word2);
        EXPECT_EQ(lap.q9Value1, want.value1);
        EXPECT_EQ(lap.q9Value2, want.value2);
        EXPECT_EQ(lap.sample.hr, want.hrEnd == 0xFF ? 0 : want.hrEnd);
        EXPECT_EQ(lap.hrAvg, want.hrAvg);
        EXPECT_EQ(lap.distance, want.distanceTens * 10u);
        // word3 keeps only the low 16 bits of the distance: 7000 tens are 70000 in lap.distance
        // but 70000 - 65536 = 4464 here.
        EXPECT_EQ(lap.sample.word3, static_cast<std::uint16_t>(want.distanceTens * 10u));
        EXPECT_EQ(lap.speedAvg, 0.0);
    }

    const std::vector<std::uint16_t> intervals = log.beats.intervals();
    ASSERT_EQ(trLog->intervalCount(), intervals.size());
    for (unsigned k = 0; k < intervals.size(); ++k) {
        std::uint16_t v = 0;
        ASSERT_TRUE(trLog->getInterval(v, k));
        ASSERT_EQ(v, intervals[k]) << "interval " << k;
    }

    // The driver may deliver more samples than the log defines, so only a lower bound is checked
    // here, and the loop below ignores any extra ones.
    ASSERT_GE(trLog->sampleCount(), log.sampleCount());
    // A stream shorter than the samples repeats its last word: with 3 words, sample 5 expects word
    // 2. An empty stream expects 0 throughout.
    const auto wordAt = [](const std::vector<std::uint16_t>& s, std::size_t k) -> std::uint16_t {
        return s.empty() ? 0 : s[std::min(k, s.size() - 1)];
    };
    for (unsigned k = 0; k < log.sampleCount(); ++k) {
        TrDeviceSample sample{};
        ASSERT_TRUE(trLog->getSample(sample, k));
        // The streams arrive crossed: the third fills word2 and the second word3.
        ASSERT_EQ(sample.word2, wordAt(log.thirdStream, k)) << "sample " << k;
        ASSERT_EQ(sample.word3, wordAt(log.secondStream, k)) << "sample " << k;
    }
}

// Memory reads the host sent for this address.
inline std::size_t readsAt(const std::vector<std::vector<std::uint8_t>>& frames, std::uint32_t address) {
    return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [address](const auto& f) {
        // The size is tested before the address bytes are touched, so a shorter frame counts as no
        // match. Address bytes 0x12 and 0x34 stand for 0x1234.
        if (f.size() >= 6 && f[0] == READ_MEMORY)
            return (std::uint32_t(f[3]) << 8 | f[4]) == address;
        if (f.size() >= 8 && f[0] == READ_MEMORY32)
            return (std::uint32_t(f[3]) << 24 | std::uint32_t(f[4]) << 16 | std::uint32_t(f[5]) << 8 |
                    f[6]) == address;
        return false;
    }));
}

inline std::size_t commandsOf(const std::vector<std::vector<std::uint8_t>>& frames, std::uint8_t command) {
    // Reads the first byte without a size check, so the frames passed in must not be empty.
    return static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [command](const auto& f) { return f[0] == command; }));
}

// A test of the driver against simulated units in its own error-log folder.
class Q9DriverTest : public SerialTest::SerialFixture {
protected:
    // A driver that finds `unit` under the adapter's name `portName`.
    static std::unique_ptr<Q9Device> open(const Sim::PagedUnit& unit, const char* portName = Q9_PORT) {
        // The variable has to be set while the driver is constructed; the local lives until the
        // return value is built. Tests declare the unit before the driver, so the driver is
        // destroyed first.
        AntTest::ScopedEnv ports(Communication::PORTS_VARIABLE, unit.portEntry(portName));
        return std::make_unique<Q9Device>(fastSettings());
    }
};

} // namespace Norvak::Q9Test
