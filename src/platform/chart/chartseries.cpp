#include "platform/chart/chartseries.h"

#include "platform/chart/chart.h"
#include "platform/wincolour.h"
#include "toolkit/verify.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>
#include <utility>

namespace Norvak::Platform {

// --- TChartSeries ---

TChartSeries::TChartSeries(TChart& chart) : m_chart(&chart) {}

TChartSeries::~TChartSeries() {
    if (m_plottable)
        m_chart->plot().removePlottable(m_plottable.data());
}

void TChartSeries::changed() {
    m_chart->invalidate();
}

int TChartSeries::addXY(double x, double y, const QString& label, std::uint32_t colour) {
    m_points.push_back({x, y, label, colour});
    changed();
    return count() - 1;
}

int TChartSeries::addNullXY(double x, double y, const QString& label) {
    return addXY(x, y, label, clNone);
}

void TChartSeries::clear() {
    m_points.clear();
    changed();
}

void TChartSeries::setX(int index, double x) {
    m_points.at(static_cast<std::size_t>(index)).x = x;
    changed();
}

void TChartSeries::setLabel(int index, const QString& label) {
    m_points.at(static_cast<std::size_t>(index)).label = label;
    changed();
}

void TChartSeries::setY(int index, double y) {
    m_points.at(static_cast<std::size_t>(index)).y = y;
    changed();
}

void TChartSeries::setPointColour(int index, std::uint32_t colour) {
    m_points.at(static_cast<std::size_t>(index)).colour = colour;
    changed();
}

void TChartSeries::setColour(std::uint32_t colour) {
    m_colour = colour;
    changed();
}

void TChartSeries::setActive(bool on) {
    m_active = on;
    changed();
}

TChartAxis* TChartSeries::horizontalAxis() const {
    return m_horizontal ? m_horizontal : &m_chart->bottomAxis();
}
TChartAxis* TChartSeries::verticalAxis() const {
    return m_vertical ? m_vertical : &m_chart->leftAxis();
}

void TChartSeries::setHorizontalAxis(TChartAxis* axis) {
    VERIFY(!axis || axis->isHorizontal());
    m_horizontal = axis;
    changed();
}

void TChartSeries::setVerticalAxis(TChartAxis* axis) {
    VERIFY(!axis || !axis->isHorizontal());
    m_vertical = axis;
    changed();
}

void TChartSeries::setPeriodEnd(std::function<double(double x)> periodEnd) {
    m_periodEnd = std::move(periodEnd);
    changed();
}

double TChartSeries::drawnX(int index) const {
    const double x = point(index).x;
    const TChartAxis* axis = horizontalAxis();
    // An automatic axis takes its range from the points themselves.
    if (!m_periodEnd || axis->automatic())
        return x;
    const double shownFrom = axis->minimum();
    return x < shownFrom && m_periodEnd(x) > shownFrom ? shownFrom : x;
}

QColor TChartSeries::pointColour(int index) const {
    const std::uint32_t colour = point(index).colour;
    return fromWinColour(colour == clDefault || colour == clNone ? m_colour : colour);
}

QRectF TChartSeries::markRect(int) const {
    return {};
}

double TChartSeries::upperForMarks(double, double high, double) {
    return high;
}

bool TChartSeries::xRange(double& low, double& high) const {
    bool any = false;
    for (const TChartPoint& p : m_points) {
        if (p.isNull())
            continue;
        low = any ? std::min(low, p.x) : p.x;
        high = any ? std::max(high, p.x) : p.x;
        any = true;
    }
    return any;
}

QCPAbstractPlottable* TChartSeries::plottable() const {
    return m_plottable.data();
}

// --- marks ---

QString TChartSeries::markText(int index) {
    return markText(index, m_markStyle);
}

QString TChartSeries::markText(int index, MarkStyle style) {
    const TChartPoint& p = point(index);
    QString text;
    switch (style) {
    case MarkStyle::Value:
        text = formatFloat(p.y, m_valueFormat);
        break;
    case MarkStyle::Percent: {
        double total = 0.0;
        for (const TChartPoint& each : m_points)
            if (!each.isNull())
                total += std::abs(each.y);
        text = formatFloat(total > 0.0 ? p.y / total * 100.0 : 0.0, m_percentFormat);
        break;
    }
    case MarkStyle::Label:
        text = p.label.isEmpty() ? QLocale().toString(p.y) : p.label;
        break;
    }
    if (onGetMarkText)
        onGetMarkText(*this, index, text);
    return text;
}

void TChartSeries::setMarksVisible(bool on) {
    m_marksVisible = on;
    changed();
}

void TChartSeries::setMarksTransparent(bool on) {
    m_marksTransparent = on;
    changed();
}

void TChartSeries::setMarkStyle(MarkStyle style) {
    m_markStyle = style;
    changed();
}

void TChartSeries::setValueFormat(const QString& format) {
    m_valueFormat = format;
    changed();
}

void TChartSeries::setPercentFormat(const QString& format) {
    m_percentFormat = format;
    changed();
}

// --- TLineSeries, TAreaSeries ---

void TLineSeries::setLineWidth(int pixels) {
    m_lineWidth = pixels;
    changed();
}

QCPAbstractPlottable* TLineSeries::createPlottable(QCPAxis* key, QCPAxis* value) {
    return chart().plot().addGraph(key, value);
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
