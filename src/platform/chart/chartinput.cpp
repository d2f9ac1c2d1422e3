#include "platform/chart/chart.h"
#include "platform/chart/chartplot.h"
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

TChartMouse fromEvent(const QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    return {event.button(), event.buttons(), event.modifiers(), at.x(), at.y()};
}

} // namespace

void TChart::setPanning(Panning panning) {
    m_panning = panning;
    if (panning == Panning::None)
        cancelMouse();
}

void TChart::cancelMouse() {
    m_panStarted = false;
    for (auto& tool : m_tools)
        ChartCalls::cancelMouse(*tool);
    m_toolDrag = nullptr;
}

TChartSeries* TChart::seriesAt(const QPoint& pixel, int* index) {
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
    const double left = m_bottom->plotAxis()->pixelToCoord(area.left());
    const double right = m_bottom->plotAxis()->pixelToCoord(area.right());
    const double top = m_left->plotAxis()->pixelToCoord(area.top());
    const double bottom = m_left->plotAxis()->pixelToCoord(area.bottom());
    m_bottom->setMinMax(std::min(left, right), std::max(left, right));
    m_left->setMinMax(std::min(top, bottom), std::max(top, bottom));
    emit zoomed();
}

void TChart::undoZoom() {
    for (auto& axis : m_axes)
        axis->setAutomatic(true);
    emit zoomUndone();
}

bool TChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_plot)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePress(fromEvent(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonRelease:
        mouseRelease(fromEvent(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseMove:
        mouseMove(fromEvent(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonDblClick:
        mouseDoubleClick(fromEvent(*static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::ToolTip:
        return nameTip(*static_cast<QHelpEvent*>(event));
    case QEvent::Wheel:
        // The wheel neither scrolls nor zooms a chart; it goes on to the parents.
        event->ignore();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool TChart::nameTip(const QHelpEvent& event) {
    QString whole;
    QRect room;
    for (auto& axis : m_axes)
        if (axis->isVisible() && axis->shortenedNameAt(event.pos(), whole, room)) {
            // As plain text, a name may come from a user's file, on one line.
            QToolTip::showText(event.globalPos(),
                               QStringLiteral("<p style='white-space:pre'>%1</p>").arg(whole.toHtmlEscaped()),
                               m_plot, room);
            return true;
        }
    return false;
}

void TChart::mousePress(const TChartMouse& mouse) {
    emit mouseDown(mouse);
    for (auto& tool : m_tools)
        if (tool->isActive() && ChartCalls::mousePress(*tool, mouse)) {
            m_toolDrag = tool.get();
            return;
        }
    if (mouse.button == Qt::RightButton && m_panning != Panning::None) {
        layoutNow();
        m_panStarted = true;
        m_panLast = QPoint(mouse.x, mouse.y);
    }
    int index = -1;
    if (TChartSeries* series = seriesAt(QPoint(mouse.x, mouse.y), &index); series && series->onClick)
        series->onClick(*series, index, mouse);
}

void TChart::mouseRelease(const TChartMouse& mouse) {
    if (TChartTool* tool = std::exchange(m_toolDrag, nullptr))
        ChartCalls::mouseRelease(*tool, mouse);
    if (mouse.button == Qt::RightButton)
        m_panStarted = false;
    emit mouseUp(mouse);
}

void TChart::mouseMove(const TChartMouse& mouse) {
    if (m_toolDrag) {
        ChartCalls::mouseMove(*m_toolDrag, mouse);
        emit mouseMoved(mouse);
        return;
    }
    for (auto& tool : m_tools)
        if (tool->isActive())
            ChartCalls::mouseMove(*tool, mouse);
    if (m_panStarted && !(mouse.buttons & Qt::RightButton))
        m_panStarted = false; // the release went elsewhere
    if (m_panStarted) {
        const QPoint now(mouse.x, mouse.y);
        const bool horizontal = m_panning == Panning::Horizontal || m_panning == Panning::Both;
        const bool vertical = m_panning == Panning::Vertical || m_panning == Panning::Both;
        for (auto& axis : m_axes) {
            if (axis->isHorizontal() ? !horizontal : !vertical)
                continue;
            // A pan keeps the scale, so the plot's present scale gives the distance.
            const double from = axis->isHorizontal() ? m_panLast.x() : m_panLast.y();
            const double to = axis->isHorizontal() ? now.x() : now.y();
            const double shift = axis->plotAxis()->pixelToCoord(from) - axis->plotAxis()->pixelToCoord(to);
            if (shift != 0.0 && std::isfinite(shift))
                axis->setMinMax(axis->minimum() + shift, axis->maximum() + shift);
        }
        m_panLast = now;
    }
    emit mouseMoved(mouse);
}

void TChart::mouseDoubleClick(const TChartMouse& mouse) {
    int index = -1;
    if (TChartSeries* series = seriesAt(QPoint(mouse.x, mouse.y), &index); series && series->onDblClick)
        series->onDblClick(*series, index, mouse);
}

} // namespace Norvak::Platform
