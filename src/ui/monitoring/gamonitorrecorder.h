#pragma once
#include "toolkit/observer.h"
#include "toolkit/valuemodel.h"

namespace Norvak::Platform {
class TChartAxis;
class TChartSeries;
class TLineSeries;
} // namespace Norvak::Platform

namespace Norvak::Training {

// Draws the live heart-rate curve: one point a tick at the wall clock's time
// (days, as the time axis counts them), a gap where there is no rate, and the
// run's average (point 0) and peak (point 1) on a point series beside the
// curve. While scrolling the time axis shows the 15 minutes from now; once
// the run records it stays where the curve starts and grows with it. The
// rate axis only widens during a run.
class GAMonitorRecorder : public ModelToolkit::IValueModel<int>::Observer {
public:
    using Event = ModelToolkit::IValueModel<int>::Event;
    static constexpr double SPAN_DAYS = 15.0 / (24 * 60);
    static constexpr double RATE_MIN = 60;
    static constexpr double RATE_MAX = 180;

    // None of it is owned; the recorder must go first.
    GAMonitorRecorder(Platform::TLineSeries& line, Platform::TChartSeries& points,
                      ModelToolkit::IValueModel<int>& heartRate, ModelToolkit::IValueModel<int>& averageHr,
                      ModelToolkit::IValueModel<int>& maxHr);
    ~GAMonitorRecorder();
    GAMonitorRecorder(const GAMonitorRecorder&) = delete;
    GAMonitorRecorder& operator=(const GAMonitorRecorder&) = delete;

    void notify(const Event& e) override;
    // The time axis from now over the span; both rate axes back to 60..180.
    void resetView();
    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool on) { m_scrolling = on; }

private:
    void onAverage(const Event& e);
    void onPeak(const Event& e);
    void setMarker(int index, int value);

    Platform::TLineSeries& m_line;
    Platform::TChartSeries& m_points;
    ModelToolkit::IValueModel<int>& m_heartRate;
    ModelToolkit::IValueModel<int>& m_averageHr;
    ModelToolkit::IValueModel<int>& m_maxHr;
    SwToolkit::TMemberObserverProxy<GAMonitorRecorder, const Event&> m_averageObserver;
    SwToolkit::TMemberObserverProxy<GAMonitorRecorder, const Event&> m_peakObserver;
    bool m_scrolling = true;
};

} // namespace Norvak::Training
