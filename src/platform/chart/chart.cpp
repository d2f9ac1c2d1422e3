#include "platform/chart/chart.h"

#include "platform/chart/chartplot.h"
#include "platform/chart/chartprotocol_p.h"
#include "platform/wincolour.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QRect>
#include <algorithm>
#include <qcustomplot.h>

// The chart's model: its lists of series, axes and tools and its settings.

namespace Norvak::Platform {

TChart::TChart(QWidget* parent) : QWidget(parent), m_plot(new ChartPlot(this, [this] { redraw(); })) {
    m_plot->setGeometry(rect());
    m_plot->setBackground(Qt::white);
    m_plot->axisRect()->setBackground(Qt::white);
    m_plot->setAutoAddPlottableToLegend(false);
    m_plot->setNoAntialiasingOnDrag(true);
    // Mouse input is ours (hit testing, panning, no zoom); moves are seen
    // without a button for the hover tips.
    m_plot->setMouseTracking(true);
    m_plot->installEventFilter(this);
    m_plot->addLayer("bands", m_plot->layer("grid"), QCustomPlot::limAbove);
    m_backLayer = m_plot->layer("bands");
    m_plot->addLayer("lines", m_plot->layer("main"), QCustomPlot::limAbove);
    m_frontLayer = m_plot->layer("lines");
    // QCustomPlot gives its top layer a buffer of its own, so that a selection
    // rectangle dragged over the plot redraws alone. The chart draws no such
    // rectangle: one buffer for all layers is one less to make, clear and
    // copy at every size.
    m_plot->layer("overlay")->setMode(QCPLayer::lmLogical);
    m_group = new QCPBarsGroup(m_plot);
    m_group->setSpacingType(QCPBarsGroup::stAbsolute);
    m_group->setSpacing(0);
    m_axes.push_back(std::make_unique<TChartAxis>(*this, m_plot->yAxis, TChartAxis::Side::Left));
    m_left = m_axes.back().get();
    m_axes.push_back(std::make_unique<TChartAxis>(*this, m_plot->xAxis, TChartAxis::Side::Bottom));
    m_bottom = m_axes.back().get();
    m_plotMinimumMargins = m_plot->axisRect()->minimumMargins();
    m_legendFont = m_plot->legend->font();
    m_legendColumns = m_plot->legend->wrap();
    m_legendRowSpacing = m_plot->legend->rowSpacing();
    m_titleFont = m_plot->font();
    // Also when a print lays the plot out at its own size.
    connect(m_plot, &QCustomPlot::afterLayout, this, [this] {
        fitRanges();
        placeLegendAt();
    });
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] { ++m_replots; });
    invalidate();
}

TChart::~TChart() {
    // The model's objects take their drawing objects off the plot, so they go first.
    m_tools.clear();
    m_series.clear();
}

TChartAxis* TChart::addAxis(TChartAxis::Side side) {
    static const QCPAxis::AxisType types[] = {QCPAxis::atLeft, QCPAxis::atRight, QCPAxis::atBottom,
                                              QCPAxis::atTop};
    QCPAxis* axis = m_plot->axisRect()->addAxis(types[static_cast<int>(side)]);
    m_axes.push_back(std::make_unique<TChartAxis>(*this, axis, side));
    invalidate();
    return m_axes.back().get();
}

QCustomPlot& TChart::plot() const {
    return *m_plot;
}

void TChart::removeSeries(TChartSeries* series) {
    auto found =
        std::find_if(m_series.begin(), m_series.end(), [series](auto& s) { return s.get() == series; });
    if (found == m_series.end())
        return;
    m_series.erase(found);
    invalidate();
}

void TChart::moveSeriesToStart(const std::vector<TChartSeries*>& series) {
    for (TChartSeries* one : series) {
        auto found =
            std::find_if(m_series.begin(), m_series.end(), [one](auto& s) { return s.get() == one; });
        if (found != m_series.end())
            std::rotate(m_series.begin(), found, std::next(found));
    }
    invalidate();
}

void TChart::setMultiBar(MultiBar mode) {
    m_multiBar = mode;
    invalidate();
}

void TChart::setChartMargins(const QMargins& margins) {
    m_margins = margins;
    invalidate();
}

void TChart::setBackWallColour(std::uint32_t colour) {
    m_plot->axisRect()->setBackground(fromWinColour(colour));
    invalidate();
}

void TChart::setBackWallGradient(std::uint32_t top, std::uint32_t bottom) {
    // Spread over whatever rectangle the plot fills, so it follows resizes.
    QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0.0, fromWinColour(top));
    gradient.setColorAt(1.0, fromWinColour(bottom));
    m_plot->axisRect()->setBackground(QBrush(gradient));
    invalidate();
}

void TChart::setFastPolylines(bool on) {
    m_plot->setPlottingHint(QCP::phFastPolylines, on);
    invalidate();
}

void TChart::setBackgroundColour(const QColor& colour) {
    m_background = colour;
    invalidate();
}

void TChart::setSeriesAntialiased(bool on) {
    m_seriesAntialiased = on;
    invalidate();
}

void TChart::setPlotMinimumMargins(const QMargins& margins) {
    m_plotMinimumMargins = margins;
    invalidate();
}

void TChart::setFixedPlotMargins(const QMargins& margins) {
    m_fixedPlotMargins = margins;
    invalidate();
}

void TChart::setTitle(const QString& title) {
    m_title = title;
    invalidate();
}

void TChart::setTitleFont(const QFont& font) {
    m_titleFont = font;
    invalidate();
}

QRect TChart::plotRect() const {
    return m_plot->axisRect()->rect();
}

bool TChart::laidOutAtSize() const {
    return m_plot->geometry() == rect() && m_plot->laidOutViewport() == rect() &&
           m_plot->laidOutMargins() == m_margins;
}

void TChart::syncLook() {
    m_plot->setBackground(QBrush(m_background));
    m_plot->setNotAntialiasedElements(m_seriesAntialiased ? QCP::aeNone : QCP::aePlottables);
    QCPAxisRect* plot = m_plot->axisRect();
    plot->setMinimumMargins(m_plotMinimumMargins);
    plot->setAutoMargins(m_fixedPlotMargins ? QCP::msNone : QCP::msAll);
    if (m_fixedPlotMargins)
        plot->setMargins(*m_fixedPlotMargins);
    QCPLayoutGrid* layout = m_plot->plotLayout();
    if (m_title.isEmpty()) {
        if (m_titleElement) {
            layout->remove(m_titleElement);
            layout->simplify();
            m_titleElement = nullptr;
        }
        return;
    }
    if (!m_titleElement) {
        layout->insertRow(0);
        m_titleElement = new QCPTextElement(m_plot, m_title);
        m_titleElement->setMargins(QMargins(0, 0, 0, 1));
        layout->addElement(0, 0, m_titleElement);
        // The title takes its own height; the plot takes the rest.
        layout->setRowStretchFactor(0, 0.001);
        layout->setRowSpacing(0);
    }
    m_titleElement->setText(m_title);
    m_titleElement->setFont(m_titleFont);
}

int TChart::sideBySideBars() const {
    if (m_multiBar != MultiBar::SideBySide)
        return 1;
    int n = 0;
    for (const auto& s : m_series)
        n += ChartCalls::barsAtOneX(*s);
    return std::max(1, n);
}

} // namespace Norvak::Platform
