/*
 * Builds a font from a family list that is tried in order, sized in pixels rather than points.
 */
#include "platform/widgets/designfont.h"

#include <QStringList>

namespace Norvak::Platform {

QFont designFont(const QString& family, int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies(QStringList{family, QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace Norvak::Platform
