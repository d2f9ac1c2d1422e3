#include "platform/chart/chartlayout.h"

#include "platform/chart/chart.h"

#include <algorithm>
#include <qcustomplot.h>

// The chart's layout: the model copied to the plot, the axes scaled to their
// series, and after each layout the ranges fitted to what the plot's size
// leaves room for.

namespace Norvak::Platform {

namespace {

// Layouts in a row after one of the plot's own: the labels' room moves the
// plot's edges, which may choose other labels; a pass or two settles it.
constexpr int MAX_EXTRA_LAYOUTS = 3;

} // namespace

QCPRange plotRange(const TChartAxis& axis) {
    const double low = axis.minimum();
    double high = axis.maximum();
    if (!(high > low))
        high = low + 1.0;
    const double k = (high - low) / (axis.endPosition() - axis.startPosition());
    if (axis.isHorizontal())
        return QCPRange(low - axis.startPosition() * k, high + (1.0 - axis.endPosition()) * k);
    return QCPRange(low - (1.0 - axis.endPosition()) * k, high + axis.startPosition() * k);
}

void layOut(QCustomPlot& plot) {
    for (auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        plot.plotLayout()->update(phase);
}

void TChart::sync() {
    m_dirty = false;
    m_laidOut = false;
    // The plot's objects are made again from the model, in the model's order.
    m_plot->clearPlottables();
    std::vector<QCPBars*> bars;
    for (auto& series : m_series) {
        series->m_plottable = nullptr;
        if (!series->isActive())
            continue;
        QCPAbstractPlottable* plottable =
            series->createPlottable(series->horizontalAxis()->plotAxis(), series->verticalAxis()->plotAxis());
        series->m_plottable = plottable;
        series->fill(plottable);
        if (auto* bar = qobject_cast<QCPBars*>(plottable))
            bars.push_back(bar);
    }
    if (m_multiBar == MultiBar::Stacked) {
        for (std::size_t i = 1; i < bars.size(); ++i)
            if (bars[i]->keyAxis() == bars[i - 1]->keyAxis() &&
                bars[i]->valueAxis() == bars[i - 1]->valueAxis())
                bars[i]->moveAbove(bars[i - 1]);
    } else if (m_multiBar == MultiBar::SideBySide && bars.size() > 1) {
        for (QCPBars* bar : bars)
            m_group->append(bar);
    }
    for (auto& axis : m_axes)
        scaleAxis(*axis);
    for (auto& tool : m_tools)
        tool->sync();
    syncLegend();
    m_plot->plotLayout()->setMargins(m_margins);
}

void TChart::scaleAxis(TChartAxis& axis) {
    QCPAxis* plotAxis = axis.plotAxis();
    plotAxis->setVisible(axis.isVisible());
    plotAxis->grid()->setVisible(axis.gridVisible());
    plotAxis->setLabel(axis.title());
    axis.m_seriesRange = false;
    if (axis.automatic()) {
        QCPRange range;
        bool any = false;
        for (auto& series : m_series) {
            if (!series->m_plottable)
                continue;
            bool found = false;
            QCPRange own;
            // Horizontal bars stand on the vertical axis.
            const auto* bar = dynamic_cast<const TBarSeries*>(series.get());
            const bool keys = axis.isHorizontal() != (bar && bar->isHorizontal());
            const bool ownAxis =
                axis.isHorizontal() ? series->horizontalAxis() == &axis : series->verticalAxis() == &axis;
            if (ownAxis && keys)
                found = series->xRange(own.lower, own.upper);
            else if (ownAxis)
                own = series->m_plottable->getValueRange(found); // stacked bars included
            if (!found)
                continue;
            range = any ? QCPRange(std::min(range.lower, own.lower), std::max(range.upper, own.upper)) : own;
            any = true;
        }
        if (any) {
            if (axis.m_automaticMinimum)
                axis.m_minimum = range.lower;
            axis.m_maximum = range.upper;
            axis.m_seriesRange = true;
            axis.m_seriesMinimum = axis.m_minimum;
            axis.m_seriesMaximum = axis.m_maximum;
        }
    }
    plotAxis->setRange(plotRange(axis));
}

void TChart::fitRanges() {
    for (int pass = 0; pass < MAX_EXTRA_LAYOUTS; ++pass) {
        bool again = false;
        for (auto& axis : m_axes)
            again = fitAxis(*axis) || again;
        if (!again)
            return;
        // The ticks and margins follow the new ranges and edges.
        layOut(*m_plot);
    }
}

bool TChart::fitAxis(TChartAxis& axis) {
    QCPAxis* plotAxis = axis.plotAxis();
    const QRect plot = plotAxis->axisRect()->rect();
    const int length = axis.isHorizontal() ? plot.width() : plot.height();
    // Labels chosen by their room were chosen for the plot as it was before
    // this layout.
    const bool labelled = (plotAxis->ticks() || plotAxis->tickLabels() || plotAxis->grid()->visible()) &&
                          plotAxis->range().size() > 0;
    bool changed = labelled && (axis.onNextLabel || axis.labelSeries()) && axis.m_labelledLength != length;
    if (axis.automatic() && axis.m_seriesRange && axis.onFitRange) {
        double low = axis.m_seriesMinimum;
        double high = axis.m_seriesMaximum;
        axis.onFitRange(axis, axis.pixelLength(), low, high);
        if (low != axis.m_minimum || high != axis.m_maximum) {
            axis.m_minimum = low;
            axis.m_maximum = high;
            changed = true;
        }
    }
    const double pixels = length;
    QCPRange range = plotRange(axis);
    if (const int pad = axis.m_padLow + axis.m_padHigh; pad > 0 && pixels > pad) {
        // The plot's range runs on by the padding's share at both ends.
        const double perPixel = range.size() / (pixels - pad);
        range = QCPRange(range.lower - axis.m_padLow * perPixel, range.upper + axis.m_padHigh * perPixel);
    }
    // An automatic axis leaves room for the marks beyond its series' points.
    const double top = range.upper;
    if (axis.automatic())
        for (auto& series : m_series)
            if (series->m_plottable && series->marksVisible() && series->m_plottable->valueAxis() == plotAxis)
                range.upper = std::max(range.upper, series->upperForMarks(range.lower, top, pixels));
    if (plotAxis->range() != range) {
        plotAxis->setRange(range);
        changed = true;
    }
    return changed;
}

void TChart::fitPlot() {
    if (m_plot->geometry() != rect()) {
        m_plot->setGeometry(rect());
        m_needLayout = true;
        m_laidOut = false;
    }
    if (m_plot->viewport() != rect()) {
        m_plot->setViewport(rect());
        m_needLayout = true;
        m_laidOut = false;
    }
    if (m_dirty)
        sync();
}

void TChart::arrange() {
    fitPlot();
    if (m_laidOut || rect().isEmpty())
        return;
    layOut(*m_plot);
    fitRanges();
    m_laidOut = true;
}

} // namespace Norvak::Platform
