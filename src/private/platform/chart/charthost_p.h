#pragma once
// Private to src/platform/chart: not for other folders. What the parts of a
// chart (its axes, series and tools) ask of the chart that holds them. The
// chart's inside implements it; a part knows the chart only through it.
class QCustomPlot;
class QCPLayer;
class QPoint;

namespace Norvak::Platform {

class TChartAxis;
class TChartSeries;

class TChartHost {
public:
    TChartHost(const TChartHost&) = delete;
    TChartHost& operator=(const TChartHost&) = delete;

    // The plot the parts put their drawing objects on.
    virtual QCustomPlot& plot() const = 0;
    // A part changed: the plot follows on the chart's next turn.
    virtual void invalidate() = 0;
    // Lays the plot out without drawing it, when it is not laid out for the
    // model and the size as they are; the label hooks run.
    virtual void arrange() = 0;
    // The axes a series draws on unless given its own.
    virtual TChartAxis& leftAxis() const = 0;
    virtual TChartAxis& bottomAxis() const = 0;
    // The layer behind the series (bands, lines drawn behind) and the one
    // over them (lines, annotations).
    virtual QCPLayer* backLayer() const = 0;
    virtual QCPLayer* frontLayer() const = 0;
    // Bars side by side at one x: the active bar series in side-by-side mode, else 1.
    virtual int sideBySideBars() const = 0;
    // The active series whose point is drawn at `pixel`, the last drawn of
    // several, with the point's index; nullptr for none.
    virtual TChartSeries* seriesAt(const QPoint& pixel, int* index = nullptr) = 0;

protected:
    TChartHost() = default;
    ~TChartHost() = default;
};

} // namespace Norvak::Platform
