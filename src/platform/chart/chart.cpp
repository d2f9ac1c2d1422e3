/*
 * Keeps the chart's model and sets up the QCustomPlot that draws it. The setters store a value in
 * the private object and call invalidate, so the plot does not change at once; syncLook later
 * copies the backgrounds, margins, drawing hints and title to it. Series, axes and tools are owned
 * by lists in the private object, and the pointers handed out stay valid until their entry is
 * removed or the chart goes.
 */
#include "platform/chart/chart.h"

#include "platform/chart/chart_p.h"
#include "platform/chart/chartplot_p.h"
#include "platform/chart/chartprotocol_p.h"
#include "platform/wincolour.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QMargins>
#include <QRect>
#include <algorithm>
#include <qcustomplot.h>

// The chart's model: its lists of series, axes and tools and its settings.

namespace Norvak::Platform {

TChartPrivate::TChartPrivate(TChart& chart)
    : q(chart), m_plot(new ChartPlot(
                    &chart, [this] { redraw(); }, [this] { beforePaint(); })) {}

TChartPrivate::~TChartPrivate() = default;

QCustomPlot& TChartPrivate::plot() const {
    return *m_plot;
}

TChart::TChart(QWidget* parent) : QWidget(parent), d(std::make_unique<TChartPrivate>(*this)) {
    ChartPlot* plot = d->m_plot;
    plot->setGeometry(rect());
    plot->setBackground(Qt::white);
    // Otherwise QCustomPlot would add an entry to its own legend for each new plottable.
    plot->setAutoAddPlottableToLegend(false);
    plot->setNoAntialiasingOnDrag(true);
    // Mouse input is ours (hit testing, panning, no zoom); moves are seen
    // without a button for the hover tips.
    plot->setMouseTracking(true);
    // The plot is a widget of its own and receives the mouse events itself; the filter lets the
    // chart see them first.
    plot->installEventFilter(this);
    // Layers are drawn in their order: bands lie over the grid but under everything on the main
    // layer, and lines lie directly over main.
    plot->addLayer("bands", plot->layer("grid"), QCustomPlot::limAbove);
    d->m_backLayer = plot->layer("bands");
    plot->addLayer("lines", plot->layer("main"), QCustomPlot::limAbove);
    d->m_frontLayer = plot->layer("lines");
    // QCustomPlot gives its top layer a buffer of its own, so that a selection
    // rectangle dragged over the plot redraws alone. The chart draws no such
    // rectangle: one buffer for all layers is one less to make, clear and
    // copy at every size.
    plot->layer("overlay")->setMode(QCPLayer::lmLogical);
    d->m_group = new QCPBarsGroup(plot);
    // Absolute spacing counts in pixels, so 0 puts neighbouring bars edge to edge at any scale.
    d->m_group->setSpacingType(QCPBarsGroup::stAbsolute);
    d->m_group->setSpacing(0);
    // The plot's built-in axes are wrapped, not added. m_left and m_bottom point at the axis
    // objects themselves, so they stay valid when addAxis makes the list grow.
    d->m_axes.push_back(ChartCalls::makeAxis(*d, plot->yAxis, TChartAxis::Side::Left));
    d->m_left = d->m_axes.back().get();
    d->m_axes.push_back(ChartCalls::makeAxis(*d, plot->xAxis, TChartAxis::Side::Bottom));
    d->m_bottom = d->m_axes.back().get();
    // Read from the plot, so that syncLook writes QCustomPlot's own margins back until a setter
    // replaces them.
    d->m_plotMinimumMargins = plot->axisRect()->minimumMargins();
    d->m_legendFont = plot->legend->font();
    d->m_legendColumns = plot->legend->wrap();
    d->m_legendRowSpacing = plot->legend->rowSpacing();
    d->m_titleFont = plot->font();
    // Also when a print lays the plot out at its own size.
    connect(plot, &QCustomPlot::afterLayout, this, [this] {
        d->fitRanges();
        d->placeLegendAt();
    });
    connect(plot, &QCustomPlot::afterReplot, this, [this] { ++d->m_replots; });
    invalidate();
}

TChart::~TChart() {
    // The model's objects take their drawing objects off the plot, so they go first.
    d->m_tools.clear();
    d->m_series.clear();
}

TChartHost& TChart::host() const {
    return *d;
}

void TChart::adopt(std::unique_ptr<TChartSeries> series) {
    // Appending makes the new series the last in draw order, over those already there.
    d->m_series.push_back(std::move(series));
    invalidate();
}

void TChart::adopt(std::unique_ptr<TChartTool> tool) {
    d->m_tools.push_back(std::move(tool));
    invalidate();
}

int TChart::seriesCount() const {
    return static_cast<int>(d->m_series.size());
}

TChartSeries* TChart::series(int index) const {
    // A bad index throws std::out_of_range; a negative one turns into a huge number in the cast
    // and throws as well.
    return d->m_series.at(static_cast<std::size_t>(index)).get();
}

TChartAxis& TChart::leftAxis() const {
    return *d->m_left;
}

TChartAxis& TChart::bottomAxis() const {
    return *d->m_bottom;
}

TChartAxis* TChart::addAxis(TChartAxis::Side side) {
    // The value of side is the index, so these entries must stay in the order of TChartAxis::Side.
    static const QCPAxis::AxisType types[] = {QCPAxis::atLeft, QCPAxis::atRight, QCPAxis::atBottom,
                                              QCPAxis::atTop};
    QCPAxis* axis = d->m_plot->axisRect()->addAxis(types[static_cast<int>(side)]);
    d->m_axes.push_back(ChartCalls::makeAxis(*d, axis, side));
    invalidate();
    return d->m_axes.back().get();
}

void TChart::removeSeries(TChartSeries* series) {
    auto& all = d->m_series;
    // Only addresses are compared, so a pointer that is not in the list is ignored without being
    // followed. Erasing a found entry destroys the series, and the caller's pointer with it
    // becomes invalid.
    auto found = std::find_if(all.begin(), all.end(), [series](auto& s) { return s.get() == series; });
    if (found == all.end())
        return;
    all.erase(found);
    invalidate();
}

void TChart::moveSeriesToStart(const std::vector<TChartSeries*>& series) {
    auto& all = d->m_series;
    for (TChartSeries* one : series) {
        auto found = std::find_if(all.begin(), all.end(), [one](auto& s) { return s.get() == one; });
        // Takes the found series to the front and shifts those before it back by one, their order
        // kept. From A B C D, moving B and then D gives B A C D and then D B A C.
        if (found != all.end())
            std::rotate(all.begin(), found, std::next(found));
    }
    invalidate();
}

TChart::MultiBar TChart::multiBar() const {
    return d->m_multiBar;
}

void TChart::setMultiBar(MultiBar mode) {
    d->m_multiBar = mode;
    invalidate();
}

QMargins TChart::chartMargins() const {
    return d->m_margins;
}

void TChart::setChartMargins(const QMargins& margins) {
    d->m_margins = margins;
    invalidate();
}

void TChart::setBackWallColour(std::uint32_t colour) {
    // The plain colour and the gradient share this one brush, so the later of the two calls wins.
    d->m_backWall = QBrush(fromWinColour(colour));
    invalidate();
}

void TChart::setBackWallGradient(std::uint32_t top, std::uint32_t bottom) {
    // Spread over whatever rectangle the plot fills, so it follows resizes.
    QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0.0, fromWinColour(top));
    gradient.setColorAt(1.0, fromWinColour(bottom));
    d->m_backWall = QBrush(gradient);
    invalidate();
}

void TChart::setFastPolylines(bool on) {
    d->m_fastPolylines = on;
    invalidate();
}

void TChart::setBackgroundColour(const QColor& colour) {
    d->m_background = colour;
    invalidate();
}

void TChart::setSeriesAntialiased(bool on) {
    d->m_seriesAntialiased = on;
    invalidate();
}

void TChart::setPlotMinimumMargins(const QMargins& margins) {
    d->m_plotMinimumMargins = margins;
    invalidate();
}

void TChart::setFixedPlotMargins(const QMargins& margins) {
    d->m_fixedPlotMargins = margins;
    invalidate();
}

void TChart::setTitle(const QString& title) {
    d->m_title = title;
    invalidate();
}

void TChart::setTitleFont(const QFont& font) {
    d->m_titleFont = font;
    invalidate();
}

QRect TChart::plotRect() const {
    return d->m_plot->axisRect()->rect();
}

bool TChart::laidOutAtSize() const {
    const ChartPlot& plot = *d->m_plot;
    // The plot can have the right size while its last layout was made for another, such as a
    // print, so the widget's geometry and the layout's viewport and margins are each compared.
    return plot.geometry() == rect() && plot.laidOutViewport() == rect() &&
           plot.laidOutMargins() == d->m_margins;
}

int TChart::replots() const {
    return d->m_replots;
}

void TChartPrivate::syncLook() {
    m_plot->setBackground(QBrush(m_background));
    // The set names what is forced to be crisp; aeNone forces nothing and leaves each element its
    // own setting.
    m_plot->setNotAntialiasedElements(m_seriesAntialiased ? QCP::aeNone : QCP::aePlottables);
    m_plot->setPlottingHint(QCP::phFastPolylines, m_fastPolylines);
    QCPAxisRect* plot = m_plot->axisRect();
    plot->setBackground(m_backWall);
    plot->setMinimumMargins(m_plotMinimumMargins);
    // Fixed margins hold only with the automatic ones off, since the layout would otherwise
    // compute them anew. The minimum margins set above then have no effect, as they bound
    // automatic margins only.
    plot->setAutoMargins(m_fixedPlotMargins ? QCP::msNone : QCP::msAll);
    if (m_fixedPlotMargins)
        plot->setMargins(*m_fixedPlotMargins);
    QCPLayoutGrid* layout = m_plot->plotLayout();
    if (m_title.isEmpty()) {
        if (m_titleElement) {
            // remove deletes the element but leaves its cell empty; simplify then drops the empty
            // row, so the plot gets the height back. The pointer is cleared so that the next title
            // builds a new element.
            layout->remove(m_titleElement);
            layout->simplify();
            m_titleElement = nullptr;
        }
        return;
    }
    if (!m_titleElement) {
        // The new row 0 pushes the plot down to row 1 and leaves a free cell for the title.
        layout->insertRow(0);
        m_titleElement = new QCPTextElement(m_plot, m_title);
        m_titleElement->setMargins(QMargins(0, 0, 0, 1));
        layout->addElement(0, 0, m_titleElement);
        // The title takes its own height; the plot takes the rest.
        layout->setRowStretchFactor(0, 0.001);
        layout->setRowSpacing(0);
    }
    // Done for a new and an existing element alike, so a later change of text or font reaches the
    // title already in place.
    m_titleElement->setText(m_title);
    m_titleElement->setFont(m_titleFont);
}

// Gives the number of bars that share the room at one x: series with 2 and 1 bars there give 3.
// Modes other than SideBySide give 1, and so does a chart without bars, so the result can serve as
// a divisor.
int TChartPrivate::sideBySideBars() const {
    if (m_multiBar != TChart::MultiBar::SideBySide)
        return 1;
    int n = 0;
    for (const auto& s : m_series)
        n += ChartCalls::barsAtOneX(*s);
    return std::max(1, n);
}

} // namespace Norvak::Platform
