/*
 * Carries the open user's unit choices between the user record, the selections and the
 * program-wide current units. Loading fills the selections from the record and applies the weight
 * and speed units. Later a selection change reaches a handler, which stores the chosen unit, saves
 * the record and, for weight and speed, applies it. Applying publishes an event only when the
 * current unit really changes.
 */
#include "managers/usermanager/userunits.h"

#include "storage/userdata.h"
#include "toolkit/units.h"
#include "toolkit/valueevent.h"

namespace Norvak::Training {

namespace {
using DistanceUnit = Units::DistanceUnit::unit_type;
} // namespace

// Each selection is given the addresses of its value and its choices, so both must stay declared
// before it in the class.
UserUnits::UserUnits()
    : m_lengthUnitSelection(&m_lengthUnit, &m_lengthUnitChoices),
      m_weightUnitSelection(&m_weightUnit, &m_weightUnitChoices),
      m_speedUnitSelection(&m_speedUnit, &m_speedUnitChoices),
      m_lengthUnitObserver(this, &UserUnits::onLengthUnitChanged),
      m_weightUnitObserver(this, &UserUnits::onWeightUnitChanged),
      m_speedUnitObserver(this, &UserUnits::onSpeedUnitChanged) {}

void UserUnits::load(UserData& user) {
    m_user = &user;
    const std::vector<std::pair<LengthUnit, std::string>> lengths = {{LengthUnit::cm, "cm"},
                                                                     {LengthUnit::ft, "ft"}};
    m_lengthUnit.set(user.heightUnit()->get());
    m_lengthUnitChoices.set(lengths);
    m_lengthUnitSelection.setItems(lengths);

    const std::vector<std::pair<WeightUnit, std::string>> weights = {{WeightUnit::kg, "kg"},
                                                                     {WeightUnit::lb, "lbs"}};
    m_weightUnit.set(user.weightUnit()->get());
    applyWeightUnit(m_weightUnit.get());
    m_weightUnitChoices.set(weights);
    m_weightUnitSelection.setItems(weights);

    const std::vector<std::pair<SpeedUnit, std::string>> speeds = {{SpeedUnit::kmh, "km/h"},
                                                                   {SpeedUnit::mph, "mph"},
                                                                   {SpeedUnit::minPerMile, "min/mi"},
                                                                   {SpeedUnit::minPerKm, "min/km"}};
    m_speedUnit.set(user.speedUnit()->get());
    m_speedUnitChoices.set(speeds);
    applySpeedUnit(m_speedUnit.get());
    m_speedUnitSelection.setItems(speeds);
}

// The observers watch the selections, not the value models behind them. Attaching before the first
// load is harmless, as the handlers return while there is no user.
void UserUnits::attachObservers() {
    m_lengthUnitSelection.attach(&m_lengthUnitObserver);
    m_weightUnitSelection.attach(&m_weightUnitObserver);
    m_speedUnitSelection.attach(&m_speedUnitObserver);
}

void UserUnits::detachObservers() {
    m_lengthUnitSelection.detach(&m_lengthUnitObserver);
    m_weightUnitSelection.detach(&m_weightUnitObserver);
    m_speedUnitSelection.detach(&m_speedUnitObserver);
}

void UserUnits::applyWeightUnit(WeightUnit u) {
    if (Units::WeightUnit::currentUnit() == u)
        return;
    // Assigned before the event is constructed, which publishes it, so a listener that reads the
    // current unit finds the new one.
    Units::WeightUnit::currentUnit() = u;
    SwToolkit::TValueEvent<WeightUnit> changed(u);
}

// Also derives the distance unit, which is compared separately because two speed units share each
// one. From km/h to min/km only the speed event goes out; from km/h to mph the distance changes
// from km to mi as well, and both go out, speed first.
void UserUnits::applySpeedUnit(SpeedUnit s) {
    if (Units::CurrentSpeedUnit() != s) {
        Units::CurrentSpeedUnit() = s;
        SwToolkit::TValueEvent<SpeedUnit> changed(s);
    }
    const bool metric = s == SpeedUnit::kmh || s == SpeedUnit::minPerKm;
    m_distanceUnitText.setText(metric ? "km" : "mile");
    const DistanceUnit d = metric ? DistanceUnit::km : DistanceUnit::mi;
    if (Units::CurrentDistanceUnit() != d) {
        Units::CurrentDistanceUnit() = d;
        SwToolkit::TValueEvent<DistanceUnit> changed(d);
    }
}

// Stores the length unit without applying it: no program-wide unit is set here.
void UserUnits::onLengthUnitChanged(SelectionEvent) {
    const int i = m_lengthUnitSelection.selected();
    // An index outside the entries, such as a negative one, leaves the record untouched; it must
    // be ruled out before the cast to an unsigned type.
    if (!m_user || i < 0 || i >= m_lengthUnitSelection.count())
        return;
    m_user->heightUnit()->set(m_lengthUnitSelection.entries()[static_cast<std::size_t>(i)].first);
    m_user->save();
}

void UserUnits::onWeightUnitChanged(SelectionEvent) {
    const int i = m_weightUnitSelection.selected();
    if (!m_user || i < 0 || i >= m_weightUnitSelection.count())
        return;
    m_user->weightUnit()->set(m_weightUnitSelection.entries()[static_cast<std::size_t>(i)].first);
    m_user->save();
    applyWeightUnit(m_user->weightUnit()->get());
}

void UserUnits::onSpeedUnitChanged(SelectionEvent) {
    const int i = m_speedUnitSelection.selected();
    if (!m_user || i < 0 || i >= m_speedUnitSelection.count())
        return;
    m_user->speedUnit()->set(m_speedUnitSelection.entries()[static_cast<std::size_t>(i)].first);
    m_user->save();
    // Applied from the record after saving, so listeners to the unit events find the new choice
    // already stored.
    applySpeedUnit(m_user->speedUnit()->get());
}

} // namespace Norvak::Training
