#include "platform/chart/chartbars.h"

#include "platform/chart/charthost_p.h"
#include "platform/chart/chartprotocol_p.h"
#include "platform/chart/chartseries_p.h"
#include "platform/chart/densebars.h"
#include "platform/wincolour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>
#include <utility>

namespace Norvak::Platform {

namespace {

constexpr double MARK_GAP = 4.0;
constexpr double MARK_PAD = 2.0;

// The box of a mark's text with its padding.
QSizeF markSize(const QFont& font, const QString& text) {
    return QFontMetricsF(font).size(0, text) + QSizeF(2 * MARK_PAD, 2 * MARK_PAD);
}

// Bars each in its own colour. The data are kept in the order of the colours.
class ChartBars : public QCPBars {
public:
    ChartBars(QCPAxis* key, QCPAxis* value) : QCPBars(key, value) {}

    void setColours(std::vector<QColor> colours) { m_colours = std::move(colours); }
    void setIndexes(std::vector<int> indexes) { m_indexes = std::move(indexes); }
    void setBevel(bool on) { m_bevel = on; }
    // One text per bar, in the order of the data; none when marks are hidden.
    void setMarks(std::vector<QString> texts, bool transparent) {
        m_marks = std::move(texts);
        m_marksTransparent = transparent;
    }

    // Where the mark of the point of model index `index` was last drawn.
    QRectF drawnMark(int index) const {
        for (const auto& [at, box] : m_drawnMarks)
            if (at == index)
                return box;
        return {};
    }

    // The model index of the last drawn bar holding `pixel`, -1 for none.
    int barAt(const QPointF& pixel) const {
        if (!mKeyAxis || !mValueAxis)
            return -1;
        int found = -1;
        std::size_t i = 0;
        for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it, ++i) {
            const QRectF bar = getBarRect(it->key, it->value).normalized();
            // The drawn outline covers the rectangle's right and bottom edges too.
            if (i < m_indexes.size() && pixel.x() >= bar.left() && pixel.x() <= bar.right() &&
                pixel.y() >= bar.top() && pixel.y() <= bar.bottom())
                found = m_indexes[i];
        }
        return found;
    }

protected:
    void draw(QCPPainter* painter) override {
        if (!mKeyAxis || !mValueAxis)
            return;
        // Only the bars in the shown key range: a calendar holds years of
        // logs while it shows a week.
        QCPBarsDataContainer::const_iterator begin;
        QCPBarsDataContainer::const_iterator end;
        getVisibleDataBounds(begin, end);
        const auto first = static_cast<std::size_t>(begin - mDataContainer->constBegin());
        std::vector<DenseBar> bars;
        bars.reserve(static_cast<std::size_t>(end - begin));
        std::size_t i = first;
        for (auto it = begin; it != end; ++it, ++i)
            bars.push_back(
                {getBarRect(it->key, it->value), i < m_colours.size() ? m_colours[i] : mBrush.color()});
        if (!overlap(bars) || !drawDenseBars(*painter, bars, clipRect(), mPen.color(),
                                             m_bevel ? TBarSeries::BEVEL_PIXELS : 0)) {
            for (const DenseBar& bar : bars) {
                applyDefaultAntialiasingHint(painter);
                painter->setPen(mPen);
                painter->setBrush(bar.fill);
                painter->drawPolygon(bar.rect);
                if (m_bevel)
                    drawBevel(painter, bar.rect.normalized(), bar.fill);
            }
        }
        m_drawnMarks.clear();
        i = first;
        for (auto it = begin; it != end; ++it, ++i)
            if (i < m_marks.size() && !m_marks[i].isEmpty() && i < m_indexes.size())
                m_drawnMarks.emplace_back(
                    m_indexes[i],
                    drawMark(painter, getBarRect(it->key, it->value).normalized(), it->value, m_marks[i]));
    }

private:
    // Whether the bars stand closer than their width, so that most of them
    // are partly covered: then drawing them pixel by pixel is far cheaper.
    // Only bars standing on the horizontal axis are laid out that way.
    bool overlap(const std::vector<DenseBar>& bars) const {
        if (bars.size() < 2 || mKeyAxis->orientation() != Qt::Horizontal)
            return false;
        double width = 0.0;
        for (const DenseBar& bar : bars)
            width += std::abs(bar.rect.width()) + 1.0;
        return width > clipRect().width();
    }

    static QColor mix(const QColor& a, const QColor& b) {
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
    }

    // A lit edge along the top and left, a shaded one along the bottom and
    // right, inside the outline; a bar too small for both stays flat.
    void drawBevel(QCPPainter* painter, const QRectF& bar, const QColor& colour) const {
        const double b =
            std::min<double>(TBarSeries::BEVEL_PIXELS, std::floor(std::min(bar.width(), bar.height()) / 4.0));
        if (b < 1.0)
            return;
        const QRectF in = bar.adjusted(1, 1, -1, -1);
        painter->setAntialiasing(false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(mix(colour, Qt::white));
        painter->drawPolygon(
            QPolygonF({in.topLeft(), in.topRight(), in.topRight() + QPointF(-b, b),
                       in.topLeft() + QPointF(b, b), in.bottomLeft() + QPointF(b, -b), in.bottomLeft()}));
        painter->setBrush(mix(colour, Qt::black));
        painter->drawPolygon(
            QPolygonF({in.bottomRight(), in.bottomLeft(), in.bottomLeft() + QPointF(b, -b),
                       in.bottomRight() + QPointF(-b, -b), in.topRight() + QPointF(-b, b), in.topRight()}));
    }

    // The text just beyond the bar's end: above a rising vertical bar, right
    // of a horizontal one reaching right, and mirrored for negative values.
    // Written in the plot's font; answers the box drawn.
    QRectF drawMark(QCPPainter* painter, const QRectF& bar, double value, const QString& text) const {
        painter->setAntialiasing(false);
        painter->setFont(mParentPlot->font());
        const QSizeF size = markSize(painter->font(), text);
        QRectF box(QPointF(), size);
        const bool vertical = mKeyAxis->orientation() == Qt::Horizontal;
        const bool up = (value >= 0) != mValueAxis->rangeReversed();
        if (vertical) {
            box.moveLeft(bar.center().x() - size.width() / 2);
            box.moveTop(up ? bar.top() - MARK_GAP - size.height() : bar.bottom() + MARK_GAP);
        } else {
            box.moveTop(bar.center().y() - size.height() / 2);
            box.moveLeft(up ? bar.right() + MARK_GAP : bar.left() - MARK_GAP - size.width());
        }
        if (!m_marksTransparent) {
            painter->setPen(QPen(Qt::black, 0));
            painter->setBrush(fromWinColour(TChartSeries::MARKS_COLOUR));
            painter->drawRect(box);
        }
        painter->setPen(Qt::black);
        painter->drawText(box, Qt::AlignCenter, text);
        return box;
    }

    std::vector<QColor> m_colours;
    std::vector<int> m_indexes;
    std::vector<QString> m_marks;
    std::vector<std::pair<int, QRectF>> m_drawnMarks;
    bool m_marksTransparent = false;
    bool m_bevel = false;
};

} // namespace

// --- TBarSeries ---

class TBarSeries::BarsDrawing final : public TChartSeries::DrawingOf<ChartBars> {
public:
    BarsDrawing(TChartHost& host, TBarSeries& series) : DrawingOf(host), m_series(series) {}

    void make(QCPAxis* key, QCPAxis* value) override {
        // Horizontal bars stand on the vertical axis.
        plotted = m_series.m_horizontal ? new ChartBars(value, key) : new ChartBars(key, value);
        fill(*plotted);
    }

private:
    // Copies the points and looks into the bars.
    void fill(ChartBars& bars);

    TBarSeries& m_series;
};

TBarSeries::TBarSeries(TChartHost& host) : TBarSeries(host, std::make_unique<BarsDrawing>(host, *this)) {}

TBarSeries::TBarSeries(TChartHost& host, std::unique_ptr<BarsDrawing> bars)
    : TChartSeries(host, *bars), m_bars(std::move(bars)) {}

TBarSeries::~TBarSeries() = default;

void TBarSeries::setBarWidth(double width, WidthUnit unit) {
    m_width = width;
    m_unit = unit;
    changed();
}

void TBarSeries::setBarStyle(int style) {
    m_style = style;
    changed();
}

void TBarSeries::setPenColour(std::uint32_t colour) {
    m_penColour = colour;
    changed();
}

void TBarSeries::setHorizontal(bool on) {
    m_horizontal = on;
    changed();
}

double TBarSeries::keyOf(int index) const {
    return m_horizontal ? point(index).y : point(index).x;
}

void TBarSeries::BarsDrawing::fill(ChartBars& bars) {
    TBarSeries& s = m_series;
    std::vector<int> order;
    for (int i = 0; i < s.count(); ++i)
        if (!s.point(i).isNull())
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&s](int a, int b) { return s.keyOf(a) < s.keyOf(b); });
    QVector<double> keys;
    QVector<double> values;
    std::vector<QColor> colours;
    for (int i : order) {
        keys.push_back(s.m_horizontal ? s.point(i).y : s.drawnX(i));
        values.push_back(s.m_horizontal ? s.point(i).x : s.point(i).y);
        colours.push_back(s.pointColour(i));
    }
    bars.setData(keys, values, true);
    bars.setColours(std::move(colours));
    std::vector<QString> marks;
    if (s.marksVisible())
        for (int i : order)
            marks.push_back(s.markText(i));
    bars.setIndexes(std::move(order));
    bars.setMarks(std::move(marks), s.marksTransparent());
    bars.setBevel(s.m_style == BAR_STYLE_BEVEL);
    bars.setPen(QPen(fromWinColour(s.m_penColour), 0));
    bars.setBrush(QBrush(fromWinColour(s.colour())));
    if (s.m_unit == WidthUnit::Pixels) {
        bars.setWidthType(QCPBars::wtAbsolute);
        bars.setWidth(s.m_width);
    } else {
        bars.setWidthType(QCPBars::wtPlotCoords);
        bars.setWidth(s.m_width / 100.0 * s.xStep() / s.host().sideBySideBars());
    }
}

double TBarSeries::xStep() const {
    std::vector<double> xs;
    for (int i = 0; i < count(); ++i)
        if (!point(i).isNull())
            xs.push_back(keyOf(i));
    std::sort(xs.begin(), xs.end());
    double step = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < xs.size(); ++i)
        if (xs[i] > xs[i - 1])
            step = std::min(step, xs[i] - xs[i - 1]);
    return std::isfinite(step) ? step : 1.0;
}

QRectF TBarSeries::markRect(int index) const {
    const ChartBars* bars = m_bars->plotted;
    return bars ? bars->drawnMark(index) : QRectF();
}

double TBarSeries::upperForMarks(double low, double high, double pixels) {
    const QFont font = host().plot().font();
    double upper = high;
    for (int i = 0; i < count(); ++i) {
        const double value = m_horizontal ? point(i).x : point(i).y;
        if (point(i).isNull() || !(value > low))
            continue;
        const QSizeF size = markSize(font, markText(i));
        // The plot puts the range's end one pixel beyond the plot's edge;
        // one more keeps the mark clear of rounding.
        const double room = pixels - 2.0 - MARK_GAP - (m_horizontal ? size.width() : size.height());
        // Too little room for any bar with its mark: the bars keep theirs.
        if (room <= 0.0)
            continue;
        upper = std::max(upper, low + (value - low) * pixels / room);
    }
    return upper;
}

void TBarSeries::joinBars(ChartBarsTogether& together) {
    ChartBars* bars = m_bars->plotted;
    if (!bars)
        return;
    QCPBars* below = together.previous;
    if (together.stacked && below && bars->keyAxis() == below->keyAxis() &&
        bars->valueAxis() == below->valueAxis())
        bars->moveAbove(below);
    if (together.group)
        together.group->append(bars);
    together.previous = bars;
}

int TBarSeries::hitTest(const QPointF& pixel) const {
    const ChartBars* bars = m_bars->plotted;
    return bars ? bars->barAt(pixel) : -1;
}

bool TBarSeries::xRange(double& low, double& high) const {
    bool any = false;
    for (int i = 0; i < count(); ++i) {
        if (point(i).isNull())
            continue;
        low = any ? std::min(low, keyOf(i)) : keyOf(i);
        high = any ? std::max(high, keyOf(i)) : keyOf(i);
        any = true;
    }
    if (!any)
        return false;
    // The whole bar shows, with its neighbours when side by side.
    if (m_unit == WidthUnit::Percent) {
        const double half = m_width / 100.0 * xStep() / 2.0;
        low -= half;
        high += half;
    }
    return true;
}

} // namespace Norvak::Platform
