#include "ui/logs/logbutton.h"

#include "platform/widgets/designfont.h"
#include "platform/widgets/formbutton.h"

namespace Norvak::Training {

Platform::ShapeButton* logButton(QWidget* parent, const char* name, const QRect& geometry,
                                 const QString& caption, const QString& hint) {
    return Platform::formButton(parent, name, caption,
                                {.hint = hint,
                                 .hintInStatusBar = true,
                                 .geometry = geometry,
                                 .font = Platform::designFont(QStringLiteral("Tahoma"), 11, true),
                                 // A click must leave the focus in an edit that checks its value on leaving.
                                 .takesFocus = false});
}

} // namespace Norvak::Training
