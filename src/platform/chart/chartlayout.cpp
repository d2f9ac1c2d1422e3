#include "platform/chart/chart.h"

#include "platform/chart/chart_p.h"
#include "platform/chart/chartplot_p.h"
#include "platform/chart/chartprotocol_p.h"

#include <qcustomplot.h>
#include <vector>

// The chart's layout: the model copied to the plot, the axes scaled to their
// series, and after each layout the ranges fitted to what the plot's size
// leaves room for.

namespace Norvak::Platform {

namespace {

// Layouts in a row after one of the plot's own: the labels' room moves the
// plot's edges, which may choose other labels; a pass or two settles it.
constexpr int MAX_EXTRA_LAYOUTS = 3;

} // namespace

void TChartPrivate::sync() {
    m_dirty = false;
    m_laidOut = false;
    // The plot's objects are made again from the model, in the model's order.
    m_plot->clearPlottables();
    for (auto& series : m_series)
        ChartCalls::syncPlottable(*series);
    // The bars say how they stand together.
    ChartBarsTogether together;
    together.stacked = m_multiBar == TChart::MultiBar::Stacked;
    if (m_multiBar == TChart::MultiBar::SideBySide && sideBySideBars() > 1)
        together.group = m_group;
    for (auto& series : m_series)
        ChartCalls::joinBars(*series, together);
    for (auto& axis : m_axes)
        ChartCalls::scaleToSeries(*axis, m_series);
    for (auto& tool : m_tools)
        ChartCalls::sync(*tool);
    syncLegend();
    syncLook();
    m_plot->plotLayout()->setMargins(m_margins);
}

void TChartPrivate::fitRanges() {
    for (int pass = 0; pass < MAX_EXTRA_LAYOUTS; ++pass) {
        bool again = false;
        for (auto& axis : m_axes)
            again = ChartCalls::fitToPlot(*axis, m_series) || again;
        if (!again)
            return;
        // The ticks and margins follow the new ranges and edges.
        m_plot->layOut();
    }
}

void TChartPrivate::fitPlot() {
    const QRect rect = q.rect();
    if (m_plot->geometry() != rect) {
        m_plot->setGeometry(rect);
        m_needLayout = true;
        m_laidOut = false;
    }
    if (m_plot->viewport() != rect) {
        m_plot->setViewport(rect);
        m_needLayout = true;
        m_laidOut = false;
    }
    if (m_dirty)
        sync();
}

void TChart::arrange() {
    d->arrange();
}

void TChartPrivate::arrange() {
    fitPlot();
    if (m_laidOut || q.rect().isEmpty())
        return;
    m_plot->layOut();
    fitRanges();
    m_laidOut = true;
}

} // namespace Norvak::Platform
