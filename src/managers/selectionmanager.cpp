#include "managers/selectionmanager.h"

#include "toolkit/observer.h"

namespace Norvak::Training {

using ModelToolkit::IValueModel;
using ModelToolkit::TValueModel;
using SwToolkit::time_type;

class SelectionManagerImp {
public:
    SelectionManagerImp();
    ~SelectionManagerImp();
    SelectionManagerImp(const SelectionManagerImp&) = delete;
    SelectionManagerImp& operator=(const SelectionManagerImp&) = delete;

    IValueModel<time_type>* startTime() { return &m_startTime; }
    IValueModel<time_type>* endTime() { return &m_endTime; }
    void setWindow(const time_type& start, const time_type& end);

private:
    using TimeEvent = const IValueModel<time_type>::Event&;

    void onTimeChanged(TimeEvent e);
    void onRefreshTimeWindow(const SwToolkit::TValueEvent<RefreshTimeWindow>& e);

    SwToolkit::TMemberObserverProxy<SelectionManagerImp, TimeEvent> m_timeObserver;
    SwToolkit::TValueEventObserverProxy<SelectionManagerImp, SwToolkit::TValueEvent<RefreshTimeWindow>>
        m_refreshObserver;
    TimeWindow m_window{};
    // True while setWindow writes the start: that half-moved window is not published.
    bool m_holdWindow = false;
    TValueModel<time_type> m_startTime;
    TValueModel<time_type> m_endTime;
};

SelectionManagerImp::SelectionManagerImp()
    : m_timeObserver(this, &SelectionManagerImp::onTimeChanged),
      m_refreshObserver(this, &SelectionManagerImp::onRefreshTimeWindow) {
    const SwToolkit::TDateTime now = SwToolkit::Now();
    m_startTime.set(SwToolkit::DateTimeToTimeType(now - 30.0));
    m_endTime.set(SwToolkit::DateTimeToTimeType(now + 1.0));
    // Attached only now, so the initial window is not published and the
    // stored window stays zero until a view sets a bound.
    m_startTime.attach(&m_timeObserver);
    m_endTime.attach(&m_timeObserver);
}

SelectionManagerImp::~SelectionManagerImp() {
    m_startTime.detach(&m_timeObserver);
    m_endTime.detach(&m_timeObserver);
}

void SelectionManagerImp::setWindow(const time_type& start, const time_type& end) {
    m_holdWindow = true;
    m_startTime.set(start);
    m_holdWindow = false;
    m_endTime.set(end);
}

void SelectionManagerImp::onTimeChanged(TimeEvent) {
    if (m_holdWindow)
        return;
    const time_type start = m_startTime.get();
    const time_type end = m_endTime.get();
    // The views expect start <= end; the models keep what was set.
    if (SwToolkit::CompareTimeType(start, end) > 0)
        m_window = TimeWindow{end, start};
    else
        m_window = TimeWindow{start, end};
    // The event holds its own copy, so an observer that moves the window again
    // does not change what the later observers of this one see.
    TimeWindowEvent publish(m_window);
}

void SelectionManagerImp::onRefreshTimeWindow(const SwToolkit::TValueEvent<RefreshTimeWindow>&) {
    TimeWindowEvent publish(m_window);
}

SelectionManager::SelectionManager() : m_pimpl(std::make_unique<SelectionManagerImp>()) {}

SelectionManager::~SelectionManager() = default;

IValueModel<time_type>* SelectionManager::getStartTime() {
    return m_pimpl->startTime();
}

IValueModel<time_type>* SelectionManager::getEndTime() {
    return m_pimpl->endTime();
}

void SelectionManager::setWindow(const time_type& start, const time_type& end) {
    m_pimpl->setWindow(start, end);
}

} // namespace Norvak::Training
