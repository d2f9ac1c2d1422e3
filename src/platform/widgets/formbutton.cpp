/*
 * Makes a ShapeButton owned by its parent and applies only those traits that differ from their
 * defaults, so the button's own settings survive otherwise.
 */
#include "platform/widgets/formbutton.h"

#include "platform/widgets/shapebutton.h"

namespace Norvak::Platform {

ShapeButton* formButton(QWidget* parent, const char* name, const QString& text, const ButtonTraits& traits) {
    auto* button = new ShapeButton(text, parent);
    button->setObjectName(QLatin1String(name));
    if (!traits.geometry.isNull())
        button->setGeometry(traits.geometry);
    // A default QSize is -1 by -1 and so not valid. Coming after the geometry, a fixed size
    // overrides its width and height but keeps its position.
    if (traits.fixedSize.isValid())
        button->setFixedSize(traits.fixedSize);
    if (traits.font)
        button->setFont(*traits.font);
    if (!traits.hint.isEmpty())
        button->setToolTip(traits.hint);
    if (traits.hintInStatusBar)
        button->setStatusTip(traits.hint);
    if (!traits.takesFocus)
        button->setFocusPolicy(Qt::NoFocus);
    if (traits.neverDefault)
        button->setAutoDefault(false);
    return button;
}

} // namespace Norvak::Platform
