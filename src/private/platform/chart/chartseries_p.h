#pragma once
// Private to src/platform/chart: not for other folders. A series' side of
// the plot: the object each kind of series draws with. The chart makes the
// plot's objects anew at each sync (it clears them first), so a kind's
// drawing makes its object over the series' axes and keeps it typed; the
// object leaves the plot with the series.
#include "platform/chart/charthost_p.h"
#include "platform/chart/chartseries.h"

#include <QPointer>
#include <qcustomplot.h>

namespace Norvak::Platform {

class TChartSeries::Drawing {
public:
    Drawing() = default;
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // The object of the last sync; nullptr when the series is not drawn.
    virtual QCPAbstractPlottable* plottable() const = 0;
    // Makes the object on the plot over `key` and `value` (the horizontal
    // axis first) and fills it from the series.
    virtual void make(QCPAxis* key, QCPAxis* value) = 0;

protected:
    ~Drawing() = default;
};

// A drawing by an object of the plot of type `Plotted`, kept typed, that
// takes its object off the plot when it goes.
template <class Plotted> class TChartSeries::DrawingOf : public Drawing {
public:
    explicit DrawingOf(TChartHost& host) : m_host(host) {}
    ~DrawingOf() {
        if (plotted)
            m_host.plot().removePlottable(plotted.data());
    }

    QCPAbstractPlottable* plottable() const override { return plotted.data(); }

    QPointer<Plotted> plotted;

protected:
    TChartHost& m_host;
};

} // namespace Norvak::Platform
