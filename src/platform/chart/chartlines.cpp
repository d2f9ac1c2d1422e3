#include "platform/chart/chartlines.h"

#include "platform/chart/charthost.h"
#include "platform/wincolour.h"

#include <algorithm>
#include <limits>
#include <qcustomplot.h>

namespace Norvak::Platform {

void TLineSeries::setLineWidth(int pixels) {
    m_lineWidth = pixels;
    changed();
}

QCPAbstractPlottable* TLineSeries::createPlottable(QCPAxis* key, QCPAxis* value) {
    return host().plot().addGraph(key, value);
}

void TLineSeries::fill(QCPAbstractPlottable* plottable) {
    auto* graph = static_cast<QCPGraph*>(plottable);
    QVector<QCPGraphData> data;
    data.reserve(count());
    for (int i = 0; i < count(); ++i) {
        const TChartPoint& p = point(i);
        data.push_back({drawnX(i), p.isNull() ? std::numeric_limits<double>::quiet_NaN() : p.y});
    }
    graph->data()->set(data, false);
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
