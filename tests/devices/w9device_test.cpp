// The W9 driver against the simulated unit on a pseudo-terminal.
#include "devices/anttestsupport.h"
#include "devices/sdk/trdevice.h"
#include "devices/sdk/trdevicefactory.h"
#include "devices/sdk/w9device.h"
#include "devices/sdktestsupport.h"
#include "devices/serial/commport.h"
#include "devices/serial/portenumeration.h"
#include "sim/w9unit.h"
#include "toolkit/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Sim;
using Communication::PORTS_VARIABLE;
using Config = W9Unit::Config;

// The name ends in a location, as enumerated names do. Tests ask for the shorter "w9 cradle",
// which matches because it is contained in this name when case is ignored.
constexpr const char* CRADLE = "Norvak W9 Cradle usb-0000:00:14.0-2";

// Short waits keep the tests with a silent unit quick. The failure tests rely on exactly two
// tries: they spoil two frames in a row to make one request fail.
W9DeviceSettings fastSettings() {
    W9DeviceSettings s;
    s.replyTimeoutMs = 250;
    s.retries = 2;
    return s;
}

// The wall clock stands at noon of one local day; the monotonic clock runs on.
class DayClock : public SwToolkit::IClock {
public:
    DayClock(int year, int month, int day) {
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, so 9 April 2031 is stored as 131, 3
        // and 9.
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        // Noon lies far from both ends of the day, so an hour's shift cannot move the date.
        tm.tm_hour = 12;
        // A negative value lets mktime work out by itself whether daylight saving time applies on
        // that day.
        tm.tm_isdst = -1;
        m_wall = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    }
    // Left running so that whatever is timed by this clock still advances while the date stands
    // still.
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point wallNow() const override { return m_wall; }

private:
    std::chrono::system_clock::time_point m_wall;
};

// Entry i of the delivered weather record, in its packed layout.
W9SimWeatherEntry deliveredEntry(const TrDeviceWeatherLog& log, std::size_t i) {
    // Entries take three bytes with no padding: the value in the first two, the single byte in the
    // third. Entry 2 has its value at offset 6 and its byte at offset 8.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&log);
    W9SimWeatherEntry e;
    // Copied and not read through a cast pointer, since entry 1 starts at offset 3, where a 16-bit
    // value is not aligned.
    std::memcpy(&e.value, bytes + 3 * i, sizeof e.value);
    e.byte = bytes[3 * i + 2];
    return e;
}

class W9DeviceTest : public Test::SdkTest {
protected:
    void TearDown() override {
        // A test that installs a DayClock keeps it in a local variable. If a failed ASSERT ends
        // the test early, its own reset is skipped, and this call removes the pointer to the clock
        // that is gone.
        SwToolkit::setClock(nullptr);
        // The driver goes before the units, so that it never outlives the line it talks on.
        m_device.reset();
        m_env.reset();
        m_units.clear();
        SdkTest::TearDown();
    }

    // One unit listed under `name`; units started before stay listed as well.
    W9Unit& startUnit(const Config& config = Config{}, const std::string& name = CRADLE) {
        // Held by pointer, so references from earlier calls stay valid when another unit is added.
        m_units.push_back(std::make_unique<W9Unit>(config));
        W9Unit& unit = *m_units.back();
        EXPECT_TRUE(unit.started());
        m_listing += (m_listing.empty() ? "" : ";") + name + "=" + unit.devicePath();
        // One variable object serves the whole test: the first unit creates it, and later units
        // only replace its value with the longer listing.
        if (m_env)
            m_env->set(m_listing);
        else
            m_env = std::make_unique<AntTest::ScopedEnv>(PORTS_VARIABLE, m_listing);
        return unit;
    }
    // The unit started first. startUnit() must have run before, as front() of an empty vector is
    // undefined.
    W9Unit& unit() { return *m_units.front(); }

    W9Device& open(const char* names = "w9 cradle") {
        // The old driver is destroyed before the new one looks for its port, so the two never
        // compete for it. References from an earlier open() are dead after this.
        m_device.reset();
        m_device = std::make_unique<W9Device>(names, fastSettings());
        return *m_device;
    }
    // The number of frames the first unit has received so far. Frames count from 0, so this is
    // also the index of the next one, which the failure tests use to place their faults.
    std::size_t frames() const { return m_units.front()->csp().frameCount(); }
    static int portNumberOf(const W9Unit& u) {
        return Communication::PortNumberRegistry::instance().numberFor(u.devicePath(), u.devicePath());
    }

    std::vector<std::unique_ptr<W9Unit>> m_units;
    std::string m_listing;
    std::unique_ptr<AntTest::ScopedEnv> m_env;
    std::unique_ptr<W9Device> m_device;
};

// ---------------------------------------------------------------- open

TEST_F(W9DeviceTest, FindsEachModelByNameAndTellsItsIdentity) {
    struct Case {
        std::uint8_t code;
        const char* name;
        std::array<std::uint8_t, 3> version;
    };
    // Major 1, minor 7: the first generation reports the major version alone.
    const Case cases[] = {{W9_FIRST, "W9", {1, 0, 0}},      {Z9UD_FIRST, "Z9UD", {1, 0, 0}},
                          {V9_FIRST, "V9", {1, 0, 0}},      {W9_SECOND, "W9", {1, 7, 0}},
                          {Z9UD_SECOND, "Z9UD", {1, 7, 0}}, {V9_SECOND, "V9", {1, 7, 0}}};
    Config config;
    W9Unit& sim = startUnit(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        // One simulator takes on each identity in turn. A new driver is opened every time, because
        // the identity is read at open.
        sim.setIdentity(c.code, config.serialGroups);
        W9Device& device = open();
        ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
        TrDeviceInfo info{};
        // Filled with a pattern so that a field the driver forgets shows up, even one that is
        // expected to be 0.
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_TRUE(device.getDevice(info));
        EXPECT_EQ(info.deviceType, c.code);
        EXPECT_STREQ(info.modelName, c.name);
        // The unit sends four groups of two decimal digits: 12, 34, 56 and 78 make 12345678.
        EXPECT_EQ(info.serial, 12345678u);
        // The record has only one byte for the port number, so the comparison uses the low byte.
        EXPECT_EQ(info.portNumber, portNumberOf(sim) & 0xFF);
        EXPECT_STREQ(info.portName, "NORVAK W9 CRADLE USB-0000:00:14.0-2");
        EXPECT_EQ(info.version[0], c.version[0]);
        EXPECT_EQ(info.version[1], c.version[1]);
        EXPECT_EQ(info.version[2], c.version[2]);
        EXPECT_EQ(info.cspVersion, 1);
        // The three bytes are joined by OR, which gives 0 only if each of them is 0.
        EXPECT_EQ(info.tiVersion[0] | info.tiVersion[1] | info.tiVersion[2], 0);
        EXPECT_TRUE(device.checkDevice());
    }
    EXPECT_EQ(sim.garbledBytes(), 0u) << "the driver talks at the unit's 9600 baud, 8N1";
}

TEST_F(W9DeviceTest, TalksTheUnitsDialectOfTheProtocol) {
    startUnit();
    W9Device& device = open();
    ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
    Communication::TCspProtocol<unsigned char>* protocol = device.protocol();
    // Asked twice on purpose: the driver hands out the same protocol object each time.
    ASSERT_EQ(protocol, device.protocol());
    EXPECT_EQ(protocol->maxRead(), 50u);
    EXPECT_EQ(protocol->maxWrite(), 50u);
    EXPECT_FALSE(protocol->swapBytes());
    EXPECT_EQ(protocol->checksumStart(), 3u);
    EXPECT_EQ(protocol->retries(), fastSettings().retries);
    EXPECT_EQ(protocol->timeout(), fastSettings().replyTimeoutMs);
    // Read 10 bytes at 90, the address low byte first, the checksum over the parameters.
    const std::vector<std::uint8_t> first{5, 0, 3, 90, 0, 10, 90 ^ 0 ^ 10};
    // The last expected byte is 90 ^ 0 ^ 10 = 80. The leading 5, 0 and 3 stay out of it, in line
    // with checksumStart() being 3.
    ASSERT_GE(frames(), 1u);
    EXPECT_EQ(unit().csp().frames()[0], first);
    EXPECT_EQ(frames(), 1u) << "the identity is read once at open";
}

TEST_F(W9DeviceTest, DefaultsAreTheUnitsOwnWaitsAndTries) {
    const W9DeviceSettings defaults;
    EXPECT_EQ(defaults.replyTimeoutMs, 3000u);
    EXPECT_EQ(defaults.retries, 4);
    // No port carries the name: nothing is waited for.
    W9Device device("no port has this name");
    EXPECT_EQ(device.getLastError(), TR_ERR_NO_DEVICE);
    // The protocol object exists with its settings even though the search found no port.
    EXPECT_EQ(device.protocol()->timeout(), 3000u);
    EXPECT_EQ(device.protocol()->retries(), 4);
}

// A null or empty list stands for the default name. Otherwise the text is cut at the semicolons
// and empty pieces are dropped, so ";a;;b;" gives A and B.
TEST(W9DeviceNames, ListsAreUpperCasedAndSplitWithoutEmptyPieces) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(W9Device::portNameList(nullptr), Names{"COMMUNICATIONS PORT"});
    EXPECT_EQ(W9Device::portNameList(""), Names{"COMMUNICATIONS PORT"});
    EXPECT_EQ(W9Device::portNameList("w9 Cradle;Other"), (Names{"W9 CRADLE", "OTHER"}));
    EXPECT_EQ(W9Device::portNameList(";a;;b;"), (Names{"A", "B"}));
    // A list of separators alone is not an empty list: it gives no names at all and does not fall
    // back to the default.
    EXPECT_EQ(W9Device::portNameList(";"), Names{});
}

// The port name has to contain the wanted name, not the other way round, so "COMMUNICATIONS" does
// not match "COMMUNICATIONS PORT". The empty name is a case of its own: every text contains it,
// yet it must match nothing.
TEST(W9DeviceNames, ANameMatchesEveryPortNameThatContainsIt) {
    struct Case {
        const char* port;
        const char* name;
        bool match;
    } const cases[] = {
        {"COMMUNICATIONS PORT", "COMMUNICATIONS PORT", true},
        // As enumerated: a blank and the location behind the name.
        {"COMMUNICATIONS PORT  PCI-0000:00:16.3", "COMMUNICATIONS PORT", true},
        {"NORVAK W9 CRADLE USB-1.2", "W9 CRADLE", true},
        {"NORVAK USB SERIAL PORT", "COMMUNICATIONS PORT", false},
        {"COMMUNICATIONS", "COMMUNICATIONS PORT", false},
        {"ANY PORT", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W9Device::nameMatches(c.port, c.name), c.match) << c.port << " / " << c.name;
}

TEST_F(W9DeviceTest, WithoutNamesTheDefaultFindsAPortListedWithItsLocation) {
    startUnit(Config{}, "Communications Port  pci-0000:00:16.3");
    // The machine's own serial ports carry the default name too. Numbered after the
    // unit's port, they are never reached: the search ends at the first unit that answers.
    Communication::PortNumberRegistry::instance().clear();
    // Asking for the number also assigns it. Right after the clear the unit's port is the first
    // one asked for and gets 1.
    ASSERT_EQ(portNumberOf(unit()), 1);
    W9Device& device = open(nullptr);
    ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
    TrDeviceInfo info{};
    device.getDevice(info);
    EXPECT_STREQ(info.portName, "COMMUNICATIONS PORT  PCI-0000:00:16.3");
    EXPECT_EQ(info.portNumber, portNumberOf(unit()) & 0xFF);
}

TEST_F(W9DeviceTest, EachNameOfTheListIsTriedWithoutRegardToCase) {
    // A name longer than the record holds is cut to 49 characters.
    const std::string longName = "Norvak w9 CrAdLe with a rather long description of where it sits";
    startUnit(Config{}, longName);
    // The first name fits no port, so success shows that the search went on to the second.
    W9Device& device = open("no such cradle;W9 cRADLE");
    ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
    TrDeviceInfo info{};
    device.getDevice(info);
    std::string upper = longName.substr(0, 49);
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(std::string(info.portName), upper);
}

TEST_F(W9DeviceTest, NoPortOfTheNameLeavesErrorTwoWithoutTalking) {
    startUnit();
    EXPECT_EQ(open("Q9 cradle").getLastError(), TR_ERR_NO_DEVICE);
    EXPECT_EQ(open(";").getLastError(), TR_ERR_NO_DEVICE) << "empty names match nothing";
    // No frame was sent in either attempt: a port whose name does not fit is not probed.
    EXPECT_EQ(frames(), 0u);
}

TEST_F(W9DeviceTest, ASilentUnitLeavesErrorTwo) {
    startUnit().setSilent(true);
    // Sets the point from which newLogText() reads, so only what this open() logs is counted.
    mark();
    EXPECT_EQ(open().getLastError(), TR_ERR_NO_DEVICE);
    // One line for the port, not one for each try.
    EXPECT_EQ(count(newLogText(), "Can not open w9 device on NORVAK W9 CRADLE USB-0000:00:14.0-2\n"), 1u);
}

TEST_F(W9DeviceTest, AfterASilentPortTheNextPortOfTheNameIsTried) {
    W9Unit& a = startUnit(Config{}, "W9 Cradle A");
    Config other;
    // Each group fills two digits, so 1, 2, 3, 4 reads as 01020304, which is the number 1020304
    // expected below.
    other.serialGroups = {1, 2, 3, 4};
    W9Unit& b = startUnit(other, "W9 Cradle B");
    // Ports are tried in ascending number: silence the first.
    const bool aFirst = portNumberOf(a) < portNumberOf(b);
    (aFirst ? a : b).setSilent(true);
    W9Device& device = open("w9 cradle");
    ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
    TrDeviceInfo info{};
    device.getDevice(info);
    EXPECT_STREQ(info.portName, aFirst ? "W9 CRADLE B" : "W9 CRADLE A");
    EXPECT_EQ(info.serial, aFirst ? 1020304u : 12345678u);
}

TEST_F(W9DeviceTest, AModelCodeNoVariantServesLeavesErrorThree) {
    for (std::uint8_t code : {0, 7, 255}) {
        SCOPED_TRACE(int(code));
        Config config;
        config.modelCode = code;
        // startUnit() only adds to the list, so units and listing are emptied to leave the new
        // unit as the single candidate.
        m_units.clear();
        m_listing.clear();
        startUnit(config);
        // Here the unit does answer and only its model code is refused, which is why the error
        // differs from that of a silent unit.
        EXPECT_EQ(open().getLastError(), TR_ERR_UNKNOWN_MODEL);
    }
}

// ---------------------------------------------------------------- factory

TEST_F(W9DeviceTest, TheFactoryBuildsItForItsModelsAndForAnEmptyList) {
    W9Unit& sim = startUnit();
    TrDriverCreators creators;
    // Captured by reference in the creator, so it counts drivers built under either key. It is set
    // back to 0 before each count.
    int built = 0;
    const auto w9 = [&built](const char* parameter) -> std::unique_ptr<ITrDeviceEx> {
        ++built;
        return std::make_unique<W9Device>(parameter, fastSettings());
    };
    creators.registerCreator("W9", w9);
    creators.registerCreator("Z9UD", w9);
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(),
                            TrDeviceFactory::defaultFamilyList());
    // Upper and lower case are treated alike, and Q5, which has no creator here, is passed over in
    // favour of W9. An empty or null list falls back to the factory's default families.
    for (const char* models : {"W9", "z9ud", "Q5;W9", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(models ? models : "null");
        built = 0;
        std::unique_ptr<ITrDeviceEx> driver = factory.createDevice(models, "w9 cradle");
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(built, 1);
        TrDeviceInfo info{};
        driver->getDevice(info);
        // The model name comes from the unit and not from the request: asking for "z9ud" still
        // reports W9.
        EXPECT_STREQ(info.modelName, "W9");
    }
    // A driver that found no unit is not handed out; the caller gets null.
    EXPECT_EQ(factory.createDevice("W9;Z9UD", "no such cradle"), nullptr);
    sim.setSilent(true);
    built = 0;
    EXPECT_EQ(factory.createDevice("Z9UD", "w9 cradle"), nullptr);
    EXPECT_EQ(built, 1) << "one family, one driver";
}

TEST_F(W9DeviceTest, TheFacadeDeliversRecordsThatPassItsChecks) {
    W9Unit& sim = startUnit();
    TrDriverCreators creators;
    creators.registerCreator("W9", [](const char* parameter) -> std::unique_ptr<ITrDeviceEx> {
        return std::make_unique<W9Device>(parameter, fastSettings());
    });
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(),
                            TrDeviceFactory::defaultFamilyList());
    TrDevice device(&factory, "W9", "w9 cradle");
    ASSERT_TRUE(device.hasDriver());

    // The requests go through TrDevice from here on, so a record reaches the caller only after the
    // facade's own checks as well.
    TrDeviceSettings s{};
    ASSERT_TRUE(device.getSettings(s));
    const W9SimSettings want = sim.settings();
    EXPECT_EQ(s.altitudeUnit, want.altitudeUnit);
    EXPECT_EQ(s.clockMode, want.clockMode);
    EXPECT_EQ(s.dateMode, want.dateMode);
    EXPECT_EQ(s.icons, want.icons);
    EXPECT_EQ(s.lights, want.lights);
    EXPECT_EQ(s.pressureUnit, want.pressureUnit);
    EXPECT_EQ(s.slopeUnit, want.slopeUnit);
    EXPECT_EQ(s.temperatureUnit, want.temperatureUnit);
    EXPECT_EQ(s.tones, want.tones);
    EXPECT_EQ(s.verticalSpeedUnit, want.verticalSpeedUnit);
    EXPECT_EQ(s.hrUnit, 0xFF) << "what the unit does not keep reads as not set";
    EXPECT_DOUBLE_EQ(s.weight, -1.0);

    // The record just read is sent back with two fields changed, so the others return to the unit
    // with the values it already had.
    s.lights = 0;
    s.dateMode = 1;
    ASSERT_TRUE(device.setSettings(s));
    EXPECT_EQ(sim.settings().lights, 0);
    EXPECT_EQ(sim.settings().dateMode, 1);

    TrDeviceHistory h{};
    ASSERT_TRUE(device.getHistory(h));
    EXPECT_EQ(h.highestYear, 2009);
    TrDeviceWeatherLog w{};
    ASSERT_TRUE(device.getWeatherLog(w));
    // Having no logs is a plain answer of 0 and leaves no error behind, as the next line shows.
    EXPECT_EQ(device.getLogCount(), 0u);
    EXPECT_EQ(device.getLastError(), TR_ERR_NONE);
}

// ---------------------------------------------------------------- settings

TEST_F(W9DeviceTest, EachSettingComesFromItsByteAndTheRestKeepsThePrefill) {
    W9Unit& sim = startUnit();
    // Ten different values in a row, so a field filled from the wrong byte cannot go unnoticed.
    sim.setMemory(W9Map::OFFSET_SETTINGS, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19});
    W9Device& device = open();
    TrDeviceSettings s{};
    // The pattern shows which fields the driver writes: those the unit has no byte for must still
    // hold 0x5A afterwards.
    std::memset(&s, 0x5A, sizeof s);
    ASSERT_TRUE(device.getSettings(s));
    EXPECT_EQ(s.altitudeUnit, 0x10);
    EXPECT_EQ(s.clockMode, 0x11);
    EXPECT_EQ(s.dateMode, 0x12);
    EXPECT_EQ(s.icons, 0x13);
    EXPECT_EQ(s.lights, 0x14);
    EXPECT_EQ(s.pressureUnit, 0x15);
    EXPECT_EQ(s.slopeUnit, 0x16);
    EXPECT_EQ(s.temperatureUnit, 0x17);
    EXPECT_EQ(s.tones, 0x18);
    EXPECT_EQ(s.verticalSpeedUnit, 0x19);
    TrDeviceSettings untouched{};
    std::memset(&untouched, 0x5A, sizeof untouched);
    // Pointers to members let one loop go over the fields the unit does not keep.
    for (auto field : {&TrDeviceSettings::q9Byte, &TrDeviceSettings::hrUnit, &TrDeviceSettings::distanceUnit,
                       &TrDeviceSettings::speedUnit, &TrDeviceSettings::maxHr, &TrDeviceSettings::gender,
                       &TrDeviceSettings::hrZone4})
        EXPECT_EQ(s.*field, untouched.*field);
    // Compared as raw bytes, since the pattern is no meaningful weight and only its being
    // untouched matters.
    EXPECT_EQ(std::memcmp(&s.weight, &untouched.weight, sizeof s.weight), 0);
    EXPECT_EQ(s.birthYear, untouched.birthYear);

    // Read once: the second call asks the unit nothing.
    const std::size_t before = frames();
    // No frame at all is sent, not even the identity check that goes before a first read.
    ASSERT_TRUE(device.getSettings(s));
    EXPECT_EQ(frames(), before);
}

TEST_F(W9DeviceTest, WritingBackChangesTheCarriedBytesAndKeepsTheRest) {
    W9Unit& sim = startUnit();
    W9Device& device = open();
    TrDeviceSettings s{};
    ASSERT_TRUE(device.getSettings(s));
    // A copy of the whole memory, taken before the write, to show later that nothing else was
    // changed.
    const std::vector<std::uint8_t> before = sim.csp().memory();
    s.altitudeUnit = 0;
    s.clockMode = 0;
    s.dateMode = 0;
    s.icons = 1;
    s.lights = 1;
    s.pressureUnit = 0;
    s.slopeUnit = 1;
    s.temperatureUnit = 0;
    s.verticalSpeedUnit = 3;
    s.tones = 0;  // not the program's to change
    s.hrUnit = 1; // the unit has no such byte
    ASSERT_TRUE(device.setSettings(s));
    EXPECT_EQ(device.getLastError(), TR_ERR_NONE);

    // The values stand in the order of the unit's settings block. The ninth, tones, stays at 1
    // although the record asked for 0.
    const W9SimSettings want{0, 0, 0, 1, 1, 0, 1, 0, /*tones*/ 1, 3};
    EXPECT_EQ(sim.settings(), want);
    std::vector<std::uint8_t> after = sim.csp().memory();
    // The old settings block is copied over the new one, so the comparison below sees only
    // differences outside the block.
    std::copy_n(before.begin() + W9Map::OFFSET_SETTINGS, W9Map::SETTINGS_SIZE,
                after.begin() + W9Map::OFFSET_SETTINGS);
    EXPECT_EQ(after, before) << "nothing outside the settings block was written";

    // The image follows the write.
    TrDeviceSettings again{};
    ASSERT_TRUE(device.getSettings(again));
    EXPECT_EQ(again.verticalSpeedUnit, 3);
    // The image holds what the unit has, not what the caller's record asked for.
    EXPECT_EQ(again.tones, 1);
}

TEST_F(W9DeviceTest, ANotSetValueKeepsTheUnitsByteAndIsLogged) {
    W9Unit& sim = startUnit();
    W9Device& device = open();
    TrDeviceSettings s{};
    ASSERT_TRUE(device.getSettings(s));
    // 0xFF means not set. The driver skips such a field and logs it, but the call as a whole still
    // succeeds.
    s.verticalSpeedUnit = 0xFF;
    s.altitudeUnit = 0;
    mark();
    ASSERT_TRUE(device.setSettings(s));
    EXPECT_EQ(newVerifyLines(), 1u);
    EXPECT_EQ(count(newLogText(), "settings.verticalSpeedUnit != 0xff"), 1u);
    // Still the unit's starting value, as the field was never written.
    EXPECT_EQ(sim.settings().verticalSpeedUnit, W9SimSettings{}.verticalSpeedUnit);
    EXPECT_EQ(sim.settings().altitudeUnit, 0) << "the other fields are still written";
}

TEST_F(W9DeviceTest, SettingsFailuresLeaveTheirCodes) {
    startUnit();
    W9Device& device = open();
    TrDeviceSettings s{};
    ASSERT_TRUE(device.getSettings(s));
    // Kept so that the unit can be put back to a known state, whatever became of the unanswered
    // write.
    const W9SimSettings held = unit().settings();
    // The check answers, both tries of the write go unanswered.
    const std::size_t next = frames();
    // Frame next is the identity check, next + 1 and next + 2 are the two tries of the write. Both
    // have to fail, since one reply would be enough for success.
    unit().csp().faultAt(next + 1, CspUnit::Fault::DropReply);
    unit().csp().faultAt(next + 2, CspUnit::Fault::DropReply);
    s.verticalSpeedUnit = 2;
    EXPECT_FALSE(device.setSettings(s));
    EXPECT_EQ(device.getLastError(), TR_ERR_WRITE_FAILED);
    // Whatever the unit made of it, the driver does not claim the value was written.
    unit().setSettings(held);
    TrDeviceSettings again{};
    ASSERT_TRUE(device.getSettings(again));
    // After a failed write the driver must not report the wanted value 2 as if the unit had taken
    // it.
    EXPECT_EQ(again.verticalSpeedUnit, held.verticalSpeedUnit);

    // A fresh driver whose settings read goes unanswered.
    W9Device& fresh = open();
    const std::size_t read = frames() + 1;
    // The check passes first, so the faults sit on the two tries of the settings read behind it.
    unit().csp().faultAt(read, CspUnit::Fault::CorruptChecksum);
    unit().csp().faultAt(read + 1, CspUnit::Fault::CorruptChecksum);
    EXPECT_FALSE(fresh.getSettings(s));
    // A failed settings read leaves the same code as a lost unit, whereas failed history and
    // weather reads leave TR_ERR_READ_FAILED.
    EXPECT_EQ(fresh.getLastError(), TR_ERR_NO_DEVICE);
}

// ---------------------------------------------------------------- history

TEST_F(W9DeviceTest, HistoryCountersGoToTheirFieldsAndTheRestIsZero) {
    startUnit();
    W9Device& device = open();
    TrDeviceHistory h{};
    // Unlike the settings, the history record is cleared by the driver, so none of this pattern
    // may be left.
    std::memset(&h, 0xA5, sizeof h);
    ASSERT_TRUE(device.getHistory(h));
    const W9SimHistory want = unit().history();
    // The unit keeps the year as an offset from 2000 in one byte; the record holds the full year.
    EXPECT_EQ(h.highestYear, 2000 + want.highestYear);
    EXPECT_EQ(h.highestMonth, want.highestMonth);
    EXPECT_EQ(h.highestDay, want.highestDay);
    EXPECT_EQ(h.resetYear, 2000 + want.resetYear);
    EXPECT_EQ(h.resetMonth, want.resetMonth);
    EXPECT_EQ(h.resetDay, want.resetDay);
    std::uint16_t value = 0;
    // Copied out because driverBytes1 is a plain run of bytes with no promise of alignment.
    std::memcpy(&value, h.driverBytes1, sizeof value);
    EXPECT_EQ(value, want.value);
    std::uint32_t values[2] = {};
    std::memcpy(values, h.driverBytes2, sizeof values);
    EXPECT_EQ(values[0], want.value1);
    EXPECT_EQ(values[1], want.value2);
    // The two 32-bit values fill bytes 0 to 7; everything behind them has to be 0.
    for (std::size_t i = 8; i < sizeof h.driverBytes2; ++i)
        EXPECT_EQ(h.driverBytes2[i], 0) << i;
    for (std::uint8_t b : h.driverBytes0)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(h.resetHour | h.resetMinute | h.highestHour | h.highestMinute, 0);
    EXPECT_TRUE(device.validateHistory(h));

    const std::size_t before = frames();
    ASSERT_TRUE(device.getHistory(h));
    EXPECT_EQ(frames(), before) << "read once";
}

TEST_F(W9DeviceTest, AHistoryNeverResetReadsAsTheFirstDayOf2000) {
    Config config;
    // 0xFF in the year byte marks a history that was never reset. The call still succeeds: the
    // driver logs the finding and reports 1 January 2000.
    config.history.resetYear = 0xFF;
    startUnit(config);
    W9Device& device = open();
    mark();
    TrDeviceHistory h{};
    ASSERT_TRUE(device.getHistory(h));
    EXPECT_EQ(h.resetYear, 2000);
    EXPECT_EQ(h.resetMonth, 1);
    EXPECT_EQ(h.resetDay, 1);
    EXPECT_EQ(count(newLogText(), "hist.ResYear != 0xff"), 1u);
}

TEST_F(W9DeviceTest, ResetWritesTodayAndTheNextReadingShowsIt) {
    // Only the years 2000 to 2099 fit the unit's byte: 2031 becomes 31 and 2099 becomes 99, while
    // 2100 and 1999 lie outside and become 0.
    struct Case {
        int year;
        std::uint8_t unitYear;
    } const cases[] = {{2031, 31}, {2099, 99}, {2100, 0}, {1999, 0}};
    W9Unit& sim = startUnit();
    W9Device& device = open();
    TrDeviceHistory h{};
    // Read once beforehand, so the driver already holds an image. The readings in the loop then
    // show that a reset replaces it.
    ASSERT_TRUE(device.getHistory(h));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        DayClock today(c.year, 4, 9);
        SwToolkit::setClock(&today);
        const std::vector<std::uint8_t> before = sim.csp().memory();
        ASSERT_TRUE(device.resetHistory());
        // Taken back at once, because the clock is a local of this pass and must not stay
        // installed after it.
        SwToolkit::setClock(nullptr);
        // A reset clears all counters and writes the day twice, at bytes 0 to 2 and 15 to 17,
        // which is why both the highest and the reset date show it below.
        std::vector<std::uint8_t> want(W9Map::HISTORY_SIZE, 0);
        want[0] = want[15] = c.unitYear;
        want[1] = want[16] = 4;
        want[2] = want[17] = 9;
        EXPECT_EQ(sim.block(W9Map::OFFSET_HISTORY_DATA, W9Map::HISTORY_SIZE), want);
        std::vector<std::uint8_t> after = sim.csp().memory();
        // The old history block is laid over the new one, which leaves only the bytes outside it
        // to compare.
        std::copy_n(before.begin() + W9Map::OFFSET_HISTORY_DATA, W9Map::HISTORY_SIZE,
                    after.begin() + W9Map::OFFSET_HISTORY_DATA);
        EXPECT_EQ(after, before) << "nothing outside the history block was written";

        ASSERT_TRUE(device.getHistory(h));
        // For 2100 and 1999 the unit holds 0, so the reading says 2000.
        EXPECT_EQ(h.resetYear, 2000 + c.unitYear);
        EXPECT_EQ(h.resetDay, 9);
        EXPECT_EQ(h.highestMonth, 4);
        // Starts with ones, so the zeros checked below can only come from the record.
        std::uint32_t values[2] = {1, 1};
        std::memcpy(values, h.driverBytes2, sizeof values);
        EXPECT_EQ(values[0] | values[1], 0u);
    }
}

TEST_F(W9DeviceTest, HistoryFailuresLeaveTheirCodes) {
    startUnit();
    W9Device& device = open();
    // The check answers, both tries of the read carry a broken checksum.
    const std::size_t read = frames() + 1;
    // Both tries are spoiled, as a single bad checksum would be made good by the second one.
    unit().csp().faultAt(read, CspUnit::Fault::CorruptChecksum);
    unit().csp().faultAt(read + 1, CspUnit::Fault::CorruptChecksum);
    TrDeviceHistory h{};
    EXPECT_FALSE(device.getHistory(h));
    EXPECT_EQ(device.getLastError(), TR_ERR_READ_FAILED);

    // With a silent unit the reset ends in the write code, not in the lost-unit code that
    // getSettings() and getHistory() leave in that state.
    unit().setSilent(true);
    EXPECT_FALSE(device.resetHistory());
    EXPECT_EQ(device.getLastError(), TR_ERR_WRITE_FAILED);
}

// ---------------------------------------------------------------- weather

TEST_F(W9DeviceTest, TheWeatherLogStartsAtTheOldestEntryAndWraps) {
    W9Unit& sim = startUnit();
    // The ring has 193 entries, 0 to 192. The values cover both ends, a place in the middle and
    // one near the end, where the wrap comes early.
    for (std::uint8_t oldest : {0, 57, 190, 192}) {
        SCOPED_TRACE(int(oldest));
        sim.setWeather(W9SimWeather::sample(oldest));
        // A new driver for each pass, since one driver reads the log only once.
        W9Device& device = open();
        TrDeviceWeatherLog log{};
        ASSERT_TRUE(device.getWeatherLog(log));
        const W9SimWeather want = sim.weather();
        // Entry i of the record is ring place (oldest + i) % 193. With oldest = 190, entry 2 is
        // place 192 and entry 3 is place 0.
        for (std::size_t i = 0; i < W9Map::WEATHER_ENTRIES; ++i)
            ASSERT_EQ(deliveredEntry(log, i), want.entries[(oldest + i) % W9Map::WEATHER_ENTRIES]) << i;
        // The newest entry lies just before the oldest: with oldest = 57 it is (57 + 192) % 193 =
        // 56, and with oldest = 0 it is 192.
        const W9SimWeatherEntry& newest = want.entries[(oldest + 192) % W9Map::WEATHER_ENTRIES];
        EXPECT_EQ(log.lastValue, newest.value);
        EXPECT_EQ(log.lastByte, newest.byte);
    }
    // The text's case: 190 gives 190, 191, 192, 0, 1, ...
    TrDeviceWeatherLog log{};
    ASSERT_TRUE(m_device->getWeatherLog(log));
    const W9SimWeather w = sim.weather();
    EXPECT_EQ(deliveredEntry(log, 0), w.entries[192]);
    EXPECT_EQ(deliveredEntry(log, 1), w.entries[0]);
    EXPECT_EQ(deliveredEntry(log, 3), w.entries[2]);
}

TEST_F(W9DeviceTest, TheWeatherLogIsReadOnce) {
    W9Unit& sim = startUnit();
    W9Device& device = open();
    TrDeviceWeatherLog first{};
    ASSERT_TRUE(device.getWeatherLog(first));
    const std::size_t before = frames();
    // The unit gets other data in between, so a second reading of it would show in the comparison
    // as well as in the frame count.
    sim.setWeather(W9SimWeather::sample(3));
    TrDeviceWeatherLog second{};
    ASSERT_TRUE(device.getWeatherLog(second));
    EXPECT_EQ(frames(), before);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
}

TEST_F(W9DeviceTest, AnOldestIndexOutsideTheRingIsRefused) {
    W9Unit& sim = startUnit();
    // 193 is the first index past the ring and 255 the largest the byte can hold.
    for (std::uint8_t oldest : {193, 255}) {
        SCOPED_TRACE(int(oldest));
        // Only the first byte of the weather block is overwritten; it holds the index of the
        // oldest entry.
        sim.setMemory(W9Map::OFFSET_WEATHER_LOG, {oldest});
        W9Device& device = open();
        mark();
        TrDeviceWeatherLog log{};
        EXPECT_FALSE(device.getWeatherLog(log));
        EXPECT_EQ(device.getLastError(), TR_ERR_INVALID_DATA);
        EXPECT_EQ(newVerifyLines(), 1u);
    }
}

TEST_F(W9DeviceTest, AWeatherReadThatFailsLeavesErrorNine) {
    startUnit();
    W9Device& device = open();
    // The check and the first chunk answer; both tries of the second chunk do not.
    const std::size_t chunk = frames() + 2;
    // Failing in the second chunk leaves the first already received, so this also covers a log
    // that arrived only in part.
    unit().csp().faultAt(chunk, CspUnit::Fault::DropReply);
    unit().csp().faultAt(chunk + 1, CspUnit::Fault::DropReply);
    TrDeviceWeatherLog log{};
    EXPECT_FALSE(device.getWeatherLog(log));
    EXPECT_EQ(device.getLastError(), TR_ERR_READ_FAILED);
    // Both faults are used up by now. The call succeeds because the driver asks the unit again and
    // does not take the broken reading for a finished one.
    ASSERT_TRUE(device.getWeatherLog(log)) << "a failed reading is not kept";
}

// ---------------------------------------------------------------- the unit changes

TEST_F(W9DeviceTest, AUnitThatFallsSilentLeavesErrorTwo) {
    startUnit();
    W9Device& device = open();
    unit().setSilent(true);
    mark();
    EXPECT_FALSE(device.checkDevice());
    EXPECT_EQ(device.getLastError(), TR_ERR_NO_DEVICE);
    // The log quotes the failed expression as written in the driver, so this text has to follow a
    // change to that line.
    EXPECT_EQ(count(newLogText(), "m_protocol.readFrom(devInfo, DEVICE_MODEL_OFFSET, ELEMENTS(devInfo))"),
              1u);
    TrDeviceSettings s{};
    // Cleared before each call, so the code found afterwards comes from that call and not from the
    // one before.
    device.setLastError(TR_ERR_NONE);
    EXPECT_FALSE(device.getSettings(s));
    EXPECT_EQ(device.getLastError(), TR_ERR_NO_DEVICE);
    TrDeviceHistory h{};
    device.setLastError(TR_ERR_NONE);
    EXPECT_FALSE(device.getHistory(h));
    EXPECT_EQ(device.getLastError(), TR_ERR_NO_DEVICE);
}

TEST_F(W9DeviceTest, AnotherUnitOnThePortLeavesErrorEight) {
    // The first case changes only the last serial group, the second only the model. Either
    // difference alone has to be noticed.
    struct Case {
        std::uint8_t code;
        std::array<std::uint8_t, 4> serial;
    } const cases[] = {{W9_SECOND, {12, 34, 56, 79}}, {Z9UD_SECOND, {12, 34, 56, 78}}};
    W9Unit& sim = startUnit();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        sim.setIdentity(W9_SECOND, {12, 34, 56, 78});
        W9Device& device = open();
        ASSERT_EQ(device.getLastError(), TR_ERR_NONE);
        // The identity changes while the driver is open, as if another unit had been put on the
        // same port.
        sim.setIdentity(c.code, c.serial);
        EXPECT_FALSE(device.checkDevice());
        EXPECT_EQ(device.getLastError(), TR_ERR_OTHER_DEVICE);
        // Taken before the refused write, to prove that the check comes ahead of it and that no
        // byte reaches the wrong unit.
        const W9SimSettings before = sim.settings();
        TrDeviceSettings s{};
        s.altitudeUnit = 0;
        device.setLastError(TR_ERR_NONE);
        EXPECT_FALSE(device.setSettings(s));
        EXPECT_EQ(device.getLastError(), TR_ERR_OTHER_DEVICE);
        EXPECT_EQ(sim.settings(), before) << "nothing is written to another unit";
        TrDeviceWeatherLog w{};
        EXPECT_FALSE(device.getWeatherLog(w));
        EXPECT_EQ(device.getLastError(), TR_ERR_OTHER_DEVICE);
    }
}

TEST_F(W9DeviceTest, TheUnitKeepsNoLogsForTheProgram) {
    startUnit();
    W9Device& device = open();
    EXPECT_EQ(device.getLogCount(), 0u);
    // Asking for a log gives null and leaves no error, while asking for its header or deleting it
    // leaves TR_ERR_NOT_SUPPORTED.
    EXPECT_EQ(device.getLog(0), nullptr);
    EXPECT_EQ(device.getLastError(), TR_ERR_NONE);
    TrDeviceLogHeader header{};
    EXPECT_FALSE(device.getLogHeader(header, 0));
    EXPECT_EQ(device.getLastError(), TR_ERR_NOT_SUPPORTED);
    device.setLastError(TR_ERR_NONE);
    EXPECT_FALSE(device.deleteLog(~0u));
    EXPECT_EQ(device.getLastError(), TR_ERR_NOT_SUPPORTED);
}

// ---------------------------------------------------------------- the simulated line

TEST_F(W9DeviceTest, TheSimulatedUnitAnswersOnlyAt9600Baud) {
    W9Unit& sim = startUnit();
    const int number =
        Communication::PortNumberRegistry::instance().numberFor(sim.devicePath(), sim.devicePath());
    Communication::CommPort port;
    // Set to a speed the unit does not use, before the port is opened, so the very first frame
    // already goes out wrong.
    ASSERT_TRUE(port.configure(19200, 8, Communication::CommPort::ParNone, Communication::CommPort::Stop1));
    ASSERT_TRUE(port.open(number));
    // The same dialect as the driver's: 50 bytes each way, no swapped bytes, checksum from
    // position 3. One try of 150 ms keeps the expected failure short.
    Communication::TCspProtocol<unsigned char> protocol(&port, 50, 50, false, 3, 1, 150);
    std::vector<std::uint8_t> info(W9Map::DEV_INFO_SIZE);
    EXPECT_FALSE(protocol.readFrom(info.data(), W9Map::DEVICE_MODEL_OFFSET, W9Map::DEV_INFO_SIZE));
    EXPECT_GT(sim.garbledBytes(), 0u);
    // Port, unit and protocol object stay the same and only the speed changes, so the speed alone
    // explains why the first read failed.
    ASSERT_TRUE(port.configure(9600, 8, Communication::CommPort::ParNone, Communication::CommPort::Stop1));
    ASSERT_TRUE(protocol.readFrom(info.data(), W9Map::DEVICE_MODEL_OFFSET, W9Map::DEV_INFO_SIZE));
    // Ten bytes: the model code, version 1 and 7, the four serial groups and three more bytes.
    EXPECT_EQ(info, (std::vector<std::uint8_t>{W9_SECOND, 1, 7, 12, 34, 56, 78, 0x71, 0x72, 0x73}));
    port.close();
}

} // namespace
