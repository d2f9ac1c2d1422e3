/*
 * Reads the INI file afresh on each call and lays what it finds over a default-built
 * WebvoSettings.
 */
#include "platform/qsettingswebvo.h"

#include <QSettings>

#include <algorithm>

namespace Norvak::Platform {

Training::WebvoSettings readWebvoSettings(const QString& settingsFile) {
    Training::WebvoSettings result;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    result.host = settings.value(QStringLiteral("Webvo/Host")).toString().trimmed().toStdString();
    // Not trimmed, unlike the host and the time-out: blanks at either end may belong to the
    // password.
    const QString password = settings.value(QStringLiteral("Webvo/ContainerPassword")).toString();
    if (!password.isEmpty())
        result.containerPassword = password.toStdString();
    const QString timeout = settings.value(QStringLiteral("Webvo/TimeoutSeconds")).toString().trimmed();
    bool ok = false;
    // Empty, non-numeric or overflowing text leaves ok false; "0" and "-5" convert but fail the
    // test for a positive number, so the default stays.
    const qlonglong seconds = timeout.toLongLong(&ok);
    if (ok && seconds > 0) {
        result.timeoutSeconds = Training::boundedTimeoutSeconds(seconds);
    } else if (!ok && !timeout.isEmpty() &&
               std::all_of(timeout.begin(), timeout.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        // Digits beyond any number: as long as a time-out may be.
        result.timeoutSeconds = Training::MAX_TIMEOUT_SECONDS;
    }
    return result;
}

} // namespace Norvak::Platform
