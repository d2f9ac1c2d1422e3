#pragma once
#include "toolkit/nulltype.h"

#include <string>

// Values are stored in metres, metres per second and kilograms; these types
// name the units they are shown in. Each family has its own one-byte code
// type, so a distance-unit change and a weight-unit change are different
// events and a code of one family cannot be passed where another is meant.
namespace Norvak::Units {

using SwToolkit::NullType;

template <class C, class Policy> class TDistanceUnit;
template <class C, class Policy> class TSpeedUnit;
template <class C, class Policy> class TWeightUnit;
template <class C, class Policy> class TLenghtUnit;

// The unit type itself holds no state; what it names is the code type.
template <> class TDistanceUnit<char, NullType> {
public:
    enum class unit_type : unsigned char { m = 0, km, cm, mm, yrd, ft, inch, mi, nmile };

    // "unknown" for a code outside the table.
    static const char* label(unit_type unit);
    static double fromMetres(double metres, unit_type unit);
    // How many metres one unit holds (1 for metres and unknown codes).
    static double metresPerUnit(unit_type unit);

    friend bool operator==(const TDistanceUnit&, const TDistanceUnit&) = default;
};

template <> class TSpeedUnit<char, NullType> {
public:
    enum class unit_type : unsigned char {
        mps = 0,
        kmh,
        mph,
        minPerMile,
        minPerKm,
        mPerMin,
        ftPerHour,
        ftPerMin,
        ftPerSec,
        kt
    };

    static const char* label(unit_type unit);
};

template <> class TWeightUnit<char, NullType> {
public:
    enum class unit_type : unsigned char { kg = 0, lb };

    static constexpr double POUNDS_PER_KILOGRAM = 2.2046;
    static constexpr double KILOGRAMS_PER_POUND = 0.45359702440351988922;

    // The program-wide weight unit; 0 (kilograms) until a user is opened.
    static unit_type& currentUnit();
};

// The unit of the body height, numbered like the distance units; it has no
// program-wide current value.
template <> class TLenghtUnit<char, NullType> {
public:
    enum class unit_type : unsigned char { m = 0, km, cm, mm, yrd, ft, inch, mi, nmile };
};

using DistanceUnit = TDistanceUnit<char, NullType>;
using SpeedUnit = TSpeedUnit<char, NullType>;
using WeightUnit = TWeightUnit<char, NullType>;
using LengthUnit = TLenghtUnit<char, NullType>;

// The program-wide display units, 0 (metres, metres per second) until the
// user manager sets them from the current user's settings.
DistanceUnit::unit_type& CurrentDistanceUnit();
SpeedUnit::unit_type& CurrentSpeedUnit();

// Metres into the current distance unit.
double ConvertDistance(double metres);
const char* DistanceUnitLabel();

// A speed in metres per second as text in the current speed unit: a number
// with `decimals` decimals for m/s, km/h and mph, minutes and seconds for the
// two paces, and the empty text for the units that are never offered.
std::string FormatSpeed(double metresPerSecond, int decimals);
const char* SpeedUnitLabel();

} // namespace Norvak::Units
