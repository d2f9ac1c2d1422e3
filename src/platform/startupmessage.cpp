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

// A box with the program's title whole in its title bar.
void showBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, nullptr);
    fitBoxToTitle(box);
    box.exec();
}

} // namespace

void showStartupError(const QString& title, const QString& text) {
    if (toStandardError(text))
        showBox(QMessageBox::Critical, title, text);
}

void showStartupWarning(const QString& title, const QString& text) {
    if (toStandardError(text))
        showBox(QMessageBox::Warning, title, text);
}

} // namespace Norvak::Platform
