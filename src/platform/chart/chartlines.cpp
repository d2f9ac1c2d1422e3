#include "platform/chart/chartlines.h"

#include "platform/chart/chartgraph.h"
#include "platform/chart/charthost.h"
#include "platform/wincolour.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <qcustomplot.h>

namespace Norvak::Platform {

struct TLineSeries::SortedPoints {
    QVector<QCPGraphData> given;
    QSharedPointer<QCPGraphDataContainer> sorted;
};

TLineSeries::TLineSeries(TChartHost& host) : TChartSeries(host), m_sorted(std::make_unique<SortedPoints>()) {}

TLineSeries::~TLineSeries() = default;

void TLineSeries::setLineWidth(int pixels) {
    m_lineWidth = pixels;
    changed();
}

QCPAbstractPlottable* TLineSeries::createPlottable(QCPAxis* key, QCPAxis* value) {
    // As QCustomPlot::addGraph makes it, of the kind that draws long lines in strips.
    auto* graph = new ChartGraph(key, value);
    graph->setName(QStringLiteral("Graph ") + QString::number(host().plot().graphCount()));
    return graph;
}

void TLineSeries::fill(QCPAbstractPlottable* plottable) {
    auto* graph = static_cast<QCPGraph*>(plottable);
    QVector<QCPGraphData> data;
    data.reserve(count());
    for (int i = 0; i < count(); ++i) {
        const TChartPoint& p = point(i);
        data.push_back({drawnX(i), p.isNull() ? std::numeric_limits<double>::quiet_NaN() : p.y});
    }
    // The chart makes its plottables anew whenever anything of it changes,
    // mostly leaving a line's points as they were: those keep the container
    // the plot sorted last time rather than being sorted again.
    SortedPoints& last = *m_sorted;
    const bool same =
        last.sorted && data.size() == last.given.size() &&
        (data.isEmpty() || std::memcmp(data.constData(), last.given.constData(),
                                       static_cast<std::size_t>(data.size()) * sizeof(QCPGraphData)) == 0);
    if (!same) {
        last.sorted = QSharedPointer<QCPGraphDataContainer>::create();
        last.sorted->set(data, false);
        last.given = std::move(data);
    }
    graph->setData(last.sorted);
    graph->setPen(QPen(fromWinColour(colour()), lineWidth()));
    graph->setBrush(Qt::NoBrush);
    graph->setLineStyle(m_stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    if (!m_pointer.visible) {
        graph->setScatterStyle(QCPScatterStyle());
        return;
    }
    static const QCPScatterStyle::ScatterShape shapes[] = {QCPScatterStyle::ssSquare, QCPScatterStyle::ssDisc,
                                                           QCPScatterStyle::ssTriangle,
                                                           QCPScatterStyle::ssDiamond};
    // The plot draws markers square; the larger half width decides.
    const int size = 2 * std::max(m_pointer.horizontalSize, m_pointer.verticalSize) + 1;
    QCPScatterStyle marker(shapes[static_cast<int>(m_pointer.style)],
                           QPen(fromWinColour(m_pointer.frameColour)), QBrush(fromWinColour(colour())), size);
    graph->setScatterStyle(marker);
}

void TLineSeries::setStairs(bool on) {
    m_stairs = on;
    changed();
}

void TLineSeries::setPointer(const Pointer& pointer) {
    m_pointer = pointer;
    changed();
}

void TAreaSeries::fill(QCPAbstractPlottable* plottable) {
    TLineSeries::fill(plottable);
    plottable->setBrush(QBrush(fromWinColour(colour())));
}

} // namespace Norvak::Platform
