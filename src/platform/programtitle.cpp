/*
 * Gives Qt the application's name and version, which must happen before anything derives a
 * settings or data path from them.
 */
#include "platform/programtitle.h"

#include "toolkit/version.h"

#include <QCoreApplication>

namespace Norvak::Platform {

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("kelvadozolt"));
    QCoreApplication::setApplicationVersion(
        QString::fromStdString(VersionInfo().GetVersionString(false, true, true, true)));
}

} // namespace Norvak::Platform
