// The simulated Q5/Q7 wrist unit, read through the command protocol as a driver reads it.
#include "csptestutil.h"
#include "devices/antchannelfixture.h"
#include "devices/protocol/cspprotocol.h"
#include "sim/memorychannel.h"
#include "sim/q5q7unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Norvak::Communication;
using namespace Norvak::Sim;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Protocol = TCspProtocol<unsigned char>;
using Config = Q5Q7Unit::Config;
using LogFault = Q5Q7Unit::LogFault;

// The driver's settings: chunks of 100 bytes, addresses high byte first, checksum from byte 0.
constexpr std::uint32_t CHUNK = 100;

// Fixture that joins a simulated unit and a protocol object through a pair of in-memory channel
// ends. A test calls start() first, then checks one side against the other: bytes read through the
// protocol against what the unit object reports, or against literal bytes.
class Q5Q7UnitTest : public Norvak::Test::CspTest {
protected:
    // The protocol is built for the same channel pair on each call, so a test can go through
    // several configurations in a loop. Here retries is the total number of tries for a request,
    // not the extra ones: with 3, a request that is never answered adds 3 to m_failed. The count
    // is not zeroed here.
    void start(const Config& config = Config{}, std::int32_t retries = 10, std::uint32_t timeoutMs = 1000) {
        // The old protocol goes before the old unit, and both go before a new unit is put on the
        // same device end. Assigning the new unit directly would construct it while the old one
        // was still attached.
        m_protocol.reset();
        m_unit.reset();
        m_unit = std::make_unique<Q5Q7Unit>(m_pair.device(), config);
        m_protocol =
            std::make_unique<Protocol>(&m_pair.host(), CHUNK, CHUNK, true, 0, retries, timeoutMs, &m_failed);
    }
    // Same order as in start(), and done before the base class cleans up, so neither object is
    // still using the channels by then.
    void TearDown() override {
        m_protocol.reset();
        m_unit.reset();
        CspTest::TearDown();
    }
    // Memory as the host reads it; empty when the read failed.
    Bytes read(std::uint32_t address, std::uint32_t size) {
        // An empty result stands for failure, so callers compare against the expected bytes or
        // size. A read of 0 bytes could not be told from a failed one.
        Bytes b(size);
        return m_protocol->readFrom(b.data(), address, size) ? b : Bytes{};
    }
    Bytes header(std::size_t slot) { return read(Q5Q7Map::slotAddress(slot), Q5Q7Map::HEADER_SIZE); }

    MemoryChannelPair m_pair;
    // Failed tries, counted by the protocol through the pointer it got in start(). Declared before
    // m_protocol, so it is destroyed after it. Tests that check an exact number set it to 0 first
    // or start from a fresh fixture.
    std::int32_t m_failed = 0;
    std::unique_ptr<Q5Q7Unit> m_unit;
    std::unique_ptr<Protocol> m_protocol;
};

// The log that most tests store or alter. Fields not set here keep the defaults of SimLog, and the
// literal headers below depend on those too, so a changed default shows up as a byte mismatch.
SimLog sampleLog() {
    SimLog log;
    // Minutes here become an hour byte and a minute byte in the header: 70 is stored as 1, 10 and
    // 125 as 2, 5. The zone times below work the same way, 61 giving 1, 1.
    log.limitMinutes = {70, 125, 7};
    log.zoneMinutes = {5, 61, 20, 18, 130};
    // The second lap's distance 0x1234 has two different bytes, so swapped byte order would be
    // noticed; it is stored as 34 12.
    log.laps = {{0, 12, 34, 5, 0x0C80, 250, 150}, {1, 2, 3, 9, 0x0101, 0x1234, 240}};
    return log;
}

// ---------------------------------------------------------------- identity

struct IdentityCase {
    const char* name;
    Config config;
    // First the model code, then three version bytes, of which the first is the generation.
    Bytes versionReply;
    std::string modelName;
};

TEST_F(Q5Q7UnitTest, AnswersTheIdentityOfEachModelAndGeneration) {
    Config test = Config::q5(NEW_UNIT);
    // The name follows the model code alone: 255 gives "Test" although the rest of the
    // configuration is that of a Q5.
    test.modelCode = 255;
    // Generation 3 is passed on unchanged in the version reply, so a driver can be shown a
    // generation it does not know.
    Config unsupported = Config::q7(3);
    const IdentityCase cases[] = {
        {"old Q5", Config::q5(OLD_UNIT), {23, 1, 4, 7}, "q5"},
        {"new Q5", Config::q5(NEW_UNIT), {23, 2, 4, 7}, "q5"},
        {"old Q7", Config::q7(OLD_UNIT), {24, 1, 4, 7}, "q7"},
        {"new Q7", Config::q7(NEW_UNIT), {24, 2, 4, 7}, "q7"},
        {"test unit", test, {255, 2, 4, 7}, "Test"},
        {"unsupported generation", unsupported, {24, 3, 4, 7}, "q7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.config);
        unsigned char version[4] = {};
        ASSERT_TRUE(m_protocol->command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, version, 4));
        // The reply is compared as a whole here; below, its first byte must equal the device type
        // and the other three the version that the unit object reports, so the two views cannot
        // drift apart.
        EXPECT_EQ(Bytes(version, version + 4), c.versionReply);

        const SimIdentity id = m_unit->identity();
        EXPECT_EQ(id.deviceType, c.versionReply[0]);
        EXPECT_EQ(id.modelName, c.modelName);
        EXPECT_EQ(Bytes(id.version.begin(), id.version.end()), Bytes(version + 1, version + 4));
        // The serial is the first pairing identifier, high byte first; entry 1 is the belt.
        EXPECT_EQ(read(Q5Q7Map::MPairingData, 16),
                  (Bytes{0x4D, 0x2A, 0x00, 0x01, 0x1F, 0x3C, 0x05, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}));
        // Pairing entries take four bytes: identifier high, identifier low, extra, kind. Entry 0
        // starts with 4D 2A, hence 0x4D2A; entry 1 reads as identifier 0x1F3C, extra 5, kind 2.
        EXPECT_EQ(id.serial, 0x4D2Au);
        ASSERT_EQ(id.belts.size(), 1u);
        EXPECT_EQ(id.belts[0].id, 0x1F3C);
        EXPECT_EQ(id.belts[0].extra, 0x05);
        // Nothing else answers for the unit: the index says the logbook is empty.
        EXPECT_EQ(read(Q5Q7Map::MLogbookIndex, 2), (Bytes{0, 14}));
        m_protocol.reset();
        m_unit.reset();
    }
}

TEST_F(Q5Q7UnitTest, PairedBeltsAreTheEntriesOfKindTwoInTableOrder) {
    start();
    // Entry 2 is a second belt. Entry 3 has kind 3 and must be left out of the belt list, although
    // it sits in the table like the others.
    m_unit->setPairing(2, {0x0777, 9, PAIRED_HR_BELT});
    m_unit->setPairing(3, {0x0888, 1, 3});
    // At four bytes an entry, offset 8 is where entry 2 begins, so these 8 bytes are entries 2 and
    // 3.
    EXPECT_EQ(read(Q5Q7Map::MPairingData + 8, 8), (Bytes{0x07, 0x77, 9, 2, 0x08, 0x88, 1, 3}));
    const SimIdentity id = m_unit->identity();
    // Entry 0 has kind 1 and entry 3 kind 3, which leaves entries 1 and 2, in that order.
    ASSERT_EQ(id.belts.size(), 2u);
    EXPECT_EQ(id.belts[0].id, 0x1F3C);
    EXPECT_EQ(id.belts[1].id, 0x0777);
    EXPECT_EQ(id.belts[1].extra, 9);
}

// ---------------------------------------------------------------- settings

TEST_F(Q5Q7UnitTest, SettingsLimitsAndZonesSitWhereTheMapSays) {
    start();
    // 72.5 kg, 1.8 m, class 6.5, born 15 June 1980; the bytes nobody interprets keep their marks.
    EXPECT_EQ(read(Q5Q7Map::MSettings, 21),
              (Bytes{0x52, 0x1C, 0,    0x50, 0x46, 0,    0x41, 0x00, 3,  190, 0,
                     0x11, 0x12, 0x13, 0x14, 2,    0xBC, 0x07, 6,    15, 0x20}));
    // Unlike the addresses in a request, the two-byte settings checked above are stored low byte
    // first: 52 1C is 0x1C52 = 7250, in hundredths of a kilogram, and BC 07 is 0x07BC = 1980.
    EXPECT_EQ(read(Q5Q7Map::MHrLimits, 2), (Bytes{120, 160}));
    EXPECT_EQ(read(Q5Q7Map::MHrZones, 4), (Bytes{60, 70, 80, 90}));

    // What a host writes is what the unit then holds.
    const Bytes written{0x40, 0x1F, 1,    0x98, 0x3A, 1,    0x50, 0x00, 7,  201, 1,
                        0xA1, 0xA2, 0xA3, 0xA4, 1,    0xD0, 0x07, 12,   31, 0xEE};
    // The bytes go in through the protocol and come out through settings(), so this checks the
    // unit's decoding independently of its own encoder. Nearly all values differ from the
    // defaults, so a field that was not written would show.
    ASSERT_TRUE(m_protocol->writeTo(Q5Q7Map::MSettings, written.data(), 21));
    const Bytes limits{100, 170}, zones{50, 65, 75, 95};
    ASSERT_TRUE(m_protocol->writeTo(Q5Q7Map::MHrLimits, limits.data(), 2));
    ASSERT_TRUE(m_protocol->writeTo(Q5Q7Map::MHrZones, zones.data(), 4));
    // Scaled integers as the unit decodes them: 40 1F is 8000 for 80 kg, 98 3A is 15000 for 1.5 m
    // and 50 00 is 80 for class 8.0.
    const SimSettings expected{.weight100 = 8000,
                               .weightUnitFlag = 1,
                               .height10000 = 15000,
                               .heightUnitFlag = 1,
                               .activityClass10 = 80,
                               .q5q7Byte = 7,
                               .maxHr = 201,
                               .hrUnitFlag = 1,
                               .bytes11to14 = {0xA1, 0xA2, 0xA3, 0xA4},
                               .gender = 1,
                               .birthYear = 2000,
                               .birthMonth = 12,
                               .birthDay = 31,
                               .byte20 = 0xEE,
                               .hrLowLimit = 100,
                               .hrHighLimit = 170,
                               .hrZones = {50, 65, 75, 95}};
    EXPECT_EQ(m_unit->settings(), expected);

    // The opposite direction: a whole settings object set and read back must compare equal,
    // including the bytes without a known meaning.
    m_unit->setSettings(SimSettings{});
    EXPECT_EQ(m_unit->settings(), SimSettings{});
}

// ---------------------------------------------------------------- logs

TEST_F(Q5Q7UnitTest, HeaderAndLapsOfANewUnitAreTheBytesTheAuthorWrote) {
    start(Config::q7(NEW_UNIT));
    ASSERT_TRUE(m_unit->addLog(sampleLog()));
    // Count, then slot of the newest log. An empty logbook shows 14 as its newest slot, so the
    // first log goes to (14 + 1) % 15 = 0.
    EXPECT_EQ(read(Q5Q7Map::MLogbookIndex, 2), (Bytes{1, 0}));

    // Two-byte values are low byte first. Distance is kept in units of 10 m, so 12340 m is 1234 =
    // 0x04D2. Speeds are in 1/256: 0x0C80 = 3200 gives 12.5 and 0x1240 = 4672 gives 18.25.
    const Bytes expected{
        0xE8, 0x07, 5,    17,   18,   30,   5,            // start 2024-05-17 18:30:05
        1,    2,    3,    4,                              // duration 1:02:03.4
        2,    65,   1,    142,  178,  32,                 // laps, class 6.5, foot, heart rates, effect 3.2
        0x64, 0x02, 0x91, 0x00,                           // energy 612, EPOC 145
        1,    120,  160,  1,    10,   2,    5, 0,  7,     // limits and the times below, within, above
        60,   70,   80,   90,                             // zones, percent of the maximum
        0,    5,    1,    1,    0,    20,   0, 18, 2, 10, // zone times
        0xD2, 0x04, 0x80, 0x0C, 0x40, 0x12,               // distance 12340 m, average and maximum speed
        0,    0,    0,    0,    0,    0,    0, 0,  0, 0,  0};
    // Guards the literal itself: a byte dropped or added while editing the table is reported as a
    // wrong length instead of as a puzzling mismatch.
    ASSERT_EQ(expected.size(), Q5Q7Map::HEADER_SIZE);
    // Literal addresses rather than slotAddress(), so that an error in the map's own arithmetic
    // cannot hide. Slot 0 starts at 526 and its laps at 526 + 61 = 587.
    EXPECT_EQ(read(526, 61), expected);
    // A lap takes 9 bytes: four for the time down to tenths, two for speed, two for distance in
    // units of 10 m, and one heart rate.
    EXPECT_EQ(read(587, 18), (Bytes{0, 12, 34, 5, 0x80, 0x0C, 250, 0, 150, //
                                    1, 2, 3, 9, 0x01, 0x01, 0x34, 0x12, 240}));
    // The whole slot, in the driver's chunks, is what the unit holds; no lap beyond the two.
    const Bytes slot = read(526, 511);
    // 511 bytes need six requests of at most 100 bytes, so this also checks that the protocol puts
    // the chunks together in order.
    EXPECT_EQ(slot, m_unit->slot(0));
    // 79 is 61 + 2 * 9, the end of the second lap. What follows keeps the fill value 0xFF.
    EXPECT_EQ(Bytes(slot.begin() + 79, slot.end()), Bytes(511 - 79, 0xFF));
    EXPECT_EQ(read(Q5Q7Map::slotAddress(1), 511), Bytes(511, 0xFF)) << "the next slot is untouched";

    ASSERT_EQ(m_unit->logs().size(), 1u);
    EXPECT_EQ(m_unit->logs()[0].laps.size(), 2u);
    // Decoding undoes the units of the lap bytes: 250 * 10 = 2500 m, and 3200 / 256 = 12.5 below.
    EXPECT_EQ(m_unit->logs()[0].laps[0].distanceMetres(), 2500u);
    EXPECT_DOUBLE_EQ(m_unit->logs()[0].laps[0].speed(), 12.5);
}

struct SourceCase {
    std::uint8_t generation;
    std::uint8_t source;
    // What an old unit stores for the sensors that were not the source. Both 0xFFFF and 0 occur in
    // the table as "no value".
    std::uint16_t unusedSensor;
    Bytes byte13;
    // Header bytes 48 to 57. New units keep the maximum speed in the first two; old units keep
    // three sensor values here, at 48, 52 and 56.
    Bytes bytes48to57;
};

TEST_F(Q5Q7UnitTest, DistanceSourceIsAByteOnNewUnitsAndASensorValueOnOldOnes) {
    // On old units the source is told by where a real value stands: source 1 fills offset 56,
    // source 2 offset 48 and source 3 offset 52, while byte 13 stays 0. With source 0 none of the
    // three has a value.
    const SourceCase cases[] = {
        {NEW_UNIT, 3, 0xFFFF, {3}, {0x40, 0x12, 0, 0, 0, 0, 0, 0, 0, 0}},
        {OLD_UNIT, 1, 0xFFFF, {0}, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0x01, 0x01}},
        {OLD_UNIT, 2, 0xFFFF, {0}, {0x01, 0x01, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}},
        {OLD_UNIT, 3, 0, {0}, {0, 0, 0, 0, 0x01, 0x01, 0, 0, 0, 0}},
        {OLD_UNIT, 0, 0, {0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.generation) + "/" + std::to_string(c.source));
        start(Config::q5(c.generation));
        SimLog log = sampleLog();
        log.distanceSource = c.source;
        log.unusedSensor = c.unusedSensor;
        ASSERT_TRUE(m_unit->addLog(log));
        EXPECT_EQ(read(526 + 13, 1), c.byte13);
        EXPECT_EQ(read(526 + 48, 10), c.bytes48to57);
        m_protocol.reset();
        m_unit.reset();
    }
}

TEST_F(Q5Q7UnitTest, SeventeenLogsWrapTheRingAndOverwriteTheOldest) {
    start();
    for (std::uint8_t k = 0; k < 17; ++k) {
        SimLog log = sampleLog();
        // Day and minute carry the order of adding, so a header read back tells which log it is:
        // the k-th pass gives day k + 1 and minute k.
        log.day = static_cast<std::uint8_t>(1 + k);
        log.minute = k;
        ASSERT_TRUE(m_unit->addLog(log));
    }
    // The 16th and 17th logs went to slots 0 and 1.
    EXPECT_EQ(read(Q5Q7Map::MLogbookIndex, 2), (Bytes{15, 1}));
    // Fifteen remain out of seventeen, newest first; the logs of days 1 and 2 were overwritten.
    const auto logs = m_unit->logs();
    ASSERT_EQ(logs.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        // Walks back from the newest slot 1: i = 0 gives 1, i = 1 gives 0, i = 2 gives 14, and i =
        // 14 gives 2, the oldest. Adding 15 before subtracting keeps the unsigned value from going
        // below zero.
        const std::size_t slot = (1 + 15 - i) % 15;
        EXPECT_EQ(m_unit->slotOfLog(i), slot);
        const Bytes h = header(slot);
        ASSERT_EQ(h.size(), 61u);
        EXPECT_EQ(h[3], 17 - i) << "log i is the (17 - i)-th added";
        EXPECT_EQ(h[5], 16 - i);
        EXPECT_EQ(logs[i].day, 17 - i);
    }
}

TEST_F(Q5Q7UnitTest, TheFirstSlotCanBeChosenSoTheRingWrapsEarly) {
    Config config;
    // With the first log in slot 14, the second already wraps to slot 0 and the third to slot 1,
    // without filling the ring first.
    config.firstSlot = 14;
    start(config);
    for (std::uint8_t day : {1, 2, 3}) {
        SimLog log = sampleLog();
        log.day = day;
        ASSERT_TRUE(m_unit->addLog(log));
    }
    EXPECT_EQ(read(Q5Q7Map::MLogbookIndex, 2), (Bytes{3, 1}));
    // Log 0 at 1037, log 1 at 526, log 2 at 7680.
    EXPECT_EQ(read(1037 + 3, 1), Bytes{3});
    // Slots are 511 bytes apart: 526 + 511 = 1037 is slot 1 and 526 + 14 * 511 = 7680 is slot 14.
    EXPECT_EQ(read(526 + 3, 1), Bytes{2});
    EXPECT_EQ(read(7680 + 3, 1), Bytes{1});
    // Two laps do not reach the end of the slot, so its last byte, at 8190, still holds the fill.
    EXPECT_EQ(read(7680 + 511 - 1, 1), Bytes{0xFF}) << "the last slot ends at the last byte";
}

TEST_F(Q5Q7UnitTest, LogsThatWouldNotPassTheChecksAreRefused) {
    start(Config::q5(OLD_UNIT));
    // Each entry spoils one rule of a log that is otherwise accepted, so a refusal can be put down
    // to that rule. Zone times have a single byte for the hours, which is why 256 hours cannot be
    // stored.
    const std::vector<std::pair<const char*, std::function<void(SimLog&)>>> cases = {
        {"year 1999", [](SimLog& l) { l.year = 1999; }},
        {"year 2100", [](SimLog& l) { l.year = 2100; }},
        {"month 13", [](SimLog& l) { l.month = 13; }},
        {"day 0", [](SimLog& l) { l.day = 0; }},
        {"hour 24", [](SimLog& l) { l.hour = 24; }},
        {"second 60", [](SimLog& l) { l.second = 60; }},
        {"duration tenths 10", [](SimLog& l) { l.durationTenths = 10; }},
        {"duration minutes 60", [](SimLog& l) { l.durationMinutes = 60; }},
        {"activity class 10.1", [](SimLog& l) { l.activityClassTenths = 101; }},
        {"training effect 5.1", [](SimLog& l) { l.trainingEffectTenths = 51; }},
        {"average above maximum", [](SimLog& l) { l.hrAvg = static_cast<std::uint8_t>(l.hrMax + 1); }},
        {"maximum 241", [](SimLog& l) { l.hrMax = 241; }},
        {"distance source 4", [](SimLog& l) { l.distanceSource = 4; }},
        {"used sensor without a value", [](SimLog& l) { l.sensorValue = 0xFFFF; }},
        {"unused sensor with a value", [](SimLog& l) { l.unusedSensor = 5; }},
        {"zone time of 256 hours", [](SimLog& l) { l.zoneMinutes[2] = 256 * 60; }},
        {"51 laps", [](SimLog& l) { l.laps.resize(51); }},
        {"lap minute 60", [](SimLog& l) { l.laps[1].minutes = 60; }},
        {"lap tenth 10", [](SimLog& l) { l.laps[0].tenths = 10; }},
        {"lap heart rate 241", [](SimLog& l) { l.laps[1].hrAvg = 241; }},
    };
    // The whole memory is kept, not just the logbook, because a refused log must leave nothing
    // behind: no half-written slot and no moved index.
    const Bytes before = m_unit->csp().memory();
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        SimLog log = sampleLog();
        spoil(log);
        // checkLog returns the reason as text and an empty string for an acceptable log. addLog
        // must come to the same answer by itself.
        EXPECT_FALSE(Q5Q7Unit::checkLog(log, true).empty());
        EXPECT_FALSE(m_unit->addLog(log));
    }
    EXPECT_EQ(m_unit->csp().memory(), before);
    EXPECT_TRUE(m_unit->logs().empty());

    // The limits themselves are fine.
    SimLog edge = sampleLog();
    // Fifty laps fill a slot to the last byte: 61 + 50 * 9 = 511. A fifty-first would run into the
    // next slot.
    edge.laps.resize(50);
    // An average equal to the maximum is allowed; it takes one more to be refused.
    edge.hrAvg = edge.hrMax = 240;
    edge.activityClassTenths = 100;
    edge.trainingEffectTenths = 50;
    edge.year = 2099;
    EXPECT_TRUE(m_unit->addLog(edge)) << Q5Q7Unit::checkLog(edge, true);
    // Offset 11 holds the number of laps.
    EXPECT_EQ(read(526 + 11, 1), Bytes{50});
    // Without a distance source an old unit needs no sensor value.
    SimLog none = sampleLog();
    none.distanceSource = 0;
    none.sensorValue = 0;
    EXPECT_TRUE(m_unit->addLog(none));
}

// ---------------------------------------------------------------- faults

TEST_F(Q5Q7UnitTest, ACorruptedLogBreaksOneRuleInItsOwnSlotOnly) {
    struct Case {
        LogFault fault;
        std::size_t offset; // within the slot
        Bytes bytes;
    };
    // Offsets as in the header layout: 2 is the month, 12 the activity class in tenths, 14 and 15
    // the average and maximum heart rate, 16 the training effect in tenths. Offset 61 + 1 is the
    // minute of the first lap. The heart rate fault raises the average to 179 and leaves the
    // maximum at 178.
    const Case cases[] = {
        {LogFault::BadStartMonth, 2, {13}},           {LogFault::HrAverageAboveMax, 14, {179, 178}},
        {LogFault::ActivityClassAboveTen, 12, {101}}, {LogFault::TrainingEffectAboveFive, 16, {51}},
        {LogFault::BadLapTime, 61 + 1, {60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        start();
        // Three equal logs in slots 0 to 2. Log 1, counted from the newest, is in slot 1, so the
        // spoilt slot has a neighbour on both sides, and slot 0 can serve as the clean copy for
        // comparison.
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(m_unit->addLog(sampleLog()));
        const Bytes clean = m_unit->slot(0);
        ASSERT_TRUE(m_unit->corruptLog(1, c.fault));
        Bytes spoilt = clean;
        std::copy(c.bytes.begin(), c.bytes.end(), spoilt.begin() + static_cast<std::ptrdiff_t>(c.offset));
        // Makes sure the listed bytes change something; otherwise the comparison below would pass
        // for a fault that did nothing.
        EXPECT_NE(spoilt, clean);
        EXPECT_EQ(read(Q5Q7Map::slotAddress(1), 511), spoilt);
        EXPECT_EQ(read(Q5Q7Map::slotAddress(0), 511), clean);
        EXPECT_EQ(read(Q5Q7Map::slotAddress(2), 511), clean);
        m_protocol.reset();
        m_unit.reset();
    }

    start();
    SimLog noLaps = sampleLog();
    noLaps.laps.clear();
    ASSERT_TRUE(m_unit->addLog(noLaps));
    // Without laps there is no lap time to break, so the call reports false instead of writing
    // past the header.
    EXPECT_FALSE(m_unit->corruptLog(0, LogFault::BadLapTime));
    EXPECT_FALSE(m_unit->corruptLog(1, LogFault::BadStartMonth)) << "there is one log only";
}

TEST_F(Q5Q7UnitTest, AnUnreadableSlotFailsEveryReadOfItUntilItIsWrittenAgain) {
    start(Config{}, 3, 200);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(m_unit->addLog(sampleLog()));
    ASSERT_TRUE(m_unit->corruptLog(0, LogFault::UnreadableSlot)); // slot 2

    EXPECT_TRUE(header(2).empty());
    // The 61 header bytes fit in one chunk, so this was a single request tried three times.
    EXPECT_EQ(m_failed, 3);
    // A read that only touches the slot's last byte fails as well; the neighbours read.
    EXPECT_TRUE(read(Q5Q7Map::slotAddress(3) - 1, 2).empty());
    // Starting from 0 again shows that the neighbouring slots and the index are read without a
    // single failed try.
    m_failed = 0;
    EXPECT_EQ(header(1).size(), 61u);
    EXPECT_EQ(read(Q5Q7Map::slotAddress(3), 10).size(), 10u);
    // The index still counts the unreadable log, so a driver learns of the failure when it reads
    // the slot and not from the list.
    EXPECT_EQ(read(Q5Q7Map::MLogbookIndex, 2), (Bytes{3, 2}));
    EXPECT_EQ(m_failed, 0);

    // Fifteen more logs come round to slot 2 again.
    for (int k = 0; k < 15; ++k)
        ASSERT_TRUE(m_unit->addLog(sampleLog()));
    // Starting from slot 3, the fifteenth log lands in (3 + 14) % 15 = 2, and writing it makes the
    // slot readable again.
    EXPECT_EQ(header(2).size(), 61u);
}

TEST_F(Q5Q7UnitTest, FallsSilentAfterKRequestsUntilToldToSpeak) {
    // A silent unit answers nothing however long the host waits; the wait only
    // has to be long enough that a busy machine still delivers every frame.
    start(Config{}, 2, 300);
    // The count is in requests, not bytes. Both reads below fit in one chunk and use up one
    // request each.
    m_unit->silenceAfter(2);
    EXPECT_EQ(read(Q5Q7Map::MLogbookIndex, 2).size(), 2u);
    EXPECT_EQ(read(Q5Q7Map::MPairingData, 16).size(), 16u);
    EXPECT_EQ(m_failed, 0);
    unsigned char version[4];
    EXPECT_FALSE(m_protocol->command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, version, 4));
    EXPECT_TRUE(read(Q5Q7Map::MLogbookIndex, 2).empty());
    // Two failed exchanges of two tries each. With the two that were answered, the unit has
    // received 2 + 4 = 6 frames.
    EXPECT_EQ(m_failed, 4);
    EXPECT_EQ(m_unit->csp().frameCount(), 6u) << "the unit hears what it does not answer";

    // Speaking again needs no new unit or protocol; the same pair carries on.
    m_unit->endSilence();
    EXPECT_TRUE(m_protocol->command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, version, 4));
}

TEST_F(Q5Q7UnitTest, LateAndMisshapenRepliesCostARetryEach) {
    // A second for a reply, far above what one takes; the late one comes later still.
    start(Config{}, 5, 1000);
    ASSERT_TRUE(m_unit->addLog(sampleLog()));
    const Bytes slot = m_unit->slot(0);

    // One chunk, so the late reply can only stand for a retry of the same request.
    m_unit->delayReplies(1, 1500);
    // The reply takes 1500 ms against a wait of 1000 ms, so the first try has to fail, and a later
    // one must still deliver the right bytes.
    EXPECT_EQ(header(0), Bytes(slot.begin(), slot.begin() + 61));
    // At least one, not exactly one: how many tries run out before a reply arrives depends on
    // timing.
    EXPECT_GE(m_failed, 1);
    // The retries' replies follow; once every frame sent has its reply, the next exchange
    // clears them away.
    const auto sent = [&] { return m_pair.host().writes().size(); };
    const auto limit = std::chrono::steady_clock::now() + Norvak::Test::WAIT_LIMIT;
    // Polls until the unit has sent as many replies as the host has sent frames. The time limit
    // keeps a lost reply from hanging the test; the assertion after the loop then reports it.
    while (m_unit->csp().repliesSent() < sent() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(m_unit->csp().repliesSent(), sent());

    m_failed = 0;
    // One reply of wrong length and one with a short payload. Each spoils one try, hence 2
    // failures, and the slot must still arrive whole.
    m_unit->sendWrongLengths(1, 1);
    m_unit->csp().faultAt(m_unit->csp().frameCount() + 1, CspUnit::Fault::ShortPayload);
    EXPECT_EQ(read(526, 511), slot);
    EXPECT_EQ(m_failed, 2);
}

// ---------------------------------------------------------------- behind the radio

Bytes commandFrame(std::uint8_t command, const Bytes& parameters) {
    // Layout of a frame: command, length of the parameters high byte first, the parameters,
    // checksum. Three parameter bytes give 0, 3.
    Bytes f{command, static_cast<std::uint8_t>(parameters.size() >> 8),
            static_cast<std::uint8_t>(parameters.size() & 0xFF)};
    f.insert(f.end(), parameters.begin(), parameters.end());
    // The argument is worked out before the byte is appended, so f.size() - 1 is the index of the
    // last byte the checksum covers and the checksum itself is not counted.
    f.push_back(CspProtocol::checksum(f.data(), 0, f.size() - 1));
    return f;
}

// Padded to whole radio packets after the host's sequence byte, as the receiver hands it on.
Bytes padded(Bytes frame) {
    // Room is left for the sequence byte: a frame of 4 bytes becomes (4 + 8) / 8 * 8 - 1 = 7, and
    // 7 + 1 fills a packet of 8. A frame of 7 bytes stays as it is. The filler is not part of the
    // frame, so the unit has to go by the length field.
    frame.resize((frame.size() + 1 + 7) / 8 * 8 - 1, 0xAB);
    return frame;
}

TEST_F(Q5Q7UnitTest, BehindTheReceiverEachRequestGetsItsReplyOrNothing) {
    auto ant = std::make_shared<Q5Q7AntUnit>(Config::q7(OLD_UNIT));
    // Requests go through the interface that a receiver uses; the unit behind it is reached
    // through ant->unit() for setting up faults.
    ISimUnit& radioSide = *ant;
    ASSERT_TRUE(ant->unit().addLog(sampleLog()));

    EXPECT_EQ(radioSide.onRequest(padded(commandFrame(CspProtocol::GET_DEVICEVERSION, {}))),
              commandFrame(CspProtocol::GET_DEVICEVERSION, {24, 1, 4, 7}));

    // A read of 100 bytes of the first slot: echo, then the bytes.
    const Bytes slot = ant->unit().slot(0);
    // 0x020E is 526, the start of slot 0. The reply repeats address and count ahead of the data.
    Bytes payload{0x02, 0x0E, 100};
    payload.insert(payload.end(), slot.begin(), slot.begin() + 100);
    EXPECT_EQ(radioSide.onRequest(padded(commandFrame(CSP_READ_MEMORY, {0x02, 0x0E, 100}))),
              commandFrame(CSP_READ_MEMORY, payload));

    // Silence comes back at once as no reply; a late reply comes late.
    ant->setReplyLimit(Norvak::Test::WAIT_LIMIT);
    ant->unit().silenceAfter(0);
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(radioSide.onRequest(commandFrame(CSP_READ_MEMORY, {0x02, 0x0C, 2})).empty());
    // Well below the reply limit, so the silence was reported as such and not found by waiting out
    // the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, Norvak::Test::WAIT_LIMIT / 2);
    ant->unit().endSilence();

    ant->unit().delayReplies(1, 200);
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(radioSide.onRequest(commandFrame(CSP_READ_MEMORY, {0x02, 0x0C, 2})),
              commandFrame(CSP_READ_MEMORY, {0x02, 0x0C, 2, 1, 0}));
    // onRequest blocks until the delayed reply is there; it does not return empty in the meantime.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);

    // A frame with a bad checksum is refused without a reply; the next one is served.
    Bytes bad = commandFrame(CspProtocol::GET_DEVICEVERSION, {});
    // Flipping the lowest bit makes the checksum wrong whatever its value was.
    bad.back() ^= 1;
    EXPECT_TRUE(radioSide.onRequest(bad).empty());
    // Three bytes of command and length, four of version and the checksum make 8.
    EXPECT_EQ(radioSide.onRequest(commandFrame(CspProtocol::GET_DEVICEVERSION, {})).size(), 8u);
}

// The receiver and the host's radio channel between the protocol and the unit, as the driver
// will have them.
class Q5Q7OverTheAirTest : public Norvak::AntTest::AntSimFixture {};

TEST_F(Q5Q7OverTheAirTest, TheLogbookCrossesTheRadioAsTheDriverReadsIt) {
    auto ant = std::make_shared<Q5Q7AntUnit>(Config::q5(OLD_UNIT));
    for (std::uint8_t k = 0; k < 17; ++k) {
        SimLog log = sampleLog();
        log.day = static_cast<std::uint8_t>(1 + k);
        // Multiples of 3 get 50 laps, a full slot, and the others k laps. So some logs fit in the
        // first chunk of 100 bytes and others need a second read; the border lies between 4 laps
        // (97 bytes) and 5 (106).
        log.laps.resize(k % 3 == 0 ? 50 : k);
        ASSERT_TRUE(ant->unit().addLog(log));
    }
    // The unit is attached and its button pressed before the channel is configured. Commands have
    // to wait for the notification that the unit was found.
    m_sim.attachUnit(ant);
    m_sim.pressButton();
    makeChannel();
    ASSERT_TRUE(configure(m_sim.devicePath()));
    ASSERT_TRUE(m_codes.waitForRun({Norvak::NOTIFY_UNIT_FOUND}));

    std::int32_t failed = 0;
    Protocol protocol(&channel(), CHUNK, CHUNK, true, 0, 10, 500, &failed);
    unsigned char version[4] = {};
    ASSERT_TRUE(protocol.command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, version, 4));
    EXPECT_EQ(Bytes(version, version + 4), (Bytes{23, 1, 4, 7}));
    Bytes index(2);
    ASSERT_TRUE(protocol.readFrom(index.data(), Q5Q7Map::MLogbookIndex, 2));
    EXPECT_EQ(index, (Bytes{15, 1}));
    // The limits and the zones, with the byte between them, in one read.
    Bytes limitsAndZones(7);
    // The zones start 3 bytes after the limits, so 2 + 1 + 4 = 7 bytes cover both. The byte
    // between is not checked.
    ASSERT_TRUE(protocol.readFrom(limitsAndZones.data(), Q5Q7Map::MHrLimits, 7));
    EXPECT_EQ(Bytes(limitsAndZones.begin(), limitsAndZones.begin() + 2), (Bytes{120, 160}));
    EXPECT_EQ(Bytes(limitsAndZones.begin() + 3, limitsAndZones.end()), (Bytes{60, 70, 80, 90}));
    for (std::size_t i = 0; i < index[0]; ++i) {
        SCOPED_TRACE(i);
        // The same walk back from the newest slot as in the ring test, this time with the count
        // and slot taken from the index that was read.
        const std::size_t slot = (index[1] + 15 - i) % 15;
        // A chunk from the slot's start: the header and the laps that fit behind it.
        Bytes log(CHUNK);
        ASSERT_TRUE(protocol.readFrom(log.data(), Q5Q7Map::slotAddress(slot), CHUNK));
        EXPECT_EQ(log[3], 17 - i);
        // Length in use, from the lap count at offset 11: 50 laps give 61 + 450 = 511, so 411
        // bytes remain to be read after the first chunk.
        const std::size_t used = 61 + log[11] * 9u;
        if (used > log.size()) {
            Bytes rest(used - log.size());
            ASSERT_TRUE(protocol.readFrom(rest.data(), Q5Q7Map::slotAddress(slot) + CHUNK,
                                          static_cast<std::uint32_t>(rest.size())));
            log.insert(log.end(), rest.begin(), rest.end());
        }
        const Bytes stored = ant->unit().slot(slot);
        // The comparison covers what was read, at least 100 bytes, so for a log with few laps it
        // includes some of the fill behind them.
        EXPECT_EQ(log, Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(log.size())));
    }

    // A unit that stops answering keeps acknowledging the radio: only the replies are missing.
    protocol.setRetries(2);
    ant->unit().silenceAfter(0);
    // Two tries run out without a reply, and the command fails. After endSilence the next one
    // succeeds over the same radio channel, without configuring it again.
    EXPECT_FALSE(protocol.command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, version, 4));
    ant->unit().endSilence();
    EXPECT_TRUE(protocol.command(CspProtocol::GET_DEVICEVERSION, nullptr, 0, version, 4));
}

} // namespace
