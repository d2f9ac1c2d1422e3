/*
 * Reads the Webvo settings from an INI file; a missing host becomes empty, while a missing
 * password or timeout keeps the struct's default.
 */
#include "platform/webvosettings.h"

#include <QSettings>

namespace Norvak::Platform {

Training::WebvoSettings readWebvoSettings(const QString& settingsFile) {
    Training::WebvoSettings result;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    result.host = settings.value(QStringLiteral("Webvo/Host")).toString().trimmed().toStdString();
    const QString password = settings.value(QStringLiteral("Webvo/ContainerPassword")).toString();
    if (!password.isEmpty())
        result.containerPassword = password.toStdString();
    // toInt clears ok for missing or non-numeric text, so "abc", 0 and -5 all keep the default.
    bool ok = false;
    const int seconds = settings.value(QStringLiteral("Webvo/TimeoutSeconds")).toInt(&ok);
    if (ok && seconds > 0)
        result.timeoutSeconds = seconds;
    return result;
}

} // namespace Norvak::Platform
