/*
 * Turns the state held by each tool into items of a QCustomPlot plot or, for the mark tips, into a
 * Qt tool tip. Setters that affect the drawing store a value and invalidate the host; the plot
 * item changes only when sync() copies the state over, creating the item on the first call. A
 * draggable line also runs the other way: press, move and release turn mouse pixels back into its
 * value. The tip tool has no item and works from mouse moves, a single-shot timer and the point
 * last hovered.
 */
#include "platform/chart/charttools.h"

#include "platform/chart/chartaxis.h"
#include "platform/chart/chartcolours.h"
#include "platform/chart/charthost_p.h"
#include "platform/chart/chartprotocol_p.h"
#include "platform/wincolour.h"

#include <QFontMetrics>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

// The tools: colour bands and lines, the draggable line's mouse input, the
// annotation and the mark tips.

namespace Norvak::Platform {

namespace {

// How near a line the press that drags it lands.
constexpr double LINE_GRIP_PIXELS = 3.0;

// Between an annotation's frame and its text.
const QMargins ANNOTATION_PADDING(4, 2, 4, 2);

// Places a position at `value` on the tool's axis and at `ratio` across the plot.
void placeAcross(TChartHost& host, QCPItemPosition* position, TChartAxis& axis, double value, double ratio) {
    QCPAxis* own = ChartCalls::plotAxis(axis);
    // The coordinates go in last: changing a position's axes or type can make QCustomPlot
    // recompute them to hold its old pixel place. Ratio 0 is the left or top edge of the axis
    // rect, 1 the right or bottom.
    position->setAxisRect(host.plot().axisRect());
    if (axis.isHorizontal()) {
        position->setAxes(own, ChartCalls::plotAxis(host.leftAxis()));
        position->setTypeX(QCPItemPosition::ptPlotCoords);
        position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        position->setCoords(value, ratio);
    } else {
        position->setAxes(ChartCalls::plotAxis(host.bottomAxis()), own);
        position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        position->setTypeY(QCPItemPosition::ptPlotCoords);
        position->setCoords(ratio, value);
    }
}

} // namespace

void TChartTool::changed() {
    m_host->invalidate();
}

void TChartTool::setActive(bool on) {
    m_active = on;
    changed();
}

void TChartTool::setColour(std::uint32_t colour) {
    m_colour = colour;
    changed();
}

// --- TColorBandTool ---

struct TColorBandTool::Drawing {
    // The plot owns its items and may delete them first. The pointer then turns null, so the
    // destructor does not remove the item twice and sync() makes a new one.
    QPointer<QCPItemRect> item;
};

TColorBandTool::TColorBandTool(TChartHost& host, TChartAxis* axis)
    : TChartTool(host, axis), m_drawing(std::make_unique<Drawing>()) {}

TColorBandTool::~TColorBandTool() {
    if (m_drawing->item)
        m_host->plot().removeItem(m_drawing->item.data());
}

void TColorBandTool::setStartValue(double value) {
    if (value == m_startValue)
        return;
    m_startValue = value;
    changed();
}

void TColorBandTool::setEndValue(double value) {
    if (value == m_endValue)
        return;
    m_endValue = value;
    changed();
}

void TColorBandTool::setTransparency(int percent) {
    // The clamp keeps the alpha worked out in sync() within 0 to 255.
    m_transparency = std::clamp(percent, 0, 100);
    changed();
}

void TColorBandTool::setInFront(bool on) {
    m_inFront = on;
    changed();
}

void TColorBandTool::sync() {
    QPointer<QCPItemRect>& item = m_drawing->item;
    if (!item)
        item = new QCPItemRect(&m_host->plot());
    // Moving to a layer puts an item last in it: only a change of side moves
    // the band, so the lines made after it stay over it.
    if (QCPLayer* layer = m_inFront ? m_host->frontLayer() : m_host->backLayer(); item->layer() != layer)
        item->setLayer(layer);
    // Without an axis the band is hidden, and the return below keeps the null axis from being
    // dereferenced.
    item->setVisible(m_active && m_axis);
    if (!item->visible())
        return;
    QColor colour = fromWinColour(m_colour);
    // Transparency 70 leaves 30 percent of 255, which is 76.5 and rounds to an alpha of 77.
    colour.setAlpha(static_cast<int>(std::lround(255.0 * (100 - m_transparency) / 100.0)));
    item->setPen(Qt::NoPen);
    item->setBrush(colour);
    // Start and end may come in either order: 8 and 3 give low 3 and high 8.
    const double low = std::min(m_startValue, m_endValue);
    const double high = std::max(m_startValue, m_endValue);
    if (m_axis->isHorizontal()) {
        placeAcross(*m_host, item->topLeft, *m_axis, low, 0.0);
        placeAcross(*m_host, item->bottomRight, *m_axis, high, 1.0);
    } else {
        // On an upright axis whose values grow upwards the high value is the upper edge, so it
        // goes to the top left corner.
        placeAcross(*m_host, item->topLeft, *m_axis, high, 0.0);
        placeAcross(*m_host, item->bottomRight, *m_axis, low, 1.0);
    }
}

// --- TColorLineTool ---

struct TColorLineTool::Drawing {
    QPointer<QCPItemStraightLine> item;
};

TColorLineTool::TColorLineTool(TChartHost& host, TChartAxis* axis)
    : TChartTool(host, axis), m_drawing(std::make_unique<Drawing>()) {}

TColorLineTool::~TColorLineTool() {
    if (m_drawing->item)
        m_host->plot().removeItem(m_drawing->item.data());
}

void TColorLineTool::setValue(double value) {
    if (value == m_value)
        return;
    m_value = value;
    changed();
}

void TColorLineTool::setPen(int width, Qt::PenStyle style) {
    m_penWidth = std::max(1, width);
    m_penStyle = style;
    changed();
}

void TColorLineTool::setDrawBehind(bool on) {
    m_behind = on;
    changed();
}

void TColorLineTool::sync() {
    QPointer<QCPItemStraightLine>& item = m_drawing->item;
    if (!item) {
        item = new QCPItemStraightLine(&m_host->plot());
        item->setAntialiased(false); // one crisp pixel across the plot
    }
    if (QCPLayer* layer = m_behind ? m_host->backLayer() : m_host->frontLayer(); item->layer() != layer)
        item->setLayer(layer);
    item->setVisible(m_active && m_axis);
    if (!item->visible())
        return;
    item->setPen(QPen(fromWinColour(m_colour), m_penWidth, m_penStyle));
    // A straight line item runs through two points, so both get the same value and differ only in
    // ratio, which sets the line's direction.
    placeAcross(*m_host, item->point1, *m_axis, m_value, 0.0);
    placeAcross(*m_host, item->point2, *m_axis, m_value, 1.0);
}

bool TChartTool::mousePress(const TChartMouse&) {
    return false;
}
void TChartTool::mouseMove(const TChartMouse&) {}
void TChartTool::mouseRelease(const TChartMouse&) {}

// Switching this off during a drag ends it without dragEnded(); later moves and the release are
// then ignored.
void TColorLineTool::setDraggable(bool on) {
    m_draggable = on;
    if (!on)
        m_dragging = false;
}

bool TColorLineTool::mousePress(const TChartMouse& mouse) {
    if (!m_draggable || !m_axis || mouse.button != Qt::LeftButton)
        return false;
    const double at = m_axis->valueToPixel(m_value);
    const double pixel = m_axis->isHorizontal() ? mouse.x : mouse.y;
    // The limit is inclusive: with the line at pixel 120, presses from 117 to 123 take it and 124
    // does not.
    m_dragging = std::abs(at - pixel) <= LINE_GRIP_PIXELS;
    return m_dragging;
}

// A drag starts only after mousePress() has found an axis, so m_axis is used here without another
// check.
void TColorLineTool::mouseMove(const TChartMouse& mouse) {
    if (!m_dragging)
        return;
    // The plot's present scale: the axis range does not move while dragging.
    const double value =
        ChartCalls::plotAxis(*m_axis)->pixelToCoord(m_axis->isHorizontal() ? mouse.x : mouse.y);
    // An infinite or NaN result is dropped: the line keeps its last value and no signal goes out.
    if (!std::isfinite(value))
        return;
    // The value is stored before the signal, so a slot reads the new one. The signal follows even
    // when setValue() returns early on an equal value.
    setValue(value);
    emit dragged();
}

void TColorLineTool::mouseRelease(const TChartMouse&) {
    if (!m_dragging)
        return;
    // Cleared before the signal, so a slot that asks isDragging() gets false.
    m_dragging = false;
    emit dragEnded();
}

// --- TAnnotationTool ---

struct TAnnotationTool::Drawing {
    QPointer<QCPItemText> item;
};

TAnnotationTool::TAnnotationTool(TChartHost& host, TChartAxis* axis)
    : TChartTool(host, axis), m_drawing(std::make_unique<Drawing>()) {}

TAnnotationTool::~TAnnotationTool() {
    if (m_drawing->item)
        m_host->plot().removeItem(m_drawing->item.data());
}

void TAnnotationTool::setText(const QString& text) {
    m_text = text;
    changed();
}

void TAnnotationTool::setPosition(const QPoint& topLeft) {
    if (topLeft == m_position)
        return;
    m_position = topLeft;
    changed();
}

void TAnnotationTool::setFont(const QFont& font) {
    m_font = font;
    m_hasFont = true;
    changed();
}

// Until setFont() is called the plot widget's font is read afresh each time, so boxSize() follows
// a change to it.
QFont TAnnotationTool::font() const {
    return m_hasFont ? m_font : m_host->plot().font();
}

void TAnnotationTool::setFrameColour(std::uint32_t colour) {
    m_frameColour = colour;
    changed();
}

void TAnnotationTool::setFill(std::uint32_t colour, int transparency) {
    m_fillColour = colour;
    m_fillTransparency = std::clamp(transparency, 0, 100);
    changed();
}

QSize TAnnotationTool::boxSize() const {
    // The empty rectangle sets no wrapping width, so lines break only where the text does. A text
    // of 60 by 16 pixels gives a box of 68 by 20 with the padding.
    const QSize text = QFontMetrics(font()).boundingRect(QRect(), Qt::AlignLeft, m_text).size();
    return text + QSize(ANNOTATION_PADDING.left() + ANNOTATION_PADDING.right(),
                        ANNOTATION_PADDING.top() + ANNOTATION_PADDING.bottom());
}

void TAnnotationTool::sync() {
    QPointer<QCPItemText>& item = m_drawing->item;
    if (!item) {
        item = new QCPItemText(&m_host->plot());
        item->setLayer(m_host->frontLayer());
        // The position is in absolute pixels, so the box may lie outside the axis rect and must
        // not be clipped to it.
        item->setClipToAxisRect(false);
        item->position->setType(QCPItemPosition::ptAbsolute);
        item->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        item->setTextAlignment(Qt::AlignLeft);
        item->setPadding(ANNOTATION_PADDING);
    }
    // Width 0 is Qt's cosmetic pen, drawn one pixel wide.
    item->setPen(m_frameColour == clNone ? QPen(Qt::NoPen) : QPen(fromWinColour(m_frameColour), 0));
    QColor fill = fromWinColour(m_fillColour);
    fill.setAlpha(static_cast<int>(std::lround(255.0 * (100 - m_fillTransparency) / 100.0)));
    item->setBrush(m_fillColour == clNone ? QBrush(Qt::NoBrush) : QBrush(fill));
    if (m_hasFont)
        item->setFont(m_font);
    // An empty text hides the item, or a bare frame the size of the padding would remain. The axis
    // is not asked for, since this tool may have none.
    item->setVisible(m_active && !m_text.isEmpty());
    item->setText(m_text);
    item->setColor(fromWinColour(m_colour));
    item->position->setCoords(m_position.x(), m_position.y());
}

// --- TMarksTipTool ---

TMarksTipTool::TMarksTipTool(TChartHost& host, TChartAxis* axis)
    : TChartTool(host, axis), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { show(); });
}

TMarksTipTool::~TMarksTipTool() {
    hide();
}

void TMarksTipTool::mouseMove(const TChartMouse& mouse) {
    // A held button also forgets the point, so the next free move over it starts the full delay
    // again.
    if (mouse.buttons != Qt::NoButton) {
        cancelMouse();
        return;
    }
    int index = -1;
    TChartSeries* series = m_host->seriesAt(QPoint(mouse.x, mouse.y), &index);
    // Stored before the early return, so a waiting tip opens where the mouse last was, not where
    // it first met the point.
    m_at = QPoint(mouse.x, mouse.y);
    if (series == m_series && index == m_index && series)
        return; // resting on the same point: the tip stays or keeps waiting
    hide();
    m_series = series;
    m_index = index;
    if (series)
        m_timer->start(m_delay);
}

void TMarksTipTool::cancelMouse() {
    hide();
    m_series = nullptr;
    m_index = -1;
}

void TMarksTipTool::show() {
    // The series may have gone or lost points during the delay. The guarded pointer is null in the
    // first case, and the index is checked against the present count for the second.
    if (!m_active || !m_series || m_index < 0 || m_index >= m_series->count())
        return;
    // The tip shows the label style of mark, whatever the series draws.
    const QString text = m_series->markText(m_index, TChartSeries::MarkStyle::Label);
    if (text.isEmpty())
        return;
    // Escaped, then marked as rich text, so tags in names show as typed;
    // spaces are kept as they are, since tips align their words with them.
    QString html = text.toHtmlEscaped();
    // Done after the escaping, which would otherwise turn the break tag into visible text.
    html.replace('\n', "<br>");
    html = "<span style=\"white-space:pre\">" + html + "</span>";
    // The plain text is kept, not the markup; being non-empty, it also tells hide() that a tip is
    // up.
    m_shown = text;
    QWidget& plot = m_host->plot();
    QToolTip::showText(plot.mapToGlobal(m_at), "<qt>" + html + "</qt>", &plot);
}

void TMarksTipTool::hide() {
    // Stopped before the check, since a tip may still be waiting with nothing shown. Qt has one
    // tool tip for the whole application, so hideText() is called only after this tool has shown
    // its own.
    m_timer->stop();
    if (m_shown.isEmpty())
        return;
    m_shown.clear();
    QToolTip::hideText();
}

} // namespace Norvak::Platform
