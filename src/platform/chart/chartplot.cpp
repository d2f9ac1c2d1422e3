#include "platform/chart/chartplot_p.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QResizeEvent>
#include <utility>

namespace Norvak::Platform {

ChartPlot::ChartPlot(QWidget* parent, std::function<void()> redraw, std::function<void()> beforePaint)
    : QCustomPlot(parent), m_redraw(std::move(redraw)), m_beforePaint(std::move(beforePaint)) {
    // The replot QCustomPlot queued while it was being made went to its own
    // slot, before this one existed; the chart draws the plot when it can.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    forgetQueuedReplot();
}

// What the chart relies on of QCustomPlot's inner workings stands here, each
// in one place, and chartplot_test fails when the library changes under it.

void ChartPlot::forgetQueuedReplot() {
    // QCustomPlot sets the flag as it queues the call of the slot `replot`
    // and ignores every request while it is set; only its own replot clears it.
    mReplotQueued = false;
}

QFont ChartPlot::paintedTickLabelFont(QFont font) {
    // A font given in points is painted a twentieth of a point larger,
    // QCustomPlot's guard against rounding in Qt's measures.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 0.05);
    return font;
}

QRect ChartPlot::tickLabelBox(const QFont& paintedFont, const QString& text) {
    // As QCustomPlot measures a label before it paints it into a picture of that size.
    return QFontMetrics(paintedFont).boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, text);
}

void ChartPlot::layOut() {
    for (auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        plotLayout()->update(phase);
    noteLayout();
}

void ChartPlot::updateLayout() {
    QCustomPlot::updateLayout();
    noteLayout();
}

void ChartPlot::noteLayout() {
    m_laidOutViewport = viewport();
    m_laidOutMargins = plotLayout()->margins();
}

void ChartPlot::replot() {
    forgetQueuedReplot();
    m_redraw();
}

void ChartPlot::paintEvent(QPaintEvent* event) {
    m_beforePaint();
    QCustomPlot::paintEvent(event);
}

void ChartPlot::resizeEvent(QResizeEvent*) {
    // QCustomPlot would draw itself again at once; the chart draws it on its
    // own next turn, once for the resize and any change with it.
    setViewport(rect());
    m_redraw();
}

} // namespace Norvak::Platform
