/*
 * Keeps a series' points and looks and answers what the axes, the legend and the mouse ask of
 * them. A setter stores its value and only invalidates the host; the object on the plot is made
 * from the state of that moment when syncPlottable runs. The ranges and the room for marks are
 * read through that object, so without one a series adds nothing to an axis. A click first has the
 * host arrange the plot, then compares pixels.
 */
#include "platform/chart/chartseries.h"

#include "platform/chart/chartaxis.h"
#include "platform/chart/charthost_p.h"
#include "platform/chart/chartprotocol_p.h"
#include "platform/chart/chartseries_p.h"
#include "platform/wincolour.h"
#include "toolkit/verify.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>
#include <utility>

namespace Norvak::Platform {

namespace {

// How far from a point's pixel a click still hits it.
constexpr double HIT_PIXELS = 4.0;

} // namespace

// The drawing belongs to the derived kind and is destroyed before this base is, so the base's
// destructor must not use m_drawing.
TChartSeries::TChartSeries(TChartHost& host, Drawing& drawing) : m_host(&host), m_drawing(drawing) {}

// Each kind takes its object off the plot with its drawing.
TChartSeries::~TChartSeries() = default;

void TChartSeries::changed() {
    m_host->invalidate();
}

int TChartSeries::addXY(double x, double y, const QString& label, std::uint32_t colour) {
    m_points.push_back({x, y, label, colour});
    changed();
    return count() - 1;
}

// Being null is nothing but the colour clNone: the point keeps its index, x and y, and
// setPointColour with another colour makes it a drawn point.
int TChartSeries::addNullXY(double x, double y, const QString& label) {
    return addXY(x, y, label, clNone);
}

// Only the points go; colour, axes, formats and hooks stay, and the next point added has index 0
// again.
void TChartSeries::clear() {
    m_points.clear();
    changed();
}

void TChartSeries::setX(int index, double x) {
    // A wrong index throws std::out_of_range; a negative one turns into a huge unsigned value and
    // is caught the same way.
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

void TChartSeries::setTitle(const QString& title) {
    m_title = title;
    changed();
}

TChartAxis* TChartSeries::horizontalAxis() const {
    return m_horizontal ? m_horizontal : &m_host->bottomAxis();
}
TChartAxis* TChartSeries::verticalAxis() const {
    return m_vertical ? m_vertical : &m_host->leftAxis();
}

void TChartSeries::setHorizontalAxis(TChartAxis* axis) {
    // Null passes and brings back the chart's default axis. The pointer is kept as given, so the
    // axis has to live as long as it is set here.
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
    // With a range from 100 and periods of 30, x = 80 ends at 110 and is drawn at 100; x = 60 ends
    // at 90 and stays outside. A period that ends exactly at 100 stays outside too.
    return x < shownFrom && m_periodEnd(x) > shownFrom ? shownFrom : x;
}

QColor TChartSeries::pointColour(int index) const {
    const std::uint32_t colour = point(index).colour;
    // A null point gets the series' colour as well, so neither special value reaches the
    // conversion.
    return fromWinColour(colour == clDefault || colour == clNone ? m_colour : colour);
}

QRectF TChartSeries::markRect(int) const {
    return {};
}

double TChartSeries::upperForMarks(double, double high, double) {
    return high;
}

// Compares all points, since they stand in insertion order and x need not rise. Without a drawn
// point `low` and `high` are left untouched.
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

QCPAbstractPlottable* ChartCalls::plottable(const TChartSeries& series) {
    return series.m_drawing.plottable();
}

void TChartSeries::syncPlottable() {
    // The chart cleared the plot's objects: an inactive series has none.
    if (!m_active)
        return;
    // The axes are looked up here, so another axis set on the series takes effect with the next
    // sync.
    m_drawing.make(ChartCalls::plotAxis(*horizontalAxis()), ChartCalls::plotAxis(*verticalAxis()));
}

bool TChartSeries::rangeOn(const TChartAxis& axis, double& low, double& high) const {
    const QCPAbstractPlottable* plottable = m_drawing.plottable();
    if (!plottable || (axis.isHorizontal() ? horizontalAxis() : verticalAxis()) != &axis)
        return false;
    // The points' keys stand along the plottable's key axis (the vertical
    // one for horizontal bars).
    if (plottable->keyAxis() == ChartCalls::plotAxis(axis))
        return xRange(low, high);
    // The value side is asked of the plottable, not of the points, because a kind may cover more
    // than the bare y values.
    bool found = false;
    const QCPRange range = plottable->getValueRange(found);
    low = range.lower;
    high = range.upper;
    return found;
}

void TChartSeries::legendPoints(std::vector<ChartLegendLine>& lines) const {
    for (int i = 0; i < count(); ++i)
        if (!point(i).isNull())
            lines.push_back({pointColour(i), point(i).label});
}

double TChartSeries::upperForMarksOn(const TChartAxis& axis, double low, double high, double pixels) {
    const QCPAbstractPlottable* plottable = m_drawing.plottable();
    // Tests the plottable's value axis, not the vertical one, because horizontal bars have their
    // values along the horizontal axis.
    if (!plottable || !m_marksVisible || plottable->valueAxis() != ChartCalls::plotAxis(axis))
        return high;
    return upperForMarks(low, high, pixels);
}

// --- input ---

int TChartSeries::clicked(const QPoint& pixel) {
    // Goes first because hitTest turns coordinates into pixels through the axes, which must match
    // the current layout.
    m_host->arrange();
    if (!m_active || !m_drawing.plottable())
        return -1;
    return hitTest(QPointF(pixel));
}

int TChartSeries::hitTest(const QPointF& pixel) const {
    const QCPAxis* horizontal = ChartCalls::plotAxis(*horizontalAxis());
    const QCPAxis* vertical = ChartCalls::plotAxis(*verticalAxis());
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        const TChartPoint& p = point(i);
        if (p.isNull())
            continue;
        // Each direction is tested alone, so the target is a square: 4 pixels off both ways is a
        // hit, 5 off in one is not. The loop runs on after a hit, since later points are drawn
        // over earlier ones.
        if (std::abs(horizontal->coordToPixel(drawnX(i)) - pixel.x()) <= HIT_PIXELS &&
            std::abs(vertical->coordToPixel(p.y) - pixel.y()) <= HIT_PIXELS)
            found = i;
    }
    return found;
}

// --- marks ---

QString TChartSeries::markText(int index) {
    return markText(index, m_markStyle);
}

// Builds the default text first and hands it to the hook last, so whatever the hook leaves is the
// result, also for a style passed in.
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
        // Values 30, -10 and 60 total 100 and give 30, -10 and 60 percent: the total takes
        // absolute values, the share keeps its sign. A total of zero gives 0 instead of a division
        // by zero.
        text = formatFloat(total > 0.0 ? p.y / total * 100.0 : 0.0, m_percentFormat);
        break;
    }
    case MarkStyle::Label:
        // The y that stands in for an empty label is written in the default locale's way, not in
        // the value format.
        text = p.label.isEmpty() ? QLocale().toString(p.y) : p.label;
        break;
    }
    if (m_markText)
        m_markText(*this, index, text);
    return text;
}

TChartSeries::MarkText TChartSeries::setMarkTextHook(MarkText hook) {
    // After the swap `hook` holds the previous hook, so a caller can call it from its own or put
    // it back later.
    std::swap(hook, m_markText);
    changed();
    return hook;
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

} // namespace Norvak::Platform
