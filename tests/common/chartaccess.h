#pragma once
// Tests only: the one door from a test to what a chart keeps to itself, the
// plot it draws on through QCustomPlot, the plot's axis under each of its
// axes, the drawing object of a series, and the chart's private units that
// tests check by themselves. A view never includes a private header of the
// chart (scripts/check-layers refuses it).
#include "platform/chart/chart.h"
#include "platform/chart/chartgraph_p.h"
#include "platform/chart/chartplot_p.h"
#include "platform/chart/chartprotocol_p.h"

#include <qcustomplot.h>

namespace Norvak::Test {

inline QCustomPlot& plotOf(const Platform::TChart& chart) {
    return Platform::ChartCalls::plot(chart);
}

inline QCPAxis* plotAxisOf(const Platform::TChartAxis& axis) {
    return Platform::ChartCalls::plotAxis(axis);
}

// The object a series drew with at the chart's last sync; nullptr when it drew none.
inline QCPAbstractPlottable* plottableOf(const Platform::TChartSeries& series) {
    return Platform::ChartCalls::plottable(series);
}

// The strips a line took when its chart last drew it; 0 where it was drawn whole.
inline int stripsOf(const Platform::TLineSeries& line) {
    const auto* graph = dynamic_cast<const Platform::ChartGraph*>(plottableOf(line));
    return graph ? graph->stripsDrawn() : 0;
}

} // namespace Norvak::Test
