#pragma once
#include "toolkit/units.h"
#include "toolkit/valuemodel.h"

namespace Norvak::Training {

// The distance unit of a log's laps, derived from the user's length unit:
// miles for the imperial units (yards to miles), kilometres otherwise. It
// notifies on every recomputation, changed or not, so that a view bound to it
// rewrites its distances whenever the user's units are touched.
class LogDistanceUnitModel : public ModelToolkit::TValueModel<Units::DistanceUnit::unit_type>,
                             private ModelToolkit::IValueModel<Units::LengthUnit::unit_type>::Observer {
public:
    using LengthModel = ModelToolkit::IValueModel<Units::LengthUnit::unit_type>;

    explicit LogDistanceUnitModel(LengthModel* lengthUnit);
    ~LogDistanceUnitModel() override;
    LogDistanceUnitModel(const LogDistanceUnitModel&) = delete;
    LogDistanceUnitModel& operator=(const LogDistanceUnitModel&) = delete;

    static Units::DistanceUnit::unit_type unitFor(Units::LengthUnit::unit_type length);

private:
    void notify(const LengthModel::Event&) override { onLengthUnitChanged(); }
    void onLengthUnitChanged();

    LengthModel* m_lengthUnit;
};

} // namespace Norvak::Training
