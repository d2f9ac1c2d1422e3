#include "platform/startupmessage.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace Norvak::Platform {

void showStartupError(const QString& title, const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox::critical(nullptr, title, text);
}

} // namespace Norvak::Platform
