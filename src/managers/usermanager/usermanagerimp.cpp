#include "managers/usermanager/usermanagerimp.h"

#include "managers/appmanager.h"
#include "managers/userfolder.h"
#include "managers/usermanager/replacejournal.h"
#include "storage/logmanager.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Norvak::Training {

using SwToolkit::StringManager;
using SwToolkit::time_type;

namespace {

using LengthUnit = UserManager::LengthUnit;
using WeightUnit = UserManager::WeightUnit;
using SpeedUnit = UserManager::SpeedUnit;

// Null only after the exit clean-up destroyed the cache.
LogManager* logCache() {
    return SwToolkit::TSingleton<LogManager>::instance();
}

std::string genderText(bool male) {
    return StringManager::getString(male ? TEXT_MALE : TEXT_FEMALE);
}

ActivityDataType starterActivity(int id, int stringId, int colour) {
    ActivityDataType a;
    a.id = id;
    a.setName(StringManager::getString(stringId));
    a.colour = colour;
    return a;
}

// The checked form of a user's folder (ending with '/'): the folder must be
// a direct child of the folder that holds it, under a valid user name, so a
// link planted in the data folder is not followed.
bool checkedUserFolder(const std::string& folder, std::string& path) {
    std::string p = folder;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::filesystem::path given(p);
    const std::string parent = given.has_parent_path() ? given.parent_path().string() : ".";
    return UserFolder::folderPath(parent, given.filename().string(), path);
}

} // namespace

UserManagerImp::UserManagerImp()
    : m_logFactory(this, &UserManagerImp::loadLog), m_indexObserver(this, &UserManagerImp::onIndexChanged),
      m_queryLogIdsObserver(this, &UserManagerImp::onQueryLogIds),
      m_setLogActivityObserver(this, &UserManagerImp::onSetLogActivity),
      m_queryRecycledLogsObserver(this, &UserManagerImp::onQueryRecycledLogs),
      m_deviceSettingsObserver(this, &UserManagerImp::onDeviceSettings),
      m_createNewUserObserver(this, &UserManagerImp::onCreateNewUser),
      m_timeWindowObserver(this, &UserManagerImp::onTimeWindow),
      m_logsRecycledObserver(this, &UserManagerImp::onLogsRecycled),
      m_logsRestoredObserver(this, &UserManagerImp::onLogsRestored),
      m_logsDeletedObserver(this, &UserManagerImp::onLogsDeleted),
      m_activityEventObserver(this, &UserManagerImp::onActivityEvent),
      m_storeLogObserver(this, &UserManagerImp::onStoreLog) {
    m_logDescriptors.attach(&m_indexObserver);
    if (LogManager* cache = logCache())
        cache->setLogFactory(&m_logFactory);
    attachModelObservers();
}

UserManagerImp::~UserManagerImp() {
    m_logDescriptors.detach(&m_indexObserver);
    // A cache miss after this point must not call into a destroyed manager;
    // a cache that serves another manager by now is left to it.
    if (SwToolkit::TSingleton<LogManager>::exists()) {
        LogManager* cache = logCache();
        if (cache->releaseLogFactory(&m_logFactory))
            cache->clear();
    }
}

void UserManagerImp::openUser(const std::string& folder, bool reset) {
    if (!VERIFY(!folder.empty()))
        return;
    std::string checked;
    if (!checkedUserFolder(folder, checked)) {
        DebugTrace() << "User not opened, the folder is not a user's folder: " << folder << "\n";
        return;
    }
    if (reset)
        m_deviceValues.reset();
    // The cache hands out the logs of the user just opened, and so loads
    // them through this manager.
    if (LogManager* cache = logCache()) {
        cache->clear();
        cache->setLogFactory(&m_logFactory);
    }
    detachModelObservers();
    loadUser(checked);
    // Before the descriptor check: a replace cut short may have left a file
    // the index does not name.
    ReplaceJournal::finishInterrupted(m_userFolder, m_logDescriptors.get());
    checkLogDescriptors();
    attachModelObservers();
}

// The parts attach and detach in one fixed order: activities, units, preferences.
void UserManagerImp::detachModelObservers() {
    m_activities.detachObservers();
    m_units.detachObservers();
    m_preferences.detachObservers();
}

void UserManagerImp::attachModelObservers() {
    m_activities.attachObservers();
    m_units.attachObservers();
    m_preferences.attachObservers();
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
    m_replacements.clear();
    m_replaceNote.reset();

    m_logDescriptors.set(m_userData->logDescriptors()->get());
    m_activities.load(*m_userData);
    m_units.load(*m_userData);
    m_preferences.load(*m_userData);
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
        std::string text = StringManager::getString(TEXT_PAIR_DEVICE_PERSON) + genderText(deviceMale) + ", " +
                           m_prompt->shortDate(deviceBirthday);
        if (g != 0)
            text += StringManager::getString(TEXT_PAIR_PROFILE_PERSON) + genderText(g == 1) + ", " +
                    m_prompt->shortDate(b);
        text += StringManager::getString(TEXT_PAIR_ACCEPT);
        answer = m_prompt->askOkCancel(StringManager::getString(TEXT_PAIR_DEVICE), text);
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
    m_deviceValues.receive(e.value, *m_userData);
}

void UserManagerImp::onActivityEvent(const SwToolkit::TValueEvent<ActivityEventData>& e) {
    m_activities.onActivityEvent(e.value);
}

void UserManagerImp::renameUser(const std::string& name) {
    if (!m_userData)
        return;
    // The application manager rebuilds its users on the event, which reopens
    // this user; the values the last device reported must survive that.
    const double weight = m_deviceValues.weight().get();
    const double activityLevel = m_deviceValues.activityLevel().get();
    const int maxHr = m_deviceValues.maxHr().get();
    m_userData->userName()->setText(name.c_str());
    m_userData->save();
    SwToolkit::TValueEvent<EditUserName> renamed(EditUserName{name});
    m_deviceValues.weight().set(weight);
    m_deviceValues.activityLevel().set(activityLevel);
    m_deviceValues.maxHr().set(maxHr);
}

bool UserManagerImp::getMonitorUserData(MonitorUserData& data) {
    if (!m_userData)
        return false;
    UserData& user = *m_userData;
    data.hrZone1 = user.hrZone1()->get();
    data.hrZone2 = user.hrZone2()->get();
    data.hrZone3 = user.hrZone3()->get();
    data.hrZone4 = user.hrZone4()->get();
    data.hrLowLimit = user.hrLowLimit()->get();
    data.hrHighLimit = user.hrHighLimit()->get();
    data.beltId = user.beltId()->get();
    data.maxHr = user.maxHr()->get();
    return true;
}

void UserManagerImp::onCreateNewUser(const SwToolkit::TValueEvent<CreateNewUser>& e) {
    const CreateNewUser payload = e.value;
    std::string folder;
    if (!UserFolder::folderPath(payload.basePath, payload.name, folder)) {
        DebugTrace() << "New user refused, the name cannot be a folder: " << payload.name << "\n";
        return;
    }
    if (AppManager::isReservedName(payload.name)) {
        DebugTrace() << "New user refused, the name is reserved: " << payload.name << "\n";
        return;
    }
    std::error_code ec;
    const std::string path = folder.substr(0, folder.size() - 1);
    const bool made = std::filesystem::create_directory(path, ec); // an existing one is used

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
    user.activities()->set({starterActivity(1, TEXT_UNDEFINED_ACTIVITY, 0x0000FF),
                            starterActivity(2, TEXT_RUNNING, 0xFFFF00),
                            starterActivity(3, TEXT_BIKING, 0x00FF00)});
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
    user.save();
    if (const int error = user.lastSaveError(); error != 0) {
        DebugTrace() << "New user's data could not be written: " << folder << UserData::FILE_NAME << ": "
                     << std::strerror(error) << "\n";
        // A folder without its file would open as an empty user: it goes
        // again, and the caller learns why.
        if (made)
            std::filesystem::remove(path, ec);
        if (payload.error)
            *payload.error = error;
    }
}

} // namespace Norvak::Training
