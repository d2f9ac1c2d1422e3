#pragma once
// How the chart lays its plot out, shared by the chart's parts.
class QCustomPlot;
class QCPRange;

namespace Norvak::Platform {

class TChartAxis;

// The plot's range of an axis: its [minimum, maximum] fills the axis' part
// of the plot and the range runs on to the plot's ends.
QCPRange plotRange(const TChartAxis& axis);

// Lays the plot out at its viewport's size without drawing it: ticks,
// margins and the places of the axes and the legend.
void layOut(QCustomPlot& plot);

} // namespace Norvak::Platform
