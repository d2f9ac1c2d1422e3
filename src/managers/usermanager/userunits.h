#pragma once
#include "managers/usermanager/usermanager.h"
#include "toolkit/observer.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"

#include <string>
#include <utility>
#include <vector>

namespace Norvak::Training {

class UserData;

// The open user's units of length, weight and speed, and the distance unit
// that follows from the speed unit. A unit chosen in a selection is stored in
// the user's record and becomes the program's current unit.
class UserUnits {
public:
    using LengthUnit = UserManager::LengthUnit;
    using WeightUnit = UserManager::WeightUnit;
    using SpeedUnit = UserManager::SpeedUnit;
    using SelectionEvent = const ModelToolkit::ISelectionModel::Event&;

    UserUnits();
    UserUnits(const UserUnits&) = delete;
    UserUnits& operator=(const UserUnits&) = delete;

    // Takes over the units of a newly opened user; `user` outlives the next load.
    void load(UserData& user);
    void attachObservers();
    void detachObservers();

    ModelToolkit::TValueModel<LengthUnit>& lengthUnit() { return m_lengthUnit; }
    ModelToolkit::TMutableValueSelectionModel<LengthUnit>& lengthUnitSelection() {
        return m_lengthUnitSelection;
    }
    ModelToolkit::TValueModel<WeightUnit>& weightUnit() { return m_weightUnit; }
    ModelToolkit::TMutableValueSelectionModel<WeightUnit>& weightUnitSelection() {
        return m_weightUnitSelection;
    }
    ModelToolkit::TValueModel<SpeedUnit>& speedUnit() { return m_speedUnit; }
    ModelToolkit::TMutableValueSelectionModel<SpeedUnit>& speedUnitSelection() {
        return m_speedUnitSelection;
    }
    ModelToolkit::TTextModel<>& distanceUnitText() { return m_distanceUnitText; }

private:
    using ModelProxy = SwToolkit::TMemberObserverProxy<UserUnits, SelectionEvent>;

    void applyWeightUnit(WeightUnit u);
    void applySpeedUnit(SpeedUnit s);
    void onLengthUnitChanged(SelectionEvent e);
    void onWeightUnitChanged(SelectionEvent e);
    void onSpeedUnitChanged(SelectionEvent e);

    UserData* m_user = nullptr;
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
    ModelProxy m_lengthUnitObserver;
    ModelProxy m_weightUnitObserver;
    ModelProxy m_speedUnitObserver;
};

} // namespace Norvak::Training
