/*
 * Converts stored metric values into the units shown on screen and supplies their labels. Three
 * file-level variables hold the current units; the accessors hand out references to them, and
 * ConvertDistance, FormatSpeed and the label functions read them at each call. A changed unit
 * therefore affects the next conversion, while text already produced stays as it was.
 */
#include "toolkit/units.h"

#include "toolkit/numbertext.h"

#include <cmath>
#include <cstdio>

namespace Norvak::Units {
namespace {

// Plain variables without a lock: reads and writes from different threads would need synchronising
// by the callers.
DistanceUnit::unit_type g_distanceUnit = DistanceUnit::unit_type::m;
SpeedUnit::unit_type g_speedUnit = SpeedUnit::unit_type::mps;
WeightUnit::unit_type g_weightUnit = WeightUnit::unit_type::kg;

// "%d'%d" of whole minutes and rounded seconds; 60 seconds carry into the minutes.
std::string formatPace(double minutesPerUnit) {
    // Far beyond any real pace (a speed of almost 0, or not a number): shown as no pace,
    // since the minutes would not fit an int.
    if (!(std::fabs(minutesPerUnit) < 1e9))
        return "0'00";
    int minutes = static_cast<int>(minutesPerUnit);
    // Adding 0.5 before the cast rounds to the nearest second, which can give 60: 4.9999 minutes
    // yields 4 and 60, carried below to 5'00.
    int seconds = static_cast<int>((minutesPerUnit - minutes) * 60.0 + 0.5);
    if (seconds == 60) {
        seconds = 0;
        ++minutes;
    }
    char text[32];
    // Seconds under ten get a leading zero, so 5 minutes 6 seconds reads 5'06 and not 5'6.
    std::snprintf(text, sizeof text, seconds < 10 ? "%d'0%d" : "%d'%d", minutes, seconds);
    return text;
}

} // namespace

const char* DistanceUnit::label(unit_type unit) {
    switch (unit) {
    case unit_type::m:
        return "m";
    case unit_type::km:
        return "km";
    case unit_type::cm:
        return "cm";
    case unit_type::mm:
        return "mm";
    case unit_type::yrd:
        return "yrd";
    case unit_type::ft:
        return "ft";
    case unit_type::inch:
        return "inch";
    case unit_type::mi:
        return "mi";
    case unit_type::nmile:
        return "nmile";
    }
    // The enum has a fixed underlying type, so a cast byte can hold a code without an enumerator;
    // such codes end up here.
    return "unknown";
}

// Must stay the inverse of metresPerUnit: 1500 metres give 1.5 for km, and 1.5 times 1000 leads
// back. A unit added to one switch needs its factor in the other and a name in label.
double DistanceUnit::fromMetres(double metres, unit_type unit) {
    switch (unit) {
    case unit_type::m:
        return metres;
    case unit_type::km:
        return metres * 0.001;
    case unit_type::cm:
        return metres * 100.0;
    case unit_type::mm:
        return metres * 1000.0;
    case unit_type::yrd:
        return metres * 1.0936132983377078;
    case unit_type::ft:
        return metres * 3.2808398950131232;
    case unit_type::inch:
        return metres * 39.370078740157482;
    case unit_type::mi:
        return metres / 1609.344;
    case unit_type::nmile:
        return metres / 1852.0;
    }
    return metres;
}

double DistanceUnit::metresPerUnit(unit_type unit) {
    switch (unit) {
    case unit_type::m:
        return 1.0;
    case unit_type::km:
        return 1000.0;
    case unit_type::cm:
        return 0.01;
    case unit_type::mm:
        return 0.001;
    case unit_type::yrd:
        return 0.9144;
    case unit_type::ft:
        return 0.3048;
    case unit_type::inch:
        return 0.0254;
    case unit_type::mi:
        return 1609.344;
    case unit_type::nmile:
        return 1852.0;
    }
    // Matches the fallback of fromMetres, which returns the metres unchanged, so an unknown code
    // still converts consistently both ways.
    return 1.0;
}

const char* SpeedUnit::label(unit_type unit) {
    switch (unit) {
    case unit_type::mps:
        return "m/s";
    case unit_type::kmh:
        return "km/h";
    case unit_type::mph:
        return "mph";
    case unit_type::minPerMile:
        return "min/mi";
    case unit_type::minPerKm:
        return "min/km";
    case unit_type::mPerMin:
        return "m/min";
    case unit_type::ftPerHour:
        return "ft/h";
    case unit_type::ftPerMin:
        return "ft/min";
    case unit_type::ftPerSec:
        return "ft/s";
    case unit_type::kt:
        return "kt";
    }
    return "unknown";
}

// Returns a reference, so callers change the unit by assigning to the result. The assignment
// itself notifies nobody.
WeightUnit::unit_type& WeightUnit::currentUnit() {
    return g_weightUnit;
}

DistanceUnit::unit_type& CurrentDistanceUnit() {
    return g_distanceUnit;
}

SpeedUnit::unit_type& CurrentSpeedUnit() {
    return g_speedUnit;
}

double ConvertDistance(double metres) {
    return DistanceUnit::fromMetres(metres, g_distanceUnit);
}

const char* DistanceUnitLabel() {
    return DistanceUnit::label(g_distanceUnit);
}

const char* SpeedUnitLabel() {
    return SpeedUnit::label(g_speedUnit);
}

std::string FormatSpeed(double v, int decimals) {
    // Speeds follow the number format of every other number on screen.
    const int precision = decimals < 0 ? 0 : decimals;
    switch (g_speedUnit) {
    case SpeedUnit::unit_type::mps:
        return ModelToolkit::formatDouble(v, precision);
    case SpeedUnit::unit_type::kmh:
        return ModelToolkit::formatDouble(v * 3.6, precision);
    case SpeedUnit::unit_type::mph:
        return ModelToolkit::formatDouble(v * 2.2369363, precision);
    case SpeedUnit::unit_type::minPerMile:
        // A pace is the inverse of speed, so a standing 0 is answered before the division. The
        // factor turns m/s into thousandths of miles per minute: 3 m/s gives 1000 / 111.85 = 8.94
        // minutes, shown as 8'56.
        return v == 0.0 ? "0'00" : formatPace(1000.0 / (v * 37.2822715));
    case SpeedUnit::unit_type::minPerKm:
        // 0.06 turns m/s into kilometres per minute: 3 m/s gives 1 / 0.18 = 5.56 minutes, shown as
        // 5'33.
        return v == 0.0 ? "0'00" : formatPace(1.0 / (v * 0.06));
    // The remaining units have a label but no number format here, so SpeedUnitLabel may return
    // "kt" while this text is empty.
    default:
        return std::string();
    }
}

} // namespace Norvak::Units
