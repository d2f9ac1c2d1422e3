/*
 * Keeps the open user's activity list, its editor and the three sensor defaults in step with the
 * user's record. load copies the list out of the record; onActivityEvent changes it, writes it to
 * both places, saves, and has selectEditActivity rebuild the choices and pass them to the four
 * selections. Once attachObservers has run, a choice in a sensor's selection reaches
 * defaultActivityChanged, which stores the ids and saves. Until load has set m_user, these events
 * do nothing.
 */
#include "managers/usermanager/useractivities.h"

#include "managers/viewevents.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

namespace Norvak::Training {

namespace {

using ActivitySelection = UserActivities::Selection;
using ActivityValue = ModelToolkit::TValueModel<ActivityDataType>;

// The longest activity name the editor stores, cut at a character boundary.
constexpr std::size_t MAX_EDITED_NAME = 49;

// Stands for "no default": its id equals the -1 stored for a sensor that has none.
ActivityDataType noActivity() {
    ActivityDataType none;
    none.id = -1;
    return none;
}

std::string cutName(std::string name) {
    if (name.size() <= MAX_EDITED_NAME)
        return name;
    std::size_t n = MAX_EDITED_NAME;
    // name[n] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's lead byte: with a two-byte character at 48 and 49, n goes from 49 to 48 and the
    // whole character is left out.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    name.resize(n);
    return name;
}

std::string editedName(const ModelToolkit::TTextModel<>& model) {
    return cutName(model.text());
}

// A sensor's default activity: its selection, its value and its stored id.
struct Sensor {
    // References, so a Sensor passed by value still changes the members of UserActivities.
    ActivitySelection& selection;
    ActivityValue& value;
    ModelToolkit::IValueModel<int>* storedId;
};

// The activity a selection shows, or null when it shows none. Each selection
// answers from its own copy of the choices, so this holds while the choices
// are being replaced and the selections follow one after the other.
const ActivityDataType* shownActivity(const ActivitySelection& s) {
    const int i = s.selected();
    if (i < 0 || i >= s.count())
        return nullptr;
    return &s.entries()[static_cast<std::size_t>(i)].first;
}

// One activity is the default of at most one sensor: choosing it for one
// takes it from the others.
void defaultActivityChanged(UserData& user, Sensor chosen, Sensor other1, Sensor other2) {
    const ActivityDataType* activity = shownActivity(chosen.selection);
    // A selection that shows nothing changes no stored id and saves nothing.
    if (!activity)
        return;
    const int id = activity->id;
    for (Sensor* other : {&other1, &other2}) {
        const ActivityDataType* shown = shownActivity(other->selection);
        // With foot on 2 and bike on 3, choosing 3 for foot sets bike's stored id to -1 and its
        // value to none; foot's id then becomes 3, and one save covers both.
        if (shown && shown->id == id) {
            other->storedId->set(-1);
            other->value.set(noActivity());
        }
    }
    chosen.storedId->set(id);
    user.save();
}

} // namespace

// The selections take the addresses of the values and of the shared choices, so those members must
// stay declared before them in the class.
UserActivities::UserActivities()
    : m_editActivitySelection(&m_editActivity, &m_activityChoices),
      m_footVrexActivitySelection(&m_footVrexActivity, &m_activityChoices),
      m_bikeVrexActivitySelection(&m_bikeVrexActivity, &m_activityChoices),
      m_gpsVrexActivitySelection(&m_gpsVrexActivity, &m_activityChoices),
      m_footVrexActivityObserver(this, &UserActivities::onFootVrexActivityChanged),
      m_bikeVrexActivityObserver(this, &UserActivities::onBikeVrexActivityChanged),
      m_gpsVrexActivityObserver(this, &UserActivities::onGpsVrexActivityChanged) {}

// m_user and m_activities are both set before the choices are built, because
// rebuildActivityChoices reads the sensor ids from the one and the list from the other.
void UserActivities::load(UserData& user) {
    m_user = &user;
    m_activities.set(user.activities()->get());
    initActivitySelections();
}

void UserActivities::attachObservers() {
    m_footVrexActivitySelection.attach(&m_footVrexActivityObserver);
    m_bikeVrexActivitySelection.attach(&m_bikeVrexActivityObserver);
    m_gpsVrexActivitySelection.attach(&m_gpsVrexActivityObserver);
}

void UserActivities::detachObservers() {
    m_footVrexActivitySelection.detach(&m_footVrexActivityObserver);
    m_bikeVrexActivitySelection.detach(&m_bikeVrexActivityObserver);
    m_gpsVrexActivitySelection.detach(&m_gpsVrexActivityObserver);
}

// The sensor that changed goes first; the order of the other two makes no difference, as both are
// treated alike.
void UserActivities::onFootVrexActivityChanged(SelectionEvent) {
    if (!m_user)
        return;
    UserData& u = *m_user;
    defaultActivityChanged(u, {m_footVrexActivitySelection, m_footVrexActivity, u.footVrexActivityId()},
                           {m_bikeVrexActivitySelection, m_bikeVrexActivity, u.bikeVrexActivityId()},
                           {m_gpsVrexActivitySelection, m_gpsVrexActivity, u.gpsVrexActivityId()});
}

void UserActivities::onBikeVrexActivityChanged(SelectionEvent) {
    if (!m_user)
        return;
    UserData& u = *m_user;
    defaultActivityChanged(u, {m_bikeVrexActivitySelection, m_bikeVrexActivity, u.bikeVrexActivityId()},
                           {m_footVrexActivitySelection, m_footVrexActivity, u.footVrexActivityId()},
                           {m_gpsVrexActivitySelection, m_gpsVrexActivity, u.gpsVrexActivityId()});
}

void UserActivities::onGpsVrexActivityChanged(SelectionEvent) {
    if (!m_user)
        return;
    UserData& u = *m_user;
    defaultActivityChanged(u, {m_gpsVrexActivitySelection, m_gpsVrexActivity, u.gpsVrexActivityId()},
                           {m_footVrexActivitySelection, m_footVrexActivity, u.footVrexActivityId()},
                           {m_bikeVrexActivitySelection, m_bikeVrexActivity, u.bikeVrexActivityId()});
}

void UserActivities::onActivityEvent(const ActivityEventData& e) {
    if (!m_user)
        return;
    UserData& user = *m_user;
    const ActivityAction action = e.action;
    if (action == ActivityAction::Add) {
        // Ids come from a stored counter that a delete does not lower: at 7 the new activity gets
        // 7 and the counter moves to 8, even if 7 is deleted later.
        const int id = user.nextActivityIndex()->get();
        ActivityDataType added;
        added.id = id;
        added.setName(editedName(m_editActivityName));
        added.colour = 255;
        std::vector<ActivityDataType> list = m_activities.get();
        list.push_back(added);
        m_activities.set(list);
        user.activities()->set(list);
        user.nextActivityIndex()->set(id + 1);
        user.save();
        selectEditActivity(static_cast<int>(list.size()) - 1);
        return;
    }
    if (action != ActivityAction::Delete && action != ActivityAction::Edit)
        return;

    // The activity is looked up by id, not by position. Without a match nothing is stored, but the
    // code after the loop still runs.
    const int editedId = m_editActivity.get().id;
    std::vector<ActivityDataType> list = user.activities()->get();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != editedId)
            continue;
        if (action == ActivityAction::Delete) {
            for (ModelToolkit::IValueModel<int>* stored :
                 {user.footVrexActivityId(), user.bikeVrexActivityId(), user.gpsVrexActivityId()}) {
                // Must happen before selectEditActivity, whose rebuild reads these ids; otherwise
                // a sensor would keep the id of an activity that is no longer listed.
                if (stored->get() == editedId)
                    stored->set(-1);
            }
            // Erasing shifts the later entries, which is harmless here because the loop ends after
            // this match.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            list[i].colour = m_editActivityColour.get();
            const std::string name = editedName(m_editActivityName);
            if (list[i].nameText() != name)
                list[i].setName(name);
        }
        // Both copies are set before selectEditActivity, which works from m_activities.
        m_activities.set(list);
        user.activities()->set(list);
        user.save();
        // The first activity is never deleted, so a deleted one always has a predecessor.
        selectEditActivity(action == ActivityAction::Delete ? static_cast<int>(i) - 1 : static_cast<int>(i));
        break;
    }
    SwToolkit::TValueEvent<RefreshLogViews> refresh(RefreshLogViews{});
}

// The first distance that is not zero decides, in the order foot, bike, GPS: bike 500 and GPS 480
// give the bike's default. If that sensor has no default the result is -1; the next sensor is not
// asked.
int UserActivities::activityForNewLog(const NewLogHeader& header) const {
    if (header.footDistance != 0)
        return m_footVrexActivity.get().id;
    if (header.bikeDistance != 0)
        return m_bikeVrexActivity.get().id;
    if (header.gpsDistance != 0)
        return m_gpsVrexActivity.get().id;
    return 1;
}

void UserActivities::rebuildActivityChoices() {
    const int footId = m_user ? m_user->footVrexActivityId()->get() : -1;
    const int bikeId = m_user ? m_user->bikeVrexActivityId()->get() : -1;
    const int gpsId = m_user ? m_user->gpsVrexActivityId()->get() : -1;
    // Cleared first, so a sensor whose id is not in the list ends with no activity.
    m_footVrexActivity.set(noActivity());
    m_bikeVrexActivity.set(noActivity());
    m_gpsVrexActivity.set(noActivity());
    ActivityChoices choices;
    for (const ActivityDataType& a : m_activities.get()) {
        // An activity goes to one sensor at most: with foot and bike both stored as 4, foot gets
        // it and bike stays empty. The stored ids are not changed here.
        if (a.id == footId)
            m_footVrexActivity.set(a);
        else if (a.id == bikeId)
            m_bikeVrexActivity.set(a);
        else if (a.id == gpsId)
            m_gpsVrexActivity.set(a);
        choices.emplace_back(a, a.nameText());
    }
    m_activityChoices.set(choices);
}

void UserActivities::initActivitySelections() {
    rebuildActivityChoices();
    m_editActivitySelection.setItems(m_activityChoices.get());
}

void UserActivities::selectEditActivity(int position) {
    rebuildActivityChoices();
    const std::vector<ActivityDataType> list = m_activities.get();
    // A position outside the list, such as -1, leaves the edited activity as it was; the
    // selections still get the new choices.
    if (position >= 0 && static_cast<std::size_t>(position) < list.size())
        m_editActivity.set(list[static_cast<std::size_t>(position)]);
    const ActivityChoices choices = m_activityChoices.get();
    m_editActivitySelection.setItems(choices);
    m_footVrexActivitySelection.setItems(choices);
    m_bikeVrexActivitySelection.setItems(choices);
    m_gpsVrexActivitySelection.setItems(choices);
}

// An id that is not among the choices, -1 included, gives the text for an undefined activity.
std::string UserActivities::activityName(int id) const {
    for (const auto& [activity, name] : m_activityChoices.get()) {
        if (activity.id == id)
            return name;
    }
    return SwToolkit::StringManager::getString(TEXT_UNDEFINED_ACTIVITY);
}

int UserActivities::activityColour(int id) const {
    const ActivityChoices choices = m_activityChoices.get();
    for (const auto& choice : choices) {
        if (choice.first.id == id)
            return choice.first.colour;
    }
    // Unlike activityName, an unknown id borrows from the first activity here; 0 is returned only
    // when there are no choices at all.
    return choices.empty() ? 0 : choices.front().first.colour;
}

} // namespace Norvak::Training
