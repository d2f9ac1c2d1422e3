#pragma once
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/userdata.h"
#include "toolkit/observer.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"
#include "toolkit/valueevent.h"
#include "toolkit/valuemodel.h"

#include <string>
#include <vector>

namespace Norvak::Training {

// The open user's activities: the list, the editor of one activity (add,
// edit, delete) and the default activity of each speed sensor (foot pod,
// bike sensor, GPS).
class UserActivities {
public:
    using ActivityChoices = UserManager::ActivityChoices;
    using SelectionEvent = const ModelToolkit::ISelectionModel::Event&;
    using Selection = ModelToolkit::TMutableValueSelectionModel<ActivityDataType>;

    UserActivities();
    UserActivities(const UserActivities&) = delete;
    UserActivities& operator=(const UserActivities&) = delete;

    // Takes over the activities of a newly opened user; `user` outlives the next load.
    void load(UserData& user);
    void attachObservers();
    void detachObservers();

    // Add, edit or delete the activity in the editor.
    void onActivityEvent(const ActivityEventData& e);
    // The activity of a new log: that of the first sensor that measured a
    // distance, else the first activity.
    int activityForNewLog(const NewLogHeader& header) const;
    std::string activityName(int id) const;
    int activityColour(int id) const;

    Selection& editSelection() { return m_editActivitySelection; }
    Selection& footSelection() { return m_footVrexActivitySelection; }
    Selection& bikeSelection() { return m_bikeVrexActivitySelection; }
    Selection& gpsSelection() { return m_gpsVrexActivitySelection; }
    ModelToolkit::TValueModel<ActivityDataType>& footActivity() { return m_footVrexActivity; }
    ModelToolkit::TValueModel<ActivityDataType>& bikeActivity() { return m_bikeVrexActivity; }
    ModelToolkit::TValueModel<ActivityDataType>& gpsActivity() { return m_gpsVrexActivity; }
    ModelToolkit::TValueModel<ActivityChoices>& choices() { return m_activityChoices; }
    ModelToolkit::TTextModel<>& editName() { return m_editActivityName; }
    ModelToolkit::TValueModel<int>& editColour() { return m_editActivityColour; }

private:
    using ModelProxy = SwToolkit::TMemberObserverProxy<UserActivities, SelectionEvent>;

    void onFootVrexActivityChanged(SelectionEvent e);
    void onBikeVrexActivityChanged(SelectionEvent e);
    void onGpsVrexActivityChanged(SelectionEvent e);
    void rebuildActivityChoices();
    void initActivitySelections();
    void selectEditActivity(int position);

    UserData* m_user = nullptr;
    ModelToolkit::TValueModel<std::vector<ActivityDataType>> m_activities;
    ModelToolkit::TValueModel<ActivityDataType> m_editActivity;
    ModelToolkit::TValueModel<ActivityDataType> m_footVrexActivity;
    ModelToolkit::TValueModel<ActivityDataType> m_bikeVrexActivity;
    ModelToolkit::TValueModel<ActivityDataType> m_gpsVrexActivity;
    ModelToolkit::TValueModel<ActivityChoices> m_activityChoices;
    Selection m_editActivitySelection;
    Selection m_footVrexActivitySelection;
    Selection m_bikeVrexActivitySelection;
    Selection m_gpsVrexActivitySelection;
    ModelToolkit::TTextModel<> m_editActivityName;
    ModelToolkit::TValueModel<int> m_editActivityColour;
    ModelProxy m_footVrexActivityObserver;
    ModelProxy m_bikeVrexActivityObserver;
    ModelProxy m_gpsVrexActivityObserver;
};

} // namespace Norvak::Training
