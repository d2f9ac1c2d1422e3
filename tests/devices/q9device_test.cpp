// The Q9 driver against the simulated wrist unit: finding it, reading its logs.
#include "devices/q9testsupport.h"
#include "devices/sdk/trdevicefactory.h"
#include "sim/sampleencoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Q9Test;
using namespace Norvak::Sim;
using Norvak::AntTest::ScopedEnv;
using Norvak::Communication::PORTS_VARIABLE;

using Q9DeviceTest = Q9DriverTest;

// Stores four logs that differ in what they leave out, opens the driver on the unit and compares
// identity, headers and decoded logs with what was put in. Log numbers follow the order of adding,
// so logs[i] is the expectation for device log i.
TEST_F(Q9DeviceTest, FoundByFriendlyNameDeliversEveryLogFieldForField) {
    Q9Unit unit;
    ASSERT_FALSE(unit.devicePath().empty());
    // Starts as an ordinary log and is then given the values a driver must cope with; the unit
    // accepts them, as the addLog check below shows.
    SimQ9Log odd = fullLog(3, false);
    // Header values the unit marks as unknown, a missing average, extra streams that end early.
    odd.hrAvg = 0;
    odd.deviceValues = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    odd.highestValue = 0xFFFF;
    odd.highestTime = {1, 2, 60};
    odd.lowestValue = 0x7F7F;
    odd.lowestTime = {0, 59, 200};
    // One extra stream is cut to 10 values and the other is left empty, so both run out before the
    // log does.
    odd.secondStream.resize(10);
    odd.thirdStream.clear();
    SimQ9Log noHr = fullLog(4, true);
    noHr.hrLow = 0xFF;
    // An interval of 0 means no samples, which is checked separately below.
    noHr.extraInterval = 0;
    noHr.laps.clear();
    noHr.beats.stretches = {rhythm(900, 610, 4)};
    const std::vector<SimQ9Log> logs{fullLog(1, false), fullLog(2, true), odd, noHr};
    for (const SimQ9Log& log : logs)
        ASSERT_TRUE(unit.addLog(log)) << Q9Unit::checkLog(log);

    auto device = open(unit);
    // Opening already identifies the unit, so an error there would make the checks that follow
    // meaningless.
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);
    TrDeviceInfo info{};
    ASSERT_TRUE(device->getDevice(info));
    EXPECT_EQ(info.deviceType, 8);
    EXPECT_STREQ(info.modelName, "q9");
    EXPECT_EQ(info.serial, 12345678u);
    EXPECT_EQ(info.portNumber, Communication::PortNumberRegistry::instance().numberOfPath(unit.devicePath()));
    EXPECT_STREQ(info.portName, Q9_PORT);
    EXPECT_EQ(std::vector<std::uint8_t>(info.version, info.version + 3),
              std::vector<std::uint8_t>(unit.config().version.begin(), unit.config().version.end()));
    EXPECT_EQ(info.cspVersion, unit.config().cspVersion);
    EXPECT_EQ(std::vector<std::uint8_t>(info.tiVersion, info.tiVersion + 3),
              std::vector<std::uint8_t>(unit.config().tiVersion.begin(), unit.config().tiVersion.end()));
    // Once identified the unit gets the longer waits and fewer tries.
    EXPECT_EQ(device->protocol()->timeout(), fastSettings().timeoutMs);
    // The search for a unit uses 5 tries; from identification on it is 4.
    EXPECT_EQ(device->protocol()->retries(), 4);
    EXPECT_EQ(device->protocol()->maxRead(), 196u);

    // Checked with an assertion because the loop below takes its indexes from the expected logs.
    ASSERT_EQ(device->getLogCount(), logs.size());
    for (unsigned i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE("log " + std::to_string(i));
        TrDeviceLogHeader h{};
        ASSERT_TRUE(device->getLogHeader(h, i));
        expectHeader(h, logs[i]);
        TrLog* trLog = device->getLog(i);
        expectLog(*device, trLog, logs[i]);
        // Without an extra-stream interval neither the unit nor the beats give samples.
        if (trLog != nullptr && logs[i].extraInterval == 0) {
            EXPECT_EQ(trLog->sampleCount(), 0u);
        }
        EXPECT_EQ(device->getLastError(), TR_ERR_NONE);
    }
    // A log is read from the unit once.
    const std::size_t frames = unit.hostFrameCount();
    // The second call returns the same object, and the frame count shows that nothing was
    // requested for it.
    EXPECT_EQ(device->getLog(1), device->getLog(1));
    EXPECT_EQ(unit.hostFrameCount(), frames);
}

TEST_F(Q9DeviceTest, BeatIntervalsFollowTheCounterAndTheLapMarks) {
    // The words are given as the driver finds them in memory: a kind word, then counter values.
    // The intervals are the differences between neighbouring counts within a lap.
    struct Case {
        const char* what;
        std::vector<std::uint16_t> words;
        // How many lap marks to expect. Once this many have been seen, a further mark ends the
        // stream; with 0, the first one does.
        int lapMarks;
        std::vector<std::uint16_t> intervals;
    };
    // A mark is a word one less than the word before it. In 1000, 1800, 1799, 5000, 5600 the 1799
    // is a mark, so the intervals are 800 and 600 and nothing is counted from 1800 to 5000. The
    // counter runs from 0 to 65534, so 65000 to 100 is 65535 - 65000 + 100 = 635. After a count of
    // 0, the mark is 0xFFFF.
    const std::vector<Case> cases{
        {"the first word is not used", {100, 900, 1700, 2500}, 0, {800, 800}},
        {"the counter skips 0xFFFF when it wraps", {0, 65000, 100}, 0, {635}},
        {"without marked laps the first mark ends", {0, 1000, 1800, 1799, 5000, 5600}, 0, {800}},
        {"a mark starts a new count", {0, 1000, 1800, 1799, 5000, 5600, 5599}, 2, {800, 600}},
        {"marks in a row", {0, 1000, 1800, 1799, 1798, 3000, 3500}, 3, {800, 500}},
        {"a mark below 0 wraps", {0, 0, 0xFFFF, 40, 70}, 2, {30}},
        {"the kind word alone", {1}, 0, {}},
        {"one count gives no interval", {0, 5}, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Q9Device::beatIntervals(c.words, c.lapMarks), c.intervals) << c.what;
}

TEST_F(Q9DeviceTest, CompressedStreamsExpandAndBrokenOnesAreRefused) {
    // Chosen to exercise the packing: a small step, a wrap from 65400 to 200, a lap mark (199
    // after 200), and a jump to 60000.
    const std::vector<std::uint16_t> values{64990, 65400, 200, 199, 900, 1450, 60000};
    // The kind word stays outside the packed data: 1 announces a compressed stream, and 0 one that
    // is left as it is.
    std::vector<std::uint16_t> words{1};
    const auto packed = SampleStreamEncoder::encode(values);
    words.insert(words.end(), packed.begin(), packed.end());
    ASSERT_TRUE(Q9Device::expandBeatStream(words));
    // The expanded stream may be longer than the input values, so the comparison stops after the
    // seven that were encoded.
    ASSERT_GE(words.size(), 1 + values.size());
    EXPECT_EQ(std::vector<std::uint16_t>(words.begin() + 1, words.begin() + 1 + values.size()), values);

    std::vector<std::uint16_t> raw{0, 7, 8};
    ASSERT_TRUE(Q9Device::expandBeatStream(raw));
    EXPECT_EQ(raw, (std::vector<std::uint16_t>{0, 7, 8}));

    // Grown past 16 bits: outside the format.
    SampleStreamEncoder broken;
    broken.value(1000);
    for (int k = 0; k < 11; ++k)
        broken.grow();
    std::vector<std::uint16_t> bad{1};
    const auto b = broken.finish();
    bad.insert(bad.end(), b.begin(), b.end());
    // Refusal is reported by the return value; the driver turns it into an error for the log, as
    // the next test shows.
    EXPECT_FALSE(Q9Device::expandBeatStream(bad));
}

TEST_F(Q9DeviceTest, CorruptCompressedStreamStopsThatLogWithInvalidData) {
    Q9Unit unit;
    SampleStreamEncoder broken;
    // Two good values come first, so decoding starts normally and breaks in the middle of the
    // stream.
    broken.value(1000);
    broken.value(1500);
    for (int k = 0; k < 11; ++k)
        broken.grow();
    SimQ9Log bad = fullLog(1, true);
    // The hand-made stream holds no lap mark, so the log is given no laps either.
    bad.laps.clear();
    std::vector<std::uint16_t> words{1};
    const auto b = broken.finish();
    words.insert(words.end(), b.begin(), b.end());
    bad.beats.words = words;
    ASSERT_TRUE(unit.addLog(bad));
    // A sound log behind the broken one shows that the failure stays with the log it belongs to.
    ASSERT_TRUE(unit.addLog(fullLog(2, true)));

    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);
    EXPECT_EQ(device->getLog(0), nullptr);
    // The list of logs opened without an error; the damage is found when the log itself is read.
    EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA);
    // The log stays undecoded; the others are untouched.
    EXPECT_EQ(device->getLog(0), nullptr);
    expectLog(*device, device->getLog(1), fullLog(2, true));
}

TEST_F(Q9DeviceTest, PageChainsThatLoopOrLeaveTheMemoryAreRefused) {
    Q9Unit unit;
    SimQ9Log log = fullLog(1, false);
    ASSERT_TRUE(unit.addLog(log));
    ASSERT_TRUE(unit.addLog(log));
    // Taken before the links are changed, because afterwards the chain of log 0 has no end.
    const std::vector<unsigned> pages = unit.chain(unit.beatPage(0));
    // With several pages the loop is more than a page pointing at itself.
    ASSERT_GE(pages.size(), 3u);
    // Log 0 is made to loop from its last page back to its first. Log 1 is made to point outside
    // the log memory. The two must give different errors.
    unit.relinkLast(unit.beatPage(0), pages.front());
    unit.relinkLast(unit.beatPage(1), Q9Map::Q9_PAGE_COUNT + 1);

    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);
    EXPECT_EQ(device->getLog(0), nullptr);
    EXPECT_EQ(device->getLastError(), TR_ERR_PAGE_TWICE);
    const auto frames = unit.hostFrames();
    // One read for each page, the first included: the repeated page is recognised by its number
    // before it is fetched again.
    for (unsigned page : pages)
        EXPECT_EQ(readsAt(frames, Q9Map::pageAddress(page) + 1), 1u) << "page " << page;
    EXPECT_EQ(device->getLog(1), nullptr);
    EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA);
}

TEST_F(Q9DeviceTest, SampleCountsBeyondTheWholeLogMemoryAreRefused) {
    // 248 pages of 255 words: no stream holds more samples than 63,240.
    struct Case {
        std::uint8_t every, hours, minutes, seconds;
        bool delivered;
    };
    // The number of samples is the duration divided by the interval: 17:34:00 is 61200 + 2040 =
    // 63240 seconds, and 70:16:00 is 252960 seconds, which at one sample in 4 s is 63240 again.
    const Case cases[] = {
        {1, 17, 34, 0, true},  // exactly 63,240 samples
        {1, 17, 34, 1, false}, // one more
        {1, 255, 59, 59, false},
        {4, 70, 16, 0, true}, // 63,240 samples again, every 4 s
    };
    Q9Unit unit;
    // Ordinary logs go in first and their headers are changed in memory afterwards, so these
    // durations do not have to match the streams.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(unit.addLog(fullLog(static_cast<unsigned>(i), false)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::uint32_t header = Q9Map::pageAddress(unit.firstPage(i));
        // In the header, byte 6 is the sampling interval in seconds and bytes 10 to 12 are the
        // duration as hours, minutes and seconds.
        unit.setMemory(header + 6, {c.every});
        unit.setMemory(header + 10, {c.hours, c.minutes, c.seconds});
    }

    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // As the facade does before every call.
        device->setLastError(TR_ERR_NONE);
        TrLog* log = device->getLog(static_cast<unsigned>(i));
        if (c.delivered) {
            ASSERT_NE(log, nullptr) << "log " << i;
            EXPECT_EQ(device->getLastError(), TR_ERR_NONE) << "log " << i;
            // The streams end early and repeat their last word.
            EXPECT_EQ(log->sampleCount(), 63240u) << "log " << i;
        } else {
            EXPECT_EQ(log, nullptr) << "log " << i;
            EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA) << "log " << i;
        }
    }
}

TEST_F(Q9DeviceTest, ListWhileRecordingLeavesOutTheLogInProgress) {
    Q9UnitConfig config;
    config.recording = true;
    Q9Unit unit(config);
    for (unsigned k = 0; k < 3; ++k)
        ASSERT_TRUE(unit.addLog(fullLog(k, false)));
    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);
    // Three logs are stored, but while the unit is recording the driver lists one fewer.
    EXPECT_EQ(device->getLogCount(), 2u);

    Q9Unit empty;
    auto none = open(empty);
    ASSERT_EQ(none->getLastError(), TR_ERR_NONE);
    EXPECT_EQ(none->getLogCount(), 0u);
    // The device state is asked for once, even with no logs to list.
    EXPECT_EQ(commandsOf(empty.hostFrames(), Communication::CSP_GET_DEVICE_STATE), 1u);
}

TEST_F(Q9DeviceTest, SilentPortsAreGivenUpAfterTheirTriesAndOnlyMakersAdaptersAreTried) {
    Q9Unit belt;
    Q9Unit plain;
    Q9Unit vrex;
    Q9Unit other;
    // Silent units still count the frames they receive, so the counts below show what the driver
    // sent to each port.
    for (PagedUnit* u : std::vector<PagedUnit*>{&belt, &plain, &vrex, &other})
        u->setSilent(true);
    // Four ports that differ in their friendly name, since the name decides whether a port is
    // tried and in which pass.
    ScopedEnv ports(PORTS_VARIABLE, belt.portEntry("Norvak USB Serial Port belt") + ";" +
                                        plain.portEntry(Q9_PORT) + ";" +
                                        vrex.portEntry("Norvak USB Serial Port Vrex") + ";" +
                                        other.portEntry("Communications Port"));
    // The program's waits and tries are the unit's own; the test shortens the waits alone.
    const Q9DeviceSettings defaults;
    EXPECT_EQ(defaults.findTimeoutMs, 1000u);
    EXPECT_EQ(defaults.findRetries, 5);
    EXPECT_EQ(defaults.timeoutMs, 3000u);
    EXPECT_EQ(defaults.retries, 4);
    EXPECT_EQ(defaults.deleteTimeoutMs, 2000u);
    EXPECT_EQ(defaults.resetTimeoutMs, 10000u);
    EXPECT_EQ(defaults.resetHistoryTimeoutMs, 4000u);
    const Q9DeviceSettings settings = fastSettings();
    // The frame counts below are multiples of this number, so the shortened settings must not
    // change it.
    ASSERT_EQ(settings.findRetries, defaults.findRetries);
    // The search runs in the constructor, and its outcome is read from getLastError().
    Q9Device device(settings);
    EXPECT_EQ(device.getLastError(), TR_ERR_NO_DEVICE);
    // The belt's adapter in both passes, the plain one in the second; each time every try.
    EXPECT_EQ(belt.hostFrameCount(), 2u * static_cast<unsigned>(settings.findRetries));
    EXPECT_EQ(plain.hostFrameCount(), static_cast<unsigned>(settings.findRetries));
    EXPECT_EQ(commandsOf(plain.hostFrames(), Communication::CspProtocol::GET_DEVICEVERSION),
              static_cast<unsigned>(settings.findRetries));
    EXPECT_EQ(vrex.hostFrameCount(), 0u);
    EXPECT_EQ(other.hostFrameCount(), 0u);
    EXPECT_NE(logText().find("Cannot find q9 device on COM"), std::string::npos);
    // A driver that found no unit remains usable: it has no logs and refuses the settings instead
    // of failing.
    EXPECT_EQ(device.getLogCount(), 0u);
    TrDeviceSettings s{};
    EXPECT_FALSE(device.getSettings(s));
}

TEST_F(Q9DeviceTest, NoAdapterAndUnknownModelsLeaveTheirErrors) {
    {
        // An empty port list gives a different error from ports that exist but stay silent, which
        // end in TR_ERR_NO_DEVICE.
        ScopedEnv ports(PORTS_VARIABLE, "");
        Q9Device device(fastSettings());
        EXPECT_EQ(device.getLastError(), TR_ERR_PORT_NOT_OPEN);
    }
    Q9UnitConfig config;
    // This unit does answer, so the error is about its model number and not about a missing
    // device.
    config.model = 33;
    Q9Unit unit(config);
    auto device = open(unit);
    EXPECT_EQ(device->getLastError(), TR_ERR_UNKNOWN_MODEL);
}

TEST_F(Q9DeviceTest, MoreThanThreeFailedTriesInOneLogWarnOfTheBattery) {
    Q9Unit unit;
    ASSERT_TRUE(unit.addLog(fullLog(1, false)));
    ASSERT_TRUE(unit.addLog(fullLog(2, false)));
    auto device = open(unit);
    ASSERT_EQ(device->getLastError(), TR_ERR_NONE);
    // Every third frame from here fails once and is tried again: 3, then 4 failures.
    for (const auto& [index, failures] : {std::pair{0u, 3}, std::pair{1u, 4}}) {
        // Number of the next frame. The faults fall on n, n + 3, n + 6 and, for the second log, n
        // + 9, which leaves good frames between them, so a retry succeeds before the tries run
        // out.
        const std::size_t n = unit.hostFrameCount();
        for (int k = 0; k < failures; ++k)
            unit.faultAt(n + 3 * static_cast<std::size_t>(k), CspUnit::Fault::CorruptChecksum);
        device->setLastError(TR_ERR_NONE);
        TrLog* log = device->getLog(index);
        // The log must be complete in both cases; the battery warning comes with the data and does
        // not replace it.
        expectLog(*device, log, fullLog(index + 1, false));
        // Three failures within a log pass without a warning; the fourth sets the error.
        EXPECT_EQ(device->getLastError(), failures > 3 ? TR_ERR_BATTERY_LOW : TR_ERR_NONE);
    }
    EXPECT_NE(logText().find("Warning: Battery low"), std::string::npos);
}

TEST_F(Q9DeviceTest, ProgressFollowsTheStagesOfALog) {
    Q9Unit unit;
    ASSERT_TRUE(unit.addLog(fullLog(1, false)));
    auto device = open(unit);
    std::vector<std::pair<double, std::uint8_t>> progress;
    device->setProgressCallback(
        [&progress](double f, std::uint8_t stage) { progress.emplace_back(f, stage); });
    ASSERT_NE(device->getLog(0), nullptr);
    std::vector<std::uint8_t> stages;
    // Runs of the same stage are reduced to one entry, so the test fixes the order of the stages
    // but not the number of reports in each.
    for (const auto& [fraction, stage] : progress) {
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
        if (stages.empty() || stages.back() != stage)
            stages.push_back(stage);
    }
    // Stage 2 is not reported while a log is read.
    EXPECT_EQ(stages, (std::vector<std::uint8_t>{1, 3, 4, 5}));
    // Stage 3 must report real progress, not just a fraction of 0 when it starts.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                            [](const auto& p) { return p.second == 3 && p.first > 0; }));
}

TEST_F(Q9DeviceTest, FactoryBuildsTheDriverForTheQ9AndDropsItWithoutAUnit) {
    TrDriverCreators creators;
    // Builds the driver with the shortened waits, so that a search without a unit ends quickly.
    const auto q9 = [](const char*) -> std::unique_ptr<ITrDeviceEx> {
        return std::make_unique<Q9Device>(fastSettings());
    };
    creators.registerCreator("Q9", q9);
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(), {"Q9"});
    {
        ScopedEnv ports(PORTS_VARIABLE, "");
        // The driver object is created and finds no port, and the factory then returns null
        // instead of a driver without a unit.
        EXPECT_EQ(factory.createDevice("Q9", nullptr), nullptr);
    }
    Q9Unit unit;
    ASSERT_TRUE(unit.addLog(fullLog(1, true)));
    ScopedEnv ports(PORTS_VARIABLE, unit.portEntry(Q9_PORT));
    // Registered as "Q9" and asked for as "q9": letter case does not matter in the lookup.
    auto driver = factory.createDevice("q9", nullptr);
    ASSERT_NE(driver, nullptr);
    TrDeviceInfo info{};
    ASSERT_TRUE(driver->getDevice(info));
    EXPECT_STREQ(info.modelName, "q9");
    expectLog(*driver, driver->getLog(0), fullLog(1, true));
    EXPECT_NE(driver->protocol(), nullptr);
}

} // namespace
