#include "platform/chart/chart.h"

#include "platform/chart/chart_p.h"
#include "platform/chart/chartplot_p.h"

#include <QPainter>
#include <QPicture>
#include <QResizeEvent>
#include <cmath>
#include <qcustomplot.h>

// When and how the chart draws: one queued turn for many changes, held while
// the chart has nothing to draw on, and drawn into any painter for a print.

namespace Norvak::Platform {

void TChart::invalidate() {
    d->invalidate();
}

void TChartPrivate::invalidate() {
    m_dirty = true;
    redraw();
}

void TChart::redraw() {
    d->redraw();
}

void TChartPrivate::redraw() {
    m_needLayout = true;
    m_laidOut = false;
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        &q,
        [this] {
            m_queued = false;
            queue();
        },
        Qt::QueuedConnection);
}

bool TChart::drawable() const {
    return !rect().isEmpty() && (isVisible() || !window()->isVisible());
}

void TChartPrivate::queue() {
    // A chart without a size would paint into nothing, and one that is
    // hidden in a shown window has nobody to show it to.
    if (!q.drawable()) {
        m_held = true;
        return;
    }
    m_held = false;
    if (m_dirty)
        sync();
    // A paint since the redraw was asked for (a grab) may have drawn it already.
    if (m_needLayout)
        draw(QCustomPlot::rpQueuedRefresh);
}

void TChart::layoutNow() {
    d->layoutNow();
}

void TChartPrivate::layoutNow(QCustomPlot::RefreshPriority refresh) {
    fitPlot();
    if (!m_needLayout || q.rect().isEmpty())
        return;
    draw(refresh);
}

void TChartPrivate::beforePaint() {
    // The plot is about to paint its buffers: whoever asked (the screen, or
    // a grab or render of the chart or of a widget around it, which Qt
    // paints without waiting for the chart's turn) sees the model as it is.
    // Drawn with a queued refresh: an immediate one would paint the plot
    // again from inside its paint.
    layoutNow(QCustomPlot::rpQueuedRefresh);
}

void TChartPrivate::draw(QCustomPlot::RefreshPriority refresh) {
    // Cleared first: a redraw that the layout's own hooks ask for stands.
    m_needLayout = false;
    m_laidOut = true;
    m_plot->QCustomPlot::replot(refresh);
}

void TChart::paintOn(QPainter& painter, const QRectF& target) {
    layoutNow();
    const QSize size(static_cast<int>(std::lround(target.width())),
                     static_cast<int>(std::lround(target.height())));
    if (size.isEmpty())
        return;
    // Laid out at the target's size before it draws, so that everything
    // chosen from the plot's size (label steps, room for marks) fits it.
    ChartPlot& plot = *d->m_plot;
    const QRect viewport = plot.viewport();
    plot.setViewport(QRect(QPoint(0, 0), size));
    plot.layOut();
    d->fitRanges();
    plot.setViewport(viewport);
    // Drawn as lines and texts rather than pixels: sharp on paper, and the
    // texts stay texts in a PDF.
    QPicture picture;
    QCPPainter drawing(&picture);
    drawing.setMode(QCPPainter::pmVectorized);
    drawing.setMode(QCPPainter::pmNoCaching);
    plot.toPainter(&drawing, size.width(), size.height());
    drawing.end();
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / size.width(), target.height() / size.height());
    painter.drawPicture(QPointF(0, 0), picture);
    painter.restore();
    // Drawing at another size moved the layout; pixel positions need it back.
    d->m_needLayout = true;
    d->m_laidOut = false;
}

void TChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Qt tells a chart whose window was never shown of the size it has at
    // every grab: that size is no change, and asks for no drawing.
    if (size() == d->m_resizedTo && d->m_plot->geometry() == rect())
        return;
    d->m_resizedTo = size();
    d->m_plot->setGeometry(rect());
    redraw();
    emit resized();
}

void TChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (d->m_held)
        redraw();
}

} // namespace Norvak::Platform
