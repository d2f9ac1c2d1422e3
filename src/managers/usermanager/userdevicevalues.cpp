#include "managers/usermanager/userdevicevalues.h"

#include "storage/userdata.h"
#include "toolkit/debugtrace.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/units.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace Norvak::Training {

using SwToolkit::time_type;

namespace {

// The activity classes the settings frame describes: value and text number;
// 0 stands for the empty entry, and 7.5 shares the text of 7.0.
struct ActivityClassEntry {
    double value;
    int stringId;
};
constexpr ActivityClassEntry ACTIVITY_CLASSES[] = {
    {999.0, 0},
    {0.0, TEXT_CLASS_INACTIVE},
    {1.0, TEXT_CLASS_WALKS},
    {2.0, TEXT_CLASS_MODEST_UNDER_HOUR},
    {3.0, TEXT_CLASS_MODEST_OVER_HOUR},
    {4.0, TEXT_CLASS_RUNS_UNDER_1_MILE},
    {5.0, TEXT_CLASS_RUNS_1_TO_5_MILES},
    {6.0, TEXT_CLASS_RUNS_5_TO_10_MILES},
    {7.0, TEXT_CLASS_RUNS_OVER_10_MILES},
    {7.5, TEXT_CLASS_RUNS_OVER_10_MILES},
    {8.0, TEXT_CLASS_MUNICIPAL},
    {8.5, TEXT_CLASS_REGIONAL},
    {9.0, TEXT_CLASS_NATIONAL},
    {9.5, TEXT_CLASS_CHAMPIONSHIP},
    {10.0, TEXT_CLASS_WORLD_CLASS},
};

// What a wrist unit's own settings check allows.
constexpr unsigned MAX_DEVICE_WEIGHT = 19999; // hundredths of a kilogram: below 200 kg
constexpr unsigned MAX_DEVICE_HEIGHT = 23000; // tenths of a millimetre: 2.3 m
constexpr int MAX_ACTIVITY_CLASS = 100;       // tenths: 10.0
constexpr int HR_MIN = 30;
constexpr int HR_MAX = 240;
constexpr int ZONE_MAX = 100; // percent of the maximum heart rate
constexpr int BIRTH_YEAR_MIN = 1900;
constexpr int BIRTH_YEAR_MAX = 2099;

constexpr double FEET_PER_METRE = 3.280839895013123;

// Feet and inches, rounded to whole inches first so 5.999 ft reads 6'00''.
std::string heightText(const DeviceSettings& s) {
    char text[64];
    if (s.heightUnit != 0) {
        std::snprintf(text, sizeof text, "%d cm", s.height / 100);
    } else {
        const long inches = std::lround(s.height * 0.0001 * FEET_PER_METRE * 12.0);
        std::snprintf(text, sizeof text, "%ld'%02ld''", inches / 12, inches % 12);
    }
    return text;
}

std::string weightText(const DeviceSettings& s) {
    char text[64];
    if (s.weightUnit == 0)
        std::snprintf(text, sizeof text, "%.1f lbs",
                      s.weight * 0.01 * Units::WeightUnit::POUNDS_PER_KILOGRAM);
    else
        std::snprintf(text, sizeof text, "%.1f kg", s.weight * 0.01);
    return text;
}

// The entry with the largest class not above the device's (in tenths, so 7.0
// and 7.5 compare exactly); -1 for a class beyond the list.
int activityClassIndex(const UserDeviceValues::ActivityClassChoices& entries, int tenths) {
    if (tenths > MAX_ACTIVITY_CLASS)
        return -1;
    int best = -1;
    long bestTenths = -1;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const long t = std::lround(entries[i].first * 10.0);
        if (t <= tenths && t > bestTenths) {
            best = static_cast<int>(i);
            bestTenths = t;
        }
    }
    return best;
}

bool inRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// Stores a device value only when the settings allow it.
void storeChecked(ModelToolkit::IValueModel<unsigned char>* field, unsigned char value, int low, int high,
                  const char* name) {
    if (inRange(value, low, high))
        field->set(value);
    else
        DebugTrace() << "Device value out of range, not stored: " << name << " " << int(value) << "\n";
}

// Each value out of its range is refused on its own; of the values in range,
// the lower limit must not lie above the upper one.
bool limitsInOrder(const DeviceSettings& s) {
    const bool inOrder = !inRange(s.hrLowLimit, HR_MIN, HR_MAX) || !inRange(s.hrHighLimit, HR_MIN, HR_MAX) ||
                         s.hrLowLimit <= s.hrHighLimit;
    if (!inOrder)
        DebugTrace() << "Device heart rate limits out of order, not stored: " << int(s.hrLowLimit)
                     << " above " << int(s.hrHighLimit) << "\n";
    return inOrder;
}

// The zone bounds in range must not fall from one to the next; equal bounds
// are allowed, as the unit itself allows them.
bool zonesInOrder(const DeviceSettings& s) {
    int last = -1;
    bool inOrder = true;
    for (int zone : {int(s.hrZone1), int(s.hrZone2), int(s.hrZone3), int(s.hrZone4)}) {
        if (!inRange(zone, 0, ZONE_MAX))
            continue;
        inOrder = inOrder && zone >= last;
        last = zone;
    }
    if (!inOrder)
        DebugTrace() << "Device heart rate zones out of order, not stored: " << int(s.hrZone1) << " "
                     << int(s.hrZone2) << " " << int(s.hrZone3) << " " << int(s.hrZone4) << "\n";
    return inOrder;
}

// A day of the calendar in the years the unit accepts.
bool birthDateValid(const DeviceSettings& s) {
    const bool valid = inRange(s.birthYear, BIRTH_YEAR_MIN, BIRTH_YEAR_MAX) && inRange(s.birthMonth, 1, 12) &&
                       inRange(s.birthDay, 1, SwToolkit::daysInMonth(s.birthYear, s.birthMonth));
    if (!valid)
        DebugTrace() << "Device birth date not valid, not stored: " << int(s.birthYear) << "-"
                     << int(s.birthMonth) << "-" << int(s.birthDay) << "\n";
    return valid;
}

} // namespace

UserDeviceValues::UserDeviceValues()
    : m_activityClass(-1.0), m_activityClassSelection(&m_activityClass, &m_activityClassChoices) {
    ActivityClassChoices classes;
    for (const ActivityClassEntry& c : ACTIVITY_CLASSES)
        classes.emplace_back(c.value,
                             c.stringId ? SwToolkit::StringManager::getString(c.stringId) : std::string());
    m_activityClassChoices.set(classes);
    m_activityClassSelection.select(0);
    // No entry holds -1, so nothing is selected until a device reports its class.
    m_activityClass.set(-1.0);
    m_activityClassSelection.setItems(m_activityClassChoices.get());
}

void UserDeviceValues::reset() {
    m_weight.set(0.0);
    m_activityLevel.set(0.0);
    m_maxHr.set(0);
    m_birthday.set(time_type{});
    m_upperHrLimit.set(0);
    m_lowerHrLimit.set(0);
    m_heightInDevice.setText("-");
    m_weightInDevice.setText("-");
    m_hrZone1.set(0);
    m_hrZone2.set(0);
    m_hrZone3.set(0);
    m_hrZone4.set(0);
    m_activityClassSelection.select(0);
}

void UserDeviceValues::receive(const DeviceSettings& s, UserData& user) {
    const bool limitsOk = limitsInOrder(s);
    const bool zonesOk = zonesInOrder(s);
    if (birthDateValid(s))
        m_birthday.set(time_type{static_cast<int16_t>(s.birthYear), s.birthMonth, s.birthDay, 0, 0, 0, 0});
    m_maxHr.set(s.maxHr);
    if (limitsOk) {
        m_upperHrLimit.set(s.hrHighLimit);
        m_lowerHrLimit.set(s.hrLowLimit);
    }

    if (s.height <= MAX_DEVICE_HEIGHT) {
        m_heightInDevice.setText(heightText(s).c_str());
    } else {
        DebugTrace() << "Device height out of range: " << s.height << "\n";
        m_heightInDevice.setText("-");
    }
    if (s.weight <= MAX_DEVICE_WEIGHT) {
        m_weight.set(s.weight * 0.01);
        m_weightInDevice.setText(weightText(s).c_str());
    } else {
        DebugTrace() << "Device weight out of range: " << s.weight << "\n";
        m_weight.set(0.0);
        m_weightInDevice.setText("-");
    }

    if (zonesOk) {
        m_hrZone1.set(s.hrZone1);
        m_hrZone2.set(s.hrZone2);
        m_hrZone3.set(s.hrZone3);
        m_hrZone4.set(s.hrZone4);
    }
    m_activityLevel.set(s.activityClass * 0.1);
    const int index = activityClassIndex(m_activityClassChoices.get(), s.activityClass);
    if (index >= 0)
        m_activityClassSelection.select(index);
    else
        DebugTrace() << "Device activity class out of range: " << int(s.activityClass) << "\n";
    m_deviceVersion.set(s.deviceVersion);
    m_sdkVersion.set(s.sdkVersion);
    storeHrSettings(s, limitsOk, zonesOk, user);
}

void UserDeviceValues::storeHrSettings(const DeviceSettings& s, bool limitsOk, bool zonesOk, UserData& user) {
    if (zonesOk) {
        storeChecked(user.hrZone1(), s.hrZone1, 0, ZONE_MAX, "HRZONE1");
        storeChecked(user.hrZone2(), s.hrZone2, 0, ZONE_MAX, "HRZONE2");
        storeChecked(user.hrZone3(), s.hrZone3, 0, ZONE_MAX, "HRZONE3");
        storeChecked(user.hrZone4(), s.hrZone4, 0, ZONE_MAX, "HRZONE4");
    }
    if (limitsOk) {
        storeChecked(user.hrLowLimit(), s.hrLowLimit, HR_MIN, HR_MAX, "HRLOWLIMIT");
        storeChecked(user.hrHighLimit(), s.hrHighLimit, HR_MIN, HR_MAX, "HRHIGHLIMIT");
    }
    user.beltId()->set(s.beltId); // every 16-bit value names a belt
    storeChecked(user.maxHr(), s.maxHr, HR_MIN, HR_MAX, "MAXHR");
    user.save();
}

} // namespace Norvak::Training
