#pragma once
#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

class QAction;

namespace Norvak::Platform {

// A push button drawn as a filled shape: a rounded (or square) body with a
// vertical gradient in the colour of its state (up, mouse over, down), a bevel
// and a drop shadow. Its tag lets a window mark buttons that keep their own
// look. Bound to an action, it shows the action's text and hint, is enabled
// and visible as the action is, and a click triggers the action.
class ShapeButton : public QPushButton {
public:
    enum class Shape { Rectangle, RoundRectangle };
    // Flat: one outline in the bevel colour. Offset: the outline, and inside it
    // a light edge while up and a shadowed edge while down.
    enum class BevelStyle { Flat, Offset };

    // Everything that makes up the button's look besides its font and cursor.
    struct Look {
        QColor colour;      // behind the shape when the button is not transparent
        QColor enterColour; // text while the mouse is over the button
        QColor up;
        QColor down;
        QColor mouseOver;
        QColor brushColour; // the bottom of the body's gradient
        QColor bevelColour;
        QColor bevelLightColour;
        QColor bevelShadowColour;
        QColor shadowColour;
        BevelStyle bevelStyle = BevelStyle::Flat;
        Shape shape = Shape::RoundRectangle;
        int bevelWidth = 1;
        int roundPercent = 10; // corner size as a percentage of the shorter side
        int shadowDepth = 0;
        bool allowMouseOver = true;
        bool transparent = true;
    };

    explicit ShapeButton(QWidget* parent = nullptr);
    explicit ShapeButton(const QString& text, QWidget* parent = nullptr);
    ~ShapeButton() override;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    const Look& look() const { return m_look; }
    void setLook(const Look& look);

    // Whether the hint pops up over the button; it stays the status tip
    // either way.
    bool showHint() const { return m_showHint; }
    void setShowHint(bool show) { m_showHint = show; }

    // Follows the action from now on; null unbinds. The action is not owned.
    void setAction(QAction* action);
    QAction* action() const { return m_action; }

    // The body's fill colour for the present state.
    QColor stateColour() const;
    bool isHovered() const { return m_hovered; }

    // Wide and high enough for the text in the button's font with the
    // margins around it, the bevel and the shadow.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The room between the text and the body's edge: half a line of the
    // button's font on either side, a quarter above and below.
    QMargins textMargins() const;
    // Whether the text, broken between its words where it must, fits the
    // body inside those margins at the button's present size and font.
    bool textFits() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    // The body's outline, left of and above the shadow.
    QRectF bodyRect() const;
    // The bevel's width inside the outline.
    int edgeWidth() const;
    // Where the text goes: the body, less the bevel and the margins, and
    // less the icon when there is one.
    QRect textRect() const;
    void followAction();
    void unbind();

    Look m_look;
    int m_tag = 0;
    bool m_showHint = true;
    bool m_hovered = false;
    QPointer<QAction> m_action;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_destroyed;
    QMetaObject::Connection m_clicked;
};

} // namespace Norvak::Platform
