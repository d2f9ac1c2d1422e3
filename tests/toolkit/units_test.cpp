/*
 * Pins down the unit conversions, labels and speed texts, and the events that carry a unit. The
 * conversion and label functions take no unit argument; they read one program-wide unit per
 * family, which a test sets by assigning through the accessor before it calls them. The
 * CurrentUnits fixture puts those units back after each of its tests, so none inherits another's
 * choice. The event test needs no fixture, because it sends units around without changing the
 * current ones.
 */
#include "toolkit/units.h"
#include "toolkit/valueevent.h"

#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using namespace Norvak::Units;
using Norvak::SwToolkit::TValueEvent;
using Norvak::SwToolkit::TValueEventObserverProxy;

namespace {

using Distance = DistanceUnit::unit_type;
using Speed = SpeedUnit::unit_type;
using Weight = WeightUnit::unit_type;

// The cast lets a table name a unit by its number, including codes such as 9 and 255 that the
// label function answers with "unknown".
Distance distanceCode(int code) {
    return static_cast<Distance>(code);
}
Speed speedCode(int code) {
    return static_cast<Speed>(code);
}

// Every test that changes the program-wide units leaves them at 0 again.
class CurrentUnits : public ::testing::Test {
protected:
    // GoogleTest runs this after a failed assertion too, so StartInBaseUnits finds the base units
    // whichever tests ran before it.
    void TearDown() override {
        CurrentDistanceUnit() = Distance::m;
        CurrentSpeedUnit() = Speed::mps;
        WeightUnit::currentUnit() = Weight::kg;
    }
};

} // namespace

TEST_F(CurrentUnits, StartInBaseUnits) {
    EXPECT_EQ(CurrentDistanceUnit(), Distance::m);
    EXPECT_EQ(CurrentSpeedUnit(), Speed::mps);
    EXPECT_EQ(WeightUnit::currentUnit(), Weight::kg);
    EXPECT_DOUBLE_EQ(ConvertDistance(1500), 1500);
    EXPECT_STREQ(DistanceUnitLabel(), "m");
    EXPECT_STREQ(SpeedUnitLabel(), "m/s");
}

TEST_F(CurrentUnits, DistanceConversionAndLabelPerCode) {
    struct Case {
        int code;
        const char* label;
        double metres;
        double expected;
    };
    // A unit's own length in metres converts to 1, as 0.3048 m does for feet, and 8046.72 /
    // 1609.344 gives 5 mi. An unknown code leaves the metres as they are.
    const std::vector<Case> cases{
        {0, "m", 1500, 1500},   {1, "km", 1500, 1.5},       {2, "cm", 1.5, 150},
        {3, "mm", 1.5, 1500},   {4, "yrd", 0.9144, 1},      {5, "ft", 0.3048, 1},
        {6, "inch", 0.0254, 1}, {7, "mi", 1609.344, 1},     {7, "mi", 8046.72, 5},
        {8, "nmile", 3704, 2},  {9, "unknown", 1500, 1500}, {255, "unknown", 1500, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CurrentDistanceUnit() = distanceCode(c.code);
        EXPECT_STREQ(DistanceUnitLabel(), c.label);
        // The tolerance is relative because the expected values run from 1 to 1500: at 1500 it
        // allows 1.5e-9.
        EXPECT_NEAR(ConvertDistance(c.metres), c.expected, 1e-12 * c.expected);
        // Back into metres through the same unit.
        EXPECT_NEAR(c.expected * DistanceUnit::metresPerUnit(CurrentDistanceUnit()), c.metres,
                    1e-9 * c.metres);
    }
}

TEST_F(CurrentUnits, SpeedLabelPerCode) {
    // The index is the unit code, so the order of this list is part of the check. Code 10 is the
    // first one past its end.
    const std::vector<const char*> labels{"m/s",   "km/h", "mph",    "min/mi", "min/km",
                                          "m/min", "ft/h", "ft/min", "ft/s",   "kt"};
    for (int code = 0; code < 10; ++code) {
        CurrentSpeedUnit() = speedCode(code);
        EXPECT_STREQ(SpeedUnitLabel(), labels[code]) << code;
    }
    CurrentSpeedUnit() = speedCode(10);
    EXPECT_STREQ(SpeedUnitLabel(), "unknown");
}

TEST_F(CurrentUnits, FormatSpeedPerUnit) {
    struct Case {
        int unit;
        double metresPerSecond;
        int decimals;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Pace is 1000 / (60 * v) minutes per kilometre: 3.3333 m/s gives 5.00005, shown as 5'00. The
    // cases written as 1.0 / (0.06 * minutes) turn that formula round. Zero, NaN or a pace too
    // long for an int becomes 0'00. Codes 5 to 9 have labels but give an empty text here, as does
    // the unknown 42.
    const std::vector<Case> cases{
        {0, 3.5, 2, "3.50"},
        {0, 3.5, -1, "4"}, // a negative count shows no decimals
        {1, 10, 1, "36.0"},
        {1, 10, 0, "36"},
        {2, 10, 2, "22.37"},
        {1, 1000, 1, "3600.0"}, // no thousands grouping
        {4, 3.3333, 2, "5'00"},
        {4, 0, 2, "0'00"},
        {3, 0, 2, "0'00"},
        {3, 2.68224, 2, "10'00"},
        {4, 1.0 / (0.06 * (4 + 59.6 / 60)), 2, "5'00"}, // 4:59.6 rounds up into the minute
        {4, 1.0 / (0.06 * (5 + 7.0 / 60)), 2, "5'07"},
        {4, 1.0 / (0.06 * (6 + 42.0 / 60)), 2, "6'42"},
        {4, 1e-300, 2, "0'00"}, // no int holds those minutes
        {4, nan, 2, "0'00"},
        {5, 10, 2, ""},
        {6, 10, 2, ""},
        {7, 10, 2, ""},
        {8, 10, 2, ""},
        {9, 10, 2, ""},
        {42, 10, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " speed " << c.metresPerSecond);
        CurrentSpeedUnit() = speedCode(c.unit);
        EXPECT_EQ(FormatSpeed(c.metresPerSecond, c.decimals), c.expected);
    }
}

TEST_F(CurrentUnits, FormatSpeedUsesTheStreamLocaleDecimalSeparator) {
    std::locale german;
    try {
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    std::locale::global(german);
    CurrentSpeedUnit() = Speed::kmh;
    const std::string kmh = FormatSpeed(1000, 1);
    CurrentSpeedUnit() = Speed::minPerKm;
    const std::string pace = FormatSpeed(1.0 / (0.06 * 5.5), 1);
    // The classic locale returns before the checks, so later tests do not format under German
    // rules. 1000 m/s is 3600 km/h, and its text has the German comma but no grouping point.
    std::locale::global(std::locale::classic());
    EXPECT_EQ(kmh, "3600,0");
    EXPECT_EQ(pace, "5'30");
}

TEST_F(CurrentUnits, AccessorsReferToTheProgramWideBytes) {
    CurrentDistanceUnit() = Distance::km;
    CurrentSpeedUnit() = Speed::minPerKm;
    WeightUnit::currentUnit() = Weight::lb;
    EXPECT_EQ(CurrentDistanceUnit(), Distance::km);
    EXPECT_EQ(CurrentSpeedUnit(), Speed::minPerKm);
    EXPECT_EQ(WeightUnit::currentUnit(), Weight::lb);
    EXPECT_EQ(static_cast<unsigned char>(WeightUnit::currentUnit()), 1);
}

namespace {
struct UnitListener {
    void onDistance(const TValueEvent<Distance>& e) { distances.push_back(e.value); }
    void onWeight(const TValueEvent<Weight>& e) { weights.push_back(e.value); }
    std::vector<Distance> distances;
    std::vector<Weight> weights;
};
} // namespace

TEST(UnitEvents, EachFamilyHasItsOwnEvent) {
    // An event is told apart by its value type. Were two of these families one type, a listener
    // for the first would receive the second's events as well.
    static_assert(!std::is_same_v<Distance, Weight>);
    static_assert(!std::is_same_v<Distance, Speed>);
    static_assert(!std::is_same_v<Distance, LengthUnit::unit_type>);
    static_assert(sizeof(Distance) == 1 && sizeof(Speed) == 1 && sizeof(Weight) == 1);

    UnitListener listener;
    TValueEventObserverProxy<UnitListener, TValueEvent<Distance>> d(&listener, &UnitListener::onDistance);
    TValueEventObserverProxy<UnitListener, TValueEvent<Weight>> w(&listener, &UnitListener::onWeight);
    // Building the temporary event is what delivers it, so no send call follows. Nothing listens
    // for the speed event, which must leave both lists alone.
    TValueEvent<Distance>(Distance::mi);
    TValueEvent<Weight>(Weight::lb);
    TValueEvent<Speed>(Speed::mph);
    EXPECT_EQ(listener.distances, (std::vector<Distance>{Distance::mi}));
    EXPECT_EQ(listener.weights, (std::vector<Weight>{Weight::lb}));
}
