// The values a wrist unit reports of its wearer: what the settings view shows,
// what is stored for monitoring, and what is left out.
#include "storage/userdata.h"
#include "toolkit/stringmanager.h"
#include "usermanagertestutil.h"

#include <cstdint>

using namespace UserManagerTesting;
using Sw::StringManager;
using Sw::time_type;
using Tr::DeviceSettings;
using Tr::UserData;

// ---- device settings
// -----------------------------------------------------------------------------------------------

class DeviceSettingsTest : public UserManagerFixture {
protected:
    // The fixture's own manager is destroyed before the Imp is built, so the trace lines and the
    // stored file that the tests read come from the object under test alone. The user is opened
    // with the reset flag, so the device values start out cleared.
    void SetUp() override {
        UserManagerFixture::SetUp();
        folder = makeUser("Anna");
        destroyManager(); // the Imp under test is the only one listening
        imp = std::make_unique<Tr::UserManagerImp>();
        imp->openUser(folder, true);
    }
    // The Imp goes before the base fixture is torn down, the reverse of the order in SetUp, so it
    // never outlives what the fixture set up around it.
    void TearDown() override {
        imp.reset();
        UserManagerFixture::TearDown();
    }

    // Tests append FILE_NAME to this path with nothing between the two when they read the stored
    // data back.
    std::string folder;
    std::unique_ptr<Tr::UserManagerImp> imp;
};

// Heights arrive in hundredths of a centimetre and weights in hundredths of a kilogram. The unit
// flags choose the text: 1 for cm or kg, 0 for feet and inches or pounds. Centimetres are cut off,
// so 17599 shows 175 cm. Inches are rounded and carry into feet: 18285 is 71.99 inches and shows
// 6'00''. Weight is rounded to one decimal, so 19999 shows 200.0 kg.
TEST_F(DeviceSettingsTest, HeightAndWeightAreShownInTheDevicesUnits) {
    const struct {
        std::uint16_t height;
        std::uint8_t heightUnit;
        std::uint16_t weight;
        std::uint8_t weightUnit;
        const char* heightText;
        const char* weightText;
    } cases[] = {
        {17550, 1, 7000, 1, "175 cm", "70.0 kg"},   {17599, 1, 7000, 0, "175 cm", "154.3 lbs"},
        {17550, 0, 7000, 0, "5'09''", "154.3 lbs"}, {18285, 0, 6555, 1, "6'00''", "65.5 kg"},
        {15240, 0, 0, 1, "5'00''", "0.0 kg"},       {0, 0, 19999, 1, "0'00''", "200.0 kg"},
    };
    for (const auto& c : cases) {
        DeviceSettings s;
        s.height = c.height;
        s.heightUnit = c.heightUnit;
        s.weight = c.weight;
        s.weightUnit = c.weightUnit;
        publish(s);
        EXPECT_EQ(text(seam(*imp).deviceValues().heightInDevice()), c.heightText) << c.height;
        EXPECT_EQ(text(seam(*imp).deviceValues().weightInDevice()), c.weightText) << c.weight;
        // The number behind the text stays in kilograms even when pounds are shown: 7000 gives
        // 70.0 under either unit.
        EXPECT_DOUBLE_EQ(seam(*imp).deviceValues().weight().get(), c.weight * 0.01) << c.weight;
    }
}

// The class arrives in tenths, and the highest entry not above it is selected: 70 and 74 both give
// entry 8, 75 and 79 entry 9, and 80 entry 10. Even a reported 0 selects entry 1, which leaves
// entry 0 for the state after a reset.
TEST_F(DeviceSettingsTest, TheActivityClassSelectsTheEntryAtOrBelowIt) {
    const struct {
        std::uint8_t tenths;
        int index;
    } cases[] = {{65, 7}, {0, 1},  {9, 1},   {10, 2},  {70, 8},  {74, 8},
                 {75, 9}, {79, 9}, {80, 10}, {95, 13}, {100, 14}};
    for (const auto& c : cases) {
        DeviceSettings s;
        s.activityClass = c.tenths;
        publish(s);
        EXPECT_DOUBLE_EQ(seam(*imp).deviceValues().activityLevel().get(), c.tenths * 0.1);
        EXPECT_EQ(seam(*imp).deviceValues().activityClassSelection().selected(), c.index) << int(c.tenths);
        // The class takes the key of the chosen entry, while the level checked above keeps the
        // exact figure, 6.5 for 65.
        EXPECT_EQ(seam(*imp).deviceValues().activityClass().get(),
                  seam(*imp).deviceValues().activityClassChoices().get()[c.index].first);
    }
    // The loop ended on entry 14. Publishing 65 moves the selection to entry 7, the place that the
    // value beyond the list must then leave alone.
    DeviceSettings s;
    s.activityClass = 65;
    publish(s);
    EXPECT_EQ(text(seam(*imp).deviceValues().activityClassSelection(),
                   seam(*imp).deviceValues().activityClassSelection().selected()),
              StringManager::getString(1595));

    s.activityClass = 150; // beyond the list: the selection stays
    publish(s);
    EXPECT_EQ(seam(*imp).deviceValues().activityClassSelection().selected(), 7);
    EXPECT_NE(errorLog().find("Device activity class out of range: 150"), std::string::npos);
}

// One published set goes two ways: into the models that the settings view reads, and, for the
// heart rate values and the belt id, into the user's stored data.
TEST_F(DeviceSettingsTest, TheDeviceValuesReachTheModelsAndTheHeartRateValuesTheUserData) {
    DeviceSettings s;
    s.birthYear = 1980;
    s.birthMonth = 5;
    s.birthDay = 17;
    s.maxHr = 190;
    s.hrLowLimit = 60;
    s.hrHighLimit = 170;
    s.hrZone1 = 50;
    s.hrZone2 = 60;
    s.hrZone3 = 70;
    s.hrZone4 = 80;
    s.beltId = 0x1234;
    s.deviceVersion = "Q7 2.1";
    s.sdkVersion = "SDK 4";
    publish(s);
    EXPECT_EQ(seam(*imp).deviceValues().birthday().get(), date(1980, 5, 17));
    EXPECT_EQ(seam(*imp).deviceValues().maxHr().get(), 190);
    EXPECT_EQ(seam(*imp).deviceValues().lowerHrLimit().get(), 60);
    EXPECT_EQ(seam(*imp).deviceValues().upperHrLimit().get(), 170);
    EXPECT_EQ(seam(*imp).deviceValues().hrZone1().get(), 50);
    EXPECT_EQ(seam(*imp).deviceValues().hrZone4().get(), 80);
    EXPECT_EQ(seam(*imp).deviceValues().deviceVersion().get(), "Q7 2.1");
    EXPECT_EQ(seam(*imp).deviceValues().sdkVersion().get(), "SDK 4");

    // A separate UserData reads the file itself, so these checks pass only if the values were
    // written by the time publish returned.
    UserData stored(folder + UserData::FILE_NAME);
    EXPECT_EQ(stored.maxHr()->get(), 190);
    EXPECT_EQ(stored.hrLowLimit()->get(), 60);
    EXPECT_EQ(stored.hrHighLimit()->get(), 170);
    EXPECT_EQ(stored.hrZone1()->get(), 50);
    EXPECT_EQ(stored.hrZone2()->get(), 60);
    EXPECT_EQ(stored.hrZone3()->get(), 70);
    EXPECT_EQ(stored.hrZone4()->get(), 80);
    EXPECT_EQ(stored.beltId()->get(), 0x1234);
    EXPECT_FALSE(stored.gender()->get()) << "the device's personal data is not stored";
}

// Range is judged value by value: a refused heart rate value keeps its older stored figure while
// its neighbours are still taken. The good set goes out first so that there is an older figure to
// keep.
TEST_F(DeviceSettingsTest, OutOfRangeDeviceValuesAreTracedAndNotStored) {
    DeviceSettings good;
    good.maxHr = 190;
    good.hrLowLimit = 60;
    good.hrHighLimit = 170;
    good.hrZone1 = 50;
    good.hrZone2 = 60;
    good.hrZone3 = 70;
    good.hrZone4 = 80;
    good.weight = 7000;
    good.weightUnit = 1;
    good.height = 17550;
    good.heightUnit = 1;
    publish(good);

    // The copy starts from the good set, so only the fields changed below differ. Of the zones,
    // 101 and 0xFF are out of range and take no part in the test for order; the two that remain,
    // 65 and 100, rise and are stored. 100 is still in range, 101 is not.
    DeviceSettings bad = good;
    bad.maxHr = 250;
    bad.hrLowLimit = 20;
    bad.hrHighLimit = 0xFF;
    bad.hrZone1 = 101;
    bad.hrZone2 = 65; // in range: stored
    bad.hrZone3 = 100;
    bad.hrZone4 = 0xFF;
    bad.beltId = 0xBEEF;
    bad.weight = 20000;
    bad.height = 23001;
    publish(bad);

    UserData stored(folder + UserData::FILE_NAME);
    EXPECT_EQ(stored.maxHr()->get(), 190);
    EXPECT_EQ(stored.hrLowLimit()->get(), 60);
    EXPECT_EQ(stored.hrHighLimit()->get(), 170);
    EXPECT_EQ(stored.hrZone1()->get(), 50);
    EXPECT_EQ(stored.hrZone2()->get(), 65);
    EXPECT_EQ(stored.hrZone3()->get(), 100);
    EXPECT_EQ(stored.hrZone4()->get(), 80);
    EXPECT_EQ(stored.beltId()->get(), 0xBEEF);
    // Weight and height do not fall back to the earlier figures as the stored heart rate values
    // do: the view shows a dash and the weight becomes 0. The limit for weight is sharp, since
    // 19999 is still shown as a weight and 20000 is not.
    EXPECT_EQ(text(seam(*imp).deviceValues().weightInDevice()), "-");
    EXPECT_EQ(seam(*imp).deviceValues().weight().get(), 0.0);
    EXPECT_EQ(text(seam(*imp).deviceValues().heightInDevice()), "-");

    // Each refused value is traced by name in decimal, so 0xFF appears as 255. Zones 2 and 3 were
    // in range and must not be named.
    const std::string log = errorLog();
    for (const char* line : {"MAXHR 250", "HRLOWLIMIT 20", "HRHIGHLIMIT 255", "HRZONE1 101", "HRZONE4 255",
                             "Device weight out of range: 20000", "Device height out of range: 23001"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("HRZONE2"), std::string::npos);
    EXPECT_EQ(log.find("HRZONE3"), std::string::npos);
}

// The reset flag returns the figures to zero, the texts to a dash and the selection to entry 0,
// whose caption is empty. The two version strings survive it.
TEST_F(DeviceSettingsTest, OpeningWithResetClearsTheDeviceValuesButItsVersions) {
    DeviceSettings s;
    s.maxHr = 190;
    s.weight = 7000;
    s.height = 17550;
    s.activityClass = 65;
    s.hrZone3 = 70;
    s.birthYear = 1980;
    s.birthMonth = 1;
    s.birthDay = 1;
    s.deviceVersion = "Q7 2.1";
    s.sdkVersion = "SDK 4";
    publish(s);
    imp->openUser(folder, true);
    EXPECT_EQ(text(seam(*imp).deviceValues().heightInDevice()), "-");
    EXPECT_EQ(text(seam(*imp).deviceValues().weightInDevice()), "-");
    EXPECT_EQ(seam(*imp).deviceValues().weight().get(), 0.0);
    EXPECT_EQ(seam(*imp).deviceValues().maxHr().get(), 0);
    EXPECT_EQ(seam(*imp).deviceValues().hrZone3().get(), 0);
    EXPECT_EQ(seam(*imp).deviceValues().activityLevel().get(), 0.0);
    EXPECT_EQ(seam(*imp).deviceValues().birthday().get(), time_type{});
    EXPECT_EQ(seam(*imp).deviceValues().activityClassSelection().selected(), 0);
    EXPECT_EQ(seam(*imp).deviceValues().activityClass().get(), 999.0);
    EXPECT_EQ(text(seam(*imp).deviceValues().activityClassSelection(), 0), "");
    EXPECT_EQ(seam(*imp).deviceValues().deviceVersion().get(), "Q7 2.1");
    EXPECT_EQ(seam(*imp).deviceValues().sdkVersion().get(), "SDK 4");

    // The reset above wiped the figures, so the set is published again to give the opening without
    // the flag something to keep.
    publish(s);
    imp->openUser(folder, false);
    EXPECT_EQ(seam(*imp).deviceValues().maxHr().get(), 190)
        << "without the reset flag the device values stay";
}

// The limits, the zones and the birth date are each taken or left out as a whole, independently of
// one another. Equal neighbours count as in order; only a fall is refused.
TEST_F(DeviceSettingsTest, ASetOutOfOrderIsTracedAndLeftOutWhileTheRestStillApplies) {
    using S = DeviceSettings;
    // These figures differ from those in the good set field by field, so each check can tell a
    // kept value from a new one. In the case of equal limits the high limit is 150 either way, and
    // the low limit, 80 against 150, decides.
    DeviceSettings before;
    before.birthYear = 1970;
    before.birthMonth = 1;
    before.birthDay = 1;
    before.maxHr = 180;
    before.hrLowLimit = 80;
    before.hrHighLimit = 150;
    before.hrZone1 = 40;
    before.hrZone2 = 50;
    before.hrZone3 = 60;
    before.hrZone4 = 70;
    before.beltId = 0x1111;

    DeviceSettings good;
    good.birthYear = 1980;
    good.birthMonth = 5;
    good.birthDay = 17;
    good.maxHr = 190;
    good.hrLowLimit = 60;
    good.hrHighLimit = 170;
    good.hrZone1 = 50;
    good.hrZone2 = 60;
    good.hrZone3 = 70;
    good.hrZone4 = 80;
    good.beltId = 0x2222;

    const struct {
        const char* name;
        // Edits a copy of the good set, so a case states only what it breaks.
        void (*change)(S&);
        bool limitsTaken;
        bool zonesTaken;
        bool birthTaken;
        const char* trace; // the line that names the set left out, if any
    } cases[] = {
        {"all in order", [](S&) {}, true, true, true, nullptr},
        {"low limit above high", [](S& s) { s.hrLowLimit = 171; }, false, true, true,
         "Device heart rate limits out of order, not stored: 171 above 170"},
        {"limits equal", [](S& s) { s.hrLowLimit = s.hrHighLimit = 150; }, true, true, true, nullptr},
        {"a zone below the one before", [](S& s) { s.hrZone3 = 55; }, true, false, true,
         "Device heart rate zones out of order, not stored: 50 60 55 80"},
        {"zones equal", [](S& s) { s.hrZone1 = s.hrZone2 = s.hrZone3 = s.hrZone4 = 75; }, true, true, true,
         nullptr},
        {"falling among the zones in range",
         [](S& s) {
             // 101 is out of range and is skipped by the comparison, but 60 followed by 55 still
             // falls, so all four zones are left out. The trace line lists the four as they
             // arrived.
             s.hrZone1 = 101;
             s.hrZone3 = 55;
         },
         true, false, true, "Device heart rate zones out of order, not stored: 101 60 55 80"},
        {"30 February", [](S& s) { s.birthMonth = 2, s.birthDay = 30; }, true, true, false,
         "Device birth date not valid, not stored: 1980-2-30"},
        {"29 February of a leap year", [](S& s) { s.birthYear = 1984, s.birthMonth = 2, s.birthDay = 29; },
         true, true, true, nullptr},
        {"29 February of another year", [](S& s) { s.birthYear = 1981, s.birthMonth = 2, s.birthDay = 29; },
         true, true, false, "Device birth date not valid, not stored: 1981-2-29"},
        {"month 13", [](S& s) { s.birthMonth = 13; }, true, true, false,
         "Device birth date not valid, not stored: 1980-13-17"},
        {"year 1899", [](S& s) { s.birthYear = 1899; }, true, true, false,
         "Device birth date not valid, not stored: 1899-5-17"},
        {"year 2100", [](S& s) { s.birthYear = 2100; }, true, true, false,
         "Device birth date not valid, not stored: 2100-5-17"},
        {"no date", [](S& s) { s.birthYear = 0xFFFF, s.birthMonth = s.birthDay = 0xFF; }, true, true, false,
         "Device birth date not valid, not stored: 65535-255-255"},
        {"all three at once",
         [](S& s) {
             // Each line breaks one set: 200 lies above the high limit of 170, zone 4 falls from
             // 70 to 0, and no month has a day 0.
             s.hrLowLimit = 200;
             s.hrZone4 = 0;
             s.birthDay = 0;
         },
         false, false, false, "Device birth date not valid, not stored: 1980-5-0"},
    };
    Tr::UserDeviceValues& values = seam(*imp).deviceValues();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from the same stored state; otherwise a refused set would leave
        // behind whatever the previous case had stored.
        publish(before);
        const std::string logBefore = errorLog();
        DeviceSettings s = good;
        c.change(s);
        publish(s);
        // The log only grows, so cutting off its earlier length leaves the lines of this one
        // publish. A line from an earlier case cannot satisfy the checks.
        const std::string traced = errorLog().substr(logBefore.size());

        // A refused set must still show the figures of the earlier publish, in the models as well
        // as in the file.
        const DeviceSettings& limits = c.limitsTaken ? s : before;
        const DeviceSettings& zones = c.zonesTaken ? s : before;
        const DeviceSettings& birth = c.birthTaken ? s : before;
        UserData stored(folder + UserData::FILE_NAME);
        EXPECT_EQ(values.lowerHrLimit().get(), limits.hrLowLimit);
        EXPECT_EQ(values.upperHrLimit().get(), limits.hrHighLimit);
        EXPECT_EQ(stored.hrLowLimit()->get(), limits.hrLowLimit);
        EXPECT_EQ(stored.hrHighLimit()->get(), limits.hrHighLimit);
        EXPECT_EQ(values.hrZone1().get(), zones.hrZone1);
        EXPECT_EQ(values.hrZone3().get(), zones.hrZone3);
        EXPECT_EQ(values.hrZone4().get(), zones.hrZone4);
        EXPECT_EQ(stored.hrZone2()->get(), zones.hrZone2);
        EXPECT_EQ(stored.hrZone3()->get(), zones.hrZone3);
        EXPECT_EQ(stored.hrZone4()->get(), zones.hrZone4);
        EXPECT_EQ(values.birthday().get(), date(birth.birthYear, birth.birthMonth, birth.birthDay));
        // The rest of the set applies as ever.
        EXPECT_EQ(values.maxHr().get(), 190);
        EXPECT_EQ(stored.maxHr()->get(), 190);
        EXPECT_EQ(stored.beltId()->get(), 0x2222);

        if (c.trace) {
            EXPECT_NE(traced.find(c.trace), std::string::npos) << traced;
        }
        // This works in both directions: a case with a set left out needs one of the two phrases,
        // and a case with everything taken must have neither.
        const bool anyLeftOut = !c.limitsTaken || !c.zonesTaken || !c.birthTaken;
        EXPECT_EQ(traced.find("out of order") != std::string::npos ||
                      traced.find("not valid") != std::string::npos,
                  anyLeftOut)
            << traced;
    }
}
