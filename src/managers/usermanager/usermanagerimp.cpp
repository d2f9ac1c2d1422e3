#include "managers/usermanager/usermanagerimp.h"

#include "managers/userfolder.h"
#include "storage/logmanager.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Norvak::Training {

using SwToolkit::StringManager;
using SwToolkit::time_type;

namespace {

// Null only after the exit clean-up destroyed the cache.
LogManager* logCache() {
    return SwToolkit::TSingleton<LogManager>::instance();
}

// The activity classes the settings frame describes: value and text number;
// 0 stands for the empty entry, and 7.5 shares the text of 7.0.
struct ActivityClassEntry {
    double value;
    int stringId;
};
constexpr ActivityClassEntry ACTIVITY_CLASSES[] = {
    {999.0, 0},  {0.0, 1565}, {1.0, 1570}, {2.0, 1575}, {3.0, 1580}, {4.0, 1585}, {5.0, 1590},  {6.0, 1595},
    {7.0, 1600}, {7.5, 1600}, {8.0, 1566}, {8.5, 1567}, {9.0, 1568}, {9.5, 1569}, {10.0, 1571},
};

// What a wrist unit's own settings check allows for its body values.
constexpr unsigned MAX_DEVICE_WEIGHT = 19999; // hundredths of a kilogram: below 200 kg
constexpr unsigned MAX_DEVICE_HEIGHT = 23000; // tenths of a millimetre: 2.3 m
constexpr int MAX_ACTIVITY_CLASS = 100;       // tenths: 10.0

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
int activityClassIndex(const std::vector<std::pair<double, std::string>>& entries, int tenths) {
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

std::string genderText(bool male) {
    return StringManager::getString(male ? 3002 : 3003);
}

ActivityDataType starterActivity(int id, int stringId, int colour) {
    ActivityDataType a;
    a.id = id;
    a.setName(StringManager::getString(stringId));
    a.colour = colour;
    return a;
}

} // namespace

UserManagerImp::UserManagerImp()
    : m_queryLogIdsObserver(this, &UserManagerImp::onQueryLogIds),
      m_setLogActivityObserver(this, &UserManagerImp::onSetLogActivity),
      m_queryRecycledLogsObserver(this, &UserManagerImp::onQueryRecycledLogs),
      m_deviceSettingsObserver(this, &UserManagerImp::onDeviceSettings),
      m_createNewUserObserver(this, &UserManagerImp::onCreateNewUser),
      m_timeWindowObserver(this, &UserManagerImp::onTimeWindow),
      m_logsRecycledObserver(this, &UserManagerImp::onLogsRecycled),
      m_logsRestoredObserver(this, &UserManagerImp::onLogsRestored),
      m_logsDeletedObserver(this, &UserManagerImp::onLogsDeleted),
      m_confirmDeletionsObserver(this, &UserManagerImp::onConfirmDeletionsChanged),
      m_manualAcceptObserver(this, &UserManagerImp::onManualAcceptChanged),
      m_footVrexActivityObserver(this, &UserManagerImp::onFootVrexActivityChanged),
      m_bikeVrexActivityObserver(this, &UserManagerImp::onBikeVrexActivityChanged),
      m_gpsVrexActivityObserver(this, &UserManagerImp::onGpsVrexActivityChanged),
      m_lengthUnitObserver(this, &UserManagerImp::onLengthUnitChanged),
      m_weightUnitObserver(this, &UserManagerImp::onWeightUnitChanged),
      m_speedUnitObserver(this, &UserManagerImp::onSpeedUnitChanged),
      m_activityEventObserver(this, &UserManagerImp::onActivityEvent),
      m_storeLogObserver(this, &UserManagerImp::onStoreLog), m_logFactory(this, &UserManagerImp::loadLog),
      m_editActivitySelection(&m_editActivity, &m_activityChoices),
      m_footVrexActivitySelection(&m_footVrexActivity, &m_activityChoices),
      m_bikeVrexActivitySelection(&m_bikeVrexActivity, &m_activityChoices),
      m_gpsVrexActivitySelection(&m_gpsVrexActivity, &m_activityChoices),
      m_lengthUnitSelection(&m_lengthUnit, &m_lengthUnitChoices),
      m_weightUnitSelection(&m_weightUnit, &m_weightUnitChoices),
      m_speedUnitSelection(&m_speedUnit, &m_speedUnitChoices), m_activityClass(-1.0),
      m_activityClassSelection(&m_activityClass, &m_activityClassChoices) {
    std::vector<std::pair<double, std::string>> classes;
    for (const ActivityClassEntry& c : ACTIVITY_CLASSES)
        classes.emplace_back(c.value, c.stringId ? StringManager::getString(c.stringId) : std::string());
    m_activityClassChoices.set(classes);
    m_activityClassSelection.select(0);
    // No entry holds -1, so nothing is selected until a device reports its class.
    m_activityClass.set(-1.0);
    m_activityClassSelection.setItems(m_activityClassChoices.get());

    if (LogManager* cache = logCache())
        cache->setLogFactory(&m_logFactory);
    attachModelObservers();
}

UserManagerImp::~UserManagerImp() {
    // A cache miss after this point must not call into a destroyed manager.
    if (SwToolkit::TSingleton<LogManager>::exists()) {
        LogManager* cache = logCache();
        cache->setLogFactory(nullptr);
        cache->clear();
    }
}

void UserManagerImp::openUser(const std::string& folder, bool reset) {
    if (!VERIFY(!folder.empty()))
        return;
    if (reset)
        resetUserModels();
    if (LogManager* cache = logCache())
        cache->clear();
    detachModelObservers();
    loadUser(folder.back() == '/' ? folder : folder + "/");
    checkLogDescriptors();
    attachModelObservers();
}

void UserManagerImp::resetUserModels() {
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

void UserManagerImp::detachModelObservers() {
    m_footVrexActivitySelection.detach(&m_footVrexActivityObserver);
    m_bikeVrexActivitySelection.detach(&m_bikeVrexActivityObserver);
    m_gpsVrexActivitySelection.detach(&m_gpsVrexActivityObserver);
    m_lengthUnitSelection.detach(&m_lengthUnitObserver);
    m_weightUnitSelection.detach(&m_weightUnitObserver);
    m_speedUnitSelection.detach(&m_speedUnitObserver);
    m_confirmDeletions.detach(&m_confirmDeletionsObserver);
    m_manuallyAcceptConnections.detach(&m_manualAcceptObserver);
}

void UserManagerImp::attachModelObservers() {
    m_footVrexActivitySelection.attach(&m_footVrexActivityObserver);
    m_bikeVrexActivitySelection.attach(&m_bikeVrexActivityObserver);
    m_gpsVrexActivitySelection.attach(&m_gpsVrexActivityObserver);
    m_lengthUnitSelection.attach(&m_lengthUnitObserver);
    m_weightUnitSelection.attach(&m_weightUnitObserver);
    m_speedUnitSelection.attach(&m_speedUnitObserver);
    m_confirmDeletions.attach(&m_confirmDeletionsObserver);
    m_manuallyAcceptConnections.attach(&m_manualAcceptObserver);
}

void UserManagerImp::loadUser(const std::string& folder) {
    m_userFolder = folder;
    // The old record writes its changes before the new one reads the file:
    // reopening the same user must not read values older than the last change.
    if (m_userData) {
        if (!m_userData->save())
            DebugTrace() << "User data could not be saved before opening " << folder << "\n";
        m_userData.reset();
    }
    m_userData = std::make_unique<UserData>(m_userFolder + UserData::FILE_NAME);

    m_logDescriptors.set(m_userData->logDescriptors()->get());
    m_activities.set(m_userData->activities()->get());
    initActivitySelections();

    const std::vector<std::pair<LengthUnit, std::string>> lengths = {{LengthUnit::cm, "cm"},
                                                                     {LengthUnit::ft, "ft"}};
    m_lengthUnit.set(m_userData->heightUnit()->get());
    m_lengthUnitChoices.set(lengths);
    m_lengthUnitSelection.setItems(lengths);

    const std::vector<std::pair<WeightUnit, std::string>> weights = {{WeightUnit::kg, "kg"},
                                                                     {WeightUnit::lb, "lbs"}};
    m_weightUnit.set(m_userData->weightUnit()->get());
    applyWeightUnit(m_weightUnit.get());
    m_weightUnitChoices.set(weights);
    m_weightUnitSelection.setItems(weights);

    const std::vector<std::pair<SpeedUnit, std::string>> speeds = {{SpeedUnit::kmh, "km/h"},
                                                                   {SpeedUnit::mph, "mph"},
                                                                   {SpeedUnit::minPerMile, "min/mi"},
                                                                   {SpeedUnit::minPerKm, "min/km"}};
    m_speedUnit.set(m_userData->speedUnit()->get());
    m_speedUnitChoices.set(speeds);
    applySpeedUnit(m_speedUnit.get());
    m_speedUnitSelection.setItems(speeds);

    m_confirmDeletions.set(m_userData->alwaysConfirmDeletions()->get());
    m_manuallyAcceptConnections.set(m_userData->manuallyAcceptIncomingConnections()->get());
}

bool UserManagerImp::checkUser(const time_type& deviceBirthday, bool deviceMale) {
    if (!m_userData) {
        DebugTrace() << "Device refused: no user is open\n";
        return false;
    }
    const int g = m_userData->gender()->get();
    const time_type b = m_userData->birthday()->get();
    const int c = deviceMale ? 1 : 2;
    // Without a prompt nobody is at the screen: the program counts as inactive.
    const bool active = m_prompt && m_prompt->isProgramActive();

    if (g != 0 && (g == 1) == deviceMale && SwToolkit::CompareTimeType(b, deviceBirthday) == 0) {
        if (!active && m_prompt)
            m_prompt->bringToFront();
        m_pairingAskedAt = SwToolkit::Now() - 1.0;
        return true;
    }
    if (active && g == 0) {
        m_userData->birthday()->set(deviceBirthday);
        m_userData->gender()->set(c);
        m_userData->save();
        return true;
    }
    if (!active && g != 0)
        return false;

    bool answer = false;
    const SwToolkit::TDateTime twoSeconds = 2.0 / (24.0 * 60.0 * 60.0);
    const bool gateOpen = SwToolkit::Now() - m_pairingAskedAt > twoSeconds;
    const bool newUnit = m_pairingAskedAt == 0.0 || m_pairingGender != c ||
                         SwToolkit::CompareTimeType(m_pairingBirthday, deviceBirthday) != 0;
    if (gateOpen && newUnit && m_prompt) {
        std::string text = StringManager::getString(3001) + genderText(deviceMale) + ", " +
                           m_prompt->shortDate(deviceBirthday);
        if (g != 0)
            text += StringManager::getString(3004) + genderText(g == 1) + ", " + m_prompt->shortDate(b);
        text += StringManager::getString(3005);
        answer = m_prompt->askOkCancel(StringManager::getString(3000), text);
    }
    if (!answer) {
        m_pairingAskedAt = SwToolkit::Now();
        m_pairingBirthday = deviceBirthday;
        m_pairingGender = c;
        return false;
    }
    m_userData->birthday()->set(deviceBirthday);
    m_userData->gender()->set(c);
    m_userData->save();
    m_pairingAskedAt = SwToolkit::Now() - 1.0;
    return true;
}

void UserManagerImp::onDeviceSettings(const SwToolkit::TValueEvent<const DeviceSettings&>& e) {
    if (!m_userData) {
        DebugTrace() << "Device settings ignored: no user is open\n";
        return;
    }
    const DeviceSettings s = e.value;
    m_birthday.set(time_type{static_cast<int16_t>(s.birthYear), s.birthMonth, s.birthDay, 0, 0, 0, 0});
    m_maxHr.set(s.maxHr);
    m_upperHrLimit.set(s.hrHighLimit);
    m_lowerHrLimit.set(s.hrLowLimit);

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

    m_hrZone1.set(s.hrZone1);
    m_hrZone2.set(s.hrZone2);
    m_hrZone3.set(s.hrZone3);
    m_hrZone4.set(s.hrZone4);
    m_activityLevel.set(s.activityClass * 0.1);
    const int index = activityClassIndex(m_activityClassChoices.get(), s.activityClass);
    if (index >= 0)
        m_activityClassSelection.select(index);
    else
        DebugTrace() << "Device activity class out of range: " << int(s.activityClass) << "\n";
    m_deviceVersion.set(s.deviceVersion);
    m_sdkVersion.set(s.sdkVersion);
    storeDeviceHrSettings(s);
}

void UserManagerImp::onCreateNewUser(const SwToolkit::TValueEvent<CreateNewUser>& e) {
    const CreateNewUser payload = e.value;
    std::string folder;
    if (!UserFolder::folderPath(payload.basePath, payload.name, folder)) {
        DebugTrace() << "New user refused, the name cannot be a folder: " << payload.name << "\n";
        return;
    }
    std::error_code ec;
    std::filesystem::create_directory(folder.substr(0, folder.size() - 1), ec); // an existing one is used

    UserData user(folder + UserData::FILE_NAME);
    // Counters only grow: a file that is already there keeps its logs' ids free.
    int nextLog = std::max(1, user.nextLogIndex()->get());
    for (const LogDescriptor& d : user.logDescriptors()->get())
        nextLog = std::max(nextLog, d.logId + 1);
    const int nextActivity = std::max(5, user.nextActivityIndex()->get());

    user.userName()->setText(payload.name.c_str());
    user.languageId()->set(1);
    user.heightUnit()->set(LengthUnit::cm);
    user.weightUnit()->set(WeightUnit::kg);
    user.speedUnit()->set(SpeedUnit::kmh);
    user.distanceUnit()->set({});
    user.alwaysConfirmDeletions()->set(true);
    user.manuallyAcceptIncomingConnections()->set(false);
    user.nextLogIndex()->set(nextLog);
    user.activities()->set({starterActivity(1, 1900, 0x0000FF), starterActivity(2, 1901, 0xFFFF00),
                            starterActivity(3, 1902, 0x00FF00)});
    user.nextActivityIndex()->set(nextActivity);
    user.footVrexActivityId()->set(-1);
    user.bikeVrexActivityId()->set(-1);
    user.gpsVrexActivityId()->set(-1);
    user.hrZone1()->set(0);
    user.hrZone2()->set(0);
    user.hrZone3()->set(0);
    user.hrZone4()->set(0);
    user.hrLowLimit()->set(0);
    user.hrHighLimit()->set(0);
    user.maxHr()->set(0);
    if (!user.save())
        DebugTrace() << "New user's data could not be written: " << folder << UserData::FILE_NAME << "\n";
}

} // namespace Norvak::Training
