#include "platform/chart/chartpoints.h"

#include "platform/wincolour.h"

#include <algorithm>
#include <qcustomplot.h>
#include <vector>

namespace Norvak::Platform {

namespace {

class PointPlottable : public QCPAbstractPlottable {
public:
    struct Drawn {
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

    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override { return range(found, true); }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override {
        return range(found, false);
    }

protected:
    // Marks stand beside the plot, in the chart's margin.
    QRect clipRect() const override { return parentPlot()->viewport(); }

    void draw(QCPPainter* painter) override {
        const QRect plot = keyAxis()->axisRect()->rect();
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
            p.markBox = QRectF(box.left() - gap - width, box.center().y() - metrics.height() / 2.0, width,
                               metrics.height());
            marked.push_back(&p);
        }
        // Top down; of two at one height the later point's stands above.
        std::stable_sort(marked.begin(), marked.end(), [](const Drawn* a, const Drawn* b) {
            return a->markBox.top() < b->markBox.top() ||
                   (a->markBox.top() == b->markBox.top() && a->index > b->index);
        });
        for (std::size_t pass = 0; pass < marked.size(); ++pass) {
            bool moved = false;
            for (std::size_t i = 0; i + 1 < marked.size(); ++i) {
                QRectF& upper = marked[i]->markBox;
                QRectF& lower = marked[i + 1]->markBox;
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
            r = found ? QCPRange(std::min(r.lower, v), std::max(r.upper, v)) : QCPRange(v, v);
            found = true;
        }
        return r;
    }
};

} // namespace

QRectF TPointSeries::markRect(int index) const {
    if (auto* points = dynamic_cast<PointPlottable*>(plottable()))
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

QCPAbstractPlottable* TPointSeries::createPlottable(QCPAxis* key, QCPAxis* value) {
    return new PointPlottable(key, value);
}

void TPointSeries::fill(QCPAbstractPlottable* plottable) {
    auto* points = static_cast<PointPlottable*>(plottable);
    points->size = m_size;
    points->font = m_marksFont;
    points->gap = m_gap;
    points->points.clear();
    for (int i = 0; i < count(); ++i) {
        const TChartPoint& p = point(i);
        if (p.isNull())
            continue;
        points->points.push_back({i, p.x, p.y, pointColour(i), marksVisible() ? markText(i) : QString(), {}});
    }
}

} // namespace Norvak::Platform
