// The Q9 driver against the simulated wrist unit: settings, deletions and the unit's other records.
#include "devices/q9testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Q9Test;
using namespace Norvak::Sim;
using Norvak::AntTest::ScopedEnv;
using Norvak::Communication::PORTS_VARIABLE;

using Q9DeviceRecordsTest = Q9DriverTest;

// getSettings hides part of what the unit holds, and setSettings must not lose it. The test reads
// the record, writes it back with two fields changed and compares the unit's block and extension
// with the configured bytes; a second write then sets the hidden bytes openly.
TEST_F(Q9DeviceRecordsTest, SettingsWrittenBackKeepWhatTheRecordDoesNotCarry) {
    Q9Unit unit;
    const Q9UnitConfig& config = unit.config();
    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);

    // Pre-filled as the facade does.
    TrDeviceSettings s;
    // A byte still at 0xFF after the read is one the driver did not fill. Written back, it counts
    // as unset, which is how byte 10 survives the write further down.
    std::memset(&s, 0xFF, sizeof s);
    // All-ones bytes would make these doubles NaN, which never compares equal, so they get a plain
    // negative value instead.
    s.weight = s.height = s.activityClass = -1.0;
    std::vector<std::pair<double, std::uint8_t>> progress;
    device->setProgressCallback(
        [&progress](double f, std::uint8_t stage) { progress.emplace_back(f, stage); });
    ASSERT_TRUE(device->getSettings(s));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().second, Q9Device::STAGE_READ_SETTINGS);
    const auto* r = reinterpret_cast<const std::uint8_t*>(&s);
    // The record is compared by raw offset: its first 14 bytes line up with the unit's settings
    // block and the next 7 with the extension. Reordering the fields of TrDeviceSettings would
    // break this.
    for (std::size_t i = 0; i < 14; ++i) {
        if (i == 3)
            EXPECT_EQ(r[i], config.settings[3] & 0xC4) << "bit 7 set: only bits 7, 6 and 2 show";
        else if (i == 10)
            EXPECT_EQ(r[i], 0xFF) << "not the unit's byte; the record keeps its own";
        else
            EXPECT_EQ(r[i], config.settings[i]) << "byte " << i;
    }
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(r[14 + i], config.extension[i]) << "extension byte " << i;
    EXPECT_TRUE(device->validateSettings(s));

    // Written back with two changes: what the record does not carry stays the unit's.
    s.tones = 0;
    // tones is byte 0 of the settings block and hrLowLimit byte 0 of the extension, so one change
    // goes to each of the two areas.
    s.hrLowLimit = 100;
    ASSERT_TRUE(device->setSettings(s));
    EXPECT_EQ(progress.back().second, Q9Device::STAGE_WRITE_SETTINGS);
    auto block = unit.settingsBlock();
    EXPECT_EQ(block[0], 0);
    // The record carried this byte masked with 0xC4, yet the unit must still hold the whole byte:
    // the write has to merge in the bits that the read left out.
    EXPECT_EQ(block[3], config.settings[3]);
    EXPECT_EQ(block[10], config.settings[10]);
    for (std::size_t i : {1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13})
        EXPECT_EQ(block[i], config.settings[i]) << "byte " << i;
    auto extension = unit.extension();
    EXPECT_EQ(extension[0], 100);
    EXPECT_TRUE(std::equal(extension.begin() + 1, extension.end(), config.extension.begin() + 1));
    // The unit restarts to take them.
    const auto frames = unit.hostFrames();
    const auto set = std::find_if(frames.begin(), frames.end(),
                                  [](const auto& f) { return f[0] == Communication::CSP_SET_SETTINGS; });
    ASSERT_NE(set, frames.end());
    // Guards the next line, which looks at the frame right after the settings write; the restart
    // must follow it with no other request in between.
    ASSERT_NE(set + 1, frames.end());
    EXPECT_EQ((*(set + 1))[0], Communication::CSP_RESET);

    // Values the caller does set reach the unit as they are.
    s.slopeUnit = 1;
    // Bit 7 is clear here, so no bits are hidden: the unit must store exactly 0x04 and the next
    // read must return it unmasked.
    s.q9Byte = 0x04;
    ASSERT_TRUE(device->setSettings(s));
    block = unit.settingsBlock();
    EXPECT_EQ(block[10], 1);
    EXPECT_EQ(block[3], 0x04);
    TrDeviceSettings again;
    // Filled with 0xFF again so that the values checked below can only come from the unit, not
    // from the earlier record.
    std::memset(&again, 0xFF, sizeof again);
    ASSERT_TRUE(device->getSettings(again));
    EXPECT_EQ(again.q9Byte, 0x04);
    EXPECT_EQ(again.hrLowLimit, 100);
}

TEST_F(Q9DeviceRecordsTest, DeletingLogsKeepsTheListInStepWithTheUnit) {
    Q9Unit unit;
    for (unsigned k = 0; k < 3; ++k)
        ASSERT_TRUE(unit.addLog(fullLog(k, false)));
    auto device = open(unit);
    ASSERT_EQ(device->getLogCount(), 3u);

    // Removing index 1 of three logs moves the last one down: index 1 must now give log 2, whose
    // year is 2008 + 2 = 2010.
    ASSERT_TRUE(device->deleteLog(1));
    EXPECT_EQ(device->getLogCount(), 2u);
    EXPECT_EQ(unit.logCount(), 2u);
    TrDeviceLogHeader h{};
    ASSERT_TRUE(device->getLogHeader(h, 1));
    EXPECT_EQ(h.year, fullLog(2, false).year);

    // Remembers how many frames went out so far, so that the deletion above is not counted with
    // the delete-all below.
    const std::size_t before = unit.hostFrameCount();
    ASSERT_TRUE(device->deleteLog(~0u));
    EXPECT_EQ(device->getLogCount(), 0u);
    EXPECT_EQ(unit.logCount(), 0u);
    const auto frames = unit.hostFrames();
    const std::vector<std::vector<std::uint8_t>> after(frames.begin() + static_cast<std::ptrdiff_t>(before),
                                                       frames.end());
    // Two logs are left, but the driver must send one delete command for both, with 255 in frame
    // byte 3 where a single deletion carries the log's number.
    ASSERT_EQ(commandsOf(after, Communication::CSP_DELETE_LOG), 1u);
    EXPECT_EQ(after.back()[3], 255);

    // With nothing left, a second delete-all is refused by the unit.
    EXPECT_FALSE(device->deleteLog(~0u));
    // The request does reach the unit here, so the error is a failed write; deleting a single
    // index from an empty list gives TR_ERR_BAD_ARGUMENT instead.
    EXPECT_EQ(device->getLastError(), TR_ERR_WRITE_FAILED);
}

// The unit counts logs from 1 while the driver's index starts at 0, so deleteLog(0) sends number
// 1. As that empties the list, a delete-all with 255 must follow.
TEST_F(Q9DeviceRecordsTest, DeletingTheOnlyLogWipesTheUnitsList) {
    Q9Unit unit;
    ASSERT_TRUE(unit.addLog(fullLog(1, false)));
    auto device = open(unit);
    const std::size_t before = unit.hostFrameCount();
    ASSERT_TRUE(device->deleteLog(0));
    EXPECT_EQ(device->getLogCount(), 0u);
    std::vector<std::uint8_t> numbers;
    const auto frames = unit.hostFrames();
    for (std::size_t i = before; i < frames.size(); ++i) {
        if (frames[i][0] == Communication::CSP_DELETE_LOG)
            numbers.push_back(frames[i][3]);
    }
    EXPECT_EQ(numbers, (std::vector<std::uint8_t>{1, 255}));
    EXPECT_FALSE(device->deleteLog(0));
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);
}

TEST_F(Q9DeviceRecordsTest, WeatherComesNewestFirstInTheMachinesByteOrder) {
    // The three positions cover the ring's ends: from 0 the walk wraps to 192 after one record,
    // from 5 after six, and from 192 it runs straight down.
    for (const std::uint8_t newest : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{192}}) {
        SCOPED_TRACE("newest " + std::to_string(newest));
        Q9UnitConfig config;
        config.weatherNewest = newest;
        Q9Unit unit(config);
        auto device = open(unit);
        TrDeviceWeatherLog weather{};
        ASSERT_TRUE(device->getWeatherLog(weather));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&weather);
        unsigned k = newest;
        // A record takes 3 bytes, a 16-bit value and one extra byte. Every second value lies at an
        // odd offset, so memcpy reads it without an aligned access.
        for (std::size_t i = 0; i < Q9Map::WEATHER_RECORDS; ++i) {
            std::uint16_t value = 0;
            std::memcpy(&value, bytes + 3 * i, 2);
            ASSERT_EQ(value, config.weather[k].value) << "record " << i;
            ASSERT_EQ(bytes[3 * i + 2], config.weather[k].extra) << "record " << i;
            k = k == 0 ? 192 : k - 1;
        }
    }
    // A position outside the ring is the unit's fault.
    Q9Unit unit;
    // Slots run from 0 to 192, so 193 is the first position that must be refused.
    unit.setMemory(Q9Map::WEATHER_LOG_INDEX, {193});
    auto device = open(unit);
    TrDeviceWeatherLog weather{};
    EXPECT_FALSE(device->getWeatherLog(weather));
    EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA);
}

TEST_F(Q9DeviceRecordsTest, HistoryStatusAndPairingsAreTheUnits) {
    Q9Unit unit;
    for (unsigned k = 0; k < 2; ++k)
        ASSERT_TRUE(unit.addLog(fullLog(k, false)));
    auto device = open(unit);
    const auto& h = unit.config().history;
    // The unit stores numbers high byte first, while the record holds them in the machine's order,
    // which u32 reads. Bytes 1 and 2 give 1 * 256 + 2 = 258.
    const auto be16 = [&h](std::size_t i) { return unsigned(h[i]) << 8 | h[i + 1]; };
    const auto be32 = [&](std::size_t i) { return be16(i) << 16 | be16(i + 2); };
    const auto u32 = [](const std::uint8_t* at) {
        std::uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    };

    TrDeviceHistory history{};
    ASSERT_TRUE(device->getHistory(history));
    EXPECT_TRUE(device->validateHistory(history));
    // Some counters are scaled on the way into the record: a raw 258 here must arrive as 258 * 60
    // = 15480. The last one is multiplied by 100 instead.
    EXPECT_EQ(u32(history.driverBytes0), be16(0) * 60);
    EXPECT_EQ(history.resetYear, 2000 + h[2]);
    EXPECT_EQ(history.resetMonth, h[3]);
    EXPECT_EQ(history.resetDay, h[4]);
    EXPECT_EQ(history.resetHour, h[5]);
    EXPECT_EQ(history.resetMinute, h[6]);
    std::uint16_t v16;
    std::memcpy(&v16, history.driverBytes1, 2);
    EXPECT_EQ(v16, be16(7));
    EXPECT_EQ(history.highestYear, 2000 + h[9]);
    EXPECT_EQ(history.highestMonth, h[10]);
    EXPECT_EQ(history.highestDay, h[11]);
    EXPECT_EQ(history.highestHour, h[12]);
    EXPECT_EQ(history.highestMinute, h[13]);
    EXPECT_EQ(u32(history.driverBytes2), be32(14));
    EXPECT_EQ(u32(history.driverBytes2 + 4), be32(18));
    EXPECT_EQ(u32(history.driverBytes2 + 8), be16(22) * 60);
    EXPECT_EQ(u32(history.driverBytes2 + 12), be16(24) * 60);
    EXPECT_EQ(u32(history.driverBytes2 + 16), be16(26) * 60);
    EXPECT_EQ(u32(history.driverBytes2 + 20), be16(28) * 100);

    // The reset goes to the unit; the history read before stays.
    unit.setMemory(Q9Map::HISTORY, std::vector<std::uint8_t>(30, 0));
    ASSERT_TRUE(device->resetHistory());
    EXPECT_EQ(commandsOf(unit.hostFrames(), Communication::CSP_RESET_HISTORY), 1u);
    TrDeviceHistory after{};
    ASSERT_TRUE(device->getHistory(after));
    EXPECT_EQ(std::memcmp(&after, &history, sizeof history), 0);

    std::uint16_t status = 0;
    ASSERT_TRUE(device->getStatus(status));
    EXPECT_EQ(status & 0xFF, 255);
    // The high byte is the share of 248 pages in use, rounded down: 31 pages give 3100 / 248 = 12.
    // At least 3 pages are needed for the nonzero value expected next.
    EXPECT_EQ(status >> 8, unit.pagesInUse() * 100 / 248);
    EXPECT_GT(status >> 8, 0);

    TrDeviceVrex vrex{};
    // getVrex does not fetch the pairings itself; getVrexCount does, so it has to be called first.
    // Until then even index 0 is out of range.
    EXPECT_FALSE(device->getVrex(vrex, 0)) << "nothing read yet";
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);
    ASSERT_EQ(device->getVrexCount(), 2u);
    ASSERT_TRUE(device->getVrex(vrex, 0));
    EXPECT_EQ(vrex.kind, 2);
    EXPECT_EQ(vrex.driverByte, 0x05);
    EXPECT_EQ(vrex.id, 0x1234);
    ASSERT_TRUE(device->getVrex(vrex, 1));
    EXPECT_EQ(vrex.driverByte, 0x07);
    EXPECT_EQ(vrex.id, 0x0F0E);
    EXPECT_FALSE(device->getVrex(vrex, 2));

    TrDeviceTime t{};
    EXPECT_FALSE(device->getTime(t));
    EXPECT_EQ(device->getLastError(), TR_ERR_NOT_SUPPORTED);
    std::uint8_t data[4] = {};
    EXPECT_FALSE(device->readPersonalData(data, 4, 0));
    EXPECT_EQ(device->getLastError(), TR_ERR_NOT_SUPPORTED);
    EXPECT_EQ(device->getPersonalDataMaxLength(), 0u);
}

TEST_F(Q9DeviceRecordsTest, AnotherUnitOnThePortIsNoticed) {
    Q9Unit unit;
    ASSERT_TRUE(unit.addLog(fullLog(1, false)));
    auto device = open(unit);
    // The driver compares the unit's identification with the one it met on opening. One changed
    // byte means another unit, while four zeros count as no unit at all.
    unit.setMemory(Q9Map::IDENTIFICATION_DATA, {12, 34, 56, 79});
    TrDeviceSettings s{};
    EXPECT_FALSE(device->getSettings(s));
    EXPECT_EQ(device->getLastError(), TR_ERR_OTHER_DEVICE);
    EXPECT_EQ(device->getLog(0), nullptr);
    unit.setMemory(Q9Map::IDENTIFICATION_DATA, {0, 0, 0, 0});
    EXPECT_FALSE(device->checkDevice());
    EXPECT_EQ(device->getLastError(), TR_ERR_NO_DEVICE);
    // Restoring the first identification is enough for the same driver object to accept the unit
    // again, without being reopened.
    unit.setMemory(Q9Map::IDENTIFICATION_DATA, {12, 34, 56, 78});
    EXPECT_TRUE(device->checkDevice());
}

} // namespace
