/*
 * Keeps the user's units, activities and heart rate settings in step between the selection models,
 * the stored user record and the units shared through the Units namespace. A unit handler checks
 * that a user is open and the index is valid, writes the choice to m_userData and saves it; weight
 * and speed then also switch the shared unit and publish the change. Activity edits go to both
 * m_activities and the record, after which the choices and selections are rebuilt from
 * m_activities. Heart rate values from a device pass a range check on the way in and are read back
 * from the record.
 */
#include "managers/usermanager/usermanagerimp.h"

#include "toolkit/debugtrace.h"
#include "toolkit/stringmanager.h"
#include "toolkit/valueevent.h"

namespace Norvak::Training {

namespace {

using ActivitySelection = ModelToolkit::TMutableValueSelectionModel<ActivityDataType>;
using ActivityValue = ModelToolkit::TValueModel<ActivityDataType>;
using DistanceUnit = Units::DistanceUnit::unit_type;

// What a wrist unit's own settings check allows.
constexpr int HR_MIN = 30;
// Both ends are allowed: inRange accepts 30 and 240 and refuses 29 and 241.
constexpr int HR_MAX = 240;
constexpr int ZONE_MAX = 100; // percent of the maximum heart rate

// The longest activity name the editor stores, cut at a character boundary.
constexpr std::size_t MAX_EDITED_NAME = 49;

// The id -1 is also what a sensor's stored id holds when it has no default activity.
ActivityDataType noActivity() {
    ActivityDataType none;
    none.id = -1;
    return none;
}

std::string cutName(std::string name) {
    if (name.size() <= MAX_EDITED_NAME)
        return name;
    // name[n] is the first byte to be dropped. If it is a UTF-8 continuation byte (binary
    // 10xxxxxx), the cut would split a character, so n moves back to that character's lead byte.
    // With a two-byte character at positions 48 and 49, n goes from 49 to 48 and the whole
    // character is dropped.
    std::size_t n = MAX_EDITED_NAME;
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
    // All three members must belong to the same sensor. They are borrowed from the manager and the
    // open user record, so a Sensor must not outlive either.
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
    if (!activity)
        return;
    // Copied out because the pointer leads into the selection's entries, which the setters below
    // should not have to leave alone.
    const int id = activity->id;
    for (Sensor* other : {&other1, &other2}) {
        const ActivityDataType* shown = shownActivity(other->selection);
        // The comparison goes by what the other selection shows, not by its stored id. Two
        // selections showing nothing never match, since shownActivity gives null for them.
        if (shown && shown->id == id) {
            other->storedId->set(-1);
            other->value.set(noActivity());
        }
    }
    // The new id is stored after the others are cleared, and one save writes the whole exchange,
    // so the file does not get a state with the activity taken from one sensor but not yet given
    // to the other.
    chosen.storedId->set(id);
    user.save();
}

template <class U> bool inRange(U value, int low, int high) {
    const int v = static_cast<int>(value);
    return v >= low && v <= high;
}

// Stores a device value only when the settings allow it.
void storeChecked(ModelToolkit::IValueModel<unsigned char>* field, unsigned char value, int low, int high,
                  const char* name) {
    // A refused value leaves the field as it was: a limit of 250 is traced and the earlier limit
    // stays. The cast in the trace prints the value as a number instead of a character.
    if (inRange(value, low, high))
        field->set(value);
    else
        DebugTrace() << "Device value out of range, not stored: " << name << " " << int(value) << "\n";
}

} // namespace

void UserManagerImp::applyWeightUnit(WeightUnit u) {
    if (Units::WeightUnit::currentUnit() == u)
        return;
    // Set before the event, so a listener that asks for the current unit already gets the new one.
    Units::WeightUnit::currentUnit() = u;
    SwToolkit::TValueEvent<WeightUnit> changed(u);
}

void UserManagerImp::applySpeedUnit(SpeedUnit s) {
    // Only a real change is published, but the distance text below is set on every call, so it is
    // right even when the unit already matched.
    if (Units::CurrentSpeedUnit() != s) {
        Units::CurrentSpeedUnit() = s;
        SwToolkit::TValueEvent<SpeedUnit> changed(s);
    }
    // The distance unit follows from the speed unit. Going from kmh to minPerKm publishes a speed
    // change but no distance change, as both mean km; any unit other than these two means miles.
    const bool metric = s == SpeedUnit::kmh || s == SpeedUnit::minPerKm;
    m_distanceUnitText.setText(metric ? "km" : "mile");
    const DistanceUnit d = metric ? DistanceUnit::km : DistanceUnit::mi;
    if (Units::CurrentDistanceUnit() != d) {
        Units::CurrentDistanceUnit() = d;
        SwToolkit::TValueEvent<DistanceUnit> changed(d);
    }
}

void UserManagerImp::onConfirmDeletionsChanged(BoolEvent) {
    if (!m_userData)
        return;
    m_userData->alwaysConfirmDeletions()->set(m_confirmDeletions.get());
    m_userData->save();
}

void UserManagerImp::onManualAcceptChanged(BoolEvent) {
    if (!m_userData)
        return;
    m_userData->manuallyAcceptIncomingConnections()->set(m_manuallyAcceptConnections.get());
    m_userData->save();
}

void UserManagerImp::onFootVrexActivityChanged(SelectionEvent) {
    if (!m_userData)
        return;
    UserData& u = *m_userData;
    // The first sensor is the one just chosen and keeps the activity; the order of the other two
    // makes no difference.
    defaultActivityChanged(u, {m_footVrexActivitySelection, m_footVrexActivity, u.footVrexActivityId()},
                           {m_bikeVrexActivitySelection, m_bikeVrexActivity, u.bikeVrexActivityId()},
                           {m_gpsVrexActivitySelection, m_gpsVrexActivity, u.gpsVrexActivityId()});
}

void UserManagerImp::onBikeVrexActivityChanged(SelectionEvent) {
    if (!m_userData)
        return;
    UserData& u = *m_userData;
    defaultActivityChanged(u, {m_bikeVrexActivitySelection, m_bikeVrexActivity, u.bikeVrexActivityId()},
                           {m_footVrexActivitySelection, m_footVrexActivity, u.footVrexActivityId()},
                           {m_gpsVrexActivitySelection, m_gpsVrexActivity, u.gpsVrexActivityId()});
}

void UserManagerImp::onGpsVrexActivityChanged(SelectionEvent) {
    if (!m_userData)
        return;
    UserData& u = *m_userData;
    defaultActivityChanged(u, {m_gpsVrexActivitySelection, m_gpsVrexActivity, u.gpsVrexActivityId()},
                           {m_footVrexActivitySelection, m_footVrexActivity, u.footVrexActivityId()},
                           {m_bikeVrexActivitySelection, m_bikeVrexActivity, u.bikeVrexActivityId()});
}

void UserManagerImp::onLengthUnitChanged(SelectionEvent) {
    const int i = m_lengthUnitSelection.selected();
    if (!m_userData || i < 0 || i >= m_lengthUnitSelection.count())
        return;
    // The height unit is only recorded; unlike weight and speed it has no shared unit to switch
    // here.
    m_userData->heightUnit()->set(m_lengthUnitSelection.entries()[static_cast<std::size_t>(i)].first);
    m_userData->save();
}

void UserManagerImp::onWeightUnitChanged(SelectionEvent) {
    const int i = m_weightUnitSelection.selected();
    if (!m_userData || i < 0 || i >= m_weightUnitSelection.count())
        return;
    m_userData->weightUnit()->set(m_weightUnitSelection.entries()[static_cast<std::size_t>(i)].first);
    m_userData->save();
    // Applied from the record, so the shared unit matches what the record now holds.
    applyWeightUnit(m_userData->weightUnit()->get());
}

void UserManagerImp::onSpeedUnitChanged(SelectionEvent) {
    const int i = m_speedUnitSelection.selected();
    if (!m_userData || i < 0 || i >= m_speedUnitSelection.count())
        return;
    m_userData->speedUnit()->set(m_speedUnitSelection.entries()[static_cast<std::size_t>(i)].first);
    m_userData->save();
    applySpeedUnit(m_userData->speedUnit()->get());
}

void UserManagerImp::onActivityEvent(const SwToolkit::TValueEvent<ActivityEventData>& e) {
    if (!m_userData)
        return;
    UserData& user = *m_userData;
    const ActivityAction action = e.value.action;
    if (action == ActivityAction::Add) {
        // The id comes from a counter, not from the list's size, so deleting an activity does not
        // free its id for the next one. With the counter at 7, the new activity gets 7 and the
        // counter moves to 8.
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
        // The new activity was appended, so its position is the last one. m_activities must
        // already hold the new list, because the choices are rebuilt from it.
        selectEditActivity(static_cast<int>(list.size()) - 1);
        return;
    }
    if (action != ActivityAction::Delete && action != ActivityAction::Edit)
        return;

    // The event carries only the action; the activity it applies to is the one currently in
    // m_editActivity.
    const int editedId = m_editActivity.get().id;
    std::vector<ActivityDataType> list = user.activities()->get();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != editedId)
            continue;
        if (action == ActivityAction::Delete) {
            // Sensors that had this activity as default lose it in the same save, or the record
            // would keep an id that no activity has.
            for (ModelToolkit::IValueModel<int>* stored :
                 {user.footVrexActivityId(), user.bikeVrexActivityId(), user.gpsVrexActivityId()}) {
                if (stored->get() == editedId)
                    stored->set(-1);
            }
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            list[i].colour = m_editActivityColour.get();
            const std::string name = editedName(m_editActivityName);
            // Compared after cutting, so a long name whose first part is unchanged does not count
            // as a new name.
            if (list[i].nameText() != name)
                list[i].setName(name);
        }
        m_activities.set(list);
        user.activities()->set(list);
        user.save();
        // The first activity is never deleted, so a deleted one always has a predecessor.
        selectEditActivity(action == ActivityAction::Delete ? static_cast<int>(i) - 1 : static_cast<int>(i));
        break;
    }
    // Also reached when no activity had the edited id. Add returns earlier and does not publish
    // this.
    SwToolkit::TValueEvent<RefreshLogViews> refresh(RefreshLogViews{});
}

void UserManagerImp::rebuildActivityChoices() {
    const int footId = m_userData ? m_userData->footVrexActivityId()->get() : -1;
    const int bikeId = m_userData ? m_userData->bikeVrexActivityId()->get() : -1;
    const int gpsId = m_userData ? m_userData->gpsVrexActivityId()->get() : -1;
    // Cleared first, so a sensor whose stored id matches no activity ends up with none. The chain
    // below gives an activity to one sensor at most: if foot and bike both store 3, foot gets it
    // and bike stays empty.
    m_footVrexActivity.set(noActivity());
    m_bikeVrexActivity.set(noActivity());
    m_gpsVrexActivity.set(noActivity());
    ActivityChoices choices;
    for (const ActivityDataType& a : m_activities.get()) {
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

void UserManagerImp::initActivitySelections() {
    rebuildActivityChoices();
    m_editActivitySelection.setItems(m_activityChoices.get());
}

void UserManagerImp::selectEditActivity(int position) {
    rebuildActivityChoices();
    const std::vector<ActivityDataType> list = m_activities.get();
    // A position outside the list, such as -1, leaves m_editActivity unchanged; the selections
    // still get the new choices.
    if (position >= 0 && static_cast<std::size_t>(position) < list.size())
        m_editActivity.set(list[static_cast<std::size_t>(position)]);
    const ActivityChoices choices = m_activityChoices.get();
    m_editActivitySelection.setItems(choices);
    m_footVrexActivitySelection.setItems(choices);
    m_bikeVrexActivitySelection.setItems(choices);
    m_gpsVrexActivitySelection.setItems(choices);
}

std::string UserManagerImp::getActivityName(int id) {
    for (const auto& [activity, name] : m_activityChoices.get()) {
        if (activity.id == id)
            return name;
    }
    // An id without an activity gets this general text instead of an empty name.
    return SwToolkit::StringManager::getString(1900);
}

int UserManagerImp::getActivityColour(int id) {
    const ActivityChoices choices = m_activityChoices.get();
    for (const auto& choice : choices) {
        if (choice.first.id == id)
            return choice.first.colour;
    }
    // An unknown id takes the first activity's colour, or 0 when there are no activities at all.
    return choices.empty() ? 0 : choices.front().first.colour;
}

void UserManagerImp::renameUser(const std::string& name) {
    if (!m_userData)
        return;
    // The application manager rebuilds its users on the event, which reopens
    // this user; the values the last device reported must survive that.
    const double weight = m_weight.get();
    const double activityLevel = m_activityLevel.get();
    const int maxHr = m_maxHr.get();
    m_userData->userName()->setText(name.c_str());
    // Saved before the event, so that reopening the user finds the new name on file.
    m_userData->save();
    SwToolkit::TValueEvent<EditUserName> renamed(EditUserName{name});
    // Restored from the local copies once the event has been handled. m_userData is not touched
    // again here, as the reopening may have replaced it.
    m_weight.set(weight);
    m_activityLevel.set(activityLevel);
    m_maxHr.set(maxHr);
}

void UserManagerImp::storeDeviceHrSettings(const DeviceSettings& s) {
    if (!m_userData)
        return;
    UserData& user = *m_userData;
    // Each field is checked on its own: a zone of 120 is skipped while the other values are still
    // stored, and one save at the end covers them all.
    storeChecked(user.hrZone1(), s.hrZone1, 0, ZONE_MAX, "HRZONE1");
    storeChecked(user.hrZone2(), s.hrZone2, 0, ZONE_MAX, "HRZONE2");
    storeChecked(user.hrZone3(), s.hrZone3, 0, ZONE_MAX, "HRZONE3");
    storeChecked(user.hrZone4(), s.hrZone4, 0, ZONE_MAX, "HRZONE4");
    storeChecked(user.hrLowLimit(), s.hrLowLimit, HR_MIN, HR_MAX, "HRLOWLIMIT");
    storeChecked(user.hrHighLimit(), s.hrHighLimit, HR_MIN, HR_MAX, "HRHIGHLIMIT");
    user.beltId()->set(s.beltId); // every 16-bit value names a belt
    storeChecked(user.maxHr(), s.maxHr, HR_MIN, HR_MAX, "MAXHR");
    user.save();
}

bool UserManagerImp::getMonitorUserData(MonitorUserData& data) {
    // Without a user, data is left untouched, so the caller must look at the result before using
    // it.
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

} // namespace Norvak::Training
