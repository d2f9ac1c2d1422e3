/*
 * Computes, draws and hit-tests a pie. slices() turns the points into slices: it drops unusable
 * values, sorts by size, gathers the small ones and lays out the angles. PieDrawing::make copies
 * that result and the looks into a new PiePlottable, so drawing and hit testing work on this copy,
 * while the legend lines are computed from the points again. Both drawing and hit testing take
 * their geometry from PieFrame, so a change there moves the picture and the clickable area
 * together.
 */
#include "platform/chart/chartpie.h"

#include "platform/chart/charthost_p.h"
#include "platform/chart/chartprotocol_p.h"
#include "platform/chart/chartseries_p.h"
#include "platform/wincolour.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <qcustomplot.h>
#include <utility>

namespace Norvak::Platform {

namespace {

// Colours of the slices whose points have none of their own (0x00BBGGRR).
constexpr std::uint32_t PALETTE[] = {0x000000FF, 0x0000FF00, 0x00FFFF00, 0x00FF0000, 0x00FFFFFF, 0x00808080,
                                     0x00FF00FF, 0x00008000, 0x00800000, 0x00000080, 0x00008080, 0x00800080};
// Both the shadow's offset to the right and down and the room the radius gives up for it.
constexpr int SHADOW_PIXELS = 4;

// The geometry of the pie in a plot rectangle.
struct PieFrame {
    QPointF centre;
    double radius = 0.0;
    double explode = 0.0;

    // An area of 200 by 300 with 25 percent and no shadow leaves room 98: the radius is 78.4 and
    // the explode distance 19.6, together 98 again. An area too small gives radius 0, and nothing
    // is drawn.
    PieFrame(const QRectF& area, int explodePercent, bool shadow) {
        centre = area.center();
        const double room = std::min(area.width(), area.height()) / 2.0 - (shadow ? SHADOW_PIXELS : 0) - 2.0;
        // The exploded slice stays inside the plot.
        radius = std::max(0.0, room / (1.0 + explodePercent / 100.0));
        explode = radius * explodePercent / 100.0;
    }

    // The centre of a slice, moved out along its middle when exploded.
    QPointF centreOf(const TPieSeries::Slice& slice, bool exploded) const {
        if (!exploded)
            return centre;
        // Angles run counter-clockwise from the right in degrees while pixels count downwards,
        // hence the negated sine: a slice from 0 to 90 moves right and up along 45 degrees.
        const double middle = (slice.startAngle + slice.spanAngle / 2.0) * std::numbers::pi / 180.0;
        return centre + QPointF(std::cos(middle) * explode, -std::sin(middle) * explode);
    }
};

class PiePlottable : public QCPAbstractPlottable {
public:
    PiePlottable(QCPAxis* key, QCPAxis* value) : QCPAbstractPlottable(key, value) {}

    std::vector<TPieSeries::Slice> slices;
    int explodePercent = 0;
    bool shadow = false;

    // The plot's own selection never hits the pie; TPieSeries::hitTest does that work.
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    // A pie has no extent on the axes, so both range queries report nothing found.
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override {
        found = false;
        return {};
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override {
        found = false;
        return {};
    }
    PieFrame frame() const { return PieFrame(QRectF(clipRect()), explodePercent, shadow); }
    // Bounds of the last drawing, for pieRect; empty when that drawing had nothing to show.
    QRectF drawn;

protected:
    void draw(QCPPainter* painter) override {
        const PieFrame pie = frame();
        // Reset before the early return, so that an emptied pie doesn't keep its old bounds.
        drawn = QRectF();
        // Nothing to share out: no slices, and no shadow of a pie either.
        if (pie.radius <= 0.0 || slices.empty())
            return;
        // The reach is the same on all sides, though only one slice moves out to one of them.
        const double reach = pie.radius + (explodePercent > 0 ? pie.explode : 0.0);
        drawn = QRectF(pie.centre - QPointF(reach, reach), pie.centre + QPointF(reach, reach));
        if (shadow)
            drawn.adjust(0, 0, SHADOW_PIXELS, SHADOW_PIXELS);
        painter->setRenderHint(QPainter::Antialiasing, false);
        if (shadow) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(128, 128, 128));
            painter->drawEllipse(pie.centre + QPointF(SHADOW_PIXELS, SHADOW_PIXELS), pie.radius, pie.radius);
        }
        painter->setPen(QPen(Qt::black, 0));
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const TPieSeries::Slice& slice = slices[i];
            // Slices arrive sorted, so the first is the biggest one not gathered; only it is moved
            // out. The same test stands in hitTest and must stay equal to this one.
            const QPointF centre = pie.centreOf(slice, i == 0 && explodePercent > 0);
            const QRectF box(centre.x() - pie.radius, centre.y() - pie.radius, 2 * pie.radius,
                             2 * pie.radius);
            painter->setBrush(slice.colour);
            // drawPie takes sixteenths of a degree: 90 degrees become 1440.
            painter->drawPie(box, static_cast<int>(std::lround(slice.startAngle * 16)),
                             static_cast<int>(std::lround(slice.spanAngle * 16)));
        }
    }
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override {
        if (!slices.empty())
            painter->fillRect(rect, slices.front().colour);
    }
};

} // namespace

class TPieSeries::PieDrawing final : public TChartSeries::DrawingOf<PiePlottable> {
public:
    PieDrawing(TChartHost& host, TPieSeries& series) : DrawingOf(host), m_series(series) {}

    void make(QCPAxis* key, QCPAxis* value) override {
        plotted = new PiePlottable(key, value);
        plotted->slices = m_series.slices();
        plotted->explodePercent = m_series.m_explode;
        plotted->shadow = m_series.m_shadow;
    }

private:
    TPieSeries& m_series;
};

TPieSeries::TPieSeries(TChartHost& host) : TPieSeries(host, std::make_unique<PieDrawing>(host, *this)) {}

// The base is initialised before m_pie, so the drawing is still in the parameter when the base
// takes its reference; the move then hands its ownership to the member.
TPieSeries::TPieSeries(TChartHost& host, std::unique_ptr<PieDrawing> pie)
    : TChartSeries(host, *pie), m_pie(std::move(pie)) {}

// Defined here because the unique_ptr needs the complete PieDrawing to delete it.
TPieSeries::~TPieSeries() = default;

void TPieSeries::setRotation(double degrees) {
    m_rotation = degrees;
    changed();
}

void TPieSeries::setOtherThreshold(double percent) {
    m_otherThreshold = percent;
    changed();
}

void TPieSeries::setOtherText(const QString& text) {
    m_otherText = text;
    changed();
}

void TPieSeries::setExplodeBiggest(int percent) {
    // At 100 the slice moves out by a whole radius.
    m_explode = std::clamp(percent, 0, 100);
    changed();
}

void TPieSeries::setShadow(bool on) {
    m_shadow = on;
    changed();
}

std::vector<TPieSeries::Slice> TPieSeries::slices() const {
    std::vector<Slice> all;
    double total = 0.0;
    for (int i = 0; i < count(); ++i) {
        const TChartPoint& p = point(i);
        // Written as a negated comparison so that NaN is dropped along with zero and negative
        // values.
        if (p.isNull() || !(p.y > 0.0) || !std::isfinite(p.y))
            continue;
        // The palette goes by the point's index, not its rank, so sorting doesn't change a colour;
        // with twelve entries, point 12 starts over at the first.
        const std::uint32_t own = p.colour == clDefault ? PALETTE[i % std::size(PALETTE)] : p.colour;
        all.push_back({i, p.label, p.y, 0.0, fromWinColour(own), 0.0, 0.0});
        total += p.y;
    }
    if (all.empty())
        return all;
    // Stable, so equal values keep the order of their points.
    std::stable_sort(all.begin(), all.end(),
                     [](const Slice& a, const Slice& b) { return a.value > b.value; });
    std::vector<Slice> shown;
    Slice other{-1, m_otherText, 0.0, 0.0, QColor(), 0.0, 0.0};
    for (Slice& slice : all) {
        slice.percent = slice.value / total * 100.0;
        // Strictly less: with a threshold of 5, values 90, 6 and 4 leave two slices and gather the
        // 4, while a slice of exactly 5 percent stays.
        if (slice.percent < m_otherThreshold) {
            // The gathered slice takes the colour of its biggest member, the first met in sorted
            // order.
            if (!other.colour.isValid())
                other.colour = slice.colour;
            other.value += slice.value;
        } else {
            shown.push_back(slice);
        }
    }
    if (other.value > 0.0) {
        other.percent = other.value / total * 100.0;
        // Appended last whatever its size, even when it outgrows the slices before it.
        shown.push_back(other);
    }
    // Values 30 and 10 with no rotation give spans of 270 and 90 degrees, starting at 0 and 270.
    double angle = m_rotation;
    for (Slice& slice : shown) {
        slice.startAngle = angle;
        slice.spanAngle = slice.value / total * 360.0;
        angle += slice.spanAngle;
    }
    return shown;
}

QString TPieSeries::percentText(const Slice& slice) {
    // Rounded to whole percents, so the texts need not add up to 100: three equal slices show 33
    // each.
    return QLocale().toString(slice.percent, 'f', 0) + " %";
}

void TPieSeries::legendPoints(std::vector<ChartLegendLine>& lines) const {
    for (const Slice& slice : slices())
        lines.push_back({slice.colour, percentText(slice) + " " + slice.label});
}

bool TPieSeries::xRange(double&, double&) const {
    return false;
}

QRectF TPieSeries::pieRect() const {
    const PiePlottable* pie = m_pie->plotted;
    return pie ? pie->drawn : QRectF();
}

int TPieSeries::hitTest(const QPointF& pixel) const {
    const PiePlottable* pie = m_pie->plotted;
    if (!pie)
        return -1;
    const PieFrame frame = pie->frame();
    int found = -1;
    for (std::size_t i = 0; i < pie->slices.size(); ++i) {
        const Slice& slice = pie->slices[i];
        const QPointF centre = frame.centreOf(slice, i == 0 && pie->explodePercent > 0);
        const QPointF d = pixel - centre;
        if (std::hypot(d.x(), d.y()) > frame.radius)
            continue;
        double angle = std::atan2(-d.y(), d.x()) * 180.0 / std::numbers::pi - slice.startAngle;
        // fmod keeps the sign, so the second round brings negative angles into 0 to 360: a pixel
        // at -30 against a start of 270 gives -300, then 60, inside a span of 90.
        angle = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
        if (angle <= slice.spanAngle)
            found = slice.index;
    }
    return found;
}

} // namespace Norvak::Platform
