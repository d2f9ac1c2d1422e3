#include "platform/chart/chartlines.h"

#include "platform/chart/chartgraph_p.h"
#include "platform/chart/charthost_p.h"
#include "platform/chart/chartseries_p.h"
#include "platform/wincolour.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <qcustomplot.h>
#include <utility>

namespace Norvak::Platform {

class TLineSeries::LineDrawing final : public TChartSeries::DrawingOf<ChartGraph> {
public:
    LineDrawing(TChartHost& host, TLineSeries& series, bool area)
        : DrawingOf(host), m_series(series), m_area(area) {}

    void make(QCPAxis* key, QCPAxis* value) override {
        // As QCustomPlot::addGraph makes it, of the kind that draws long lines in strips.
        plotted = new ChartGraph(key, value);
        plotted->setName(QStringLiteral("Graph ") + QString::number(m_host.plot().graphCount()));
        fill(*plotted);
    }

private:
    // Copies the points and looks into the graph.
    void fill(ChartGraph& graph);

    TLineSeries& m_series;
    const bool m_area;
    // The points the plot last took, and the container it sorted them into.
    QVector<QCPGraphData> m_given;
    QSharedPointer<QCPGraphDataContainer> m_sorted;
};

TLineSeries::TLineSeries(TChartHost& host) : TLineSeries(host, false) {}

TLineSeries::TLineSeries(TChartHost& host, bool area)
    : TLineSeries(host, std::make_unique<LineDrawing>(host, *this, area)) {}

TLineSeries::TLineSeries(TChartHost& host, std::unique_ptr<LineDrawing> line)
    : TChartSeries(host, *line), m_line(std::move(line)) {}

TLineSeries::~TLineSeries() = default;

void TLineSeries::setLineWidth(int pixels) {
    m_lineWidth = pixels;
    changed();
}

void TLineSeries::LineDrawing::fill(ChartGraph& graph) {
    const TLineSeries& s = m_series;
    QVector<QCPGraphData> data;
    data.reserve(s.count());
    for (int i = 0; i < s.count(); ++i) {
        const TChartPoint& p = s.point(i);
        data.push_back({s.drawnX(i), p.isNull() ? std::numeric_limits<double>::quiet_NaN() : p.y});
    }
    // The chart makes its plottables anew whenever anything of it changes,
    // mostly leaving a line's points as they were: those keep the container
    // the plot sorted last time rather than being sorted again.
    const bool same =
        m_sorted && data.size() == m_given.size() &&
        (data.isEmpty() || std::memcmp(data.constData(), m_given.constData(),
                                       static_cast<std::size_t>(data.size()) * sizeof(QCPGraphData)) == 0);
    if (!same) {
        m_sorted = QSharedPointer<QCPGraphDataContainer>::create();
        m_sorted->set(data, false);
        m_given = std::move(data);
    }
    graph.setData(m_sorted);
    graph.setPen(QPen(fromWinColour(s.colour()), s.m_lineWidth));
    // An area is filled down to zero in the line's colour.
    graph.setBrush(m_area ? QBrush(fromWinColour(s.colour())) : QBrush(Qt::NoBrush));
    graph.setLineStyle(s.m_stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    if (!s.m_pointer.visible) {
        graph.setScatterStyle(QCPScatterStyle());
        return;
    }
    static const QCPScatterStyle::ScatterShape shapes[] = {QCPScatterStyle::ssSquare, QCPScatterStyle::ssDisc,
                                                           QCPScatterStyle::ssTriangle,
                                                           QCPScatterStyle::ssDiamond};
    // The plot draws markers square; the larger half width decides.
    const int size = 2 * std::max(s.m_pointer.horizontalSize, s.m_pointer.verticalSize) + 1;
    QCPScatterStyle marker(shapes[static_cast<int>(s.m_pointer.style)],
                           QPen(fromWinColour(s.m_pointer.frameColour)), QBrush(fromWinColour(s.colour())),
                           size);
    graph.setScatterStyle(marker);
}

void TLineSeries::setStairs(bool on) {
    m_stairs = on;
    changed();
}

void TLineSeries::setPointer(const Pointer& pointer) {
    m_pointer = pointer;
    changed();
}

} // namespace Norvak::Platform
