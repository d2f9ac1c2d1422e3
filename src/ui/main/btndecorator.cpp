/*
 * Applies one fixed look to shape buttons. decorateAll() walks the direct children of an object,
 * picks the buttons by exact type and zero tag, and passes each to decorate(), which overwrites
 * colours, font, bevel and shape in place. No state is kept between calls, so buttons created
 * after a walk need another one.
 */
#include "ui/main/btndecorator.h"

#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"

#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <typeinfo>

namespace Norvak::Training::BtnDecorator {

using Platform::fromWinColour;
using Platform::ShapeButton;
namespace Palette = Platform::Palette;

void decorateAll(QObject* owner, bool recursive) {
    if (!owner)
        return;
    const QObjectList children = owner->children();
    for (QObject* child : children) {
        // typeid compares the dynamic type, so a derived button fails the test, and the
        // static_cast below is sound without a run-time check.
        if (typeid(*child) == typeid(ShapeButton)) {
            auto* button = static_cast<ShapeButton*>(child);
            if (button->tag() == 0)
                decorate(*button);
        }
        if (recursive)
            decorateAll(child, true);
    }
}

void decorate(ShapeButton& button) {
    button.setCursor(Qt::PointingHandCursor);

    // Works on a copy of the button's look: fields not assigned below keep their present values,
    // and nothing assigned takes effect until setLook() at the end.
    ShapeButton::Look look = button.look();
    look.colour = fromWinColour(Palette::BUTTON_FACE);
    button.setShowHint(false);
    look.enterColour = fromWinColour(Palette::BUTTON_ENTER);

    button.setFont(Platform::designFont(QStringLiteral("Trebuchet MS"), 13, true));
    QPalette palette = button.palette();
    // Only the active and inactive groups turn black; the disabled group is left alone, so a
    // disabled button can still look different.
    palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::black);
    button.setPalette(palette);

    look.allowMouseOver = true;
    look.down = fromWinColour(Palette::BUTTON_DOWN);
    look.mouseOver = fromWinColour(Palette::BUTTON_HOVER);
    look.up = fromWinColour(Palette::BUTTON_UP);
    look.bevelColour = fromWinColour(0x525252);
    look.bevelWidth = 1;
    look.bevelStyle = ShapeButton::BevelStyle::Offset;
    look.bevelLightColour = fromWinColour(0x7D7D7D);
    look.bevelShadowColour = fromWinColour(0x525252);
    look.brushColour = QGuiApplication::palette().color(QPalette::Button);
    look.roundPercent = 25;
    look.shadowColour = fromWinColour(0xBBC6C8);
    look.shadowDepth = 2;
    look.shape = ShapeButton::Shape::RoundRectangle;
    look.transparent = true;
    button.setLook(look);
}

} // namespace Norvak::Training::BtnDecorator
