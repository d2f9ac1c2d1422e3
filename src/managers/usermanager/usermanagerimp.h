#pragma once
// The user manager's implementation. Its members are in the order in which
// they are built; the event observers subscribe in that order, so the user
// manager hears its events before views that subscribe later. The behaviour is
// split over usermanagerimp.cpp (construction, opening, device check and
// settings, new users), usermanagerunits.cpp (units, activities, preferences)
// and usermanagerlogs.cpp (log index, creating and storing logs, recycle bin).
#include "managers/deviceevents.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/function.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"
#include "toolkit/valueevent.h"
#include "toolkit/valuemodel.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Training {

class UserManagerImp {
public:
    template <class X>
    using EventProxy = SwToolkit::TValueEventObserverProxy<UserManagerImp, SwToolkit::TValueEvent<X>>;
    template <class E> using ModelProxy = SwToolkit::TMemberObserverProxy<UserManagerImp, E>;
    using BoolEvent = const ModelToolkit::IValueModel<bool>::Event&;
    using SelectionEvent = const ModelToolkit::ISelectionModel::Event&;
    using LengthUnit = UserManager::LengthUnit;
    using WeightUnit = UserManager::WeightUnit;
    using SpeedUnit = UserManager::SpeedUnit;
    using ActivityChoices = UserManager::ActivityChoices;

    UserManagerImp();
    ~UserManagerImp();
    UserManagerImp(const UserManagerImp&) = delete;
    UserManagerImp& operator=(const UserManagerImp&) = delete;

    // Opening a user, the device check and the device settings.
    void openUser(const std::string& folder, bool reset);
    void resetUserModels();
    void detachModelObservers();
    void loadUser(const std::string& folder);
    void attachModelObservers();
    bool checkUser(const SwToolkit::time_type& deviceBirthday, bool deviceMale);
    void onDeviceSettings(const SwToolkit::TValueEvent<const DeviceSettings&>& e);
    void onCreateNewUser(const SwToolkit::TValueEvent<CreateNewUser>& e);

    // Units, activities and preferences.
    void applyWeightUnit(WeightUnit u);
    void applySpeedUnit(SpeedUnit s);
    void onConfirmDeletionsChanged(BoolEvent e);
    void onManualAcceptChanged(BoolEvent e);
    void onFootVrexActivityChanged(SelectionEvent e);
    void onBikeVrexActivityChanged(SelectionEvent e);
    void onGpsVrexActivityChanged(SelectionEvent e);
    void onLengthUnitChanged(SelectionEvent e);
    void onWeightUnitChanged(SelectionEvent e);
    void onSpeedUnitChanged(SelectionEvent e);
    void onActivityEvent(const SwToolkit::TValueEvent<ActivityEventData>& e);
    void rebuildActivityChoices();
    void initActivitySelections();
    void selectEditActivity(int position);
    std::string getActivityName(int id);
    int getActivityColour(int id);
    void renameUser(const std::string& name);
    void storeDeviceHrSettings(const DeviceSettings& settings);
    bool getMonitorUserData(MonitorUserData& data);

    // The log index, creating and storing logs, the recycle bin.
    void checkLogDescriptors();
    void onTimeWindow(const SwToolkit::TValueEvent<TimeWindow>& e);
    void onQueryLogIds(const SwToolkit::TValueEvent<QueryLogIds>& e);
    std::shared_ptr<TrainingLog> createLog(const NewLogHeader& header);
    bool isLogStartRejected(const SwToolkit::time_type& start);
    void addLogDescriptor(int id, const SwToolkit::time_type& start, double trainingEffect);
    void updateLogDescriptor(int id, const SwToolkit::time_type& start, double trainingEffect);
    void removeLogDescriptor(int id);
    TrainingLog* loadLog(const int& id);
    void onStoreLog(const SwToolkit::TValueEvent<StoreLog>& e);
    void onSetLogActivity(const SwToolkit::TValueEvent<SetLogActivity>& e);
    void createRandomLogs(int count);
    void onQueryRecycledLogs(const SwToolkit::TValueEvent<QueryRecycledLogs>& e);
    void onLogsRecycled(const SwToolkit::TValueEvent<LogsRecycled>& e);
    void onLogsRestored(const SwToolkit::TValueEvent<LogsRestored>& e);
    void onLogsDeleted(const SwToolkit::TValueEvent<LogsDeleted>& e);
    void setRecycledState(const std::vector<int>& ids, int value);
    // The path of a log's file without ".dat".
    std::string logPath(int id) const;

    IUserPrompt* m_prompt = nullptr;

    // Event observers, subscribed in this order.
    EventProxy<QueryLogIds> m_queryLogIdsObserver;
    EventProxy<SetLogActivity> m_setLogActivityObserver;
    EventProxy<QueryRecycledLogs> m_queryRecycledLogsObserver;
    EventProxy<const DeviceSettings&> m_deviceSettingsObserver;
    EventProxy<CreateNewUser> m_createNewUserObserver;
    EventProxy<TimeWindow> m_timeWindowObserver;
    EventProxy<LogsRecycled> m_logsRecycledObserver;
    EventProxy<LogsRestored> m_logsRestoredObserver;
    EventProxy<LogsDeleted> m_logsDeletedObserver;

    // Model observers, attached to the Imp's own models except while a user opens.
    ModelProxy<BoolEvent> m_confirmDeletionsObserver;
    ModelProxy<BoolEvent> m_manualAcceptObserver;
    ModelProxy<SelectionEvent> m_footVrexActivityObserver;
    ModelProxy<SelectionEvent> m_bikeVrexActivityObserver;
    ModelProxy<SelectionEvent> m_gpsVrexActivityObserver;
    ModelProxy<SelectionEvent> m_lengthUnitObserver;
    ModelProxy<SelectionEvent> m_weightUnitObserver;
    ModelProxy<SelectionEvent> m_speedUnitObserver;

    EventProxy<ActivityEventData> m_activityEventObserver;
    EventProxy<StoreLog> m_storeLogObserver;

    SwToolkit::TMemberFunction1<UserManagerImp, TrainingLog*, const int&> m_logFactory;
    std::string m_userFolder;
    std::unique_ptr<UserData> m_userData;
    ModelToolkit::TValueModel<std::vector<LogDescriptor>> m_logDescriptors;
    ModelToolkit::TValueModel<std::vector<ActivityDataType>> m_activities;
    ModelToolkit::TValueModel<ActivityDataType> m_editActivity;
    ModelToolkit::TValueModel<ActivityDataType> m_footVrexActivity;
    ModelToolkit::TValueModel<ActivityDataType> m_bikeVrexActivity;
    ModelToolkit::TValueModel<ActivityDataType> m_gpsVrexActivity;
    ModelToolkit::TValueModel<ActivityChoices> m_activityChoices;
    ModelToolkit::TMutableValueSelectionModel<ActivityDataType> m_editActivitySelection;
    ModelToolkit::TMutableValueSelectionModel<ActivityDataType> m_footVrexActivitySelection;
    ModelToolkit::TMutableValueSelectionModel<ActivityDataType> m_bikeVrexActivitySelection;
    ModelToolkit::TMutableValueSelectionModel<ActivityDataType> m_gpsVrexActivitySelection;
    ModelToolkit::TTextModel<> m_editActivityName;
    ModelToolkit::TValueModel<int> m_editActivityColour;
    ModelToolkit::TValueModel<LengthUnit> m_lengthUnit;
    ModelToolkit::TValueModel<std::vector<std::pair<LengthUnit, std::string>>> m_lengthUnitChoices;
    ModelToolkit::TMutableValueSelectionModel<LengthUnit> m_lengthUnitSelection;
    ModelToolkit::TValueModel<WeightUnit> m_weightUnit;
    ModelToolkit::TValueModel<std::vector<std::pair<WeightUnit, std::string>>> m_weightUnitChoices;
    ModelToolkit::TMutableValueSelectionModel<WeightUnit> m_weightUnitSelection;
    ModelToolkit::TValueModel<SpeedUnit> m_speedUnit;
    ModelToolkit::TValueModel<std::vector<std::pair<SpeedUnit, std::string>>> m_speedUnitChoices;
    ModelToolkit::TMutableValueSelectionModel<SpeedUnit> m_speedUnitSelection;
    ModelToolkit::TTextModel<> m_distanceUnitText;
    ModelToolkit::TValueModel<double> m_activityClass;
    ModelToolkit::TValueModel<std::vector<std::pair<double, std::string>>> m_activityClassChoices;
    ModelToolkit::TMutableValueSelectionModel<double> m_activityClassSelection;
    ModelToolkit::TValueModel<bool> m_confirmDeletions;
    ModelToolkit::TValueModel<bool> m_manuallyAcceptConnections;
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
    SwToolkit::TDateTime m_pairingAskedAt = 0.0;
    SwToolkit::time_type m_pairingBirthday{};
    int m_pairingGender = 0;

    // The start times of the log index as date-time numbers, kept in step with
    // m_logDescriptors, so refusing a duplicate start is a lookup.
    std::multiset<SwToolkit::TDateTime> m_startTimes;

    // usermanagerlogs.cpp: refills m_startTimes from m_logDescriptors.
    void rebuildStartTimes();
};

} // namespace Norvak::Training
