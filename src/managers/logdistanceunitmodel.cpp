/*
 * Keeps a distance unit in step with the length unit model it observes until destruction, so that
 * model must outlive this object.
 */
#include "managers/logdistanceunitmodel.h"

namespace Norvak::Training {

using Units::DistanceUnit;
using Units::LengthUnit;

LogDistanceUnitModel::LogDistanceUnitModel(LengthModel* lengthUnit) : m_lengthUnit(lengthUnit) {
    m_lengthUnit->attach(this);
    onLengthUnitChanged();
}

LogDistanceUnitModel::~LogDistanceUnitModel() {
    m_lengthUnit->detach(this);
}

DistanceUnit::unit_type LogDistanceUnitModel::unitFor(LengthUnit::unit_type length) {
    const int n = static_cast<int>(length);
    // Relies on enumerator order: a unit inserted between yrd and nmile would also give miles.
    return n >= static_cast<int>(LengthUnit::unit_type::yrd) &&
                   n <= static_cast<int>(LengthUnit::unit_type::nmile)
               ? DistanceUnit::unit_type::mi
               : DistanceUnit::unit_type::km;
}

void LogDistanceUnitModel::onLengthUnitChanged() {
    set(unitFor(m_lengthUnit->get()));
}

} // namespace Norvak::Training
