#pragma once

class QObject;

namespace Norvak::Platform {
class ShapeButton;
}

namespace Norvak::Training {

// The program's button look, given to the shape buttons of a window so that
// buttons placed on its frames need no styling of their own. A button whose
// tag is not 0 keeps the look it was given.
namespace BtnDecorator {

// Decorates every child of owner that is exactly a ShapeButton (a class
// derived from it does not count) and has tag 0; with recursive, visits the
// children of every child as well, whatever its class or tag.
void decorateAll(QObject* owner, bool recursive);

// Gives one button the house look: hand cursor, bold 13-pixel "Trebuchet MS"
// in black, the house colours, a rounded body with an offset bevel and a
// two-pixel shadow, no pop-up hint.
void decorate(Platform::ShapeButton& button);

} // namespace BtnDecorator
} // namespace Norvak::Training
