/*
 * Feeds a chart from three integer models and acts when one of them reports. A heart-rate event
 * adds a point or a gap to the line and then adjusts the axes; the average and the peak come in
 * through two member proxies that both end in setMarker. The line and the markers have separate
 * rate axes, so notify and resetView give both the same range, or a marker would not stand level
 * with the curve.
 */
#include "ui/monitoring/gamonitorrecorder.h"

#include "platform/chart/chart.h"
#include "toolkit/datetime.h"

namespace Norvak::Training {

namespace {

constexpr int NO_HEART_RATE = 255;
// Where the two markers stand on the point series' own time axis (0..200).
constexpr double MARKER_X = 6.0;

} // namespace

GAMonitorRecorder::GAMonitorRecorder(Platform::TLineSeries& line, Platform::TChartSeries& points,
                                     ModelToolkit::IValueModel<int>& heartRate,
                                     ModelToolkit::IValueModel<int>& averageHr,
                                     ModelToolkit::IValueModel<int>& maxHr)
    : m_line(line), m_points(points), m_heartRate(heartRate), m_averageHr(averageHr), m_maxHr(maxHr),
      m_averageObserver(this, &GAMonitorRecorder::onAverage),
      m_peakObserver(this, &GAMonitorRecorder::onPeak) {
    m_line.clear();
    m_heartRate.attach(this);
    m_averageHr.attach(&m_averageObserver);
    m_maxHr.attach(&m_peakObserver);
    resetView();
}

GAMonitorRecorder::~GAMonitorRecorder() {
    // The models hold pointers to this object and its two proxies, so they must let go before the
    // members die.
    m_heartRate.detach(this);
    m_averageHr.detach(&m_averageObserver);
    m_maxHr.detach(&m_peakObserver);
}

void GAMonitorRecorder::notify(const Event&) {
    const int hr = m_heartRate.get();
    const double now = SwToolkit::Now();
    if (hr == NO_HEART_RATE)
        m_line.addNullXY(now, 0);
    else
        m_line.addXY(now, hr);
    Platform::TChartAxis* time = m_line.horizontalAxis();
    if (m_scrolling) {
        time->setMinMax(now, now + SPAN_DAYS);
    } else if (m_line.count() > 0 && m_line.point(m_line.count() - 1).x > time->maximum()) {
        // The curve passed the span: the axis grows with it from its start.
        time->setMinMax(time->minimum(), m_line.point(m_line.count() - 1).x);
    }
    // A gap must not reach the axis code: 255 lies above the usual 180 and would stretch the rate
    // axis for the rest of the run.
    if (hr == NO_HEART_RATE)
        return;
    Platform::TChartAxis* rate = m_line.verticalAxis();
    if (hr > rate->maximum())
        rate->setMaximum(hr);
    if (hr < rate->minimum())
        rate->setMinimum(hr);
    m_points.verticalAxis()->setMinMax(rate->minimum(), rate->maximum());
}

void GAMonitorRecorder::setMarker(int index, int value) {
    // Null points fill the series up to the index, so a peak that comes first on an empty series
    // still lands in point 1.
    while (m_points.count() <= index)
        m_points.addNullXY(MARKER_X, 0);
    m_points.setY(index, value);
}

void GAMonitorRecorder::onAverage(const Event&) {
    setMarker(0, m_averageHr.get());
}

void GAMonitorRecorder::onPeak(const Event&) {
    setMarker(1, m_maxHr.get());
}

void GAMonitorRecorder::resetView() {
    const double now = SwToolkit::Now();
    m_line.horizontalAxis()->setMinMax(now, now + SPAN_DAYS);
    m_line.verticalAxis()->setMinMax(RATE_MIN, RATE_MAX);
    m_points.verticalAxis()->setMinMax(RATE_MIN, RATE_MAX);
}

} // namespace Norvak::Training
