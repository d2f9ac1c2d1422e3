/*
 * Draws a series' points as filled rectangles of a fixed pixel size, with their marks to the left.
 * Each sync makes a new plottable and copies the points that are not null into it, colours and
 * mark texts already worked out, so painting does not go back to the series. The boxes of the
 * marks are found during the draw and stay in the plottable, where markRect reads them later; they
 * are therefore empty between a sync and the next draw.
 */
#include "platform/chart/chartpoints.h"

#include "platform/chart/charthost_p.h"
#include "platform/chart/chartseries_p.h"
#include "platform/wincolour.h"

#include <algorithm>
#include <qcustomplot.h>
#include <utility>
#include <vector>

namespace Norvak::Platform {

namespace {

class PointPlottable : public QCPAbstractPlottable {
public:
    struct Drawn {
        // The index in the series, not the place in `points`: null points are left out, so with
        // point 1 null, series point 2 stands at place 1.
        int index;
        double x;
        double y;
        QColor colour;
        QString mark;
        QRectF markBox; // as last drawn
    };

    PointPlottable(QCPAxis* key, QCPAxis* value) : QCPAbstractPlottable(key, value) {}

    std::vector<Drawn> points;
    QSize size;
    QFont font;
    int gap = 0;

    // A negative distance tells QCustomPlot that nothing was hit; clicks are resolved by the
    // series' own hitTest instead.
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    // Both ranges cover the points' centres only: neither the rectangles' halves nor the marks add
    // to them.
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override { return range(found, true); }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override {
        return range(found, false);
    }

protected:
    // Marks stand beside the plot, in the chart's margin.
    QRect clipRect() const override { return parentPlot()->viewport(); }

    void draw(QCPPainter* painter) override {
        const QRect plot = keyAxis()->axisRect()->rect();
        // Done before the loop and at every draw: a mark's final place depends on its neighbours,
        // and pixel positions change with the axes' ranges and the size drawn.
        placeMarks();
        for (const Drawn& p : points) {
            const QRectF box = pointBox(p);
            // The rectangle stays inside the plot; only the mark may leave it.
            if (plot.intersects(box.toAlignedRect())) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(p.colour);
                painter->drawRect(box.intersected(QRectF(plot)));
            }
            if (p.mark.isEmpty())
                continue;
            painter->setFont(font);
            painter->setPen(p.colour);
            painter->drawText(p.markBox, Qt::AlignRight | Qt::AlignVCenter, p.mark);
        }
    }
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override {
        if (points.empty())
            return;
        painter->setPen(Qt::NoPen);
        painter->setBrush(points.front().colour);
        painter->drawRect(rect);
    }

private:
    QRectF pointBox(const Drawn& p) const {
        const QPointF at = coordsToPixels(p.x, p.y);
        // Centred on the point: 9 by 9 at (100, 50) runs from 95.5 to 104.5 and from 45.5 to 54.5.
        return QRectF(at.x() - size.width() / 2.0, at.y() - size.height() / 2.0, size.width(), size.height());
    }

    // Each mark left of its point at the point's height; then marks that
    // overlap are pushed apart by halves until none does.
    void placeMarks() {
        const QFontMetrics metrics(font);
        std::vector<Drawn*> marked;
        for (Drawn& p : points) {
            p.markBox = QRectF();
            if (p.mark.isEmpty())
                continue;
            const QRectF box = pointBox(p);
            const int width = metrics.horizontalAdvance(p.mark);
            // With the box's left side at 95.5, a gap of 4 and a text 30 wide, the mark runs from
            // 61.5 to 91.5.
            p.markBox = QRectF(box.left() - gap - width, box.center().y() - metrics.height() / 2.0, width,
                               metrics.height());
            marked.push_back(&p);
        }
        // Top down; of two at one height the later point's stands above.
        std::stable_sort(marked.begin(), marked.end(), [](const Drawn* a, const Drawn* b) {
            return a->markBox.top() < b->markBox.top() ||
                   (a->markBox.top() == b->markBox.top() && a->index > b->index);
        });
        // Moving one pair can push a mark into its next neighbour, hence the repeated passes.
        // Their number is capped at the number of marks, so a draw ends even while the halves
        // still shift.
        for (std::size_t pass = 0; pass < marked.size(); ++pass) {
            bool moved = false;
            for (std::size_t i = 0; i + 1 < marked.size(); ++i) {
                QRectF& upper = marked[i]->markBox;
                QRectF& lower = marked[i + 1]->markBox;
                // An upper mark from 10 to 24 and a lower one from 20 to 34 overlap by 4: each
                // moves by 2, to 8 to 22 and 22 to 36.
                const double overlap = upper.bottom() - lower.top();
                if (overlap <= 0.0 || upper.right() <= lower.left() || lower.right() <= upper.left())
                    continue;
                upper.translate(0, -overlap / 2.0);
                lower.translate(0, overlap / 2.0);
                moved = true;
            }
            if (!moved)
                break;
        }
    }

    QCPRange range(bool& found, bool keys) const {
        found = false;
        QCPRange r;
        for (const Drawn& p : points) {
            const double v = keys ? p.x : p.y;
            // The first point sets both ends, so points at 5 and 8 give 5 to 8 and not 0 to 8.
            r = found ? QCPRange(std::min(r.lower, v), std::max(r.upper, v)) : QCPRange(v, v);
            found = true;
        }
        return r;
    }
};

} // namespace

class TPointSeries::PointsDrawing final : public TChartSeries::DrawingOf<PointPlottable> {
public:
    PointsDrawing(TChartHost& host, TPointSeries& series) : DrawingOf(host), m_series(series) {}

    void make(QCPAxis* key, QCPAxis* value) override {
        plotted = new PointPlottable(key, value);
        fill(*plotted);
    }

private:
    // Copies the points and looks into the plot's points.
    void fill(PointPlottable& points);

    TPointSeries& m_series;
};

TPointSeries::TPointSeries(TChartHost& host)
    : TPointSeries(host, std::make_unique<PointsDrawing>(host, *this)) {}

// The base needs the drawing before this class has any members, so the public constructor makes it
// first and delegates. Bases are initialised before members: `*points` is read before the pointer
// is moved from.
TPointSeries::TPointSeries(TChartHost& host, std::unique_ptr<PointsDrawing> points)
    : TChartSeries(host, *points), m_points(std::move(points)) {}

// Defined here because unique_ptr can only delete PointsDrawing where that class is complete.
TPointSeries::~TPointSeries() = default;

QRectF TPointSeries::markRect(int index) const {
    if (const PointPlottable* points = m_points->plotted)
        for (const PointPlottable::Drawn& p : points->points)
            if (p.index == index)
                return p.markBox;
    return {};
}

void TPointSeries::setPointSize(const QSize& size) {
    m_size = size;
    changed();
}

void TPointSeries::setMarksFont(const QFont& font) {
    m_marksFont = font;
    changed();
}

void TPointSeries::setMarksGap(int pixels) {
    m_gap = pixels;
    changed();
}

void TPointSeries::PointsDrawing::fill(PointPlottable& points) {
    TPointSeries& s = m_series;
    points.size = s.m_size;
    points.font = s.m_marksFont;
    points.gap = s.m_gap;
    points.points.clear();
    for (int i = 0; i < s.count(); ++i) {
        const TChartPoint& p = s.point(i);
        if (p.isNull())
            continue;
        // The mark text hook runs here, once per drawn point and sync, not at each paint. Hidden
        // marks become empty texts, which the plottable takes as no mark.
        points.points.push_back(
            {i, p.x, p.y, s.pointColour(i), s.marksVisible() ? s.markText(i) : QString(), {}});
    }
}

} // namespace Norvak::Platform
