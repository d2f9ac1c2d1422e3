// The Q9 driver against simulated Pulvan belts of both firmware generations.
#include "devices/q9testsupport.h"
#include "devices/sdk/trdevicefactory.h"
#include "sim/pulvanunit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Q9Test;
using namespace Norvak::Sim;
using Norvak::AntTest::ScopedEnv;
using Norvak::Communication::PORTS_VARIABLE;

// Tests in this part announce a belt under this port name and expect the driver to hand it back
// unchanged in portName.
constexpr const char* BELT_PORT = "Norvak USB Serial Port (Belt)";

// The fields follow from the seed, so neighbouring logs differ and a swapped log or field shows up
// in the comparison. The remainders keep the values in range: the day stays within 1 to 28 and so
// exists in any month, and the lower limit (100 to 129) stays below the upper one (150 to 179).
// Seed 32, for example, gives 5 September 2037, 08:44.
SimBeltLog beltLog(unsigned seed, std::size_t beats, bool compressed) {
    SimBeltLog log;
    log.year = static_cast<std::uint16_t>(2005 + seed % 90);
    log.month = static_cast<std::uint8_t>(1 + seed % 12);
    log.day = static_cast<std::uint8_t>(1 + seed % 28);
    log.hour = static_cast<std::uint8_t>(seed % 24);
    log.minute = static_cast<std::uint8_t>(seed * 7 % 60);
    log.durationHours = static_cast<std::uint8_t>(seed % 3);
    log.durationMinutes = static_cast<std::uint8_t>(5 + seed % 50);
    log.durationSeconds = static_cast<std::uint8_t>(seed * 11 % 60);
    log.limitUpper = static_cast<std::uint8_t>(150 + seed % 30);
    log.limitLower = static_cast<std::uint8_t>(100 + seed % 30);
    log.bytes6to7 = {static_cast<std::uint8_t>(2 + seed % 5), 9};
    log.beats.stretches = {rhythm(beats, static_cast<std::uint16_t>(450 + seed), seed)};
    // The seeds used here reach 32, so the sum stays at 65032 or less and fits 16 bits; a seed of
    // 536 would be the first to wrap it to 0.
    log.beats.firstCount = static_cast<std::uint16_t>(65000 + seed);
    log.beats.compressed = compressed;
    return log;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so a
// caller that loops over logs goes on to the next one.
void expectBeltLog(const ITrDevice& device, TrLog* trLog, const SimBeltLog& log) {
    ASSERT_NE(trLog, nullptr);
    EXPECT_TRUE(device.validateLog(trLog));
    // The header starts zeroed, so the zero checks below fail only if getHeader puts something
    // into those fields.
    TrDeviceLogHeader h{};
    ASSERT_TRUE(trLog->getHeader(h));
    Norvak::Test::expectStartAndDuration(h, log);
    EXPECT_EQ(h.durationTenths, 0);
    EXPECT_EQ(h.sampleInterval, 2);
    EXPECT_EQ(h.hrLimitAbove, log.limitUpper);
    EXPECT_EQ(h.hrLimitBelow, log.limitLower);
    // What the belt keeps in the other header bytes is not the program's.
    EXPECT_EQ(h.hasHr, 0);
    EXPECT_EQ(h.hrMin, 0);
    EXPECT_EQ(h.hrAvg, 0);
    EXPECT_EQ(h.hrMax, 0);
    EXPECT_EQ(h.hrLimitAboveTime, 0);
    EXPECT_EQ(h.hrLimitInTime, 0);
    EXPECT_EQ(h.hrLimitBelowTime, 0);
    EXPECT_EQ(h.distance, 0u);

    EXPECT_EQ(trLog->lapCount(), 0u);
    const std::vector<std::uint16_t> intervals = log.beats.intervals();
    // The sizes must agree before the loop, which indexes both sides by the same k.
    ASSERT_EQ(trLog->intervalCount(), intervals.size());
    for (unsigned k = 0; k < intervals.size(); ++k) {
        std::uint16_t v = 0;
        ASSERT_TRUE(trLog->getInterval(v, k));
        // ASSERT rather than EXPECT: one lost or doubled interval shifts all that follow, and a
        // log of 800 beats would otherwise report hundreds of failures.
        ASSERT_EQ(v, intervals[k]) << "interval " << k;
    }
    // Samples come from the beats alone.
    ASSERT_GT(trLog->sampleCount(), 0u);
    for (unsigned k = 0; k < trLog->sampleCount(); ++k) {
        TrDeviceSample sample{};
        ASSERT_TRUE(trLog->getSample(sample, k));
        ASSERT_EQ(sample.word2, 0);
        ASSERT_EQ(sample.word3, 0);
    }
}

class PulvanDeviceTest : public Q9DriverTest {
protected:
    // Hides the base fixture's open so that belt tests can't forget the belt's port name. The unit
    // is taken by reference and has to outlive the returned device.
    static std::unique_ptr<Q9Device> open(const PagedUnit& unit) {
        return Q9DriverTest::open(unit, BELT_PORT);
    }
};

// The parameter is true for a belt with new firmware and false for one with old firmware.
class BothBelts : public PulvanDeviceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BothBelts, FoundByFriendlyNameDeliverEveryLogFieldForField) {
    const bool newBelt = GetParam();
    PulvanUnit unit(newBelt ? PulvanUnitConfig::newBelt() : PulvanUnitConfig::oldBelt());
    // Makes sure the chosen configuration really yields the generation the test case is named
    // after.
    ASSERT_EQ(unit.newFirmware(), newBelt);
    // A new belt lists more logs than an old one can.
    const unsigned count = newBelt ? 33 : 3;
    std::vector<SimBeltLog> logs;
    for (unsigned k = 0; k < count; ++k) {
        // Log 1 is the long one with 800 beats, the others have 40 + k. Odd logs are compressed,
        // so even the three logs of an old belt cover both encodings: 40 beats plain, 800
        // compressed, 42 plain.
        logs.push_back(beltLog(k, k == 1 ? 800 : 40 + k, k % 2 == 1));
        ASSERT_TRUE(unit.addLog(logs.back())) << PulvanUnit::checkLog(logs.back());
    }

    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);
    TrDeviceInfo info{};
    ASSERT_TRUE(device->getDevice(info));
    EXPECT_EQ(info.deviceType, 20);
    EXPECT_STREQ(info.modelName, "Pulvan");
    EXPECT_EQ(info.serial, 3141592u);
    EXPECT_STREQ(info.portName, BELT_PORT);
    const auto& config = unit.config();
    // Comparing whole vectors also demands that the configured firmware has exactly three bytes,
    // and a mismatch prints both versions in full.
    EXPECT_EQ(std::vector<std::uint8_t>(info.version, info.version + 3),
              std::vector<std::uint8_t>(config.firmware.begin(), config.firmware.end()));
    EXPECT_EQ(info.cspVersion, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(info.tiVersion, info.tiVersion + 3),
              std::vector<std::uint8_t>(config.tiVersion.begin(), config.tiVersion.end()));
    // The belt's commands carry small chunks.
    EXPECT_EQ(device->protocol()->maxRead(), 75u);
    EXPECT_EQ(device->protocol()->maxWrite(), 50u);

    // Checked first because the loop below asks for each index up to count.
    ASSERT_EQ(device->getLogCount(), count);
    for (unsigned i = 0; i < count; ++i) {
        SCOPED_TRACE("log " + std::to_string(i));
        // Index i is the i-th log added, so the belt delivers oldest first; logs[i] needs no
        // reordering.
        expectBeltLog(*device, device->getLog(i), logs[i]);
        EXPECT_EQ(device->getLastError(), TR_ERR_NONE);
    }
}

// The lambda's result becomes part of the test name, so it has to be alphanumeric and differ
// between the two values.
INSTANTIATE_TEST_SUITE_P(Firmware, BothBelts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "New" : "Old"; });

// The wrist unit comes first in the port list, yet the belt must be the one opened. A frame count
// of zero on the wrist unit proves it was not even asked.
TEST_F(PulvanDeviceTest, BeltAdaptersAreTriedFirst) {
    Q9Unit wrist;
    PulvanUnit belt;
    // Must be set before the device is constructed, because the constructor does the search.
    // Locals are destroyed in reverse, so the device goes before the port list and the units it
    // talks to.
    ScopedEnv ports(PORTS_VARIABLE,
                    wrist.portEntry("Norvak USB Serial Port") + ";" + belt.portEntry(BELT_PORT));
    Q9Device device(fastSettings());
    ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
    TrDeviceInfo info{};
    ASSERT_TRUE(device.getDevice(info));
    EXPECT_STREQ(info.modelName, "Pulvan");
    EXPECT_EQ(wrist.hostFrameCount(), 0u);
}

TEST_F(PulvanDeviceTest, SettingsWrittenBackKeepWhatTheRecordDoesNotCarry) {
    PulvanUnit unit;
    const auto& config = unit.config();
    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);

    TrDeviceSettings s;
    // Pre-filled as the facade does.
    std::memset(&s, 0xFF, sizeof s);
    // Floating-point fields filled with 0xFF bytes are NaN, which equals nothing, not even itself,
    // so they get a definite value instead.
    s.weight = s.height = s.activityClass = -1.0;
    // Leaves an empty, terminated string in place of a run of 0xFF bytes without an end.
    s.pulvanName[0] = '\0';
    ASSERT_TRUE(device->getSettings(s));
    EXPECT_EQ(s.tones, config.settings[0]);
    EXPECT_EQ(s.rfLink, config.settings[1]);
    EXPECT_EQ(s.hrStoring, config.settings[2]);
    EXPECT_EQ(s.memoryFullWarning, config.settings[6]);
    EXPECT_EQ(s.pulvanByte, config.settings[7]);
    EXPECT_STREQ(s.pulvanName, config.name.c_str());
    // The belt fills nothing else.
    EXPECT_EQ(s.icons, 0xFF);
    EXPECT_EQ(s.hrLowLimit, 0xFF);
    EXPECT_TRUE(device->validateSettings(s));

    // 0xFF marks a field as not set. The zeros written next are real values and have to reach the
    // belt.
    s.rfLink = 0xFF;
    s.tones = 0;
    s.hrStoring = 0;
    s.memoryFullWarning = 50;
    s.pulvanByte = 9;
    std::strcpy(s.pulvanName, "Evening run");
    ASSERT_TRUE(device->setSettings(s));
    // Taken from the simulated belt's own state, so the checks don't depend on the driver's read
    // path.
    auto block = unit.settingsBlock();
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], config.settings[1]) << "0xFF keeps the belt's byte";
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[6], 50);
    EXPECT_EQ(block[7], 9);
    // Together with bytes 0, 1, 2, 6 and 7 above this covers bytes 0 to 13. These nine have no
    // field in the record, so the driver has to preserve them itself.
    for (std::size_t i : {3, 4, 5, 8, 9, 10, 11, 12, 13})
        EXPECT_EQ(block[i], config.settings[i]) << "byte " << i;
    EXPECT_EQ(unit.name(), "Evening run");
    const auto memory = unit.memory();
    // "Evening run" has 11 characters, so bytes 11 to 19 of the 20-byte name field must be zero,
    // with nothing left of a longer earlier name.
    EXPECT_TRUE(std::all_of(memory.begin() + Q9Map::BELT_NAME + 11, memory.begin() + Q9Map::BELT_NAME + 20,
                            [](std::uint8_t b) { return b == 0; }));
    // The belt is not restarted.
    const auto frames = unit.hostFrames();
    // The first byte of a frame is its command; the search covers all frames since the unit was
    // created.
    EXPECT_TRUE(std::none_of(frames.begin(), frames.end(),
                             [](const auto& f) { return f[0] == Communication::CSP_RESET; }));

    // A name longer than the belt keeps is cut to 19 characters.
    std::strcpy(s.pulvanName, "A name far longer than twenty");
    // rfLink is still 0xFF in this record, so the second write has to keep the belt's byte again,
    // as the last check of the test confirms.
    ASSERT_TRUE(device->setSettings(s));
    EXPECT_EQ(unit.name(), "A name far longer t");
    TrDeviceSettings again;
    // The name is pre-filled without a terminator here, so getSettings has to supply it.
    std::memset(&again, 0xFF, sizeof again);
    ASSERT_TRUE(device->getSettings(again));
    EXPECT_STREQ(again.pulvanName, "A name far longer t");
    EXPECT_EQ(again.rfLink, config.settings[1]);
}

TEST_F(PulvanDeviceTest, ClockPersonalDataAndStatusAreTheBelts) {
    PulvanUnit unit;
    const auto& config = unit.config();
    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);

    TrDeviceTime t{};
    ASSERT_TRUE(device->getTime(t));
    // The belt stores the year as an offset from 2000: 2012 is written as 12 below.
    EXPECT_EQ(t.year, 2000 + config.time[0]);
    EXPECT_EQ(t.month, config.time[1]);
    EXPECT_EQ(t.day, config.time[2]);
    EXPECT_EQ(t.hour, config.time[3]);
    EXPECT_EQ(t.minute, config.time[4]);
    EXPECT_EQ(t.second, config.time[5]);
    ASSERT_TRUE(device->setTime({2012, 7, 4, 10, 20, 30}));
    EXPECT_EQ(unit.time(), (std::array<std::uint8_t, 6>{12, 7, 4, 10, 20, 30}));

    ASSERT_EQ(device->getPersonalDataMaxLength(), 3384u);
    // 300 bytes need several exchanges in both directions. The pattern doesn't repeat within 256
    // bytes, so a chunk put in the wrong place would be noticed.
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_TRUE(device->writePersonalData(data.data(), 300, 1000));
    const auto memory = unit.memory();
    // Checks the write in the belt's memory first; a read through the driver alone could hide the
    // same offset error made both ways.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + Q9Map::PERSONAL_DATA + 1000));
    std::vector<std::uint8_t> back(300);
    ASSERT_TRUE(device->readPersonalData(back.data(), 300, 1000));
    EXPECT_EQ(back, data);
    std::uint8_t last = 0;
    // Offset 3383 is the last of 3384 bytes. Two bytes from there would run one past the end, and
    // offset 3384 is already outside, so both are refused.
    EXPECT_TRUE(device->readPersonalData(&last, 1, 3383));
    EXPECT_FALSE(device->readPersonalData(back.data(), 2, 3383));
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);
    EXPECT_FALSE(device->writePersonalData(data.data(), 1, 3384));
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);

    std::uint16_t status = 0;
    ASSERT_TRUE(device->getStatus(status));
    // The status is two bytes with the low one last: status[2] is the low byte and status[1] the
    // high one.
    EXPECT_EQ(status, config.status[2] | config.status[1] << 8);

    // Clears the error left by the refused write above, so that the next check sees what
    // getVrexCount itself leaves: having none is a valid answer, while asking for one is
    // unsupported.
    device->setLastError(TR_ERR_NONE);
    EXPECT_EQ(device->getVrexCount(), 0u);
    EXPECT_EQ(device->getLastError(), TR_ERR_NONE);
    TrDeviceVrex vrex{};
    EXPECT_FALSE(device->getVrex(vrex, 0));
    EXPECT_EQ(device->getLastError(), TR_ERR_NOT_SUPPORTED);
    TrDeviceWeatherLog weather{};
    EXPECT_FALSE(device->getWeatherLog(weather));
    EXPECT_EQ(device->getLastError(), TR_ERR_NOT_SUPPORTED);
    TrDeviceHistory history{};
    EXPECT_FALSE(device->getHistory(history));
    EXPECT_EQ(device->getLastError(), TR_ERR_NOT_SUPPORTED);
    EXPECT_FALSE(device->resetHistory());
    EXPECT_EQ(device->getLastError(), TR_ERR_NOT_SUPPORTED);
}

// A reader that simply followed the links would go round for ever, so the driver has to notice a
// page it has already read and give up the log.
TEST_F(PulvanDeviceTest, ChainThatLoopsGivesPageMetTwice) {
    PulvanUnit unit(PulvanUnitConfig::newBelt());
    ASSERT_TRUE(unit.addLog(beltLog(1, 700, false)));
    const std::vector<unsigned> pages = unit.chain(unit.beatPage(0));
    // With three pages or more, the last page links back to an earlier one; with two, pages[1]
    // would be linked to itself.
    ASSERT_GE(pages.size(), 3u);
    // The chain was listed before this change. With three pages the driver now meets pages 0, 1, 2
    // and then 1 again.
    unit.relinkLast(unit.beatPage(0), pages[1]);
    auto device = open(unit);
    EXPECT_EQ(device->getLog(0), nullptr);
    EXPECT_EQ(device->getLastError(), TR_ERR_PAGE_TWICE);
}

TEST_F(PulvanDeviceTest, FactoryServesTheBeltUnderItsModelName) {
    TrDriverCreators creators;
    // The only creator is registered as "Q9", so asking for "Pulvan" below can succeed only if the
    // factory leads that model to it.
    creators.registerCreator("Q9", [](const char*) -> std::unique_ptr<ITrDeviceEx> {
        return std::make_unique<Q9Device>(fastSettings());
    });
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(), {"Q9"});
    PulvanUnit unit;
    ASSERT_TRUE(unit.addLog(beltLog(2, 100, true)));
    ScopedEnv ports(PORTS_VARIABLE, unit.portEntry(BELT_PORT));
    auto driver = factory.createDevice("Pulvan", nullptr);
    ASSERT_NE(driver, nullptr);
    TrDeviceInfo info{};
    ASSERT_TRUE(driver->getDevice(info));
    EXPECT_STREQ(info.modelName, "Pulvan");
    // Rebuilds the expected log instead of keeping a copy, which relies on beltLog giving equal
    // logs for equal arguments.
    expectBeltLog(*driver, driver->getLog(0), beltLog(2, 100, true));
}

} // namespace
