#include "platform/chart/chartgraph_p.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace Norvak::Platform {

namespace {

// Narrow enough that a strip's cells fit Qt's buffer, wide enough that a
// plot's width takes few strips.
constexpr int STRIP_PIXELS = 32;
// A line of fewer points is drawn whole: it costs little either way.
constexpr int LEAST_POINTS = 64;

// Whether a polyline drawn strip by strip with this painter is the same,
// pixel for pixel, as drawn whole.
bool stripsHold(const QPainter& painter) {
    const QPen pen = painter.pen();
    if (pen.style() != Qt::SolidLine || pen.isCosmetic() || !(pen.widthF() > 1.0))
        return false;
    if (!painter.testRenderHint(QPainter::Antialiasing))
        return false;
    const QPaintEngine* engine = painter.paintEngine();
    // A shift only (the plot shifts antialiased drawing by half a pixel).
    return engine && engine->type() == QPaintEngine::Raster &&
           painter.deviceTransform().type() <= QTransform::TxTranslate;
}

bool ascendingAndFinite(const QPointF* points, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x()) || !std::isfinite(points[i].y()))
            return false;
        if (i > 0 && points[i].x() < points[i - 1].x())
            return false;
    }
    return true;
}

} // namespace

int drawPolylineInStrips(QPainter& painter, const QPointF* points, int count) {
    if (count < LEAST_POINTS || !stripsHold(painter) || !ascendingAndFinite(points, count) ||
        points[count - 1].x() - points[0].x() < 2 * STRIP_PIXELS) {
        painter.drawPolyline(points, count);
        return 0;
    }
    // The strips are whole columns of the device's pixels; `shift` takes the
    // points there.
    const QTransform toDevice = painter.deviceTransform();
    const double shift = toDevice.dx();
    const QRect device(0, 0, painter.device()->width(), painter.device()->height());
    const QRect shown = painter.hasClipping()
                            ? toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect() & device
                            : device;
    // Clips are set in device pixels: the painter's own transform, undone.
    const QTransform world = painter.worldTransform();
    const QTransform clipWorld = toDevice.inverted() * world;
    const Qt::ClipOperation operation = painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip;
    // How far a stroke's caps, joins and antialiased edges reach from its points.
    const QPen pen = painter.pen();
    const double reach = std::ceil(pen.widthF() * std::max(2.0, pen.miterLimit())) + 2.0;
    const double first = points[0].x() + shift;
    const double last = points[count - 1].x() + shift;
    int from = 0;
    int strips = 0;
    for (auto left = static_cast<int>(std::floor(first - reach)); left < last + reach; left += STRIP_PIXELS) {
        // The segments that reach into the strip, and one more at each side,
        // so that its joins and ends are the whole line's.
        const double low = left - reach - shift;
        const double high = left + STRIP_PIXELS + reach - shift;
        while (from + 1 < count && points[from + 1].x() < low)
            ++from;
        if (left + STRIP_PIXELS <= shown.left() || left > shown.right())
            continue; // nothing of it is shown
        const int start = std::max(0, from - 1);
        int end = from;
        while (end + 1 < count && points[end].x() <= high)
            ++end;
        end = std::min(count - 1, end + 1);
        painter.save();
        painter.setWorldTransform(clipWorld);
        painter.setClipRect(QRect(left, shown.top(), STRIP_PIXELS, shown.height()), operation);
        painter.setWorldTransform(world);
        painter.drawPolyline(points + start, end - start + 1);
        painter.restore();
        ++strips;
    }
    return strips;
}

void ChartGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    m_strips = 0;
    // A print, lines drawn segment by segment and thin lines the plot draws
    // its own way.
    if (painter->modes().testFlag(QCPPainter::pmVectorized) ||
        painter->modes().testFlag(QCPPainter::pmNoCaching) ||
        mParentPlot->plottingHints().testFlag(QCP::phFastPolylines) ||
        qFuzzyCompare(painter->pen().widthF(), 1.0)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    // A point without a value ends a piece of the line, as the plot's own drawing has it.
    const int size = static_cast<int>(lines.size());
    int start = 0;
    for (int i = 0; i < size; ++i) {
        const QPointF& p = lines.at(i);
        if (qIsNaN(p.y()) || qIsNaN(p.x()) || qIsInf(p.y())) {
            m_strips += drawPolylineInStrips(*painter, lines.constData() + start, i - start);
            start = i + 1;
        }
    }
    m_strips += drawPolylineInStrips(*painter, lines.constData() + start, size - start);
}

} // namespace Norvak::Platform
