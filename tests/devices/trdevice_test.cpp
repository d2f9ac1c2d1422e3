/*
 * Checks the TrDevice facade by putting a scripted driver behind it. The fixture registers a
 * creator for a FakeDriver, lets TrDevice obtain it through a TrDeviceFactory, and keeps a raw
 * pointer to it. A test then scripts the fake's answers, values or exceptions, calls the facade,
 * and compares the result, the last error, the recorded driver calls and the error log. Calls made
 * during construction are cleared before a test body starts, so expected call lists hold the
 * test's own calls. The last two tests use static operations, which act on process-wide objects
 * instead of the fixture's.
 */
#include "devices/sdk/trdevice.h"

#include "devices/protocol/trnotification.h"
#include "devices/protocol/vrexmanager.h"
#include "toolkit/singleton.h"

#include "sdktestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Norvak {
namespace {

using Calls = std::vector<std::string>;

// A driver that records the operations it is asked for, answers what the test
// set up, writes the records it was given and throws from the operation named
// in `throwIn`.
class FakeDriver : public ITrDeviceEx {
public:
    ~FakeDriver() override {
        if (alive)
            *alive = false;
    }

    // The comma expression records the call first and yields `answer` second, so a call that
    // throws inside `enter` is still in `calls`.
    bool checkDevice() override { return enter("checkDevice"), answer; }
    bool getSettings(TrDeviceSettings& s) override {
        enter("getSettings");
        // The writer runs whatever `answer` is, which lets a test deliver a bad record together
        // with a failed read.
        if (writeSettings)
            writeSettings(s);
        return answer;
    }
    bool setSettings(const TrDeviceSettings&) override { return enter("setSettings"), answer; }
    bool getStatus(std::uint16_t&) override { return enter("getStatus"), answer; }
    bool getHistory(TrDeviceHistory& h) override {
        enter("getHistory");
        if (answer)
            h = history;
        return answer;
    }
    bool resetHistory() override { return enter("resetHistory"), answer; }
    unsigned getLogCount() override { return enter("getLogCount"), logCount; }
    bool deleteLog(unsigned index) override { return enter("deleteLog " + std::to_string(index)), answer; }
    TrLog* getLog(unsigned index) override {
        enter("getLog " + std::to_string(index));
        return answer ? &log : nullptr;
    }
    bool getLogHeader(TrDeviceLogHeader& h, unsigned index) override {
        enter("getLogHeader " + std::to_string(index));
        if (answer)
            h = logImp.header;
        return answer;
    }
    bool getWeatherLog(TrDeviceWeatherLog&) override { return enter("getWeatherLog"), answer; }
    bool getDevice(TrDeviceInfo& d) override {
        enter("getDevice");
        d.serial = 4711;
        return answer;
    }
    bool writePersonalData(const std::uint8_t*, unsigned length, unsigned offset) override {
        return enter("write " + std::to_string(length) + "@" + std::to_string(offset)), answer;
    }
    bool readPersonalData(std::uint8_t*, unsigned length, unsigned offset) override {
        return enter("read " + std::to_string(length) + "@" + std::to_string(offset)), answer;
    }
    unsigned getPersonalDataMaxLength() override {
        enter("getPersonalDataMaxLength");
        // This query has no success flag, so a failure shows itself through the last error alone.
        // With TR_ERR_NONE configured the current error is left untouched.
        if (maxLengthError != TR_ERR_NONE)
            setLastError(maxLengthError);
        return maxLength;
    }
    bool getTime(TrDeviceTime& t) override {
        enter("getTime");
        if (answer)
            t = time;
        return answer;
    }
    bool setTime(const TrDeviceTime&) override { return enter("setTime"), answer; }
    unsigned getVrexCount() override { return enter("getVrexCount"), vrexCount; }
    bool getVrex(TrDeviceVrex& v, unsigned index) override {
        enter("getVrex " + std::to_string(index));
        v.id = 77;
        return answer;
    }
    void setProgressCallback(TrDeviceProgressCallback callback) override {
        enter("setProgressCallback");
        // The base class must get the callback too, since `progress` reports through the base's
        // `notifyProgress`.
        ITrDevice::setProgressCallback(std::move(callback));
    }
    // This method is const and cannot append to `calls`, so it does not go through `enter`. Its
    // calls are therefore absent from every expected list, and the throw is written out here.
    std::uint8_t getLastError() const override {
        if (throwIn == "getLastError")
            throw std::runtime_error("getLastError");
        return ITrDevice::getLastError();
    }

    TrDevice* ownerSeen() const { return owner(); }
    void progress(double fraction) const { notifyProgress(fraction, 1); }

    Calls calls;
    std::string throwIn;
    bool answer = true;
    bool* alive = nullptr;
    unsigned logCount = 3;
    unsigned maxLength = 64;
    std::uint8_t maxLengthError = TR_ERR_NONE;
    unsigned vrexCount = 2;
    std::function<void(TrDeviceSettings&)> writeSettings;
    TrDeviceHistory history{};
    TrDeviceTime time{2008, 5, 17, 18, 30, 5};
    TrLogImp logImp;
    TrLog log{&logImp};

private:
    void enter(const std::string& what) {
        calls.push_back(what);
        // The name matches in full or up to the blank before the arguments: "getLog" stops "getLog
        // 1" but not "getLogCount" or "getLogHeader 0". An empty `throwIn` matches nothing,
        // because no recorded name is empty or starts with a blank.
        if (what == throwIn || what.rfind(throwIn + " ", 0) == 0)
            throw std::runtime_error(what);
    }
};

TrDeviceHistory validHistory() {
    TrDeviceHistory h{};
    h.resetYear = h.highestYear = 2008;
    h.resetMonth = h.highestMonth = 5;
    h.resetDay = h.highestDay = 17;
    return h;
}

class TrDeviceTest : public Test::SdkTest {
protected:
    void SetUp() override {
        Norvak::Test::SdkTest::SetUp();
        creators.registerCreator("FAKE", [this](const char*) {
            auto driver = std::make_unique<FakeDriver>();
            driver->alive = &driverAlive;
            driver->history = validHistory();
            driver->logImp.header = Norvak::Test::validHeader();
            driver->logImp.laps.resize(2);
            driverAlive = true;
            // Ownership goes to the caller with the return. `fake` is a plain observer and dangles
            // once `device` is destroyed.
            fake = driver.get();
            return driver;
        });
        device = std::make_unique<TrDevice>(&factory, "fake", "COM1");
        ASSERT_NE(fake, nullptr);
        fake->calls.clear();
        mark();
    }

    // The operations the driver was asked for since the last call.
    Calls takeCalls() { return std::exchange(fake->calls, {}); }

    // The rule has to match the logged text character for character, variable names included, so
    // rewording a check in the facade also means changing the string here.
    bool logged(const std::string& rule) const {
        return newLogText().find("VERIFY(" + rule + ") failed") != std::string::npos;
    }

    // Members are destroyed in reverse order, and this order relies on it: `device` goes first,
    // while `driverAlive`, which its driver writes to on destruction, and the factory and creators
    // it came from still exist.
    TrDriverCreators creators;
    TrDeviceFactory factory{&creators, {{"FAKE", "FAKE"}}, {"FAKE"}};
    FakeDriver* fake = nullptr;
    bool driverAlive = false;
    std::unique_ptr<TrDevice> device;
};

// ---- construction and the driver's lifetime ---------------------------------

TEST_F(TrDeviceTest, TheDriverKnowsItsFacadeAndLivesAsLongAsIt) {
    EXPECT_TRUE(device->hasDriver());
    EXPECT_EQ(fake->ownerSeen(), device.get());
    device.reset();
    EXPECT_FALSE(driverAlive);
}

TEST_F(TrDeviceTest, AFacadeWithoutADriverAnswersErrorTwo) {
    TrDevice none(&factory, "Q5", nullptr); // no family of this factory
    TrDevice noFactory(nullptr, "fake", nullptr);
    // The two facades lack a driver for different reasons, an unknown model name and a null
    // factory, and must behave alike. Each operation answers its own empty value: 0, false or a
    // null pointer.
    for (TrDevice* d : {&none, &noFactory}) {
        TrDeviceSettings settings{};
        TrDeviceTime t{2008, 5, 17, 18, 30, 5};
        EXPECT_FALSE(d->hasDriver());
        EXPECT_EQ(d->getLogCount(), 0u);
        EXPECT_FALSE(d->getSettings(settings));
        EXPECT_FALSE(d->setTime(t));
        EXPECT_EQ(d->getLog(0), nullptr);
        EXPECT_FALSE(d->checkDevice());
        EXPECT_FALSE(d->setProgressCallback([](double, std::uint8_t) {}));
        EXPECT_EQ(d->getLastError(), TR_ERR_NO_DEVICE);
    }
}

TEST_F(TrDeviceTest, ADriverThatThrowsIsAnsweredWithErrorSeven) {
    TrDeviceSettings settings{};
    TrDeviceLogHeader header{};
    std::uint8_t buffer[64];
    struct Case {
        const char* op;
        std::function<bool(TrDevice&)> failed;
    };
    // `op` is the driver operation that throws, and `failed` makes the facade call that leads to
    // it. They differ for the length query, which is reached through `readPersonalData` with a
    // length of ~0u. For getLog the index 1 is below the count of 3, so the call gets past the
    // index check to the throwing operation.
    const std::vector<Case> cases = {
        {"getLogCount", [](TrDevice& d) { return d.getLogCount() == 0; }},
        {"getSettings", [&](TrDevice& d) { return !d.getSettings(settings); }},
        {"getLog", [](TrDevice& d) { return d.getLog(1) == nullptr; }},
        {"getLogHeader", [&](TrDevice& d) { return !d.getLogHeader(header, 0); }},
        {"getPersonalDataMaxLength", [&](TrDevice& d) { return !d.readPersonalData(buffer, ~0u, 0); }},
        {"checkDevice", [](TrDevice& d) { return !d.checkDevice(); }},
        {"setProgressCallback", [](TrDevice& d) { return !d.setProgressCallback(nullptr); }},
        {"getVrexCount", [](TrDevice& d) { return d.getVrexCount() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        fake->throwIn = c.op;
        EXPECT_TRUE(c.failed(*device));
        EXPECT_EQ(device->getLastError(), TR_ERR_UNEXPECTED);
    }
    fake->throwIn = "getLastError";
    EXPECT_EQ(device->getLastError(), TR_ERR_UNEXPECTED);
}

// ---- clearing and pre-filling -----------------------------------------------

TEST_F(TrDeviceTest, OperationsClearTheLastErrorButCheckDeviceKeepsIt) {
    std::uint16_t status = 0;
    fake->setLastError(TR_ERR_READ_FAILED);
    EXPECT_TRUE(device->checkDevice());
    EXPECT_EQ(device->getLastError(), TR_ERR_READ_FAILED);
    EXPECT_EQ(device->getLastError(), TR_ERR_READ_FAILED); // reading keeps it as well
    EXPECT_TRUE(device->getStatus(status));
    EXPECT_EQ(device->getLastError(), TR_ERR_NONE);
    EXPECT_EQ(status, 0xFFFF); // the driver wrote nothing: the pre-fill stays
}

TEST_F(TrDeviceTest, RecordsArePrefilledBeforeTheDriverWrites) {
    // With a negative answer the fake leaves history, time and weather log alone, so what those
    // records hold afterwards is the pre-fill. The 0xAB bytes make a byte that was skipped by it
    // stand out.
    fake->answer = false;
    TrDeviceHistory history;
    std::memset(&history, 0xAB, sizeof history);
    TrDeviceTime t{2099, 12, 31, 23, 59, 59};
    TrDeviceWeatherLog weather;
    std::memset(&weather, 0xAB, sizeof weather);
    TrDeviceInfo info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_FALSE(device->getHistory(history));
    EXPECT_FALSE(device->getTime(t));
    EXPECT_FALSE(device->getWeatherLog(weather));
    EXPECT_FALSE(device->getDevice(info));
    const TrDeviceHistory zeroHistory{};
    EXPECT_EQ(std::memcmp(&history, &zeroHistory, sizeof history), 0);
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(weather.samples[100], 0);
    EXPECT_EQ(weather.lastByte, 0);
    EXPECT_EQ(info.modelName[0], '\0');
    EXPECT_EQ(info.serial, 4711u); // what the driver wrote
    EXPECT_EQ(info.portNumber, 0);
}

// ---- settings ---------------------------------------------------------------

TEST_F(TrDeviceTest, SettingsAreReadOverThePrefillAndChecked) {
    TrDeviceSettings seen{};
    fake->writeSettings = [&](TrDeviceSettings& s) {
        // Copies the record as the driver receives it, before the two limits are written, so the
        // pre-fill can be checked afterwards.
        seen = s;
        s.hrLowLimit = 110;
        s.hrHighLimit = 160;
    };
    TrDeviceSettings settings{};
    EXPECT_TRUE(device->getSettings(settings)); // memoryFullWarning stays at 0xFF: unset passes
    EXPECT_EQ(seen.tones, 0xFF);
    EXPECT_EQ(seen.memoryFullWarning, 0xFF);
    EXPECT_EQ(seen.birthYear, 0xFFFF);
    EXPECT_EQ(seen.weight, -1.0);
    EXPECT_EQ(seen.height, -1.0);
    EXPECT_EQ(seen.activityClass, -1.0);
    EXPECT_EQ(seen.pulvanName[0], '\0');
    EXPECT_EQ(settings.hrHighLimit, 160);
    EXPECT_EQ(device->getLastError(), TR_ERR_NONE);
    EXPECT_EQ(newVerifyLines(), 0u);

    // 120 is refused, while the unset mark 0xFF passed above although it is larger, so the check
    // treats 0xFF as a special value.
    fake->writeSettings = [](TrDeviceSettings& s) { s.memoryFullWarning = 120; };
    EXPECT_FALSE(device->getSettings(settings));
    EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA);
    EXPECT_TRUE(logged("m_pimpl->validateSettings(settings)"));
    EXPECT_EQ(settings.memoryFullWarning, 120); // what the driver wrote stays

    // The writer from above still runs and stores 120, so a check here would give
    // TR_ERR_INVALID_DATA again. The error staying at TR_ERR_NONE shows that the check depends on
    // a successful read.
    fake->answer = false;
    fake->setLastError(TR_ERR_NONE);
    EXPECT_FALSE(device->getSettings(settings)); // a failed read is not checked
    EXPECT_EQ(device->getLastError(), TR_ERR_NONE);
}

TEST_F(TrDeviceTest, SettingsAndTimeAreCheckedBeforeTheyAreWritten) {
    TrDeviceSettings settings;
    // Bytes of 0xFF mark the integer fields as unset. In a floating-point field they would be a
    // NaN and in the name an unterminated string, so these get their own unset values of -1.0 and
    // the empty string.
    std::memset(&settings, 0xFF, sizeof settings);
    settings.weight = settings.height = settings.activityClass = -1.0;
    settings.pulvanName[0] = '\0';
    EXPECT_TRUE(device->setSettings(settings));
    settings.memoryFullWarning = 100;
    EXPECT_FALSE(device->setSettings(settings));
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(logged("m_pimpl->validateSettings(settings)"));

    TrDeviceTime t{2008, 5, 17, 18, 30, 5};
    EXPECT_TRUE(device->setTime(t));
    t.month = 13;
    EXPECT_FALSE(device->setTime(t));
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(logged("m_pimpl->validateTime(t)"));
    // Four writes were tried and two arrived, so the refused records were stopped before the
    // driver.
    EXPECT_EQ(takeCalls(), (Calls{"setSettings", "setTime"}));
}

TEST_F(TrDeviceTest, TimeAndHistoryFromTheDriverAreChecked) {
    TrDeviceTime t{};
    TrDeviceHistory history{};
    EXPECT_TRUE(device->getTime(t));
    EXPECT_EQ(t.year, 2008);
    EXPECT_TRUE(device->getHistory(history));
    EXPECT_EQ(history.resetMonth, 5);

    fake->time.hour = 24;
    EXPECT_FALSE(device->getTime(t));
    EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA);
    EXPECT_TRUE(logged("m_pimpl->validateTime(t)"));
    fake->history.highestMonth = 0;
    EXPECT_FALSE(device->getHistory(history));
    EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA);
    EXPECT_TRUE(logged("m_pimpl->validateHistory(history)"));
}

// ---- logs -------------------------------------------------------------------

TEST_F(TrDeviceTest, GetLogChecksTheIndexAndTheLog) {
    EXPECT_EQ(device->getLog(2), &fake->log);
    EXPECT_EQ(device->getLastError(), TR_ERR_NONE);
    EXPECT_EQ(takeCalls(), (Calls{"getLogCount", "getLog 2"}));

    EXPECT_EQ(device->getLog(3), nullptr); // equal to the count: the driver is not asked
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(logged("index < m_pimpl->getLogCount()"));
    EXPECT_EQ(takeCalls(), Calls{"getLogCount"});

    // LAP_COUNT is not a valid lap type. Placing it in the second lap shows that the check goes
    // beyond the first one.
    fake->logImp.laps[1].type = LAP_COUNT;
    EXPECT_EQ(device->getLog(0), nullptr);
    EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA);
    EXPECT_TRUE(logged("m_pimpl->validateLog(log)"));

    fake->answer = false; // no log: passed on with the driver's error
    fake->setLastError(TR_ERR_NONE);
    EXPECT_EQ(device->getLog(0), nullptr);
    EXPECT_EQ(device->getLastError(), TR_ERR_NONE);
}

TEST_F(TrDeviceTest, DeleteLogTakesAnIndexOrAll) {
    struct Case {
        unsigned index;
        bool reached;
    };
    // With three logs, 3 and 99 are refused, while ~0u is let through as the value for all of
    // them.
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{~0u, true}, Case{3, false}, Case{99, false}}) {
        SCOPED_TRACE(c.index);
        fake->calls.clear();
        EXPECT_EQ(device->deleteLog(c.index), c.reached);
        // The count is queried for each index, so `calls` is not empty here even when the deletion
        // is refused. In that case its last entry is "getLogCount" and the comparison is false.
        const bool reached = fake->calls.back() == "deleteLog " + std::to_string(c.index);
        EXPECT_EQ(reached, c.reached);
        EXPECT_EQ(device->getLastError(), c.reached ? TR_ERR_NONE : TR_ERR_BAD_ARGUMENT);
    }
    EXPECT_TRUE(logged("index < m_pimpl->getLogCount() || index == ~0"));
}

TEST_F(TrDeviceTest, GetLogHeaderChecksIndexThenHeader) {
    TrDeviceLogHeader header{};
    EXPECT_TRUE(device->getLogHeader(header, 1));
    EXPECT_EQ(header.hrMax, 181);
    EXPECT_EQ(takeCalls(), (Calls{"getLogCount", "getLogHeader 1"}));

    EXPECT_FALSE(device->getLogHeader(header, 3));
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(takeCalls(), Calls{"getLogCount"});

    fake->logImp.header.hrMin = 200; // above the average
    EXPECT_FALSE(device->getLogHeader(header, 0));
    EXPECT_EQ(device->getLastError(), TR_ERR_INVALID_DATA);
    EXPECT_TRUE(logged("m_pimpl->validateLogHeader(log)"));
}

// ---- personal data ----------------------------------------------------------

TEST_F(TrDeviceTest, PersonalDataStaysInsideTheArea) {
    std::uint8_t buffer[64] = {};
    struct Case {
        unsigned length;
        unsigned offset;
        const char* reached; // the read the driver was asked for; empty when refused
    };
    // The area holds 64 bytes, so 10 bytes at 54 end exactly at its edge and at 55 pass it by one.
    // Reading 0 bytes at offset 64 is still inside. In 32 bits 0xFFFFFFF0 + 0x20 would wrap to 16
    // and 0x10 + 0xFFFFFFF8 to 8, and both would wrongly fit. A length of ~0u asks for the whole
    // area and is turned into 64, but works with offset 0 and not with offset 1.
    const std::vector<Case> cases = {
        {~0u, 0, "read 64@0"},
        {~0u, 1, ""},
        {64, 0, "read 64@0"},
        {10, 54, "read 10@54"},
        {10, 55, ""},
        {0, 64, "read 0@64"},
        // Sums that would wrap in 32 bits are refused as well.
        {0xFFFFFFF0u, 0x20, ""},
        {0x10, 0xFFFFFFF8u, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + "@" + std::to_string(c.offset));
        fake->calls.clear();
        const bool read = device->readPersonalData(buffer, c.length, c.offset);
        const std::string expected = c.reached;
        EXPECT_EQ(read, !expected.empty());
        EXPECT_EQ(fake->calls.back(), expected.empty() ? "getPersonalDataMaxLength" : expected);
        EXPECT_EQ(device->getLastError(), expected.empty() ? TR_ERR_BAD_ARGUMENT : TR_ERR_NONE);
    }
    EXPECT_TRUE(logged("(length + offset) <= m_pimpl->getPersonalDataMaxLength()"));

    EXPECT_TRUE(device->writePersonalData(buffer, ~0u, 0));
    EXPECT_EQ(fake->calls.back(), "write 64@0");
    EXPECT_FALSE(device->writePersonalData(buffer, 60, 5));
    EXPECT_EQ(device->getLastError(), TR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(device->getPersonalDataMaxLength(), 64u);
}

TEST_F(TrDeviceTest, ADriverErrorFromTheLengthQueryIsKept) {
    std::uint8_t buffer[8] = {};
    // Eight bytes do not fit into an area of 0, which alone would give TR_ERR_BAD_ARGUMENT. The
    // driver's read error is the cause of the missing length and must not be overwritten by it.
    fake->maxLength = 0;
    fake->maxLengthError = TR_ERR_READ_FAILED;
    EXPECT_FALSE(device->writePersonalData(buffer, 8, 0));
    EXPECT_EQ(device->getLastError(), TR_ERR_READ_FAILED);
}

// ---- device, Vrex sensors and the rest --------------------------------------

TEST_F(TrDeviceTest, AFailedGetDeviceIsLoggedAndPassedOn) {
    TrDeviceInfo info{};
    EXPECT_TRUE(device->getDevice(info));
    EXPECT_EQ(newVerifyLines(), 0u);
    // The fake fails without setting an error. The facade logs the failure but does not invent a
    // code, so callers have to look at the return value as well.
    fake->answer = false;
    EXPECT_FALSE(device->getDevice(info));
    EXPECT_TRUE(logged("m_pimpl->getDevice(device)"));
    EXPECT_EQ(device->getLastError(), TR_ERR_NONE); // the driver set none
}

TEST_F(TrDeviceTest, VrexSensorsBeyondTheCountAreNotAsked) {
    TrDeviceVrex vrex{};
    EXPECT_EQ(device->getVrexCount(), 2u);
    EXPECT_TRUE(device->getVrex(vrex, 1));
    EXPECT_EQ(vrex.id, 77);
    EXPECT_EQ(takeCalls(), (Calls{"getVrexCount", "getVrexCount", "getVrex 1"}));

    // Index 2 equals the count. Unlike a log index past the end, this is an ordinary negative
    // answer: no driver read, no VERIFY line and no error.
    EXPECT_FALSE(device->getVrex(vrex, 2));
    EXPECT_EQ(takeCalls(), Calls{"getVrexCount"});
    EXPECT_EQ(newVerifyLines(), 0u);
    EXPECT_EQ(device->getLastError(), TR_ERR_NONE);

    fake->answer = false;
    EXPECT_FALSE(device->getVrex(vrex, 0));
    EXPECT_TRUE(logged("m_pimpl->getVrex(vrex, index)"));
}

TEST_F(TrDeviceTest, PlainOperationsArePassedThrough) {
    std::vector<double> fractions;
    // The callback refers to the local `fractions`, and the fixture's device outlives it, so
    // progress must not be reported after this test body.
    EXPECT_TRUE(device->setProgressCallback([&](double f, std::uint8_t) { fractions.push_back(f); }));
    fake->progress(0.5);
    EXPECT_EQ(fractions, std::vector<double>{0.5});
    EXPECT_TRUE(device->resetHistory());
    EXPECT_EQ(device->getLogCount(), 3u);
    fake->answer = false;
    EXPECT_FALSE(device->resetHistory());
    EXPECT_FALSE(device->checkDevice());
    EXPECT_EQ(takeCalls(),
              (Calls{"setProgressCallback", "resetHistory", "getLogCount", "resetHistory", "checkDevice"}));
    EXPECT_STREQ(TrDevice::sdkVersion(), "1.1.5");
}

// ---- static operations ------------------------------------------------------

TEST_F(TrDeviceTest, TheNotificationCallbackGoesToTheSdkFactory) {
    std::vector<unsigned> codes;
    // The callback goes to the SDK-wide factory and not to the fixture's `factory`, so it would
    // stay in place for later tests if it were not removed.
    TrDevice::setNotificationCallback([&](unsigned code) { codes.push_back(code); });
    publishTrNotification(4);
    TrDevice::setNotificationCallback(nullptr); // must not outlive `codes`
    publishTrNotification(5);
    EXPECT_EQ(codes, std::vector<unsigned>{4});
}

TEST_F(TrDeviceTest, TheReceiverStartsAndStops) {
    TrDevice::startReceiver();
    EXPECT_TRUE(SwToolkit::TSingleton<TrDeviceFactory>::exists());
    // Fetched after the start and used again after the stop, so the test relies on stopReceiver
    // halting the manager without destroying it.
    VrexManager* manager = SwToolkit::TSingleton<VrexManager>::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isRunning());
    TrDevice::stopReceiver();
    EXPECT_FALSE(manager->isRunning());
}

} // namespace
} // namespace Norvak
