#pragma once
// The time window that the calendar, the history strip and the log grid show.
#include "managers/userevents.h"
#include "toolkit/datetime.h"
#include "toolkit/valueevent.h"
#include "toolkit/valuemodel.h"

#include <memory>

namespace Norvak::Training {

using TimeWindowEvent = SwToolkit::TValueEvent<TimeWindow>;

class SelectionManagerImp;

// Holds the start and the end of the window in two models any view may set;
// every set publishes the window, ordered, as TimeWindowEvent. A
// RefreshTimeWindow event publishes the last window again.
class SelectionManager {
public:
    SelectionManager();
    ~SelectionManager();
    SelectionManager(const SelectionManager&) = delete;
    SelectionManager& operator=(const SelectionManager&) = delete;

    ModelToolkit::IValueModel<SwToolkit::time_type>* getStartTime();
    ModelToolkit::IValueModel<SwToolkit::time_type>* getEndTime();

    // Moves both bounds and publishes the new window once. Setting the two
    // models one after the other would first publish the new start with the
    // old end, a window that may span years.
    void setWindow(const SwToolkit::time_type& start, const SwToolkit::time_type& end);

private:
    std::unique_ptr<SelectionManagerImp> m_pimpl;
};

} // namespace Norvak::Training
