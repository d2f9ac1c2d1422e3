#pragma once
#include "managers/deviceevents.h"
#include "toolkit/datetime.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"

#include <string>
#include <utility>
#include <vector>

namespace Norvak::Training {

class UserData;

// What the last wrist unit reported of its wearer: the values the settings
// view shows and new logs take over, and the heart-rate settings that are
// stored in the user's record for monitoring.
class UserDeviceValues {
public:
    using ActivityClassChoices = std::vector<std::pair<double, std::string>>;

    UserDeviceValues();
    UserDeviceValues(const UserDeviceValues&) = delete;
    UserDeviceValues& operator=(const UserDeviceValues&) = delete;

    // Forgets the wearer's values; the unit's versions stay.
    void reset();
    // Takes over a unit's settings and stores its heart-rate settings in
    // `user`. A value out of its range and a set out of order (limits, zones,
    // birth date) are traced and left out; the rest still applies.
    void receive(const DeviceSettings& s, UserData& user);

    ModelToolkit::TValueModel<double>& activityClass() { return m_activityClass; }
    ModelToolkit::TValueModel<ActivityClassChoices>& activityClassChoices() { return m_activityClassChoices; }
    ModelToolkit::TMutableValueSelectionModel<double>& activityClassSelection() {
        return m_activityClassSelection;
    }
    ModelToolkit::TValueModel<SwToolkit::time_type>& birthday() { return m_birthday; }
    ModelToolkit::TValueModel<int>& maxHr() { return m_maxHr; }
    ModelToolkit::TValueModel<int>& upperHrLimit() { return m_upperHrLimit; }
    ModelToolkit::TValueModel<int>& lowerHrLimit() { return m_lowerHrLimit; }
    ModelToolkit::TTextModel<>& heightInDevice() { return m_heightInDevice; }
    ModelToolkit::TTextModel<>& weightInDevice() { return m_weightInDevice; }
    ModelToolkit::TValueModel<double>& weight() { return m_weight; }
    ModelToolkit::TValueModel<int>& hrZone1() { return m_hrZone1; }
    ModelToolkit::TValueModel<int>& hrZone2() { return m_hrZone2; }
    ModelToolkit::TValueModel<int>& hrZone3() { return m_hrZone3; }
    ModelToolkit::TValueModel<int>& hrZone4() { return m_hrZone4; }
    ModelToolkit::TValueModel<double>& activityLevel() { return m_activityLevel; }
    ModelToolkit::TValueModel<std::string>& deviceVersion() { return m_deviceVersion; }
    ModelToolkit::TValueModel<std::string>& sdkVersion() { return m_sdkVersion; }

private:
    void storeHrSettings(const DeviceSettings& s, bool limitsInOrder, bool zonesInOrder, UserData& user);

    ModelToolkit::TValueModel<double> m_activityClass;
    ModelToolkit::TValueModel<ActivityClassChoices> m_activityClassChoices;
    ModelToolkit::TMutableValueSelectionModel<double> m_activityClassSelection;
    ModelToolkit::TValueModel<SwToolkit::time_type> m_birthday;
    ModelToolkit::TValueModel<int> m_maxHr;
    ModelToolkit::TValueModel<int> m_upperHrLimit;
    ModelToolkit::TValueModel<int> m_lowerHrLimit;
    ModelToolkit::TTextModel<> m_heightInDevice;
    ModelToolkit::TTextModel<> m_weightInDevice;
    ModelToolkit::TValueModel<double> m_weight;
    ModelToolkit::TValueModel<int> m_hrZone1;
    ModelToolkit::TValueModel<int> m_hrZone2;
    ModelToolkit::TValueModel<int> m_hrZone3;
    ModelToolkit::TValueModel<int> m_hrZone4;
    ModelToolkit::TValueModel<double> m_activityLevel;
    ModelToolkit::TValueModel<std::string> m_deviceVersion;
    ModelToolkit::TValueModel<std::string> m_sdkVersion;
};

} // namespace Norvak::Training
