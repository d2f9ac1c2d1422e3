#include "ui/main/frametext.h"

#include "platform/wincolour.h"
#include "toolkit/stringmanager.h"

#include <QLabel>
#include <QPalette>

namespace Norvak::Training {

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   std::uint32_t colour) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, Platform::fromWinColour(colour));
    l->setPalette(palette);
    return l;
}

} // namespace Norvak::Training
