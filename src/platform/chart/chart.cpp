#include "platform/chart/chart.h"

#include "platform/wincolour.h"
#include "toolkit/verify.h"

#include <QPainter>
#include <QPicture>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <qcustomplot.h>

namespace Norvak::Platform {

namespace {

// Ticks, labels and grid of one axis, only inside the axis' [minimum, maximum],
// from the axis' callbacks when it has them.
class AxisTicker : public QCPAxisTicker {
public:
    explicit AxisTicker(TChartAxis& axis) : m_axis(&axis) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override {
        (void)range;
        ticks.clear();
        if (subTicks)
            subTicks->clear();
        if (tickLabels)
            tickLabels->clear();
        if (!m_axis)
            return;
        const double low = m_axis->minimum();
        const double high = m_axis->maximum();
        const double slack = (high - low) * 1e-9;
        if (TChartSeries* series = m_axis->labelSeries()) {
            pointLabels(*series, low, high, slack, ticks, tickLabels);
            return;
        }
        if (!m_axis->onNextLabel || !nextLabels(low, high, slack, ticks)) {
            QVector<double> all;
            QVector<double> subs;
            QCPAxisTicker::generate(QCPRange(low, high), locale, formatChar, precision, all,
                                    subTicks ? &subs : nullptr, nullptr);
            for (double tick : all)
                if (tick >= low - slack && tick <= high + slack)
                    ticks.push_back(tick);
            if (subTicks)
                for (double tick : subs)
                    if (tick >= low - slack && tick <= high + slack)
                        subTicks->push_back(tick);
        }
        if (!tickLabels)
            return;
        for (double tick : ticks) {
            QString text = getTickLabel(tick, locale, formatChar, precision);
            if (m_axis->onLabelText)
                m_axis->onLabelText(*m_axis, tick, text);
            tickLabels->push_back(text);
        }
    }

private:
    // The series' drawn points inside the range, in the order of their place.
    void pointLabels(const TChartSeries& series, double low, double high, double slack,
                     QVector<double>& ticks, QVector<QString>* tickLabels) {
        std::vector<std::pair<double, QString>> labels;
        for (int i = 0; i < series.count(); ++i) {
            const TChartPoint& p = series.point(i);
            const double at = m_axis->isHorizontal() ? p.x : p.y;
            if (!p.isNull() && at >= low - slack && at <= high + slack)
                labels.emplace_back(at, p.label);
        }
        std::stable_sort(labels.begin(), labels.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [at, text] : labels) {
            ticks.push_back(at);
            if (m_axis->onLabelText)
                m_axis->onLabelText(*m_axis, at, text);
            if (tickLabels)
                tickLabels->push_back(text);
        }
    }

    // False when the callback leaves the first label to the default labels.
    bool nextLabels(double low, double high, double slack, QVector<double>& ticks) {
        double value = low;
        for (int index = 0;; ++index) {
            if (!VERIFY(index < TChartAxis::MAX_LABELS))
                return true;
            const double previous = value;
            bool stop = true;
            m_axis->onNextLabel(*m_axis, index, value, stop);
            if (!m_axis) // the callback removed the chart
                return true;
            if (stop)
                return index > 0;
            if (index > 0 && !(value > previous))
                return true;
            if (value > high + slack)
                return true;
            if (value >= low - slack)
                ticks.push_back(value);
        }
    }

    QPointer<TChartAxis> m_axis;
};

// The plot's range of an axis: its [minimum, maximum] fills the axis' part
// of the plot and the range runs on to the plot's ends.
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

// Lays the plot out at its viewport's size without drawing it: ticks,
// margins and the places of the axes and the legend.
void layOut(QCustomPlot& plot) {
    for (auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        plot.plotLayout()->update(phase);
}

} // namespace

// --- TChartAxis ---

TChartAxis::TChartAxis(TChart& chart, QCPAxis* axis, Side side)
    : m_chart(&chart), m_axis(axis), m_side(side) {
    m_axis->setTicker(QSharedPointer<QCPAxisTicker>(new AxisTicker(*this)));
    m_axis->setVisible(true);
    m_axis->grid()->setVisible(true);
}

void TChartAxis::changed() {
    m_chart->invalidate();
}

void TChartAxis::setMinMax(double minimum, double maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_automatic = false;
    changed();
}

void TChartAxis::setMinimum(double minimum) {
    setMinMax(minimum, m_maximum);
}
void TChartAxis::setMaximum(double maximum) {
    setMinMax(m_minimum, maximum);
}

void TChartAxis::setLabelSeries(TChartSeries* series) {
    m_labelSeries = series;
    changed();
}

void TChartAxis::setAutomatic(bool on) {
    m_automatic = on;
    m_automaticMinimum = true;
    changed();
}

void TChartAxis::setAutomaticMaximum(double minimum) {
    m_minimum = minimum;
    m_automatic = true;
    m_automaticMinimum = false;
    changed();
}

void TChartAxis::setPosition(double start, double end) {
    if (!VERIFY(start >= 0.0 && start < end && end <= 1.0))
        return;
    m_start = start;
    m_end = end;
    changed();
}

void TChartAxis::setPadding(int low, int high) {
    m_padLow = std::max(0, low);
    m_padHigh = std::max(0, high);
    changed();
}

void TChartAxis::setVisible(bool on) {
    m_visible = on;
    changed();
}

void TChartAxis::setTitle(const QString& title) {
    m_title = title;
    changed();
}

void TChartAxis::setGridVisible(bool on) {
    m_grid = on;
    changed();
}

double TChartAxis::labelSpacing(const QString& widest) const {
    const QFontMetricsF metrics(m_axis->tickLabelFont());
    const QRect plot = m_axis->axisRect()->rect();
    const double pixels = isHorizontal() ? plot.width() : plot.height();
    const double perPixel = m_axis->range().size() / pixels;
    if (!(pixels > 0.0) || !std::isfinite(perPixel))
        return std::numeric_limits<double>::infinity();
    const double label = isHorizontal() ? metrics.horizontalAdvance(widest) : metrics.height();
    return (label + metrics.horizontalAdvance(QLatin1Char(' '))) * perPixel;
}

double TChartAxis::valueToPixel(double value) const {
    m_chart->arrange();
    return m_axis->coordToPixel(value);
}

double TChartAxis::pixelToValue(double pixel) const {
    m_chart->arrange();
    return m_axis->pixelToCoord(pixel);
}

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
        data.push_back({p.x, p.isNull() ? std::numeric_limits<double>::quiet_NaN() : p.y});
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

// --- tools ---

void TChartTool::changed() {
    m_chart->invalidate();
}
QCPLayer* TChartTool::backLayer() const {
    return m_chart->m_backLayer;
}
QCPLayer* TChartTool::frontLayer() const {
    return m_chart->m_frontLayer;
}

void TChartTool::setActive(bool on) {
    m_active = on;
    changed();
}

void TChartTool::setAxis(TChartAxis* axis) {
    m_axis = axis;
    changed();
}

void TChartTool::setColour(std::uint32_t colour) {
    m_colour = colour;
    changed();
}

namespace {

// Places a position at `value` on the tool's axis and at `ratio` across the plot.
void placeAcross(QCPItemPosition* position, TChartAxis& axis, double value, double ratio) {
    QCustomPlot& plot = axis.chart().plot();
    QCPAxis* own = axis.plotAxis();
    position->setAxisRect(plot.axisRect());
    if (axis.isHorizontal()) {
        position->setAxes(own, axis.chart().leftAxis().plotAxis());
        position->setTypeX(QCPItemPosition::ptPlotCoords);
        position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        position->setCoords(value, ratio);
    } else {
        position->setAxes(axis.chart().bottomAxis().plotAxis(), own);
        position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        position->setTypeY(QCPItemPosition::ptPlotCoords);
        position->setCoords(ratio, value);
    }
}

} // namespace

TColorBandTool::TColorBandTool(TChart& chart, TChartAxis* axis) : TChartTool(chart, axis) {}

TColorBandTool::~TColorBandTool() {
    if (m_item)
        m_chart->plot().removeItem(m_item.data());
}

void TColorBandTool::setStartValue(double value) {
    if (value == m_startValue)
        return;
    m_startValue = value;
    changed();
}

void TColorBandTool::setEndValue(double value) {
    if (value == m_endValue)
        return;
    m_endValue = value;
    changed();
}

void TColorBandTool::setTransparency(int percent) {
    m_transparency = std::clamp(percent, 0, 100);
    changed();
}

void TColorBandTool::setInFront(bool on) {
    m_inFront = on;
    changed();
}

void TColorBandTool::sync() {
    if (!m_item)
        m_item = new QCPItemRect(&m_chart->plot());
    // Moving to a layer puts an item last in it: only a change of side moves
    // the band, so the lines made after it stay over it.
    if (QCPLayer* layer = m_inFront ? frontLayer() : backLayer(); m_item->layer() != layer)
        m_item->setLayer(layer);
    m_item->setVisible(m_active && m_axis);
    if (!m_item->visible())
        return;
    QColor colour = fromWinColour(m_colour);
    colour.setAlpha(static_cast<int>(std::lround(255.0 * (100 - m_transparency) / 100.0)));
    m_item->setPen(Qt::NoPen);
    m_item->setBrush(colour);
    const double low = std::min(m_startValue, m_endValue);
    const double high = std::max(m_startValue, m_endValue);
    if (m_axis->isHorizontal()) {
        placeAcross(m_item->topLeft, *m_axis, low, 0.0);
        placeAcross(m_item->bottomRight, *m_axis, high, 1.0);
    } else {
        placeAcross(m_item->topLeft, *m_axis, high, 0.0);
        placeAcross(m_item->bottomRight, *m_axis, low, 1.0);
    }
}

TColorLineTool::TColorLineTool(TChart& chart, TChartAxis* axis) : TChartTool(chart, axis) {}

TColorLineTool::~TColorLineTool() {
    if (m_item)
        m_chart->plot().removeItem(m_item.data());
}

void TColorLineTool::setValue(double value) {
    if (value == m_value)
        return;
    m_value = value;
    changed();
}

void TColorLineTool::setPen(int width, Qt::PenStyle style) {
    m_penWidth = std::max(1, width);
    m_penStyle = style;
    changed();
}

void TColorLineTool::setDrawBehind(bool on) {
    m_behind = on;
    changed();
}

void TColorLineTool::sync() {
    if (!m_item) {
        m_item = new QCPItemStraightLine(&m_chart->plot());
        m_item->setAntialiased(false); // one crisp pixel across the plot
    }
    if (QCPLayer* layer = m_behind ? backLayer() : frontLayer(); m_item->layer() != layer)
        m_item->setLayer(layer);
    m_item->setVisible(m_active && m_axis);
    if (!m_item->visible())
        return;
    m_item->setPen(QPen(fromWinColour(m_colour), m_penWidth, m_penStyle));
    placeAcross(m_item->point1, *m_axis, m_value, 0.0);
    placeAcross(m_item->point2, *m_axis, m_value, 1.0);
}

// --- TChart ---

TChart::TChart(QWidget* parent) : QWidget(parent), m_plot(new QCustomPlot(this)) {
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
    m_group = new QCPBarsGroup(m_plot);
    m_group->setSpacingType(QCPBarsGroup::stAbsolute);
    m_group->setSpacing(0);
    m_axes.push_back(
        std::unique_ptr<TChartAxis>(new TChartAxis(*this, m_plot->yAxis, TChartAxis::Side::Left)));
    m_left = m_axes.back().get();
    m_axes.push_back(
        std::unique_ptr<TChartAxis>(new TChartAxis(*this, m_plot->xAxis, TChartAxis::Side::Bottom)));
    m_bottom = m_axes.back().get();
    // Also when a print lays the plot out at its own size.
    connect(m_plot, &QCustomPlot::afterLayout, this, [this] { fitMarks(); });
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
    m_axes.push_back(std::unique_ptr<TChartAxis>(new TChartAxis(*this, axis, side)));
    invalidate();
    return m_axes.back().get();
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

int TChart::sideBySideBars() const {
    if (m_multiBar != MultiBar::SideBySide)
        return 1;
    const auto n = std::count_if(m_series.begin(), m_series.end(), [](auto& s) {
        return s->isActive() && dynamic_cast<TBarSeries*>(s.get()) != nullptr;
    });
    return std::max(1, static_cast<int>(n));
}

void TChart::invalidate() {
    m_dirty = true;
    redraw();
}

void TChart::redraw() {
    m_needLayout = true;
    m_laidOut = false;
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            queue();
        },
        Qt::QueuedConnection);
}

bool TChart::drawable() const {
    return !rect().isEmpty() && (isVisible() || !window()->isVisible());
}

void TChart::queue() {
    // A chart without a size would paint into nothing, and one that is
    // hidden in a shown window has nobody to show it to.
    if (!drawable()) {
        m_held = true;
        return;
    }
    m_held = false;
    if (m_dirty)
        sync();
    m_plot->replot(QCustomPlot::rpQueuedRefresh);
    m_needLayout = false;
    m_laidOut = true;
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
        }
    }
    plotAxis->setRange(plotRange(axis));
}

void TChart::fitMarks() {
    bool widened = false;
    for (auto& axis : m_axes) {
        QCPAxis* plotAxis = axis->plotAxis();
        const QRect plot = plotAxis->axisRect()->rect();
        const double pixels = axis->isHorizontal() ? plot.width() : plot.height();
        QCPRange range = plotRange(*axis);
        if (const int pad = axis->m_padLow + axis->m_padHigh; pad > 0 && pixels > pad) {
            // The plot's range runs on by the padding's share at both ends.
            const double perPixel = range.size() / (pixels - pad);
            range =
                QCPRange(range.lower - axis->m_padLow * perPixel, range.upper + axis->m_padHigh * perPixel);
            if (plotAxis->range() != range) {
                plotAxis->setRange(range);
                widened = true;
            }
        }
        if (!axis->automatic())
            continue;
        double upper = range.upper;
        bool marked = false;
        for (auto& series : m_series) {
            if (!series->m_plottable || !series->marksVisible() ||
                series->m_plottable->valueAxis() != plotAxis)
                continue;
            marked = true;
            upper = std::max(upper, series->upperForMarks(range.lower, range.upper, pixels));
        }
        // Only axes with marks to fit: the others keep the range of the last sync.
        if (marked && upper != plotAxis->range().upper) {
            plotAxis->setRange(range.lower, upper);
            widened = true;
        }
    }
    if (!widened)
        return;
    // The ticks and margins follow the new range.
    layOut(*m_plot);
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

void TChart::layoutNow() {
    fitPlot();
    if (!m_needLayout || rect().isEmpty())
        return;
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
    m_needLayout = false;
    m_laidOut = true;
}

void TChart::arrange() {
    fitPlot();
    if (m_laidOut || rect().isEmpty())
        return;
    layOut(*m_plot);
    fitMarks();
    m_laidOut = true;
}

QPixmap TChart::grab() {
    layoutNow();
    return QWidget::grab(rect());
}

void TChart::render(QPainter& painter, const QRectF& target) {
    layoutNow();
    const QSize size(static_cast<int>(std::lround(target.width())),
                     static_cast<int>(std::lround(target.height())));
    if (size.isEmpty())
        return;
    // Laid out at the target's size before it draws, so that everything
    // chosen from the plot's size (label steps, room for marks) fits it.
    const QRect viewport = m_plot->viewport();
    m_plot->setViewport(QRect(QPoint(0, 0), size));
    layOut(*m_plot);
    m_plot->setViewport(viewport);
    // Drawn as lines and texts rather than pixels: sharp on paper, and the
    // texts stay texts in a PDF.
    QPicture picture;
    QCPPainter drawing(&picture);
    drawing.setMode(QCPPainter::pmVectorized);
    drawing.setMode(QCPPainter::pmNoCaching);
    m_plot->toPainter(&drawing, size.width(), size.height());
    drawing.end();
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / size.width(), target.height() / size.height());
    painter.drawPicture(QPointF(0, 0), picture);
    painter.restore();
    // Drawing at another size moved the layout; pixel positions need it back.
    m_needLayout = true;
    m_laidOut = false;
}

void TChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_plot->setGeometry(rect());
    redraw();
    if (onResize)
        onResize(*this);
}

void TChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_held)
        redraw();
}

} // namespace Norvak::Platform
