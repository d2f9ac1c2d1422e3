#include "platform/startupmessage.h"

#include "platform/messageboxpresenter.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace Norvak::Platform {

namespace {

// Writes the text to the standard error output; true where a screen can
// also show it in a box that somebody can close.
bool toStandardError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

void showStartupError(const QString& title, const QString& text) {
    if (toStandardError(text))
        showFittedBox(QMessageBox::Critical, title, text, QMessageBox::Ok);
}

void showStartupWarning(const QString& title, const QString& text) {
    if (toStandardError(text))
        showFittedBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
}

} // namespace Norvak::Platform
