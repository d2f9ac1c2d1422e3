#include "platform/chart/chartpoints.h"

#include "platform/wincolour.h"

#include <qcustomplot.h>
#include <vector>

namespace Norvak::Platform {

namespace {

class PointPlottable : public QCPAbstractPlottable {
public:
    struct Drawn {
        double x;
        double y;
        QColor colour;
        QString mark;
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
        for (const Drawn& p : points) {
            const QPointF at = coordsToPixels(p.x, p.y);
            const QRectF box(at.x() - size.width() / 2.0, at.y() - size.height() / 2.0, size.width(),
                             size.height());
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
            const QFontMetrics metrics(font);
            const int width = metrics.horizontalAdvance(p.mark);
            const QRectF text(box.left() - gap - width, at.y() - metrics.height() / 2.0, width,
                              metrics.height());
            painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, p.mark);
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
        points->points.push_back({p.x, p.y, pointColour(i), marksVisible() ? markText(i) : QString()});
    }
}

} // namespace Norvak::Platform
