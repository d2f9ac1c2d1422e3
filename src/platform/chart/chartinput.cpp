/*
 * Turns the events of the embedded plot widget into the chart's signals, tool calls, panning and
 * series clicks. eventFilter packs each mouse event into a TChartMouse and hands it to the handler
 * for its kind. A press goes to the active tools first; the one that takes it stays in m_toolDrag
 * and alone receives the moves until the release. Otherwise a right press may start a pan, which
 * m_panStarted and m_panLast carry from move to move. Pixels are turned into values or points only
 * after layoutNow.
 */
#include "platform/chart/chart.h"

#include "platform/chart/chart_p.h"
#include "platform/chart/chartplot_p.h"
#include "platform/chart/chartprotocol_p.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QRect>
#include <QString>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>
#include <qcustomplot.h>
#include <utility>

// The chart's mouse input: hit testing of the series, right-button panning,
// the mouse, click and zoom events. The plot's own interactions stay off.

namespace Norvak::Platform {

namespace {

// The position is relative to the plot, which fitPlot keeps at the chart's rectangle, so it serves
// as the chart's own. toPoint rounds: 10.6 becomes 11.
TChartMouse fromEvent(const QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    return {event.button(), event.buttons(), event.modifiers(), at.x(), at.y()};
}

} // namespace

void TChart::setPanning(Panning panning) {
    d->m_panning = panning;
    // Other modes leave a running pan alive; it follows the new mode from the next move.
    if (panning == Panning::None)
        cancelMouse();
}

void TChart::cancelMouse() {
    d->m_panStarted = false;
    for (auto& tool : d->m_tools)
        ChartCalls::cancelMouse(*tool);
    // With no drag left, the release still to come reaches no tool, though mouseUp is emitted.
    d->m_toolDrag = nullptr;
}

bool TChart::isPanning() const {
    return d->m_panStarted;
}

TChartSeries* TChart::seriesAt(const QPoint& pixel, int* index) {
    return d->seriesAt(pixel, index);
}

// Gives the topmost series hit and its point; a miss gives null and -1. The index may be null when
// only the series matters.
TChartSeries* TChartPrivate::seriesAt(const QPoint& pixel, int* index) {
    layoutNow();
    // Later series draw over earlier ones.
    for (auto it = m_series.rbegin(); it != m_series.rend(); ++it) {
        const int found = (*it)->clicked(pixel);
        if (found >= 0) {
            if (index)
                *index = found;
            return it->get();
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

void TChart::zoomTo(const QRect& pixels) {
    layoutNow();
    const QRect area = pixels.normalized();
    const QCPAxis& horizontal = *ChartCalls::plotAxis(*d->m_bottom);
    const QCPAxis& vertical = *ChartCalls::plotAxis(*d->m_left);
    // right() and bottom() are the last pixels inside: a left of 100 and a width of 51 give 100
    // and 150.
    const double left = horizontal.pixelToCoord(area.left());
    const double right = horizontal.pixelToCoord(area.right());
    const double top = vertical.pixelToCoord(area.top());
    const double bottom = vertical.pixelToCoord(area.bottom());
    // Pixels count downwards, so the top edge usually has the larger value; min and max put the
    // ends in order for either direction of an axis.
    d->m_bottom->setMinMax(std::min(left, right), std::max(left, right));
    d->m_left->setMinMax(std::min(top, bottom), std::max(top, bottom));
    emit zoomed();
}

void TChart::undoZoom() {
    // No earlier range is remembered, so an axis that had a fixed range before the zoom becomes
    // automatic too.
    for (auto& axis : d->m_axes)
        axis->setAutomatic(true);
    emit zoomUndone();
}

bool TChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched != d->m_plot)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        d->mousePress(fromEvent(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonRelease:
        d->mouseRelease(fromEvent(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseMove:
        d->mouseMove(fromEvent(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonDblClick:
        d->mouseDoubleClick(fromEvent(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::ToolTip:
        // False lets the plot handle the tip event itself.
        return d->nameTip(*static_cast<QHelpEvent*>(event));
    case QEvent::Wheel:
        // The wheel neither scrolls nor zooms a chart; it goes on to the parents.
        event->ignore();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool TChartPrivate::nameTip(const QHelpEvent& event) {
    QString whole;
    QRect room;
    bool found = shortenedLegendLineAt(event.pos(), whole, room);
    // The first match wins: once found is set, no further axis is asked and whole and room stay as
    // they are.
    for (auto& axis : m_axes)
        found = found || (axis->isVisible() && axis->shortenedNameAt(event.pos(), whole, room));
    if (!found)
        return false;
    // As plain text, a name may come from a user's file, on one line.
    QToolTip::showText(event.globalPos(),
                       QStringLiteral("<p style='white-space:pre'>%1</p>").arg(whole.toHtmlEscaped()), m_plot,
                       room);
    return true;
}

void TChartPrivate::mousePress(const TChartMouse& mouse) {
    emit q.mouseDown(mouse);
    // A tool that takes the press ends the handling here: no pan starts and no point is clicked,
    // but mouseDown has already gone out.
    for (auto& tool : m_tools)
        if (tool->isActive() && ChartCalls::mousePress(*tool, mouse)) {
            m_toolDrag = tool.get();
            return;
        }
    if (mouse.button == Qt::RightButton && m_panning != TChart::Panning::None) {
        layoutNow();
        m_panStarted = true;
        m_panLast = QPoint(mouse.x, mouse.y);
    }
    int index = -1;
    if (TChartSeries* series = seriesAt(QPoint(mouse.x, mouse.y), &index))
        emit series->pointClicked(index, mouse);
}

void TChartPrivate::mouseRelease(const TChartMouse& mouse) {
    // Cleared before the call, so the tool no longer counts as dragging while it handles its
    // release.
    if (TChartTool* tool = std::exchange(m_toolDrag, nullptr))
        ChartCalls::mouseRelease(*tool, mouse);
    if (mouse.button == Qt::RightButton)
        m_panStarted = false;
    emit q.mouseUp(mouse);
}

void TChartPrivate::mouseMove(const TChartMouse& mouse) {
    if (m_toolDrag) {
        ChartCalls::mouseMove(*m_toolDrag, mouse);
        emit q.mouseMoved(mouse);
        return;
    }
    for (auto& tool : m_tools)
        if (tool->isActive())
            ChartCalls::mouseMove(*tool, mouse);
    if (m_panStarted && !(mouse.buttons & Qt::RightButton))
        m_panStarted = false; // the release went elsewhere
    if (m_panStarted) {
        const QPoint now(mouse.x, mouse.y);
        const bool horizontal =
            m_panning == TChart::Panning::Horizontal || m_panning == TChart::Panning::Both;
        const bool vertical = m_panning == TChart::Panning::Vertical || m_panning == TChart::Panning::Both;
        for (auto& axis : m_axes) {
            if (axis->isHorizontal() ? !horizontal : !vertical)
                continue;
            // A pan keeps the scale, so the plot's present scale gives the distance.
            const QCPAxis& plotAxis = *ChartCalls::plotAxis(*axis);
            const double from = axis->isHorizontal() ? m_panLast.x() : m_panLast.y();
            const double to = axis->isHorizontal() ? now.x() : now.y();
            // On an axis showing 0 to 100 over 500 pixels, a drag from pixel 200 to 250 gives 40 -
            // 50 = -10; the range becomes -10 to 90 and the drawing follows the pointer.
            const double shift = plotAxis.pixelToCoord(from) - plotAxis.pixelToCoord(to);
            if (shift != 0.0 && std::isfinite(shift))
                axis->setMinMax(axis->minimum() + shift, axis->maximum() + shift);
        }
        // Each move shifts by its own step only, so the start must advance with it.
        m_panLast = now;
    }
    emit q.mouseMoved(mouse);
}

// Qt sends this in place of the second press, which therefore reaches no tool and starts no pan.
void TChartPrivate::mouseDoubleClick(const TChartMouse& mouse) {
    int index = -1;
    if (TChartSeries* series = seriesAt(QPoint(mouse.x, mouse.y), &index))
        emit series->pointDoubleClicked(index, mouse);
}

} // namespace Norvak::Platform
