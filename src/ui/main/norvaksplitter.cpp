/*
 * Paints the splitter's handles as a hatch with a small arrow mark on top. The splitter holds the
 * settings and creates the handles; each handle keeps a pointer back to it and reads the settings
 * afresh at every paint, so nothing has to be copied when one changes. The steps of a paint pass
 * the usable rectangle and the arrow image on through members of the handle, so their order
 * matters.
 */
#include "ui/main/norvaksplitter.h"

#include "platform/wincolour.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QSplitterHandle>

namespace Norvak::Training {

namespace {

using Platform::fromWinColour;

constexpr int ARROW_LENGTH = 30;
constexpr int ARROW_THICKNESS = 5;
// Position of the triangle along the arrow image.
constexpr int ARROW_OFFSET = 10;

class NorvakSplitterHandle final : public QSplitterHandle {
public:
    NorvakSplitterHandle(Qt::Orientation orientation, TNorvakSplitter* parent)
        : QSplitterHandle(orientation, parent), m_owner(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Starts again from the full handle each time, or the margin of an earlier beveled paint
        // would remain after the bevel is switched off.
        m_paintRect = rect();
        if (m_owner->beveled())
            paintBevel();
        paintPattern(painter);
        initArrows();
        paintArrows(painter);
    }

private:
    // Handles of a splitter that lays its widgets out side by side are columns.
    bool isColumn() const { return orientation() == Qt::Horizontal; }

    void paintBevel() {
        // The hatch covers the whole handle, so a bevel frame would not show;
        // what a bevel leaves visible is the margin it keeps the arrow in.
        m_paintRect = isColumn() ? rect().adjusted(4, 2, -4, -2) : rect().adjusted(2, 4, -2, -4);
    }

    void paintPattern(QPainter& painter) {
        const bool column = isColumn();
        const bool centred = m_owner->arrowPlace() == TNorvakSplitter::apCenter;
        const int w = width();
        const int h = height();
        const int length = column ? h : w;
        const int s = column ? w : h;
        const QColor light = fromWinColour(0xF4F4F4);
        const QColor dark = fromWinColour(0x8B9094);

        painter.fillRect(rect(), m_owner->colour());
        // Each stroke crosses one square as long as the handle is thick. The bound on i also ends
        // the loop when the thickness is 0, where i * s never grows past the length.
        for (int i = 0; i <= length; ++i) {
            QLine stroke;
            if (column) {
                stroke = QLine(w, i * s, 0, (i + 1) * s);
                // Strokes that end past the middle lean the other way. In a column 8 wide and 100
                // high, h / 2 is 50, so the change comes at i = 6, where (6 + 1) * 8 = 56.
                if (centred && h / 2 < (i + 1) * s)
                    stroke = QLine(w, (i + 1) * s, 0, i * s);
            } else {
                stroke = QLine((i + 1) * s, 0, i * s, h);
                if (centred && w / 2 < (i + 1) * s)
                    stroke = QLine(i * s, 0, (i + 1) * s, h);
            }
            painter.setPen(light);
            painter.drawLine(stroke);
            painter.setPen(dark);
            // The dark line lies one pixel to the right of the light one, which makes each stroke
            // look raised.
            painter.drawLine(stroke.translated(1, 0));
            // Past the end of the handle nothing more shows.
            if (i * s > length)
                break;
        }
    }

    void initArrows() {
        // Red sits in the lowest byte, so 0x0000BB is the red of the mark.
        const QColor mark = fromWinColour(0x0000BB);
        const QColor light = fromWinColour(0xF4F4F4);
        const QColor dark = fromWinColour(0x8B9094);
        const int o = ARROW_OFFSET;
        if (isColumn()) {
            m_arrow = QImage(width(), ARROW_LENGTH, QImage::Format_RGB32);
            m_arrowPoints = QPolygon({QPoint(4, o + 1), QPoint(1, o + 4), QPoint(4, o + 7)});
        } else {
            m_arrow = QImage(ARROW_LENGTH, height(), QImage::Format_RGB32);
            m_arrowPoints = QPolygon({QPoint(o + 1, 4), QPoint(o + 4, 1), QPoint(o + 7, 4)});
        }
        // An image with no width or height is null and cannot be painted on; paintArrows() makes
        // the same test before drawing it.
        if (m_arrow.isNull())
            return;
        // A new QImage holds undefined pixels, so the ground has to be filled in before the mark
        // is drawn.
        m_arrow.fill(m_owner->colour());
        QPainter painter(&m_arrow);
        painter.setPen(mark);
        painter.setBrush(mark);
        painter.drawPolygon(m_arrowPoints);
        if (isColumn()) {
            // A mark pointing left.
            painter.setPen(light);
            painter.drawLine(4, o, 0, o + 4);
            painter.setPen(dark);
            painter.drawLine(1, o + 5, 5, o + 9);
        } else {
            // A mark pointing up.
            painter.setPen(light);
            painter.drawLine(o, 4, o + 4, 0);
            painter.setPen(dark);
            painter.drawLine(o + 8, 4, o + 4, 0);
        }
    }

    void paintArrows(QPainter& painter) {
        const QRect& r = m_paintRect;
        const int w = r.width();
        const int h = r.height();
        const TNorvakSplitter::TArrowPlace place = m_owner->arrowPlace();
        // Halves round down, also for a negative difference.
        const auto along = [place](int start, int size) {
            switch (place) {
            case TNorvakSplitter::apLeftOrTop:
                return start;
            case TNorvakSplitter::apRightOrBottom:
                return start + size - ARROW_LENGTH;
            case TNorvakSplitter::apCenter:
                break;
            }
            // The shift rounds down where / 2 would round towards zero: for a size of 25, (25 -
            // 30) >> 1 is -3, not -2.
            return start + ((size - ARROW_LENGTH) >> 1);
        };
        QRect markRect;
        QRect strip;
        if (isColumn()) {
            // In a column 8 wide and 100 high, a centred mark lands at x = (8 - 5) >> 1 = 1 and y
            // = (100 - 30) >> 1 = 35. A bevel leaves a width of 0 starting at 4, and 4 + (-5 >> 1)
            // = 1 gives the same x.
            markRect = QRect(r.left() + ((w - ARROW_THICKNESS) >> 1), along(r.top(), h), ARROW_THICKNESS,
                             ARROW_LENGTH);
            strip = QRect(r.left() + 2, markRect.top(), w - 2, ARROW_LENGTH);
        } else {
            markRect = QRect(along(r.left(), w), r.top() + ((h - ARROW_THICKNESS) >> 1), ARROW_LENGTH,
                             ARROW_THICKNESS);
            strip = QRect(markRect.left(), r.top(), ARROW_LENGTH, h);
        }
        if (m_owner->arrowBackgr())
            painter.fillRect(strip, m_owner->colour());
        // Copies just the first 5 pixels across the image's thickness, which hold the whole
        // triangle at 1 to 4.
        if (!m_arrow.isNull())
            painter.drawImage(markRect.topLeft(), m_arrow, QRect(QPoint(0, 0), markRect.size()));
    }

    TNorvakSplitter* m_owner;
    QImage m_arrow;
    QPolygon m_arrowPoints;
    QRect m_paintRect;
};

} // namespace

TNorvakSplitter::TNorvakSplitter(QWidget* parent) : QSplitter(parent) {
    init();
}

TNorvakSplitter::TNorvakSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    init();
}

void TNorvakSplitter::init() {
    setHandleWidth(THICKNESS);
}

void TNorvakSplitter::setArrowPlace(TArrowPlace value) {
    m_arrowPlace = value;
}

void TNorvakSplitter::setArrowBackGr(bool value) {
    m_arrowBackgr = value;
}

void TNorvakSplitter::setBeveled(bool value) {
    if (m_beveled == value)
        return;
    m_beveled = value;
    repaintHandles();
}

QColor TNorvakSplitter::colour() const {
    // The fallback is looked up at each call, so handles without a colour of their own follow a
    // change of palette.
    return m_colour.isValid() ? m_colour : palette().color(QPalette::Button);
}

void TNorvakSplitter::setColour(const QColor& colour) {
    if (m_colour == colour)
        return;
    m_colour = colour;
    repaintHandles();
}

QSplitterHandle* TNorvakSplitter::createHandle() {
    // QSplitter calls this when it needs a handle for a widget. The splitter is the handle's
    // parent and so outlives the pointer kept in it.
    return new NorvakSplitterHandle(orientation(), this);
}

void TNorvakSplitter::repaintHandles() {
    // QSplitter has one handle per widget, and the one at index 0 is always hidden, so its update
    // shows nothing.
    for (int i = 0; i < count(); ++i)
        if (QSplitterHandle* h = handle(i))
            h->update();
}

} // namespace Norvak::Training
