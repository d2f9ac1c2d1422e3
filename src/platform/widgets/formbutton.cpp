#include "platform/widgets/formbutton.h"

#include "platform/widgets/shapebutton.h"

namespace Norvak::Platform {

ShapeButton* formButton(QWidget* parent, const char* name, const QString& text, const ButtonSpec& spec) {
    auto* button = new ShapeButton(text, parent);
    button->setObjectName(QLatin1String(name));
    if (!spec.geometry.isNull())
        button->setGeometry(spec.geometry);
    if (spec.fixedSize.isValid())
        button->setFixedSize(spec.fixedSize);
    if (spec.font)
        button->setFont(*spec.font);
    if (!spec.hint.isEmpty())
        button->setToolTip(spec.hint);
    if (spec.hintInStatusBar)
        button->setStatusTip(spec.hint);
    if (!spec.takesFocus)
        button->setFocusPolicy(Qt::NoFocus);
    if (spec.neverDefault)
        button->setAutoDefault(false);
    return button;
}

} // namespace Norvak::Platform
