#pragma once
// The user manager's implementation: the open user's record and log index,
// the event handlers, and the parts that keep the user's units, activities,
// preferences and the values the last wrist unit reported. The behaviour is
// split over usermanagerimp.cpp (construction, opening, device check and
// settings, new users) and usermanagerlogs.cpp (log index, creating and
// storing logs, recycle bin).
#include "managers/deviceevents.h"
#include "managers/userevents.h"
#include "managers/usermanager/useractivities.h"
#include "managers/usermanager/userdevicevalues.h"
#include "managers/usermanager/usermanager.h"
#include "managers/usermanager/userpreferences.h"
#include "managers/usermanager/userunits.h"
#include "managers/viewevents.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/function.h"
#include "toolkit/observer.h"
#include "toolkit/valueevent.h"
#include "toolkit/valuemodel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Training {

class UserManagerImp {
public:
    UserManagerImp();
    ~UserManagerImp();
    UserManagerImp(const UserManagerImp&) = delete;
    UserManagerImp& operator=(const UserManagerImp&) = delete;

    void setPrompt(IUserPrompt* prompt) { m_prompt = prompt; }
    // Opens the user of `folder`, a folder directly inside the data folder; a
    // folder that is not (a link planted there, for instance) opens nobody.
    void openUser(const std::string& folder, bool reset);
    bool checkUser(const SwToolkit::time_type& deviceBirthday, bool deviceMale);
    // With `replaced` the start that log has is not refused (it is to go
    // once the new log is stored).
    std::shared_ptr<TrainingLog> createLog(const NewLogHeader& header, int replaced = -1);
    int storeNewLog(const std::shared_ptr<TrainingLog>& log);
    bool getMonitorUserData(MonitorUserData& data);
    void renameUser(const std::string& name);
    void createRandomLogs(int count);
    std::string getActivityName(int id) const { return m_activities.activityName(id); }
    int getActivityColour(int id) const { return m_activities.activityColour(id); }
    const std::string& userFolder() const { return m_userFolder; }
    bool isUserOpen() const { return m_userData != nullptr; }

private:
    friend class UserManager;
    // Lets tests reach the parts and the log index without widening this class.
    friend class UserManagerTestSeam;

    template <class X>
    using EventProxy = SwToolkit::TValueEventObserverProxy<UserManagerImp, SwToolkit::TValueEvent<X>>;
    using IndexEvent = const ModelToolkit::IValueModel<std::vector<LogDescriptor>>::Event&;

    // Opening a user, the device check and the device settings.
    void detachModelObservers();
    void attachModelObservers();
    void loadUser(const std::string& folder);
    void onDeviceSettings(const SwToolkit::TValueEvent<const DeviceSettings&>& e);
    void onCreateNewUser(const SwToolkit::TValueEvent<CreateNewUser>& e);
    void onActivityEvent(const SwToolkit::TValueEvent<ActivityEventData>& e);

    // The log index, creating and storing logs, the recycle bin.
    void checkLogDescriptors();
    void onTimeWindow(const SwToolkit::TValueEvent<TimeWindow>& e);
    void onQueryLogIds(const SwToolkit::TValueEvent<QueryLogIds>& e);
    bool isLogStartRejected(const SwToolkit::time_type& start, int replaced);
    void addLogDescriptor(int id, const SwToolkit::time_type& start, double trainingEffect);
    // All three answer 0, or the errno of the index write that failed.
    int updateLogDescriptor(int id, const SwToolkit::time_type& start, double trainingEffect);
    int removeLogDescriptor(int id);
    // The index entry of a stored log: a replacement's entry takes the place
    // of the replaced log's in one write, so that no kill leaves both; a
    // failed write leaves the index as it was.
    int indexStoredLog(int id, const SwToolkit::time_type& start, double trainingEffect);
    // Hands the entry of log `id`, its start already out of the lookup, to
    // `change` (which may drop it) and writes the index; 0 when the log has
    // no entry.
    using IndexChange =
        std::function<void(std::vector<LogDescriptor>& list, std::vector<LogDescriptor>::iterator entry)>;
    int changeLogDescriptor(int id, const IndexChange& change);
    // Hands the changed index to the record (saved when asked) and to the
    // model; the start lookup, which the caller brought up to date, stays in
    // step if it was before. 0, or the errno of the failed save.
    int setLogDescriptors(const std::vector<LogDescriptor>& list, bool save);
    // Writes the user's record; 0 when it is on disk, else the errno.
    int saveUserData();
    TrainingLog* loadLog(const int& id);
    void onStoreLog(const SwToolkit::TValueEvent<StoreLog>& e);
    // Takes a log out of the cache, the index and the folder for good;
    // soleHolder: nobody but the cache may still hold it.
    void deleteLog(int id, bool soleHolder);
    // Writes down, before a replace changes anything, which two logs it
    // touches; 0, or the errno of the failed write.
    int beginReplace(int newId, int oldId);
    // A log of the replace note is gone: the replace is over.
    void endReplace(int goneId);
    void onSetLogActivity(const SwToolkit::TValueEvent<SetLogActivity>& e);
    void onQueryRecycledLogs(const SwToolkit::TValueEvent<QueryRecycledLogs>& e);
    void onLogsRecycled(const SwToolkit::TValueEvent<LogsRecycled>& e);
    void onLogsRestored(const SwToolkit::TValueEvent<LogsRestored>& e);
    void onLogsDeleted(const SwToolkit::TValueEvent<LogsDeleted>& e);
    void setRecycledState(const std::vector<int>& ids, int value);
    void onIndexChanged(IndexEvent e);
    // Refills m_startTimes from m_logDescriptors.
    void rebuildStartTimes();
    // The path of a log's file without ".dat".
    std::string logPath(int id) const;

    IUserPrompt* m_prompt = nullptr;
    SwToolkit::TMemberFunction1<UserManagerImp, TrainingLog*, const int&> m_logFactory;
    std::string m_userFolder;
    std::unique_ptr<UserData> m_userData;
    ModelToolkit::TValueModel<std::vector<LogDescriptor>> m_logDescriptors;
    UserActivities m_activities;
    UserUnits m_units;
    UserPreferences m_preferences;
    UserDeviceValues m_deviceValues;
    SwToolkit::TDateTime m_pairingAskedAt = 0.0;
    SwToolkit::time_type m_pairingBirthday{};
    int m_pairingGender = 0;

    // The start times of the log index as date-time numbers, so refusing a
    // duplicate start is a lookup. Every change of the index counts up
    // m_indexVersion; the lookup is in step while m_startTimesVersion equals it.
    std::multiset<SwToolkit::TDateTime> m_startTimes;
    // New logs not yet stored that are to replace a log: new id, old id.
    // They enter the index only when stored, in the old log's place.
    std::map<int, int> m_replacements;
    // The pair the replace note on disk names, until the replace is over.
    std::optional<std::pair<int, int>> m_replaceNote;
    std::uint64_t m_indexVersion = 0;
    std::uint64_t m_startTimesVersion = 0;
    SwToolkit::TMemberObserverProxy<UserManagerImp, IndexEvent> m_indexObserver;

    // Event observers, built last and subscribed in this order, which is the
    // order callers rely on: the user manager hears its events before views
    // that subscribe later. Keep the order when adding one.
    EventProxy<QueryLogIds> m_queryLogIdsObserver;
    EventProxy<SetLogActivity> m_setLogActivityObserver;
    EventProxy<QueryRecycledLogs> m_queryRecycledLogsObserver;
    EventProxy<const DeviceSettings&> m_deviceSettingsObserver;
    EventProxy<CreateNewUser> m_createNewUserObserver;
    EventProxy<TimeWindow> m_timeWindowObserver;
    EventProxy<LogsRecycled> m_logsRecycledObserver;
    EventProxy<LogsRestored> m_logsRestoredObserver;
    EventProxy<LogsDeleted> m_logsDeletedObserver;
    EventProxy<ActivityEventData> m_activityEventObserver;
    EventProxy<StoreLog> m_storeLogObserver;
};

} // namespace Norvak::Training
