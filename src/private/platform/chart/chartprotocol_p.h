#pragma once
// Private to src/platform/chart: not for other folders. The chart's protocol
// with its parts, kept from the views: what the chart asks of its axes,
// series and tools while it makes them, syncs, lays out, draws its legend
// and takes the mouse, what an axis asks of the series drawn on it, and the
// plot's objects a part draws with. The parts keep these calls private and
// let ChartCalls reach them. (What the parts ask of the chart is
// charthost_p.h.)
#include "platform/chart/chartaxis.h"

#include <QColor>
#include <QString>
#include <memory>
#include <vector>

class QCPAbstractPlottable;
class QCPAxis;
class QCPBars;
class QCPBarsGroup;
class QCustomPlot;

namespace Norvak::Platform {

class TChart;
class TChartHost;
class TChartSeries;
class TChartTool;
struct TChartMouse;

// A line of a legend of points: a box in the colour, then the text.
struct ChartLegendLine {
    QColor colour;
    QString text;
};

// How the chart's bars stand together at one x, as its multi-bar mode says.
// The bar series join in the chart's order once their bars are made.
struct ChartBarsTogether {
    // Stacked: each bar of a series stands on the one of the series before,
    // where both stand on the same axes.
    bool stacked = false;
    // Side by side: the group the bars share when more than one series of
    // bars is drawn; nullptr otherwise.
    QCPBarsGroup* group = nullptr;
    // The bars made last, which the next stack on.
    QCPBars* previous = nullptr;
};

using ChartSeriesList = std::vector<std::unique_ptr<TChartSeries>>;

// The chart's calls on its parts.
class ChartCalls {
public:
    // --- the plot ---
    // The plot the chart draws on.
    static QCustomPlot& plot(const TChart& chart);

    // --- axes ---
    // A new axis of the chart over one of its plot's axes.
    static std::unique_ptr<TChartAxis> makeAxis(TChartHost& host, QCPAxis* plotAxis, TChartAxis::Side side);
    // The plot's axis the axis draws with.
    static QCPAxis* plotAxis(const TChartAxis& axis);
    // Copies the axis' settings to its plot axis; an automatic axis takes
    // the range the active series drawn on it span.
    static void scaleToSeries(TChartAxis& axis, const ChartSeriesList& series);
    // After a layout: fits the plot's range to the length just laid out
    // (padding, the marks of `series`, the axis' own fit). True when the
    // plot must be laid out again, because the range or the room for the
    // labels moved.
    static bool fitToPlot(TChartAxis& axis, const ChartSeriesList& series);

    // --- series ---
    // The drawing object of the last sync; nullptr when the series is not drawn.
    static QCPAbstractPlottable* plottable(const TChartSeries& series);
    // Makes the drawing object anew on the plot over the series' axes and
    // fills it; none when the series is not active.
    static void syncPlottable(TChartSeries& series);
    // The range the drawn points span along `axis`, when the series draws on
    // it: keys (x, or y for horizontal bars) or values (stacked bars included).
    static bool rangeOn(const TChartSeries& series, const TChartAxis& axis, double& low, double& high);
    // The least upper end of `axis`' range [low, high], `pixels` long, that
    // keeps the series' drawn marks beyond its points inside the plot;
    // `high` when the series draws no marks over that axis.
    static double upperForMarksOn(TChartSeries& series, const TChartAxis& axis, double low, double high,
                                  double pixels);
    // The places the series takes side by side at one x: one for an active
    // series of bars, none for any other.
    static int barsAtOneX(const TChartSeries& series);
    // Once made, the series' bars join the others'.
    static void joinBars(TChartSeries& series, ChartBarsTogether& together);
    // The series' lines in a legend of points.
    static void legendPoints(const TChartSeries& series, std::vector<ChartLegendLine>& lines);

    // --- tools ---
    // Places the tool's items on the plot; in the chart's sync.
    static void sync(TChartTool& tool);
    // Mouse input of an active tool, before the chart pans or clicks
    // series. A press the tool takes (true) starts its drag: the moves and
    // the release go to it alone. A cancelled drag ends without its end event.
    static bool mousePress(TChartTool& tool, const TChartMouse& mouse);
    static void mouseMove(TChartTool& tool, const TChartMouse& mouse);
    static void mouseRelease(TChartTool& tool, const TChartMouse& mouse);
    static void cancelMouse(TChartTool& tool);
};

} // namespace Norvak::Platform
