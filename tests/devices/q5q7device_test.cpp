// The Q5/Q7 driver against the simulated wrist unit.
#include "csptestutil.h"
#include "devices/antchannelfixture.h"
#include "devices/sdk/q5q7device.h"
#include "devices/sdk/trdevicefactory.h"
#include "devices/sdktestsupport.h"
#include "sim/memorychannel.h"
#include "sim/q5q7unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Sim;
using Config = Q5Q7Unit::Config;
using LogFault = Q5Q7Unit::LogFault;

// Short waits bound the time spent in tests that silence the unit, where the driver has to run
// into its timeouts.
Q5Q7DeviceSettings fastSettings() {
    Q5Q7DeviceSettings s;
    s.openTimeoutMs = 150;
    s.replyTimeoutMs = 150;
    s.retries = 2;
    return s;
}

SimLog sampleLog() {
    SimLog log;
    // Minutes below, within and above the limits, in that order; the driver delivers seconds, so
    // 70 becomes 4200.
    log.limitMinutes = {70, 125, 7};
    log.zoneMinutes = {5, 61, 20, 18, 130};
    // A lap lists hours, minutes, seconds, tenths, raw speed, raw distance and average heart rate.
    // Distance counts in tens of metres: 250 stands for 2500 m.
    log.laps = {{0, 12, 34, 5, 0x0C80, 250, 150}, {1, 2, 3, 9, 0x0101, 0x1234, 240}};
    return log;
}

// Log k of a series, each field different from its neighbours'.
SimLog seriesLog(unsigned k, bool oldUnit) {
    // The Sim:: is needed: the two-parameter function here hides the one in Sim, and an
    // unqualified call would not compile.
    return Sim::seriesLog(k, 2010, oldUnit);
}

// Yields a plain unsigned, so comparisons with values above 65535 such as 655350u don't mix signed
// and unsigned types.
unsigned lapDistance(const TrDeviceLap& lap) {
    return lap.distance;
}

// Uses EXPECT throughout, so one run reports every field that differs. Among the fields compared
// here, only the expected maximum speed depends on the unit's generation.
void expectHeader(const TrDeviceLogHeader& h, const SimLog& log, bool oldUnit) {
    Norvak::Test::expectStartAndDuration(h, log);
    EXPECT_EQ(h.durationTenths, log.durationTenths);
    EXPECT_EQ(h.distanceSource, log.distanceSource);
    EXPECT_EQ(h.hrAvg, log.hrAvg);
    EXPECT_EQ(h.hrMax, log.hrMax);
    EXPECT_DOUBLE_EQ(h.trainingEffect, log.trainingEffect());
    EXPECT_EQ(h.energyConsumption, log.energy);
    EXPECT_EQ(h.peakEpoc, log.deliveredEpoc());
    EXPECT_DOUBLE_EQ(h.activityClass, log.activityClass());
    EXPECT_EQ(h.hrLimitFlag, log.hrLimitFlag);
    EXPECT_EQ(h.hrLimitBelow, log.hrLimitBelow);
    EXPECT_EQ(h.hrLimitAbove, log.hrLimitAbove);
    EXPECT_EQ(h.hrLimitBelowTime, SimLog::seconds(log.limitMinutes[0]));
    EXPECT_EQ(h.hrLimitInTime, SimLog::seconds(log.limitMinutes[1]));
    EXPECT_EQ(h.hrLimitAboveTime, SimLog::seconds(log.limitMinutes[2]));
    EXPECT_EQ(h.hrZone1, log.hrZones[0]);
    EXPECT_EQ(h.hrZone2, log.hrZones[1]);
    EXPECT_EQ(h.hrZone3, log.hrZones[2]);
    EXPECT_EQ(h.hrZoneAbove, log.hrZones[3]);
    // There is one more time than there are zone values, because the time below zone 1 comes
    // first: zoneMinutes[1] belongs to hrZones[0].
    EXPECT_EQ(h.hrZoneBelowTime, SimLog::seconds(log.zoneMinutes[0]));
    EXPECT_EQ(h.hrZone1Time, SimLog::seconds(log.zoneMinutes[1]));
    EXPECT_EQ(h.hrZone2Time, SimLog::seconds(log.zoneMinutes[2]));
    EXPECT_EQ(h.hrZone3Time, SimLog::seconds(log.zoneMinutes[3]));
    EXPECT_EQ(h.hrZoneAboveTime, SimLog::seconds(log.zoneMinutes[4]));
    EXPECT_EQ(h.distance, log.distanceMetres());
    EXPECT_DOUBLE_EQ(h.avgSpeed, log.avgSpeed());
    EXPECT_DOUBLE_EQ(h.maxSpeed, log.maxSpeed(oldUnit));
    // The unit keeps none of these.
    EXPECT_EQ(h.sampleInterval, 0);
    EXPECT_EQ(h.hrMin, 0);
    EXPECT_EQ(h.highestValue, 0);
}

// Compares the header first and then the laps. A null log or a wrong lap count ends the helper,
// since nothing after that could be compared sensibly.
void expectLog(TrLog* trLog, const SimLog& log, bool oldUnit) {
    ASSERT_NE(trLog, nullptr);
    TrDeviceLogHeader h{};
    ASSERT_TRUE(trLog->getHeader(h));
    expectHeader(h, log, oldUnit);
    EXPECT_EQ(trLog->sampleCount(), 0u);
    ASSERT_EQ(trLog->lapCount(), log.laps.size());
    for (unsigned n = 0; n < log.laps.size(); ++n) {
        SCOPED_TRACE(n);
        // A fresh zeroed lap in each round keeps values of the previous lap from passing for this
        // one's.
        TrDeviceLap lap{};
        ASSERT_TRUE(trLog->getLap(lap, n));
        const SimLap& want = log.laps[n];
        EXPECT_EQ(lap.hour, want.hours);
        EXPECT_EQ(lap.minute, want.minutes);
        EXPECT_EQ(lap.second, want.seconds);
        EXPECT_EQ(lap.tenth, want.tenths);
        EXPECT_DOUBLE_EQ(lap.speedAvg, want.speed());
        EXPECT_EQ(lapDistance(lap), want.distanceMetres());
        EXPECT_EQ(lap.hrAvg, want.hrAvg);
        EXPECT_EQ(lap.type, 0);
        EXPECT_EQ(lap.sample.hr, 0);
    }
}

// The simulated unit sits on the device end of m_pair and the driver on its host end. A test calls
// startUnit(), prepares the unit's memory, and then calls open(); what the unit is given later may
// be missed, because the driver reads some of it while opening and keeps what it has read.
class Q5Q7DeviceTest : public Test::CspTest {
protected:
    // The driver goes first because it uses the channel and reports to this fixture when it goes;
    // then the unit, and only then what the base class holds.
    void TearDown() override {
        m_device.reset();
        m_unit.reset();
        CspTest::TearDown();
    }
    // The old unit is dropped explicitly because assigning the new one would construct it before
    // destroying the old, leaving two units on the same end of the channel for a moment. The
    // driver goes before the unit it was talking to.
    void startUnit(const Config& config = Config{}) {
        m_device.reset();
        m_unit.reset();
        m_unit = std::make_unique<Q5Q7Unit>(m_pair.device(), config);
    }
    // The callback captures this, so a driver built from the link must not outlive the fixture. It
    // counts how often a driver rests the channel.
    Q5Q7Link link() {
        return {&m_pair.host(), Communication::PortInfo(7, "Vrex USB Receiver (COM7)"),
                [this] { ++m_suspends; }};
    }
    // Returns a reference that stays valid until the next open(), startUnit() or TearDown().
    Q5Q7Device& open() {
        // Needed before constructing the next driver: while one is alive, a second one on this
        // channel fails with TR_ERR_NO_DEVICE.
        m_device.reset();
        m_device = std::make_unique<Q5Q7Device>(link(), fastSettings());
        return *m_device;
    }
    // Tests take this count before and after a call; the difference is the number of requests the
    // call cost.
    std::size_t frames() const { return m_unit->csp().frameCount(); }
    // The memory reads the unit was asked for from frame `from` on: address and size.
    std::vector<std::pair<unsigned, unsigned>> readsSince(std::size_t from) const {
        std::vector<std::pair<unsigned, unsigned>> reads;
        const auto all = m_unit->csp().frames();
        // A memory read is a 7-byte frame that starts with 5. Bytes 3 and 4 hold the address, high
        // byte first, and byte 5 the size: 0x12, 0x34, 0x10 means 16 bytes from 0x1234. Other
        // requests are left out.
        for (std::size_t k = from; k < all.size(); ++k)
            if (all[k].size() == 7 && all[k][0] == 5)
                reads.emplace_back(all[k][3] << 8 | all[k][4], all[k][5]);
        return reads;
    }

    // Declared before the unit and the driver, so it is destroyed after both of them.
    Sim::MemoryChannelPair m_pair;
    std::unique_ptr<Q5Q7Unit> m_unit;
    std::unique_ptr<Q5Q7Device> m_device;
    int m_suspends = 0;
};

// ---------------------------------------------------------------- open

TEST_F(Q5Q7DeviceTest, OpensEachModelAndGenerationWithItsIdentity) {
    // Two further model codes, 255 and 40, have to open as well; what they should report is taken
    // from the simulated unit's own identity.
    Config test = Config::q5(NEW_UNIT);
    test.modelCode = 255;
    Config other = Config::q7(OLD_UNIT);
    other.modelCode = 40;
    for (const Config& config : {Config::q5(OLD_UNIT), Config::q5(NEW_UNIT), Config::q7(OLD_UNIT),
                                 Config::q7(NEW_UNIT), test, other}) {
        // Puts the model code and generation into one number, so a failure names the configuration
        // of the round.
        SCOPED_TRACE(int(config.modelCode) * 10 + config.generation);
        startUnit(config);
        Q5Q7Device& device = open();
        ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
        const SimIdentity want = m_unit->identity();
        TrDeviceInfo info{};
        ASSERT_TRUE(device.getDevice(info));
        EXPECT_EQ(info.deviceType, want.deviceType);
        EXPECT_EQ(std::string(info.modelName), want.modelName);
        EXPECT_EQ(info.version[0], want.version[0]);
        EXPECT_EQ(info.version[1], want.version[1]);
        EXPECT_EQ(info.version[2], want.version[2]);
        EXPECT_EQ(info.serial, want.serial);
        EXPECT_EQ(info.portNumber, 7);
        EXPECT_STREQ(info.portName, "Vrex USB Receiver (COM7)");
        EXPECT_EQ(info.cspVersion, 1);
        // The three bytes are joined with OR, so the result is 0 only when each of them is 0.
        EXPECT_EQ(info.tiVersion[0] | info.tiVersion[1] | info.tiVersion[2], 0);
        ASSERT_EQ(device.getVrexCount(), want.belts.size());
        TrDeviceVrex belt{};
        ASSERT_TRUE(device.getVrex(belt, 0));
        EXPECT_EQ(belt.kind, 2);
        EXPECT_EQ(belt.id, want.belts[0].id);
        EXPECT_EQ(belt.driverByte, want.belts[0].extra);
        EXPECT_EQ(device.getLogCount(), 0u);
        EXPECT_TRUE(device.checkDevice());
        EXPECT_EQ(device.protocol()->timeout(), fastSettings().replyTimeoutMs);
    }
    // The loop's first five drivers were destroyed by the startUnit() of the following round; this
    // drops the sixth, so that the count is complete.
    m_device.reset();
    EXPECT_EQ(m_suspends, 6) << "each driver that opened its unit rests the channel";
}

TEST_F(Q5Q7DeviceTest, PairedBeltsAreTheEntriesOfKindTwoInTableOrder) {
    startUnit();
    // Entry 2 has the kind that counts as a belt and follows the one paired by default, so it
    // becomes index 1. Entry 3 has kind 3 and must be passed over.
    m_unit->setPairing(2, {0x0777, 9, PAIRED_HR_BELT});
    m_unit->setPairing(3, {0x0888, 1, 3});
    Q5Q7Device& device = open();
    ASSERT_EQ(device.getVrexCount(), 2u);
    TrDeviceVrex belt{};
    ASSERT_TRUE(device.getVrex(belt, 1));
    EXPECT_EQ(belt.id, 0x0777);
    EXPECT_EQ(belt.driverByte, 9);
    // With two belts the valid indices are 0 and 1; an index equal to the count is refused.
    EXPECT_FALSE(device.getVrex(belt, 2));
    EXPECT_EQ(device.getLastError(), TR_ERR_BAD_ARGUMENT);
}

TEST_F(Q5Q7DeviceTest, UnitsItCannotServeLeaveErrorTwo) {
    // An unknown generation.
    startUnit(Config::q7(3));
    EXPECT_EQ(open().getLastError(), TR_ERR_NO_DEVICE);
    // A unit that does not answer.
    startUnit();
    // Silences the unit from its first request on, so it has to come before open().
    m_unit->silenceAfter(0);
    EXPECT_EQ(open().getLastError(), TR_ERR_NO_DEVICE);
    // Destroys the last driver so its effect on the counter is included. Of the two so far, the
    // one that met generation 3 did get an answer, while the other met silence.
    m_device.reset();
    EXPECT_EQ(m_suspends, 1) << "only the driver that found its unit rests the channel";
    // No receiver: the channel goes nowhere.
    Communication::NullChannel nowhere;
    // Both the port and the callback are left empty, so the driver has to cope with having nothing
    // to call when it goes.
    Q5Q7Device lost({&nowhere, {}, {}}, fastSettings());
    EXPECT_EQ(lost.getLastError(), TR_ERR_NO_DEVICE);
}

TEST_F(Q5Q7DeviceTest, OnlyOneDriverAtATime) {
    startUnit();
    Q5Q7Device& first = open();
    ASSERT_EQ(first.getLastError(), TR_ERR_NONE);
    const std::size_t before = frames();
    {
        // Constructed directly because open() would first destroy the driver this one is meant to
        // compete with.
        Q5Q7Device second(link(), fastSettings());
        EXPECT_EQ(second.getLastError(), TR_ERR_NO_DEVICE);
        EXPECT_EQ(frames(), before) << "the second driver does not talk to the unit";
    }
    // The second driver is gone by now. As it had no claim on the channel, its end must not rest
    // it under the first one.
    EXPECT_EQ(m_suspends, 0) << "the channel stays with the first driver";
    // open() destroys the first driver before it constructs the next, which frees the channel.
    EXPECT_EQ(open().getLastError(), TR_ERR_NONE) << "once the first is gone another one opens";
}

// Uses the table as it is constructed, with nothing registered by the test.
TEST_F(Q5Q7DeviceTest, TheFactoryTableServesBothModels) {
    TrDriverTable table;
    EXPECT_TRUE(table.contains("Q5"));
    EXPECT_TRUE(table.contains("Q7"));
}

// ---------------------------------------------------------------- settings

TEST_F(Q5Q7DeviceTest, ReadsSettingsLimitsAndZones) {
    startUnit();
    Q5Q7Device& device = open();
    TrDeviceSettings s{};
    // Fills the record with a recognisable byte, so a field that the driver leaves alone can be
    // told from one it sets to 0.
    std::memset(&s, 0x5A, sizeof(s));
    ASSERT_TRUE(device.getSettings(s));
    EXPECT_DOUBLE_EQ(s.weight, 72.5);
    EXPECT_EQ(s.weightUnit, 1);
    EXPECT_DOUBLE_EQ(s.height, 1.8);
    EXPECT_EQ(s.heightUnit, 1);
    EXPECT_DOUBLE_EQ(s.activityClass, 6.5);
    EXPECT_EQ(s.q5q7Byte, 3);
    EXPECT_EQ(s.maxHr, 190);
    EXPECT_EQ(s.hrUnit, 1);
    EXPECT_EQ(s.gender, 1);
    EXPECT_EQ(s.birthYear, 1980);
    EXPECT_EQ(s.birthMonth, 6);
    EXPECT_EQ(s.birthDay, 15);
    EXPECT_EQ(s.hrLowLimit, 120);
    EXPECT_EQ(s.hrHighLimit, 160);
    EXPECT_EQ(s.hrZone1, 60);
    EXPECT_EQ(s.hrZone2, 70);
    EXPECT_EQ(s.hrZone3, 80);
    EXPECT_EQ(s.hrZone4, 90);
    EXPECT_EQ(s.tones, 0x5A) << "fields the unit does not keep keep the pre-fill";

    // Read once: a second call does not ask the unit.
    const std::size_t before = frames();
    ASSERT_TRUE(device.getSettings(s));
    EXPECT_EQ(frames(), before);

    // The unit's flags run opposite to the record's: 0 is delivered as 1, and both 1 and 7 are
    // delivered as 0, so anything but 0 counts as set.
    SimSettings flags;
    flags.weightUnitFlag = 1;
    flags.heightUnitFlag = 7;
    flags.hrUnitFlag = 1;
    flags.gender = 1;
    m_unit->setSettings(flags);
    // Needs a new driver, since the old one would go on answering with the settings it has already
    // read.
    ASSERT_TRUE(open().getSettings(s));
    EXPECT_EQ(s.weightUnit, 0);
    EXPECT_EQ(s.heightUnit, 0);
    EXPECT_EQ(s.hrUnit, 0);
    EXPECT_EQ(s.gender, 0);
}

TEST_F(Q5Q7DeviceTest, WritesTheRecordBackAndKeepsWhatItDoesNotCarry) {
    startUnit();
    Q5Q7Device& device = open();
    TrDeviceSettings s{};
    ASSERT_TRUE(device.getSettings(s));
    // The unit keeps hundredths: 80.009 times 100 is 8000.9, and the fraction is dropped rather
    // than rounded up to 8001.
    s.weight = 80.009;
    s.weightUnit = 0;
    s.height = 1.5;
    s.activityClass = 8.0;
    s.q5q7Byte = 7;
    s.maxHr = 201;
    s.hrUnit = 0;
    s.birthYear = 2000;
    s.birthMonth = 12;
    s.birthDay = 31;
    s.hrLowLimit = 100;
    s.hrHighLimit = 170;
    s.hrZone1 = 50;
    s.hrZone2 = 65;
    s.hrZone3 = 75;
    s.hrZone4 = 95;
    ASSERT_TRUE(device.setSettings(s));
    // Starts from the unit's defaults, so fields that the test doesn't change, such as the gender
    // and the height unit, must come through the write as they were.
    SimSettings want;
    want.weight100 = 8000; // truncated
    want.weightUnitFlag = 1;
    want.height10000 = 15000;
    want.activityClass10 = 80;
    want.q5q7Byte = 7;
    want.maxHr = 201;
    want.hrUnitFlag = 1;
    want.birthYear = 2000;
    want.birthMonth = 12;
    want.birthDay = 31;
    want.hrLowLimit = 100;
    want.hrHighLimit = 170;
    want.hrZones = {50, 65, 75, 95};
    EXPECT_EQ(m_unit->settings(), want);
}

TEST_F(Q5Q7DeviceTest, ReadThenWriteKeepsTheOwnersGender) {
    // The unit has more gender values than the record: 2 is read as 1 and 1 is read as 0, so
    // writing 0 back says too little. The driver has to keep the unit's byte when the record still
    // says what was read, and write 2 or 0 only when it was changed.
    struct Case {
        std::uint8_t unitByte;
        int newGender; // -1: written as read
        std::uint8_t written;
    };
    const Case cases[] = {
        {2, -1, 2},            // a male owner stays male
        {1, -1, 1},            // the unit's other value is kept
        {0, -1, 0}, {1, 1, 2}, // turned male
        {2, 0, 0},             // turned female
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.unitByte) * 10 + c.newGender);
        // Each case gets its own unit and driver, so no settings read in an earlier round can be
        // reused.
        startUnit();
        SimSettings stored;
        stored.gender = c.unitByte;
        m_unit->setSettings(stored);
        Q5Q7Device& device = open();
        TrDeviceSettings s{};
        ASSERT_TRUE(device.getSettings(s));
        if (c.newGender >= 0)
            s.gender = static_cast<std::uint8_t>(c.newGender);
        ASSERT_TRUE(device.setSettings(s));
        // Compares the whole settings, so a write that gets the gender right but disturbs another
        // field fails too.
        SimSettings want = stored;
        want.gender = c.written;
        EXPECT_EQ(m_unit->settings(), want);
    }
}

TEST_F(Q5Q7DeviceTest, FailedSettingsTransfersGiveTheirErrors) {
    startUnit();
    Q5Q7Device& device = open();
    // Silenced only after a successful open, so the failures below come from the transfers and not
    // from the search for the unit.
    m_unit->silenceAfter(0);
    TrDeviceSettings s{};
    EXPECT_FALSE(device.getSettings(s));
    EXPECT_EQ(device.getLastError(), TR_ERR_READ_FAILED);
    EXPECT_FALSE(device.setSettings(s));
    EXPECT_EQ(device.getLastError(), TR_ERR_WRITE_FAILED);
    // A silent unit gives "no device" here, which is distinct from TR_ERR_OTHER_DEVICE for a unit
    // that answers but has changed.
    EXPECT_FALSE(device.checkDevice());
    EXPECT_EQ(device.getLastError(), TR_ERR_NO_DEVICE);
}

// ---------------------------------------------------------------- logs

TEST(Q5Q7DeviceRing, LogIIsTheSlotCountedBackFromTheNewest) {
    EXPECT_EQ(Q5Q7Device::slotOf(1, 0), 1u);
    EXPECT_EQ(Q5Q7Device::slotOf(1, 1), 0u);
    EXPECT_EQ(Q5Q7Device::slotOf(1, 2), 14u);
    EXPECT_EQ(Q5Q7Device::slotOf(14, 14), 0u);
    EXPECT_EQ(Q5Q7Device::slotOf(0, 14), 1u);
}

// The parameter is a whole configuration, which the test copies before choosing the first slot.
class Q5Q7DeviceLogbookTest : public Q5Q7DeviceTest, public ::testing::WithParamInterface<Config> {};

TEST_P(Q5Q7DeviceLogbookTest, FifteenLogsAroundTheRingReadBackFieldForField) {
    Config config = GetParam();
    // Starting at slot 9, 19 logs pass the end of the ring and overwrite the first four. The
    // newest lands in slot (9 + 18) % 15 = 12 and the oldest one left in slot 13, so reading
    // backwards has to cross from slot 0 to slot 14.
    config.firstSlot = 9;
    startUnit(config);
    const bool oldUnit = config.generation == OLD_UNIT;
    for (unsigned k = 0; k < 19; ++k)
        ASSERT_TRUE(m_unit->addLog(seriesLog(k, oldUnit))) << k;
    // The simulated unit lists its logs newest first, in the order of the driver's indices, and
    // holds only the 15 that survived.
    const std::vector<SimLog> logs = m_unit->logs();
    ASSERT_EQ(logs.size(), 15u);

    Q5Q7Device& device = open();
    ASSERT_EQ(device.getLogCount(), 15u);
    for (unsigned i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        TrDeviceLogHeader h{};
        // The header is asked for on its own before the whole log, so both ways of getting it are
        // compared with the same expectation.
        ASSERT_TRUE(device.getLogHeader(h, i));
        expectHeader(h, logs[i], oldUnit);
        TrLog* log = device.getLog(i);
        expectLog(log, logs[i], oldUnit);
        EXPECT_TRUE(device.validateLog(log));
    }
    EXPECT_EQ(device.getLastError(), TR_ERR_NONE);
    EXPECT_TRUE(device.checkDevice());

    // Read once: the same log again costs no request.
    const std::size_t before = frames();
    TrLog* again = device.getLog(3);
    EXPECT_EQ(frames(), before);
    // The same pointer comes back, so the log stays with the driver and a caller must not delete
    // it.
    EXPECT_EQ(again, device.getLog(3));
    expectLog(again, logs[3], oldUnit);
}

// The generated names combine model and generation, as in "Q5Old"; they have to differ from each
// other and stay alphanumeric.
INSTANTIATE_TEST_SUITE_P(Generations, Q5Q7DeviceLogbookTest,
                         ::testing::Values(Config::q5(OLD_UNIT), Config::q7(NEW_UNIT), Config::q5(NEW_UNIT),
                                           Config::q7(OLD_UNIT)),
                         [](const ::testing::TestParamInfo<Config>& info) {
                             return std::string(info.param.modelCode == Q5_MODEL ? "Q5" : "Q7") +
                                    (info.param.generation == OLD_UNIT ? "Old" : "New");
                         });

TEST_F(Q5Q7DeviceTest, AHeaderAnnouncingSixtyLapsIsReadWithFifty) {
    startUnit();
    SimLog log = seriesLog(4, false);
    ASSERT_EQ(log.laps.size(), 50u);
    ASSERT_TRUE(m_unit->addLog(log));
    // Overwrites the lap count in the stored header, at offset 11, after a proper log of 50 laps
    // was added. The driver has to stop at 50 and deliver those laps unharmed.
    m_unit->csp().setMemory(Q5Q7Map::slotAddress(0) + 11, {60});
    TrLog* trLog = open().getLog(0);
    expectLog(trLog, log, false);
}

TEST_F(Q5Q7DeviceTest, ALapDistanceAbove65535MetresIsKeptWhole) {
    startUnit();
    SimLog log = sampleLog();
    // 6554 is the smallest raw distance that no longer fits 16 bits in metres: 6553 gives 65530,
    // but 6554 gives 65540, which would wrap to 4. 0xFFFF is the largest, at 655350 m.
    log.laps = {{0, 1, 2, 3, 0x0100, 0xFFFF, 120}, {0, 1, 2, 3, 0x0100, 6554, 120}};
    ASSERT_TRUE(m_unit->addLog(log));
    TrLog* trLog = open().getLog(0);
    ASSERT_NE(trLog, nullptr);
    TrDeviceLap lap{};
    ASSERT_TRUE(trLog->getLap(lap, 0));
    EXPECT_EQ(lapDistance(lap), 655350u);
    ASSERT_TRUE(trLog->getLap(lap, 1));
    EXPECT_EQ(lapDistance(lap), 65540u);
}

TEST_F(Q5Q7DeviceTest, TimesBeyondTheRecordsRangeStopAtItsTop) {
    startUnit();
    SimLog log = sampleLog();
    // The header's times are 16-bit seconds. Without the stop at 65535, 1093 minutes would wrap to
    // 44 seconds and look like a plausible short time.
    log.limitMinutes = {1092, 1093, 255 * 60 + 59}; // 65,520 s fits; 65,580 s does not
    log.zoneMinutes = {0, 1, 1093, 3, 4};
    ASSERT_TRUE(m_unit->addLog(log));
    TrDeviceLogHeader h{};
    ASSERT_TRUE(open().getLogHeader(h, 0));
    EXPECT_EQ(h.hrLimitBelowTime, 65520);
    EXPECT_EQ(h.hrLimitInTime, 0xFFFF);
    EXPECT_EQ(h.hrLimitAboveTime, 0xFFFF);
    EXPECT_EQ(h.hrZone1Time, 60);
    EXPECT_EQ(h.hrZone2Time, 0xFFFF);
}

TEST_F(Q5Q7DeviceTest, AnUnreadableLogFailsAndTheOthersStillCome) {
    startUnit(Config::q7(NEW_UNIT));
    for (unsigned k = 1; k <= 4; ++k)
        ASSERT_TRUE(m_unit->addLog(seriesLog(k, false)));
    // Copied before the damage, so the expected contents of the other logs are at hand. Index 1 is
    // the second newest.
    const std::vector<SimLog> logs = m_unit->logs();
    ASSERT_TRUE(m_unit->corruptLog(1, LogFault::UnreadableSlot));
    Q5Q7Device& device = open();
    // The count comes from the logbook index and still includes the unreadable log, so indices of
    // the others don't shift.
    ASSERT_EQ(device.getLogCount(), 4u);

    // What a caller does: take each log, skip the ones that fail.
    std::vector<unsigned> delivered;
    for (unsigned i = 0; i < device.getLogCount(); ++i) {
        // Clears the error so that the code checked below belongs to this log and not to an
        // earlier one.
        device.setLastError(TR_ERR_NONE);
        TrLog* log = device.getLog(i);
        if (!log) {
            EXPECT_EQ(device.getLastError(), TR_ERR_READ_FAILED);
            continue;
        }
        expectLog(log, logs[i], false);
        delivered.push_back(i);
    }
    EXPECT_EQ(delivered, (std::vector<unsigned>{0, 2, 3}));
    TrDeviceLogHeader h{};
    // The earlier failure must not leave a half-read header behind that would now be served as
    // good.
    EXPECT_FALSE(device.getLogHeader(h, 1));
    EXPECT_EQ(device.getLastError(), TR_ERR_READ_FAILED);
}

TEST_F(Q5Q7DeviceTest, ADamagedLogIsDeliveredAndFailsItsCheck) {
    startUnit(Config::q5(OLD_UNIT));
    for (unsigned k = 1; k <= 3; ++k)
        ASSERT_TRUE(m_unit->addLog(seriesLog(k, true)));
    // Indices count from the newest, so log 0 is the third one added and log 2 the first. The
    // damage lies in the values, not in the reading: the logs can still be fetched, and
    // validateLog has to find it.
    ASSERT_TRUE(m_unit->corruptLog(0, LogFault::BadStartMonth));
    ASSERT_TRUE(m_unit->corruptLog(2, LogFault::BadLapTime));
    Q5Q7Device& device = open();
    EXPECT_FALSE(device.validateLog(device.getLog(0)));
    EXPECT_TRUE(device.validateLog(device.getLog(1)));
    EXPECT_FALSE(device.validateLog(device.getLog(2)));
}

TEST_F(Q5Q7DeviceTest, AnIndexOutsideTheRingIsInvalidData) {
    struct Case {
        std::uint8_t count;
        std::uint8_t newest;
        bool valid;
    };
    // The count may go up to 15 and the newest slot up to 14, so {15, 14} is the largest valid
    // pair. The others break one of the two rules: 16 and 255 are too many logs, 15 and 200 are
    // slots past the end.
    const Case cases[] = {{15, 14, true}, {16, 0, false}, {255, 3, false}, {3, 15, false}, {1, 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.count) * 1000 + c.newest);
        startUnit();
        // Has to happen before open(), because the driver reads the index while opening. A bad
        // index doesn't fail the open; it surfaces when the logbook is used.
        m_unit->csp().setMemory(Q5Q7Map::MLogbookIndex, {c.count, c.newest});
        Q5Q7Device& device = open();
        ASSERT_EQ(device.getLastError(), TR_ERR_NONE) << "the unit itself is found";
        TrDeviceLogHeader h{};
        if (c.valid) {
            EXPECT_EQ(device.getLogCount(), c.count);
            continue;
        }
        const std::size_t before = frames();
        EXPECT_EQ(device.getLogCount(), 0u);
        EXPECT_EQ(device.getLastError(), TR_ERR_INVALID_DATA);
        // Reset between the calls so that each one has to report the invalid index itself.
        device.setLastError(TR_ERR_NONE);
        EXPECT_EQ(device.getLog(0), nullptr);
        EXPECT_EQ(device.getLastError(), TR_ERR_INVALID_DATA);
        device.setLastError(TR_ERR_NONE);
        EXPECT_FALSE(device.getLogHeader(h, 0));
        EXPECT_EQ(device.getLastError(), TR_ERR_INVALID_DATA);
        EXPECT_EQ(frames(), before) << "nothing is read outside the ring";
    }
}

TEST_F(Q5Q7DeviceTest, AnIndexBeyondTheLogsIsABadArgument) {
    startUnit();
    ASSERT_TRUE(m_unit->addLog(sampleLog()));
    Q5Q7Device& device = open();
    // One log makes 0 the only valid index. The index itself is sound here, so the error blames
    // the caller's argument and not the unit's data.
    EXPECT_EQ(device.getLog(1), nullptr);
    EXPECT_EQ(device.getLastError(), TR_ERR_BAD_ARGUMENT);
}

TEST_F(Q5Q7DeviceTest, AUnitThatRecordedALogSinceTheOpenIsAnotherUnit) {
    startUnit();
    Q5Q7Device& device = open();
    EXPECT_TRUE(device.checkDevice());
    ASSERT_TRUE(m_unit->addLog(sampleLog()));
    // The driver keeps the log count and newest slot it saw at opening, and a new log shifts what
    // each index means. The check must therefore fail although the unit is the same one.
    EXPECT_FALSE(device.checkDevice());
    EXPECT_EQ(device.getLastError(), TR_ERR_OTHER_DEVICE);
}

TEST_F(Q5Q7DeviceTest, EachReadBringsWhatOneExchangeCanCarry) {
    using Reads = std::vector<std::pair<unsigned, unsigned>>;
    // Opening: the identity, the logbook index once, the pairing table.
    startUnit();
    std::size_t from = frames();
    Q5Q7Device& device = open();
    ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
    // Three requests but two memory reads: the identity is fetched by another command, which
    // readsSince() leaves out.
    EXPECT_EQ(frames() - from, 3u);
    EXPECT_EQ(readsSince(from), (Reads{{Q5Q7Map::MLogbookIndex, 2}, {Q5Q7Map::MPairingData, 16}}));
    // The settings, then the limits and the zones together.
    from = frames();
    TrDeviceSettings s{};
    ASSERT_TRUE(device.getSettings(s));
    EXPECT_EQ(readsSince(from), (Reads{{Q5Q7Map::MSettings, 21}, {Q5Q7Map::MHrLimits, 7}}));
    EXPECT_EQ(s.hrHighLimit, 160);
    EXPECT_EQ(s.hrZone1, 60);
    EXPECT_EQ(s.hrZone4, 90);

    // A log: its header with the laps that fit behind it in one chunk of 100
    // bytes, then the rest of its laps, never past its slot.
    struct Case {
        unsigned laps;
        std::size_t exchanges;
    };
    // The pairs lie on both sides of the chunk limits: four laps still fit behind the header and a
    // fifth needs a second read; 15 laps fit in two reads and 16 need a third. A full log of 50
    // laps takes six.
    const Case cases[] = {{0, 1}, {4, 1}, {5, 2}, {15, 2}, {16, 3}, {50, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laps);
        Config config;
        config.firstSlot = 14; // the last slot, where memory ends
        startUnit(config);
        SimLog log = seriesLog(4, false);
        // The series log has 50 laps, so this only ever shortens it; no empty laps are added.
        log.laps.resize(c.laps);
        ASSERT_TRUE(m_unit->addLog(log));
        Q5Q7Device& fresh = open();
        // Taken after the open, so its three requests are not counted as part of the log.
        from = frames();
        TrLog* trLog = fresh.getLog(0);
        EXPECT_EQ(frames() - from, c.exchanges);
        expectLog(trLog, log, false);
        const unsigned slot = Q5Q7Map::slotAddress(14);
        // Holds the address where the next read has to start. A gap or an overlap between two
        // reads makes the comparison in the loop fail.
        unsigned next = slot;
        for (const auto& [address, size] : readsSince(from)) {
            EXPECT_EQ(address, next) << "each read follows the one before";
            EXPECT_LE(size, 100u);
            next = address + size;
        }
        // After the loop, next is the end of the last read. It has to reach the end of the last
        // lap but may go further, as long as it stays within the slot.
        EXPECT_GE(next, slot + Q5Q7Map::HEADER_SIZE + c.laps * Q5Q7Map::LAP_SIZE);
        EXPECT_LE(next, slot + Q5Q7Map::SLOT_SIZE);
    }
}

// ---------------------------------------------------------------- over the air

class Q5Q7DeviceOverTheAirTest : public Norvak::AntTest::AntSimFixture {};

// Follows the whole path through the simulated receiver: 17 logs from slot 12 on overwrite the
// first two and end in slot 13, so the download again goes round the ring.
TEST_F(Q5Q7DeviceOverTheAirTest, DownloadsTheLogbookThroughTheReceiver) {
    Config config = Config::q7(NEW_UNIT);
    config.firstSlot = 12;
    auto ant = std::make_shared<Q5Q7AntUnit>(config);
    for (unsigned k = 0; k < 17; ++k)
        ASSERT_TRUE(ant->unit().addLog(seriesLog(k, false)));
    const std::vector<SimLog> logs = ant->unit().logs();
    m_sim.attachUnit(ant);
    m_sim.pressButton();
    makeChannel();
    ASSERT_TRUE(configure(m_sim.devicePath()));
    // The driver searches as soon as it is constructed, so the receiver must have reported the
    // unit before that.
    ASSERT_TRUE(m_codes.waitForRun({NOTIFY_UNIT_FOUND}));

    Q5Q7DeviceSettings settings;
    // Longer waits than in fastSettings(), because the replies travel over the simulated radio
    // link here.
    settings.openTimeoutMs = settings.replyTimeoutMs = 1000;
    Q5Q7Device device({&channel(), {}, {}}, settings);
    ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
    TrDeviceInfo info{};
    device.getDevice(info);
    EXPECT_STREQ(info.modelName, "q7");
    ASSERT_EQ(device.getLogCount(), 15u);
    for (unsigned i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        expectLog(device.getLog(i), logs[i], false);
    }
    TrDeviceSettings s{};
    // Writing back what was just read must change nothing, so the unit still has to hold its
    // default settings.
    ASSERT_TRUE(device.getSettings(s));
    ASSERT_TRUE(device.setSettings(s));
    EXPECT_EQ(ant->unit().settings(), SimSettings{});
}

} // namespace
