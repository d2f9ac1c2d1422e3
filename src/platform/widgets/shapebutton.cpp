/*
 * Draws a push button from a set of colours and measures, and ties it to a QAction on request. The
 * painting, the text's room and the size hint share the same edge width, margins and shadow depth,
 * so a change to one of these measures has to hold in all three. A bound action reaches the button
 * through three stored connections, for its changes, its end and the button's clicks, which are
 * dropped together before another action is taken. The enter and leave events keep the hover flag
 * that the colours depend on.
 */
#include "platform/widgets/shapebutton.h"

#include <QAction>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>

namespace Norvak::Platform {

namespace {

// Where an icon sits from the body's left edge, and the room right of it.
constexpr int ICON_INDENT = 4;
constexpr int ICON_GAP = 2;
constexpr int TEXT_FLAGS = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextWordWrap;

ShapeButton::Look defaultLook(const QPalette& palette) {
    ShapeButton::Look look;
    look.colour = palette.color(QPalette::Window);
    look.enterColour = palette.color(QPalette::ButtonText);
    look.up = palette.color(QPalette::Button);
    look.down = palette.color(QPalette::Button).darker(110);
    look.mouseOver = palette.color(QPalette::Button).lighter(105);
    look.brushColour = palette.color(QPalette::Button);
    look.bevelColour = palette.color(QPalette::Dark);
    look.bevelLightColour = palette.color(QPalette::Light);
    look.bevelShadowColour = palette.color(QPalette::Dark);
    look.shadowColour = palette.color(QPalette::Shadow);
    return look;
}

QPainterPath bodyPath(const QRectF& r, const ShapeButton::Look& look) {
    QPainterPath path;
    if (look.shape == ShapeButton::Shape::Rectangle || look.roundPercent <= 0) {
        path.addRect(r);
        return path;
    }
    // Dividing by 200 makes 100 percent half the shorter side, which is the roundest the ends can
    // get. A body 97 by 27 at 10 percent gets a radius of 27 * 10 / 200 = 1.35.
    const qreal radius = std::min(r.width(), r.height()) * std::min(look.roundPercent, 100) / 200.0;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

ShapeButton::ShapeButton(QWidget* parent) : QPushButton(parent), m_look(defaultLook(palette())) {}

ShapeButton::ShapeButton(const QString& text, QWidget* parent) : ShapeButton(parent) {
    setText(text);
}

ShapeButton::~ShapeButton() {
    // The lambdas use this class's members, so they are disconnected while those members still
    // exist; QObject would do it only after they are gone.
    unbind();
}

void ShapeButton::setLook(const Look& look) {
    m_look = look;
    update();
}

QColor ShapeButton::stateColour() const {
    // Down or checked comes before hover, so a checked button keeps this colour under the mouse
    // and while disabled.
    if (isDown() || isChecked())
        return m_look.down;
    if (m_hovered && m_look.allowMouseOver && isEnabled())
        return m_look.mouseOver;
    return m_look.up;
}

void ShapeButton::setAction(QAction* action) {
    // Without this, a second call would leave the earlier click connection alive and one click
    // would trigger twice.
    unbind();
    m_action = action;
    if (!action)
        return;
    m_changed = connect(action, &QAction::changed, this, [this] { followAction(); });
    m_destroyed = connect(action, &QObject::destroyed, this, [this] { unbind(); });
    m_clicked = connect(this, &QAbstractButton::clicked, action, [this] {
        // The button is disabled with its action, but a click already queued
        // must not run a command that has just been switched off.
        if (m_action && m_action->isEnabled())
            m_action->trigger();
    });
    // The signal reports later changes only, so the present state is copied once here.
    followAction();
}

void ShapeButton::followAction() {
    if (!m_action)
        return;
    setText(m_action->text());
    setStatusTip(m_action->statusTip());
    setToolTip(m_action->statusTip());
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
}

void ShapeButton::unbind() {
    // Disconnecting a connection that was never made does nothing, so this also serves an unbound
    // button. The text and state last copied stay on the button.
    disconnect(m_changed);
    disconnect(m_destroyed);
    disconnect(m_clicked);
    m_action = nullptr;
}

bool ShapeButton::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && !m_showHint) {
        // Left ignored, the event passes on to the parent widget, which may show a tip of its own.
        e->ignore();
        return true;
    }
    return QPushButton::event(e);
}

void ShapeButton::enterEvent(QEnterEvent* e) {
    m_hovered = true;
    update();
    QPushButton::enterEvent(e);
}

void ShapeButton::leaveEvent(QEvent* e) {
    m_hovered = false;
    update();
    QPushButton::leaveEvent(e);
}

void ShapeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_look.transparent)
        painter.fillRect(rect(), m_look.colour);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int depth = std::max(m_look.shadowDepth, 0);
    const QRectF body = bodyRect();
    const QPainterPath path = bodyPath(body, m_look);

    if (depth > 0) {
        // Filled before the body, which covers all of it but the strip at the right and bottom.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.shadowColour);
        painter.drawPath(path.translated(depth, depth));
    }

    // The state colour at the top shading into the brush colour at the bottom.
    QLinearGradient gradient(body.topLeft(), body.bottomLeft());
    gradient.setColorAt(0.0, stateColour());
    // Repeating the colour at 0.45 keeps the upper 45 percent plain, with the shading below it.
    gradient.setColorAt(0.45, stateColour());
    gradient.setColorAt(1.0, m_look.brushColour);
    painter.setBrush(gradient);
    const int bevel = std::max(m_look.bevelWidth, 0);
    if (bevel > 0)
        painter.setPen(QPen(m_look.bevelColour, bevel));
    painter.drawPath(path);

    if (bevel > 0 && m_look.bevelStyle == BevelStyle::Offset) {
        const bool sunken = isDown() || isChecked();
        // One bevel width inwards, the two strokes meet without overlapping: at width 2 the
        // outline is centred on 0.5 and ends at 1.5, where the inner one, centred on 2.5, begins.
        const qreal inset = bevel;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(sunken ? m_look.bevelShadowColour : m_look.bevelLightColour, bevel));
        painter.drawPath(bodyPath(body.adjusted(inset, inset, -inset, -inset), m_look));
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    QColor textColour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    if (m_hovered && m_look.allowMouseOver && isEnabled())
        textColour = m_look.enterColour;
    painter.setPen(textColour);
    painter.setFont(font());
    // Icon and text move together while the button is held; being checked alone does not move
    // them.
    const QPoint pressed = isDown() ? QPoint(1, 1) : QPoint(0, 0);
    if (!icon().isNull()) {
        const QRect inside = bodyRect().toAlignedRect().translated(pressed);
        const QSize size = iconSize();
        const QRect iconRect(inside.left() + ICON_INDENT, inside.center().y() - size.height() / 2,
                             size.width(), size.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    // A text wider than a button of fixed size breaks between its words
    // rather than run into the edges.
    painter.drawText(textRect().translated(pressed), TEXT_FLAGS, text());
}

QRectF ShapeButton::bodyRect() const {
    const int depth = std::max(m_look.shadowDepth, 0);
    // The half pixel puts a one-pixel outline on whole pixels. At 100 by 30 with a shadow of 2,
    // the body is 97 by 27.
    return {0.5, 0.5, width() - depth - 1.0, height() - depth - 1.0};
}

int ShapeButton::edgeWidth() const {
    // The outline, and inside it the light or shadowed edge of an offset bevel.
    const int bevel = std::max(m_look.bevelWidth, 0);
    return m_look.bevelStyle == BevelStyle::Offset ? 2 * bevel : bevel;
}

QMargins ShapeButton::textMargins() const {
    const int line = QFontMetrics(font()).height();
    return {line / 2, line / 4, line / 2, line / 4};
}

QRect ShapeButton::textRect() const {
    const int edge = edgeWidth();
    QRect inside =
        bodyRect().toAlignedRect().adjusted(edge, edge, -edge, -edge).marginsRemoved(textMargins());
    // The icon may use up the left margin, so the larger of the two limits counts: a 16 pixel icon
    // needs 4 + 16 + 2 = 22. The text is then centred in what remains, not in the whole button.
    if (!icon().isNull())
        inside.setLeft(std::max(inside.left(), ICON_INDENT + iconSize().width() + ICON_GAP));
    return inside;
}

bool ShapeButton::textFits() const {
    const QRect room = textRect();
    // The flags are those of the painting, so the words break alike in both. A single word that is
    // too wide, or one line too many, makes the box outgrow the room.
    return room.contains(QFontMetrics(font()).boundingRect(room, TEXT_FLAGS, text()));
}

QSize ShapeButton::sizeHint() const {
    // Measured without word wrap, so the hint asks for room to show the text unbroken.
    const QSize textSize = QFontMetrics(font()).size(Qt::TextShowMnemonic, text());
    const int depth = std::max(m_look.shadowDepth, 0);
    // The extra pixel is the one bodyRect takes off for its two half-pixel insets.
    const int edges = 2 * edgeWidth() + depth + 1;
    QSize wanted = textSize.grownBy(textMargins()) + QSize(edges, edges);
    if (!icon().isNull()) {
        wanted.rwidth() += ICON_INDENT + iconSize().width() + ICON_GAP;
        wanted.setHeight(std::max(wanted.height(), iconSize().height() + edges));
    }
    return wanted.expandedTo(QPushButton::sizeHint());
}

QSize ShapeButton::minimumSizeHint() const {
    return sizeHint();
}

} // namespace Norvak::Platform
