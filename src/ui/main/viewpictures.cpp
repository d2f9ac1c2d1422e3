/*
 * Paints the decorations of the views with QPainter instead of loading image files: raised titles,
 * a panel background, a heart mark and a splash picture. One helper, pulsePath(), supplies the
 * heartbeat line for the three pictures, each passing its own rectangle and pens. The shapes are
 * computed from the widget's size at every paint, so no picture is cached. TViewChrome works in
 * two steps: build() creates the title and background panels, and layout() must then be called to
 * place them for a given frame size.
 */
#include "ui/main/viewpictures.h"
#include "ui/main/frametext.h"

#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>

namespace Norvak::Training {

using Platform::designFont;
using Platform::FilledPanel;
using Platform::fromWinColour;
namespace Palette = Platform::Palette;

namespace {

constexpr int TITLE_MARGIN = 16;

// A pulse line through the rectangle: flat, one sharp beat, flat.
QPainterPath pulsePath(const QRectF& r) {
    // Widget coordinates grow downward, so subtracting h goes up. In a 100 x 40 rectangle at the
    // origin the line runs (0,20), (30,20), (38,13), (45,26), (52,0), (60,40), (66,20), (100,20):
    // the beat touches both the top and the bottom edge.
    const double mid = r.center().y();
    const double h = r.height() / 2;
    QPainterPath path(QPointF(r.left(), mid));
    path.lineTo(r.left() + r.width() * 0.30, mid);
    path.lineTo(r.left() + r.width() * 0.38, mid - h * 0.35);
    path.lineTo(r.left() + r.width() * 0.45, mid + h * 0.30);
    path.lineTo(r.left() + r.width() * 0.52, mid - h);
    path.lineTo(r.left() + r.width() * 0.60, mid + h);
    path.lineTo(r.left() + r.width() * 0.66, mid);
    path.lineTo(r.right(), mid);
    return path;
}

} // namespace

TRaisedLabel::TRaisedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

// Draws a white copy of the text one pixel right and down, then lets QLabel paint the real text
// over it, which gives the raised look.
void TRaisedLabel::paintEvent(QPaintEvent* e) {
    // Rich text is laid out by a document of the label's own; only plain
    // text, which the titles are, gets the copy.
    const bool plain =
        textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    // The painter lives only in this block: it has to end before QLabel::paintEvent() opens its
    // own on the same widget.
    if (plain && !text().isEmpty()) {
        QPainter p(this);
        QPalette light = palette();
        light.setColor(QPalette::WindowText, Qt::white);
        // The flags and the rectangle the label draws its own text with.
        const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        int flags = QStyle::visualAlignment(direction, alignment()) |
                    (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        if (wordWrap())
            flags |= Qt::TextWordWrap;
        const int m = margin();
        const QRect textRect = contentsRect().adjusted(m, m, -m, -m).translated(1, 1);
        // Only the WindowText colour was changed to white, so the copy comes out white as long as
        // foregroundRole() is WindowText.
        style()->drawItemText(&p, textRect, flags, light, isEnabled(), text(), foregroundRole());
    }
    QLabel::paintEvent(e);
}

// The struct holds plain pointers; the Qt parents own the widgets. The title is a child of
// pnlTitle, so its geometry is relative to that band.
TViewChrome TViewChrome::build(QWidget* frame, const QString& text, const char* titleName, const QFont& font,
                               Qt::Alignment alignment) {
    TViewChrome chrome;
    chrome.pnlBack = namedPanel(frame, "pnlBack", Palette::FORM_BACK);
    chrome.pnlTitle = namedPanel(frame, "pnlTitle", Palette::TITLE_BAND);
    chrome.pnlShadeTop = namedPanel(frame, "pnlShadeTop", Palette::TITLE_SHADE);
    chrome.title = new TRaisedLabel(text, chrome.pnlTitle);
    chrome.title->setObjectName(QLatin1String(titleName));
    chrome.title->setFont(font);
    chrome.title->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = chrome.title->palette();
    palette.setColor(QPalette::WindowText, fromWinColour(Palette::TEXT_GREY));
    chrome.title->setPalette(palette);
    return chrome;
}

// Stacks title band, shade and background from the top down. The clamps keep sizes from going
// negative: a width of 900 gives a title of 868, while a width of 20 would give -12 and becomes 0.
void TViewChrome::layout(const QSize& size) const {
    pnlTitle->setGeometry(0, 0, size.width(), TITLE_HEIGHT);
    title->setGeometry(TITLE_MARGIN, 0, std::max(0, size.width() - 2 * TITLE_MARGIN), TITLE_HEIGHT);
    pnlShadeTop->setGeometry(0, TITLE_HEIGHT, size.width(), SHADE_HEIGHT);
    pnlBack->setGeometry(0, TITLE_HEIGHT + SHADE_HEIGHT, size.width(),
                         std::max(0, size.height() - TITLE_HEIGHT - SHADE_HEIGHT));
}

TPictureBackground::TPictureBackground(QWidget* parent) : QFrame(parent) {}

void TPictureBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps its outer half
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, QColor(0xe4, 0xec, 0xf2));
    p.setPen(QPen(fromWinColour(Palette::SILVER), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 6, 6);
    // A faint pulse line along the bottom. It ends short of a control that
    // stands on its level, such as a button in the panel's corner, rather
    // than running on behind it.
    constexpr double PULSE_GAP = 10.0;
    // In a panel of 859 x 298 the band runs from x 10.5 to 848.5 and its middle is at y 252.5, so
    // level is 252. A visible child at x 700 that crosses this level cuts the right end to 690;
    // with several, the leftmost decides.
    QRectF band(r.left() + 10, r.bottom() - 70, r.width() - 20, 50);
    const int level = static_cast<int>(band.center().y());
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->x() > band.left() && child->y() <= level &&
            child->geometry().bottom() >= level)
            band.setRight(std::min(band.right(), child->x() - PULSE_GAP));
    p.setPen(QPen(QColor(0xc8, 0x1e, 0x32, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pulsePath(band));
}

TPulseMark::TPulseMark(QWidget* parent, QColor colour) : QWidget(parent), m_colour(colour) {}

void TPulseMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark is drawn in the largest centred square: a 96 x 64 widget gives a side of 64,
    // starting at x 16.
    const double side = std::min(width(), height());
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    // Two lobes and a point make the heart.
    QPainterPath heart;
    const double x = box.left();
    const double y = box.top();
    const double s = side;
    // The outline starts and ends at the lower point. The last two curves mirror the first two
    // about the middle, 0.05 against 0.95 and -0.02 against 1.02, so a change to one side needs
    // its counterpart. The control points outside the square only pull the curve; it stays inside.
    heart.moveTo(x + s * 0.5, y + s * 0.92);
    heart.cubicTo(x + s * 0.05, y + s * 0.62, x - s * 0.02, y + s * 0.25, x + s * 0.25, y + s * 0.12);
    heart.cubicTo(x + s * 0.38, y + s * 0.06, x + s * 0.48, y + s * 0.14, x + s * 0.5, y + s * 0.26);
    heart.cubicTo(x + s * 0.52, y + s * 0.14, x + s * 0.62, y + s * 0.06, x + s * 0.75, y + s * 0.12);
    heart.cubicTo(x + s * 1.02, y + s * 0.25, x + s * 0.95, y + s * 0.62, x + s * 0.5, y + s * 0.92);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, m_colour.lighter(140));
    fill.setColorAt(1, m_colour);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(heart);
    // The line grows with the mark, about 5.3 wide at a side of 96, and does not get thinner than
    // 1.5, which is reached at a side of 27.
    p.setPen(QPen(Qt::white, std::max(1.5, s / 18), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pulsePath(QRectF(x + s * 0.08, y + s * 0.3, s * 0.84, s * 0.3)));
}

TSplashPicture::TSplashPicture(QWidget* parent) : QWidget(parent) {}

void TSplashPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QLinearGradient sky(r.topLeft(), r.bottomRight());
    sky.setColorAt(0, QColor(0x0d, 0x2b, 0x45));
    sky.setColorAt(0.6, QColor(0x1b, 0x5e, 0x7a));
    sky.setColorAt(1, QColor(0x2f, 0x8f, 0x83));
    p.fillRect(r, sky);

    // A broad, glowing pulse line across the lower half.
    const QRectF beat(r.left(), r.height() * 0.48, r.width(), r.height() * 0.34);
    // The wide translucent stroke goes first so that the thin red one, on the same path, lies on
    // top and the white shows as a glow around it.
    p.setPen(QPen(QColor(255, 255, 255, 50), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(pulsePath(beat));
    p.setPen(QPen(QColor(0xff, 0x6b, 0x6b), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(pulsePath(beat));

    p.setPen(Qt::white);
    p.setFont(designFont(QStringLiteral("Trebuchet MS"), 40, true));
    // The position follows the height but the text boxes have fixed heights. At a height of 400
    // this box covers y 48 to 108 and the next one 104 to 148, a small overlap that keeps the two
    // lines close.
    p.drawText(QRectF(r.left() + 30, r.height() * 0.12, r.width() - 60, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Norvak"));
    p.setFont(designFont(QStringLiteral("Trebuchet MS"), 30, false));
    p.setPen(QColor(0xd8, 0xee, 0xf4));
    p.drawText(QRectF(r.left() + 30, r.height() * 0.12 + 56, r.width() - 60, 44),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kelvado Zolt"));
}

} // namespace Norvak::Training
