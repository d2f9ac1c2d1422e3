#include "ui/logs/logbutton.h"

#include "platform/widgets/designfont.h"
#include "platform/widgets/shapebutton.h"

namespace Norvak::Training {

Platform::ShapeButton* logButton(QWidget* parent, const char* name, const QRect& geometry,
                                 const QString& caption, const QString& hint) {
    auto* button = new Platform::ShapeButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setFont(Platform::designFont(QStringLiteral("Tahoma"), 11, true));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    // A click must leave the focus in an edit that checks its value on leaving.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace Norvak::Training
