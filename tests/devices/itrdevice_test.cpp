/*
 * Exercises the behaviour a device driver inherits from its base interface: first the default
 * answers of operations it does not override, then the validators for settings, time, log header,
 * history and whole logs. The validator tests start from a record that passes, change one or a few
 * fields, and check the verdict together with the text written to the error log. A mark() before
 * the calls limits newLogText() to what those calls wrote, so the order mark, validate, read must
 * be kept. Rules are recognised by the wording of their condition, which ties these tables to the
 * conditions written in the validators.
 */
#include "devices/sdk/itrdevice.h"

#include "devices/sdk/trlog.h"
#include "sdktestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Norvak {
namespace {

// A driver that supports nothing but the one operation every driver must have.
class BareDriver : public ITrDeviceEx {
public:
    // Touches neither the error nor any other state, so whatever a test sees in the driver comes
    // from the base class. The using declarations below make two base members callable from the
    // tests.
    bool checkDevice() override { return true; }
    using ITrDevice::notifyProgress;
    using ITrDevice::owner;
};

// GoogleTest builds a new fixture for each test, so the driver starts without an error, an owner
// or a progress callback, and nothing carries over from one test to the next.
class ITrDeviceTest : public Test::SdkTest {
protected:
    BareDriver driver;
};

// ---- default behaviour ------------------------------------------------------

TEST_F(ITrDeviceTest, UnsupportedOperationsAnswerFailureWithError11) {
    struct Case {
        const char* name;
        // The operations signal failure in three ways: false, a null pointer or a count of 0. Each
        // lambda turns its own form into one bool, so a single loop can check them all.
        std::function<bool(BareDriver&)> failed; // true when the call answered failure
    };
    // The lambdas capture these by reference, so they have to stay in scope until the loop has
    // run.
    TrDeviceSettings settings{};
    TrDeviceHistory history{};
    TrDeviceLogHeader header{};
    TrDeviceWeatherLog weather{};
    TrDeviceInfo info{};
    TrDeviceTime time{};
    TrDeviceVrex vrex{};
    std::uint16_t status = 0;
    std::uint8_t buffer[4] = {};
    const std::vector<Case> cases = {
        {"getSettings", [&](BareDriver& d) { return !d.getSettings(settings); }},
        {"setSettings", [&](BareDriver& d) { return !d.setSettings(settings); }},
        {"getStatus", [&](BareDriver& d) { return !d.getStatus(status); }},
        {"getHistory", [&](BareDriver& d) { return !d.getHistory(history); }},
        {"resetHistory", [&](BareDriver& d) { return !d.resetHistory(); }},
        {"deleteLog", [&](BareDriver& d) { return !d.deleteLog(~0u); }},
        {"getLog", [&](BareDriver& d) { return d.getLog(0) == nullptr; }},
        {"getLogHeader", [&](BareDriver& d) { return !d.getLogHeader(header, 0); }},
        {"getWeatherLog", [&](BareDriver& d) { return !d.getWeatherLog(weather); }},
        {"getDevice", [&](BareDriver& d) { return !d.getDevice(info); }},
        {"writePersonalData", [&](BareDriver& d) { return !d.writePersonalData(buffer, 4, 0); }},
        {"readPersonalData", [&](BareDriver& d) { return !d.readPersonalData(buffer, 4, 0); }},
        {"getTime", [&](BareDriver& d) { return !d.getTime(time); }},
        {"setTime", [&](BareDriver& d) { return !d.setTime(time); }},
        {"getVrexCount", [&](BareDriver& d) { return d.getVrexCount() == 0; }},
        {"getVrex", [&](BareDriver& d) { return !d.getVrex(vrex, 0); }},
        {"protocol", [&](BareDriver& d) { return d.protocol() == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every call is expected to leave the same error, so without this reset an operation that
        // set none would pass on the value left by the one before it.
        driver.setLastError(TR_ERR_NONE);
        EXPECT_TRUE(c.failed(driver));
        EXPECT_EQ(driver.getLastError(), TR_ERR_NOT_SUPPORTED);
    }
}

// These two differ from getVrexCount() in the table above: that one answers 0 and also sets the
// error, while here 0 is an ordinary answer and the error stays at TR_ERR_NONE.
TEST_F(ITrDeviceTest, CountsDefaultToZeroWithoutAnError) {
    EXPECT_EQ(driver.getLastError(), TR_ERR_NONE); // a new driver has no error
    EXPECT_EQ(driver.getLogCount(), 0u);
    EXPECT_EQ(driver.getPersonalDataMaxLength(), 0u);
    EXPECT_EQ(driver.getLastError(), TR_ERR_NONE);
}

// Calls that succeed do not clear an older error. A caller who wants to know whether one
// particular call failed has to set TR_ERR_NONE first, as the loop over the unsupported operations
// does.
TEST_F(ITrDeviceTest, LastErrorKeepsItsValueUntilSetAgain) {
    driver.setLastError(TR_ERR_READ_FAILED);
    EXPECT_TRUE(driver.checkDevice());
    EXPECT_EQ(driver.getLogCount(), 0u);
    EXPECT_EQ(driver.getLastError(), TR_ERR_READ_FAILED);
    driver.setLastError(TR_ERR_NONE);
    EXPECT_EQ(driver.getLastError(), TR_ERR_NONE);
}

TEST_F(ITrDeviceTest, OwnerAndProgressCallbackAreStored) {
    EXPECT_EQ(driver.owner(), nullptr);
    auto* fakeOwner = reinterpret_cast<TrDevice*>(&driver); // only compared, never used
    driver.setOwner(fakeOwner);
    EXPECT_EQ(driver.owner(), fakeOwner);

    driver.notifyProgress(0.5, 3); // no callback yet: nothing happens
    // Filled through a reference capture, so it must outlive the notifications below.
    std::vector<std::pair<double, int>> calls;
    driver.setProgressCallback([&](double f, std::uint8_t stage) { calls.emplace_back(f, stage); });
    driver.notifyProgress(0.25, 1);
    driver.notifyProgress(1.0, 7);
    // Two entries, not three: the progress of 0.5 reported before the callback was set is dropped,
    // not replayed. ASSERT ends the test here on a wrong size, before the lines below index the
    // vector.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::pair<double, int>(0.25, 1)));
    EXPECT_EQ(calls[1], (std::pair<double, int>(1.0, 7)));
}

// ---- validators -------------------------------------------------------------

// What the facade pre-fills before a driver writes: every byte 0xFF, the
// doubles -1, the name empty.
TrDeviceSettings prefilledSettings() {
    TrDeviceSettings s;
    // Gives one-byte fields 0xFF and two-byte fields 0xFFFF, the values the rules treat as unset.
    // Filling by bytes is only valid while the record stays a plain, trivially copyable struct.
    std::memset(&s, 0xFF, sizeof s);
    // All bits set would make these doubles NaN, and NaN fails every comparison, including
    // value.weight < 200. With -1 they pass, because the settings rules for them have only an
    // upper bound.
    s.weight = s.height = s.activityClass = -1.0;
    // The 0xFF fill leaves no terminator in the name, so the first byte is set to make it an empty
    // string.
    s.pulvanName[0] = '\0';
    return s;
}

// Each ordered group rises strictly: 110 < 160, 50 < 190, 90 < 120 < 170 and 60 < 70 < 80 < 90.
// That lets a case break an order by changing a single field. The fields not assigned here, among
// them most of the units and modes, keep the unset value of the pre-fill.
TrDeviceSettings typicalSettings() {
    TrDeviceSettings s = prefilledSettings();
    s.weight = 72.5;
    s.height = 1.80;
    s.activityClass = 6.5;
    s.hrLowLimit = 110;
    s.hrHighLimit = 160;
    s.minHr = 50;
    s.maxHr = 190;
    s.historyMinLimit = 90;
    s.historyLowLimit = 120;
    s.historyHighLimit = 170;
    s.hrZone1 = 60;
    s.hrZone2 = 70;
    s.hrZone3 = 80;
    s.hrZone4 = 90;
    s.birthYear = 1975;
    s.birthMonth = 6;
    s.birthDay = 30;
    s.gender = 1;
    return s;
}

// One row of a validator table. The change is applied to a fresh copy of the base record, so rows
// do not depend on their order, and an empty change tests the base itself.
template <class Record> struct ValidatorCase {
    const char* name;
    std::function<void(Record&)> change;
    bool valid;
    // Compared as literal text with the condition quoted in the log. Rewording a condition in a
    // validator, even without changing its meaning, therefore means changing it here as well. Rows
    // with valid set to true leave it empty, as it is not read for them.
    const char* rule; // the text of the VERIFY line when refused
};

// Runs every case on a copy of `base`: an accepted record leaves the error log
// alone, a refused one leaves exactly one line, quoting the first broken rule.
class ValidatorTest : public ITrDeviceTest {
protected:
    template <class Record>
    void check(bool (ITrDevice::*validator)(const Record&) const, const Record& base,
               const std::vector<ValidatorCase<Record>>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Record r = base;
            c.change(r);
            // Has to come after the previous row's text was read and before the validator runs;
            // otherwise the count below would include lines of other rows.
            mark();
            // The validator arrives as a pointer to a member of ITrDevice, so one loop serves
            // every record type.
            EXPECT_EQ((driver.*validator)(r), c.valid);
            const std::string text = newLogText();
            if (c.valid) {
                EXPECT_EQ(text, "");
            } else {
                // The count proves that checking ended at the first broken rule, and the search
                // below proves which rule it was. Either one alone would let a wrong order or an
                // extra line through.
                EXPECT_EQ(count(text, "VERIFY("), 1u) << text;
                EXPECT_NE(text.find(std::string("VERIFY(") + c.rule + ") failed"), std::string::npos) << text;
            }
        }
    }
};

TEST_F(ValidatorTest, SettingsPrefillAndTypicalValuesPass) {
    EXPECT_TRUE(driver.validateSettings(prefilledSettings()));
    EXPECT_TRUE(driver.validateSettings(typicalSettings()));
    // There is no mark() in this test, so the count covers both calls above.
    EXPECT_EQ(newVerifyLines(), 0u);
}

// The pairs of rows around a limit fix it from both sides: 240 passes and 241 fails, 30 passes and
// 29 fails, which puts HR_MIN at 30 and HR_MAX at 240.
TEST_F(ValidatorTest, SettingsNumbersAndHeartRateLimits) {
    using S = TrDeviceSettings;
    // Two adjacent literals form one string; the space at the end of the first is part of the
    // quoted condition.
    const char* historyHighRange = "(value.historyHighLimit <= HR_MAX && value.historyHighLimit >= HR_MIN) "
                                   "|| value.historyHighLimit == 0xff";
    // This order has no alternative for 0xff, so an unset limit takes part in it as the number
    // 255.
    const char* historyOrder =
        "value.historyMinLimit <= value.historyLowLimit && value.historyLowLimit <= value.historyHighLimit";
    // Some rows break two rules, and the quoted one shows which is checked first. A
    // historyLowLimit of 29 is out of range and also below the historyMinLimit of 90, yet the
    // range is reported. In the same way a maxHr of 29 lies below the minHr of 50, and again the
    // range comes first. Moving an order rule ahead of its range rules would fail these rows.
    check<S>(
        &ITrDevice::validateSettings, typicalSettings(),
        {
            {"activityClass 10", [](S& s) { s.activityClass = 10; }, true, ""},
            {"activityClass 10.1", [](S& s) { s.activityClass = 10.1; }, false, "value.activityClass <= 10"},
            {"weight 199.9", [](S& s) { s.weight = 199.9; }, true, ""},
            {"weight 200", [](S& s) { s.weight = 200; }, false, "value.weight < 200"},
            {"height 2.3", [](S& s) { s.height = 2.3; }, true, ""},
            {"height 2.31", [](S& s) { s.height = 2.31; }, false, "value.height <= 2.3"},
            {"history high 240", [](S& s) { s.historyHighLimit = 240; }, true, ""},
            {"history high 241", [](S& s) { s.historyHighLimit = 241; }, false, historyHighRange},
            {"history low 29", [](S& s) { s.historyLowLimit = 29; }, false,
             "(value.historyLowLimit <= HR_MAX && value.historyLowLimit >= HR_MIN) || "
             "value.historyLowLimit == 0xff"},
            {"history min 29", [](S& s) { s.historyMinLimit = 29; }, false,
             "(value.historyMinLimit <= HR_MAX && value.historyMinLimit >= HR_MIN) || "
             "value.historyMinLimit == 0xff"},
            {"history min 30", [](S& s) { s.historyMinLimit = 30; }, true, ""},
            {"history low above high", [](S& s) { s.historyLowLimit = 171; }, false, historyOrder},
            {"history min above low", [](S& s) { s.historyMinLimit = 121; }, false, historyOrder},
            // 0xFF counts as 255 in the ordering rules.
            {"history low unset, high 150",
             [](S& s) {
                 // Both values pass their own range rules, one as unset and one as 150. In the
                 // order rule 90 <= 255 holds but 255 <= 150 does not. In the next row both are
                 // 255, and 255 <= 255 passes.
                 s.historyLowLimit = 0xFF;
                 s.historyHighLimit = 150;
             },
             false, historyOrder},
            {"history low and high unset", [](S& s) { s.historyLowLimit = s.historyHighLimit = 0xFF; }, true,
             ""},
            {"hr high 241", [](S& s) { s.hrHighLimit = 241; }, false,
             "(value.hrHighLimit <= HR_MAX && value.hrHighLimit >= HR_MIN) || value.hrHighLimit == 0xff"},
            {"hr low 0", [](S& s) { s.hrLowLimit = 0; }, false,
             "(value.hrLowLimit <= HR_MAX && value.hrLowLimit >= HR_MIN) || value.hrLowLimit == 0xff"},
            {"hr low above high", [](S& s) { s.hrLowLimit = 161; }, false,
             "value.hrLowLimit <= value.hrHighLimit"},
            {"hr low equals high", [](S& s) { s.hrLowLimit = 160; }, true, ""},
            {"hr low unset, high set", [](S& s) { s.hrLowLimit = 0xFF; }, false,
             "value.hrLowLimit <= value.hrHighLimit"},
            {"minHr 241", [](S& s) { s.minHr = 241; }, false,
             "(value.minHr <= HR_MAX && value.minHr >= HR_MIN) || value.minHr == 0xff"},
            {"maxHr 29", [](S& s) { s.maxHr = 29; }, false,
             "(value.maxHr <= HR_MAX && value.maxHr >= HR_MIN) || value.maxHr == 0xff"},
            {"minHr above maxHr",
             [](S& s) {
                 // Both values are in range and neither is 0xff, so none of the three alternatives
                 // of the rule holds.
                 s.minHr = 180;
                 s.maxHr = 170;
             },
             false, "value.minHr <= value.maxHr || value.maxHr == 0xff || value.minHr == 0xff"},
            // Unlike the other ordering rules, an unset value passes here.
            {"minHr set, maxHr unset", [](S& s) { s.maxHr = 0xFF; }, true, ""},
            {"minHr unset, maxHr set", [](S& s) { s.minHr = 0xFF; }, true, ""},
        });
}

TEST_F(ValidatorTest, SettingsZonesAndBirthDate) {
    using S = TrDeviceSettings;
    // Without an alternative for 0xff, an unset zone is 255 here and fits only if every zone after
    // it is unset too. With only zone 4 unset, 80 <= 255 holds; with only zone 1 unset, 255 <= 70
    // fails.
    const char* zoneOrder =
        "value.hrZone1 <= value.hrZone2 && value.hrZone2 <= value.hrZone3 && value.hrZone3 <= value.hrZone4";
    // A zone 1 of 101 also exceeds the zone 2 of 70, but the limit of 100 is reported, so the
    // limits are checked before the order. The birth year is unset at 0xffff, the month and day at
    // 0xff. Each part of the date is checked on its own: day 31 passes although the base month is
    // 6.
    check<S>(&ITrDevice::validateSettings, typicalSettings(),
             {
                 {"zone1 101", [](S& s) { s.hrZone1 = 101; }, false,
                  "value.hrZone1 <= 100 || value.hrZone1 == 0xff"},
                 {"zone2 101", [](S& s) { s.hrZone2 = 101; }, false,
                  "value.hrZone2 <= 100 || value.hrZone2 == 0xff"},
                 {"zone3 101", [](S& s) { s.hrZone3 = 101; }, false,
                  "value.hrZone3 <= 100 || value.hrZone3 == 0xff"},
                 {"zone4 101", [](S& s) { s.hrZone4 = 101; }, false,
                  "value.hrZone4 <= 100 || value.hrZone4 == 0xff"},
                 {"zone4 100", [](S& s) { s.hrZone4 = 100; }, true, ""},
                 {"zones out of order", [](S& s) { s.hrZone3 = 65; }, false, zoneOrder},
                 {"zones equal", [](S& s) { s.hrZone1 = s.hrZone2 = s.hrZone3 = s.hrZone4 = 75; }, true, ""},
                 {"only zone4 unset", [](S& s) { s.hrZone4 = 0xFF; }, true, ""},
                 {"only zone1 unset", [](S& s) { s.hrZone1 = 0xFF; }, false, zoneOrder},
                 {"birth year 1899", [](S& s) { s.birthYear = 1899; }, false,
                  "(value.birthYear >= 1900 && value.birthYear <= 2099) || value.birthYear == 0xffff"},
                 {"birth year 1900", [](S& s) { s.birthYear = 1900; }, true, ""},
                 {"birth year 2099", [](S& s) { s.birthYear = 2099; }, true, ""},
                 {"birth year 2100", [](S& s) { s.birthYear = 2100; }, false,
                  "(value.birthYear >= 1900 && value.birthYear <= 2099) || value.birthYear == 0xffff"},
                 {"birth year unset", [](S& s) { s.birthYear = 0xFFFF; }, true, ""},
                 {"birth month 0", [](S& s) { s.birthMonth = 0; }, false,
                  "(value.birthMonth >= 1 && value.birthMonth <= 12) || value.birthMonth == 0xff"},
                 {"birth month 13", [](S& s) { s.birthMonth = 13; }, false,
                  "(value.birthMonth >= 1 && value.birthMonth <= 12) || value.birthMonth == 0xff"},
                 {"birth day 0", [](S& s) { s.birthDay = 0; }, false,
                  "(value.birthDay >= 1 && value.birthDay <= 31) || value.birthDay == 0xff"},
                 {"birth day 32", [](S& s) { s.birthDay = 32; }, false,
                  "(value.birthDay >= 1 && value.birthDay <= 31) || value.birthDay == 0xff"},
                 {"birth day 31", [](S& s) { s.birthDay = 31; }, true, ""},
             });
}

// One rule form covers all these fields: below a count, or 0xff. The test uses the values around
// each count instead of a table row for every field.
TEST_F(ValidatorTest, SettingsEnumerationsRefuseTheirCountAndAcceptUnset) {
    struct Enum {
        // Pointer to member, so the loop can write whichever field the row names. It accepts only
        // one-byte fields.
        std::uint8_t TrDeviceSettings::*field;
        // The first value refused; the highest accepted one is count - 1. For gender and
        // memoryFullWarning it is a plain number, 2 and 100.
        int count;
        std::string rule;
    };
    const std::vector<Enum> enums = {
        {&TrDeviceSettings::altitudeUnit, DSUNIT_COUNT,
         "value.altitudeUnit < DSUNIT_COUNT || value.altitudeUnit == 0xff"},
        {&TrDeviceSettings::clockMode, DSCLOCKMODE_COUNT,
         "value.clockMode < DSCLOCKMODE_COUNT || value.clockMode == 0xff"},
        {&TrDeviceSettings::dateMode, DSDATEMODE_COUNT,
         "value.dateMode < DSDATEMODE_COUNT || value.dateMode == 0xff"},
        {&TrDeviceSettings::distanceUnit, DSUNIT_COUNT,
         "value.distanceUnit < DSUNIT_COUNT || value.distanceUnit == 0xff"},
        {&TrDeviceSettings::gender, 2, "value.gender < 2 || value.gender == 0xff"},
        {&TrDeviceSettings::heightUnit, DSUNIT_COUNT,
         "value.heightUnit < DSUNIT_COUNT || value.heightUnit == 0xff"},
        {&TrDeviceSettings::weightUnit, DSUNIT_COUNT,
         "value.weightUnit < DSUNIT_COUNT || value.weightUnit == 0xff"},
        {&TrDeviceSettings::verticalSpeedUnit, DSVERTICALSPEEDUNIT_COUNT,
         "value.verticalSpeedUnit < DSVERTICALSPEEDUNIT_COUNT || value.verticalSpeedUnit == 0xff"},
        {&TrDeviceSettings::tones, DSDEFAULT_COUNT, "value.tones < DSDEFAULT_COUNT || value.tones == 0xff"},
        {&TrDeviceSettings::temperatureUnit, DSUNIT_COUNT,
         "value.temperatureUnit < DSUNIT_COUNT || value.temperatureUnit == 0xff"},
        {&TrDeviceSettings::speedUnit, DSSPEEDUNIT_COUNT,
         "value.speedUnit < DSSPEEDUNIT_COUNT || value.speedUnit == 0xff"},
        {&TrDeviceSettings::slopeUnit, DSUNIT_COUNT,
         "value.slopeUnit < DSUNIT_COUNT || value.slopeUnit == 0xff"},
        {&TrDeviceSettings::rfLink, DSDEFAULT_COUNT,
         "value.rfLink < DSDEFAULT_COUNT || value.rfLink == 0xff"},
        {&TrDeviceSettings::pressureUnit, DSUNIT_COUNT,
         "value.pressureUnit < DSUNIT_COUNT || value.pressureUnit == 0xff"},
        {&TrDeviceSettings::lights, DSLIGHTS_COUNT, "value.lights < DSLIGHTS_COUNT || value.lights == 0xff"},
        {&TrDeviceSettings::icons, DSDEFAULT_COUNT, "value.icons < DSDEFAULT_COUNT || value.icons == 0xff"},
        {&TrDeviceSettings::hrUnit, DSHRUNIT_COUNT, "value.hrUnit < DSHRUNIT_COUNT || value.hrUnit == 0xff"},
        {&TrDeviceSettings::hrStoring, DSDEFAULT_COUNT,
         "value.hrStoring < DSDEFAULT_COUNT || value.hrStoring == 0xff"},
        {&TrDeviceSettings::hrLimitAlarm, DSDEFAULT_COUNT,
         "value.hrLimitAlarm < DSDEFAULT_COUNT || value.hrLimitAlarm == 0xff"},
        {&TrDeviceSettings::memoryFullWarning, 100,
         "value.memoryFullWarning < 100 || value.memoryFullWarning == 0xff"},
    };
    for (const Enum& e : enums) {
        SCOPED_TRACE(e.rule);
        // Apart from gender, the listed fields are unset in this record, so the accepted call
        // below also shows that 0xff passes for the fields not under test.
        TrDeviceSettings s = typicalSettings();
        // For gender, with a count of 2, the loop tries 1, which passes, then 2 and 0xFE, which
        // are refused.
        s.*e.field = static_cast<std::uint8_t>(e.count - 1);
        mark();
        EXPECT_TRUE(driver.validateSettings(s));
        s.*e.field = static_cast<std::uint8_t>(e.count);
        EXPECT_FALSE(driver.validateSettings(s));
        // Right next to the unset value: only 0xff itself is exempt from the limit, not high
        // values in general.
        s.*e.field = 0xFE;
        EXPECT_FALSE(driver.validateSettings(s));
        const std::string text = newLogText();
        // One mark() spans three calls: the accepted one writes nothing and the two refusals write
        // one line each. The second count shows that no other rule was reported in between.
        EXPECT_EQ(count(text, "VERIFY(" + e.rule + ") failed"), 2u) << text;
        EXPECT_EQ(count(text, "VERIFY("), 2u) << text;
    }
}

TEST_F(ValidatorTest, SettingsStopAtTheFirstBrokenRule) {
    TrDeviceSettings s = typicalSettings();
    // Three rules are broken at once, with the fields assigned in the reverse of the order they
    // are checked in, so a single line about the weight shows that checking stopped there.
    s.memoryFullWarning = 120; // the last rule
    s.birthYear = 1899;        // before it
    s.weight = 250;            // before both
    mark();
    EXPECT_FALSE(driver.validateSettings(s));
    const std::string text = newLogText();
    EXPECT_EQ(count(text, "VERIFY("), 1u) << text;
    EXPECT_NE(text.find("VERIFY(value.weight < 200) failed: file: "), std::string::npos) << text;
    // The file name is checked but the line number is not, so code may move within that source
    // file without failing the test.
    EXPECT_NE(text.find("itrdevice.cpp, line: "), std::string::npos) << text;
}

TEST_F(ValidatorTest, Time) {
    using T = TrDeviceTime;
    // A leap day at the last second: hour, minute and second sit on their upper limits, so the
    // unchanged base already covers the accepted side of those three rules.
    const T base{2008, 2, 29, 23, 59, 59};
    // These rules have no alternative for an unset value, unlike those for settings: a time must
    // be complete. The last row covers the low end, where hour, minute and second are all 0.
    check<T>(
        &ITrDevice::validateTime, base,
        {
            {"a valid time", [](T&) {}, true, ""},
            {"year 1999", [](T& t) { t.year = 1999; }, false, "value.year >= 2000 && value.year <= 2099"},
            {"year 2100", [](T& t) { t.year = 2100; }, false, "value.year >= 2000 && value.year <= 2099"},
            {"year 2000", [](T& t) { t.year = 2000; }, true, ""},
            {"month 0", [](T& t) { t.month = 0; }, false, "value.month >= 1 && value.month <= 12"},
            {"month 13", [](T& t) { t.month = 13; }, false, "value.month >= 1 && value.month <= 12"},
            {"day 0", [](T& t) { t.day = 0; }, false, "value.day > 0 && value.day <= 31"},
            {"day 32", [](T& t) { t.day = 32; }, false, "value.day > 0 && value.day <= 31"},
            {"hour 24", [](T& t) { t.hour = 24; }, false, "value.hour <= 23"},
            {"minute 60", [](T& t) { t.minute = 60; }, false, "value.minute <= 59"},
            {"second 60", [](T& t) { t.second = 60; }, false, "value.second <= 59"},
            {"midnight", [](T& t) { t.hour = t.minute = t.second = 0; }, true, ""},
        });
}

TEST_F(ValidatorTest, LogHeader) {
    using H = TrDeviceLogHeader;
    // Equal values satisfy it, which is why a header without any heart rate, 0 in all three
    // fields, passes.
    const char* hrOrder = "value.hrMin <= value.hrAvg && value.hrAvg <= value.hrMax";
    // The activity class has a lower bound here, so the -1 that settings accept would be refused.
    // NaN is refused because value.activityClass >= 0 is false for it; a rule written as a test
    // for bad values would let it through. Hours of the duration reach 255 without a limit. In the
    // zeroed header the activity class of 0 is valid, so the year is the first rule to fail, ahead
    // of the month and day, which are 0 as well.
    check<H>(
        &ITrDevice::validateLogHeader, Norvak::Test::validHeader(),
        {
            {"a valid header", [](H&) {}, true, ""},
            {"activity class -0.1", [](H& h) { h.activityClass = -0.1; }, false,
             "value.activityClass >= 0 && value.activityClass <= 10"},
            {"activity class not a number",
             [](H& h) { h.activityClass = std::numeric_limits<double>::quiet_NaN(); }, false,
             "value.activityClass >= 0 && value.activityClass <= 10"},
            {"activity class 10.5", [](H& h) { h.activityClass = 10.5; }, false,
             "value.activityClass >= 0 && value.activityClass <= 10"},
            {"year 2100", [](H& h) { h.year = 2100; }, false, "value.year >= 2000 && value.year <= 2099"},
            {"month 13", [](H& h) { h.month = 13; }, false, "value.month >= 1 && value.month <= 12"},
            {"day 0", [](H& h) { h.day = 0; }, false, "value.day >= 1 && value.day <= 31"},
            {"hour 24", [](H& h) { h.hour = 24; }, false, "value.hour <= 23"},
            {"minute 60", [](H& h) { h.minute = 60; }, false, "value.minute <= 59"},
            {"second 60", [](H& h) { h.second = 60; }, false, "value.second <= 59"},
            {"tenths 10", [](H& h) { h.durationTenths = 10; }, false, "value.durationTenths < 10"},
            {"duration seconds 60", [](H& h) { h.durationSeconds = 60; }, false,
             "value.durationSeconds < 60"},
            {"duration minutes 60", [](H& h) { h.durationMinutes = 60; }, false,
             "value.durationMinutes < 60"},
            {"duration hours 255", [](H& h) { h.durationHours = 255; }, true, ""},
            {"lowest minute 60", [](H& h) { h.lowestMinute = 60; }, false, "value.lowestMinute <= 59"},
            {"highest minute 60", [](H& h) { h.highestMinute = 60; }, false, "value.highestMinute <= 59"},
            {"lowest second 60", [](H& h) { h.lowestSecond = 60; }, false, "value.lowestSecond <= 59"},
            {"highest second 60", [](H& h) { h.highestSecond = 60; }, false, "value.highestSecond <= 59"},
            {"training effect 5", [](H& h) { h.trainingEffect = 5; }, true, ""},
            {"training effect 5.1", [](H& h) { h.trainingEffect = 5.1; }, false, "value.trainingEffect <= 5"},
            {"hrAvg 241", [](H& h) { h.hrAvg = 241; }, false, "value.hrAvg <= HR_MAX"},
            {"hrMax 241", [](H& h) { h.hrMax = 241; }, false, "value.hrMax <= HR_MAX"},
            {"hrMin 241", [](H& h) { h.hrMin = 241; }, false, "value.hrMin <= HR_MAX"},
            {"all three 241, the average is checked first", [](H& h) { h.hrMin = h.hrAvg = h.hrMax = 241; },
             false, "value.hrAvg <= HR_MAX"},
            {"hrMin above hrAvg", [](H& h) { h.hrMin = 141; }, false, hrOrder},
            {"hrAvg above hrMax", [](H& h) { h.hrAvg = 182; }, false, hrOrder},
            {"no heart rate at all", [](H& h) { h.hrMin = h.hrAvg = h.hrMax = 0; }, true, ""},
            {"the zeroed pre-fill fails on its year", [](H& h) { h = TrDeviceLogHeader{}; }, false,
             "value.year >= 2000 && value.year <= 2099"},
        });
}

TEST_F(ValidatorTest, History) {
    using H = TrDeviceHistory;
    // The zeroed start leaves the reset time at 00:00, which is valid. Years, months and days have
    // to be set, since 0 is refused for each of them.
    H base{};
    base.resetYear = 2007;
    base.resetMonth = 1;
    base.resetDay = 1;
    base.highestYear = 2008;
    base.highestMonth = 12;
    base.highestDay = 31;
    base.highestHour = 23;
    base.highestMinute = 59;
    std::memset(base.driverBytes2, 0xAB, sizeof base.driverBytes2); // the driver's own: never checked
    // The reset and highest dates have separate rules with equal bounds. Each row spoils only one
    // of the two dates, so the quoted text also proves that the right field was looked at.
    check<H>(
        &ITrDevice::validateHistory, base,
        {
            {"a valid history", [](H&) {}, true, ""},
            {"reset year 1999", [](H& h) { h.resetYear = 1999; }, false,
             "value.resetYear < 2100 && value.resetYear >= 2000"},
            {"highest year 2100", [](H& h) { h.highestYear = 2100; }, false,
             "value.highestYear < 2100 && value.highestYear >= 2000"},
            {"reset month 0", [](H& h) { h.resetMonth = 0; }, false,
             "value.resetMonth > 0 && value.resetMonth <= 12"},
            {"highest month 13", [](H& h) { h.highestMonth = 13; }, false,
             "value.highestMonth > 0 && value.highestMonth <= 12"},
            {"reset day 32", [](H& h) { h.resetDay = 32; }, false,
             "value.resetDay > 0 && value.resetDay <= 31"},
            {"highest day 0", [](H& h) { h.highestDay = 0; }, false,
             "value.highestDay > 0 && value.highestDay <= 31"},
            {"reset hour 24", [](H& h) { h.resetHour = 24; }, false, "value.resetHour <= 23"},
            {"highest hour 24", [](H& h) { h.highestHour = 24; }, false, "value.highestHour <= 23"},
            {"reset minute 60", [](H& h) { h.resetMinute = 60; }, false, "value.resetMinute <= 59"},
            {"highest minute 60", [](H& h) { h.highestMinute = 60; }, false, "value.highestMinute <= 59"},
        });
}

// ---- validateLog ------------------------------------------------------------

class ValidateLogTest : public ITrDeviceTest {
protected:
    void SetUp() override {
        // This override hides the base version, so the fixture's own set-up runs only because it
        // is called here.
        ITrDeviceTest::SetUp();
        imp.header = Norvak::Test::validHeader();
        for (int i = 0; i < 3; ++i) {
            // Zeroed first, so the type and the sample's heart rate are 0, and tests can break a
            // single lap rule by changing one field.
            TrDeviceLap lap{};
            lap.minute = 12;
            lap.second = 34;
            lap.tenth = 5;
            lap.hrAvg = 150;
            lap.speedAvg = 12.5;
            lap.sample.word3 = 2500;
            imp.laps.push_back(lap);
        }
    }

    // True when the log is refused with exactly one VERIFY line quoting `rule`.
    ::testing::AssertionResult refusedWith(const std::string& rule) {
        // Returns an AssertionResult instead of asserting here, so a failure is reported at the
        // line of the calling test, with the log text attached.
        mark();
        const bool valid = driver.validateLog(&log);
        const std::string text = newLogText();
        if (valid)
            return ::testing::AssertionFailure() << "the log was accepted";
        // Exactly one line is required, so a log that breaks the expected rule and also reports
        // another one does not count as a match.
        if (count(text, "VERIFY(") != 1 || text.find("VERIFY(" + rule + ") failed") == std::string::npos)
            return ::testing::AssertionFailure() << "log text: " << text;
        return ::testing::AssertionSuccess();
    }

    // Declared before log, which holds its address: members are built in this order and destroyed
    // in reverse, so imp outlives log. Tests change imp directly, and log sees the change through
    // the pointer. As imp is a plain member, log must not delete it.
    TrLogImp imp;
    TrLog log{&imp};
};

TEST_F(ValidateLogTest, AValidLogPasses) {
    EXPECT_TRUE(driver.validateLog(&log));
    EXPECT_EQ(newVerifyLines(), 0u);
}

TEST_F(ValidateLogTest, ASecondLapOfType6Fails) {
    // LAP_COUNT is the first refused type and LAP_COUNT - 1, tried below, the last accepted one.
    // Using the second lap shows that checking goes on past a valid first lap.
    imp.laps[1].type = LAP_COUNT;
    EXPECT_TRUE(refusedWith("lap.type < LAP_COUNT"));
    imp.laps[1].type = LAP_COUNT - 1;
    EXPECT_TRUE(driver.validateLog(&log));
}

TEST_F(ValidateLogTest, EachLapRule) {
    struct Case {
        std::function<void(TrDeviceLap&)> change;
        const char* rule;
    };
    const std::vector<Case> cases = {
        {[](TrDeviceLap& l) { l.tenth = 10; }, "lap.tenth <= 9"},
        {[](TrDeviceLap& l) { l.minute = 60; }, "lap.minute <= 59"},
        {[](TrDeviceLap& l) { l.second = 60; }, "lap.second <= 59"},
        {[](TrDeviceLap& l) { l.speedAvg = 299792458; }, "lap.speedAvg < 299792458"},
        {[](TrDeviceLap& l) { l.hrAvg = 241; }, "lap.hrAvg <= HR_MAX"},
        {[](TrDeviceLap& l) { l.sample.hr = 241; }, "lap.sample.hr <= HR_MAX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The saved copy is put back after each row. Otherwise the lap would still break the
        // earlier rule, and that one could be reported instead.
        const TrDeviceLap saved = imp.laps[2];
        // The last of the three laps is changed, so the rule is only reported if the loop over the
        // laps reaches the end.
        c.change(imp.laps[2]);
        EXPECT_TRUE(refusedWith(c.rule));
        imp.laps[2] = saved;
    }
    // Confirms that every change was undone, so each refusal above was due to its own row alone.
    EXPECT_TRUE(driver.validateLog(&log));
}

TEST_F(ValidateLogTest, AHeaderRuleFailsTheLogBeforeItsLaps) {
    // At 241 the maximum still satisfies the order of the three heart rates, so only its range
    // rule can be reported.
    imp.header.hrMax = 241;
    imp.laps[0].type = 9;
    EXPECT_TRUE(refusedWith("value.hrMax <= HR_MAX"));
}

TEST_F(ValidateLogTest, SamplesOfTheDriverAreChecked) {
    // The second sample, at 241, is the first one above HR_MAX. The third, at 300, is too high as
    // well, but refusedWith() accepts only one line, so checking must stop at the first bad
    // sample.
    imp.samples = {{120, 1, 2}, {241, 3, 4}, {300, 5, 6}};
    EXPECT_TRUE(refusedWith("sample.hr <= HR_MAX"));
}

TEST_F(ValidateLogTest, SamplesAreBuiltFromTheIntervalsWhenChecked) {
    imp.header.sampleInterval = 1;
    // 33 beats of 600 ms make 19,800 ms. A beat of 600 ms is 100 a minute, well below HR_MAX, so
    // samples derived from these beats pass the heart rate rule.
    imp.intervals.assign(33, 600); // the last beat ends at 19.8 s
    EXPECT_TRUE(driver.validateLog(&log));
    // The test never fills imp.samples, so these 20 come from the intervals, at one sample per
    // second over 19.8 s.
    EXPECT_EQ(log.sampleCount(), 20u);
}

TEST_F(ValidateLogTest, NoLogOrAnEmptyFacadeFails) {
    mark();
    EXPECT_FALSE(driver.validateLog(nullptr));
    // A facade may be built on a null pointer, so validateLog() has to test for that as well as
    // for a null log before it reads the header. Each of the two refusals adds one line, which
    // gives the count of 2 below.
    TrLog empty(nullptr);
    EXPECT_FALSE(driver.validateLog(&empty));
    EXPECT_EQ(newVerifyLines(), 2u);
}

} // namespace
} // namespace Norvak
