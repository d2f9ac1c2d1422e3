/*
 * Passes the chart's calls on to functions that series, axes and tools keep out of their public
 * interface; TChartSeries, for one, names ChartCalls as a friend. No state is kept and nothing is
 * decided here, so the rules of each call are those of the function behind it. For a series the
 * order matters: syncPlottable comes before rangeOn and upperForMarksOn, which read the object it
 * makes.
 */
#include "platform/chart/chartprotocol_p.h"

#include "platform/chart/chart.h"
#include "platform/chart/chart_p.h"
#include "platform/chart/chartaxis.h"
#include "platform/chart/chartseries.h"
#include "platform/chart/charttools.h"

namespace Norvak::Platform {

QCustomPlot& ChartCalls::plot(const TChart& chart) {
    return chart.d->plot();
}

void ChartCalls::scaleToSeries(TChartAxis& axis, const ChartSeriesList& series) {
    axis.scaleToSeries(series);
}

bool ChartCalls::fitToPlot(TChartAxis& axis, const ChartSeriesList& series) {
    return axis.fitToPlot(series);
}

void ChartCalls::syncPlottable(TChartSeries& series) {
    series.syncPlottable();
}

// `low` and `high` count only when this returns true; on false they may be untouched or hold a
// meaningless range.
bool ChartCalls::rangeOn(const TChartSeries& series, const TChartAxis& axis, double& low, double& high) {
    return series.rangeOn(axis, low, high);
}

double ChartCalls::upperForMarksOn(TChartSeries& series, const TChartAxis& axis, double low, double high,
                                   double pixels) {
    return series.upperForMarksOn(axis, low, high, pixels);
}

int ChartCalls::barsAtOneX(const TChartSeries& series) {
    return series.barsAtOneX();
}

void ChartCalls::joinBars(TChartSeries& series, ChartBarsTogether& together) {
    series.joinBars(together);
}

void ChartCalls::legendPoints(const TChartSeries& series, std::vector<ChartLegendLine>& lines) {
    series.legendPoints(lines);
}

void ChartCalls::sync(TChartTool& tool) {
    tool.sync();
}

bool ChartCalls::mousePress(TChartTool& tool, const TChartMouse& mouse) {
    return tool.mousePress(mouse);
}

void ChartCalls::mouseMove(TChartTool& tool, const TChartMouse& mouse) {
    tool.mouseMove(mouse);
}

void ChartCalls::mouseRelease(TChartTool& tool, const TChartMouse& mouse) {
    tool.mouseRelease(mouse);
}

void ChartCalls::cancelMouse(TChartTool& tool) {
    tool.cancelMouse();
}

} // namespace Norvak::Platform
