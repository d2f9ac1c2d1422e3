#include "platform/chart/chart.h"

#include <QLocale>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <qcustomplot.h>
#include <utility>

// The chart's mouse input: hit testing of the series, right-button panning,
// the mouse, click and zoom events. The plot's own interactions stay off.

namespace Norvak::Platform {

namespace {

// How far from a point's pixel a click still hits it.
constexpr double HIT_PIXELS = 4.0;

TChartMouse fromEvent(const QMouseEvent& event) {
    const QPoint at = event.position().toPoint();
    return {event.button(), event.buttons(), event.modifiers(), at.x(), at.y()};
}

} // namespace

QString formatFloat(double value, const QString& format) {
    static const QString placeholders = QStringLiteral("#0,.");
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < format.size(); ++i)
        if (placeholders.contains(format[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return format;
    const QString body = format.mid(first, last - first + 1);
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const QString integral = dot < 0 ? body : body.left(dot);
    const QString fraction = dot < 0 ? QString() : body.mid(dot + 1);
    const auto minInteger = integral.count(QLatin1Char('0'));
    const auto minDecimals = fraction.count(QLatin1Char('0'));
    const auto maxDecimals = minDecimals + fraction.count(QLatin1Char('#'));

    // Rounded once, in the C locale, then cut and grouped.
    const QString digits = QString::number(std::abs(value), 'f', static_cast<int>(maxDecimals));
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? digits : digits.left(point);
    QString decimals = point < 0 ? QString() : digits.mid(point + 1);
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    const bool zero =
        whole.count(QLatin1Char('0')) == whole.size() && decimals.count(QLatin1Char('0')) == decimals.size();
    if (whole == QLatin1String("0") && minInteger == 0)
        whole.clear();
    while (whole.size() < minInteger)
        whole.prepend(QLatin1Char('0'));
    const QLocale locale;
    if (integral.contains(QLatin1Char(',')))
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, locale.groupSeparator());
    QString text = format.left(first);
    if (value < 0 && !zero)
        text += locale.negativeSign();
    text += whole;
    if (!decimals.isEmpty())
        text += locale.decimalPoint() + decimals;
    return text + format.mid(last + 1);
}

// --- TChartSeries ---

QString TChartSeries::markText(int index) {
    return markText(index, m_markStyle);
}

QString TChartSeries::markText(int index, MarkStyle style) {
    const TChartPoint& p = point(index);
    QString text;
    switch (style) {
    case MarkStyle::Value:
        text = formatFloat(p.y, m_valueFormat);
        break;
    case MarkStyle::Percent: {
        double total = 0.0;
        for (const TChartPoint& each : m_points)
            if (!each.isNull())
                total += std::abs(each.y);
        text = formatFloat(total > 0.0 ? p.y / total * 100.0 : 0.0, m_percentFormat);
        break;
    }
    case MarkStyle::Label:
        text = p.label.isEmpty() ? QLocale().toString(p.y) : p.label;
        break;
    }
    if (onGetMarkText)
        onGetMarkText(*this, index, text);
    return text;
}

void TChartSeries::setMarksVisible(bool on) {
    m_marksVisible = on;
    changed();
}

void TChartSeries::setMarksTransparent(bool on) {
    m_marksTransparent = on;
    changed();
}

void TChartSeries::setMarkStyle(MarkStyle style) {
    m_markStyle = style;
    changed();
}

void TChartSeries::setValueFormat(const QString& format) {
    m_valueFormat = format;
    changed();
}

void TChartSeries::setPercentFormat(const QString& format) {
    m_percentFormat = format;
    changed();
}

QCPAbstractPlottable* TChartSeries::plottable() const {
    return m_plottable.data();
}

int TChartSeries::clicked(const QPoint& pixel) {
    m_chart->layoutNow();
    if (!m_active || !m_plottable)
        return -1;
    return hitTest(QPointF(pixel));
}

int TChartSeries::hitTest(const QPointF& pixel) const {
    const QCPAxis* horizontal = horizontalAxis()->plotAxis();
    const QCPAxis* vertical = verticalAxis()->plotAxis();
    int found = -1;
    for (int i = 0; i < count(); ++i) {
        const TChartPoint& p = point(i);
        if (p.isNull())
            continue;
        if (std::abs(horizontal->coordToPixel(p.x) - pixel.x()) <= HIT_PIXELS &&
            std::abs(vertical->coordToPixel(p.y) - pixel.y()) <= HIT_PIXELS)
            found = i;
    }
    return found;
}

// --- TChart ---

void TChart::setPanning(Panning panning) {
    m_panning = panning;
    if (panning == Panning::None)
        cancelMouse();
}

void TChart::cancelMouse() {
    m_panStarted = false;
    for (auto& tool : m_tools)
        tool->cancelMouse();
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
    if (onZoom)
        onZoom(*this);
}

void TChart::undoZoom() {
    for (auto& axis : m_axes)
        axis->setAutomatic(true);
    if (onUndoZoom)
        onUndoZoom(*this);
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
    case QEvent::Resize:
        // The plot would draw itself again at once; the chart draws it on
        // its own next turn, once for the resize and any change with it.
        m_plot->setViewport(m_plot->rect());
        return true;
    case QEvent::MetaCall:
        // The plot's own queued replot (it asks for one when made): not
        // while it has nothing to paint on; the chart draws it when it can.
        if (drawable())
            return QWidget::eventFilter(watched, event);
        m_held = true;
        return true;
    case QEvent::Wheel:
        // The wheel neither scrolls nor zooms a chart; it goes on to the parents.
        event->ignore();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TChart::mousePress(const TChartMouse& mouse) {
    if (onMouseDown)
        onMouseDown(*this, mouse);
    for (auto& tool : m_tools)
        if (tool->isActive() && tool->mousePress(mouse)) {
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
        tool->mouseRelease(mouse);
    if (mouse.button == Qt::RightButton)
        m_panStarted = false;
    if (onMouseUp)
        onMouseUp(*this, mouse);
}

void TChart::mouseMove(const TChartMouse& mouse) {
    if (m_toolDrag) {
        m_toolDrag->mouseMove(mouse);
        if (onMouseMove)
            onMouseMove(*this, mouse);
        return;
    }
    for (auto& tool : m_tools)
        if (tool->isActive())
            tool->mouseMove(mouse);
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
    if (onMouseMove)
        onMouseMove(*this, mouse);
}

void TChart::mouseDoubleClick(const TChartMouse& mouse) {
    int index = -1;
    if (TChartSeries* series = seriesAt(QPoint(mouse.x, mouse.y), &index); series && series->onDblClick)
        series->onDblClick(*series, index, mouse);
}

} // namespace Norvak::Platform
