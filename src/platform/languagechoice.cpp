#include "platform/languagechoice.h"

#include "platform/accounts.h"
#include "platform/programfiles.h"
#include "toolkit/debugtrace.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QDir>
#include <QLatin1Char>
#include <QSettings>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Platform {

using SwToolkit::StringManager;

namespace {

const QString LANGUAGE_KEY = QStringLiteral("Settings/Language");

QString shownName(const QString& locale) {
    const QString name = QLocale(locale).nativeLanguageName();
    // A name Qt does not know is shown as it is written.
    return name.isEmpty() ? locale : name;
}

QString langFolder(const QString& programFolder) {
    return ProgramFiles::languageFolder(programFolder);
}

struct LanguageFile {
    QString locale;
    QString file;
    QString refusal; // empty for a file the program may read
};

// Every language file of the folder, in the order of its name, each judged
// in `look`; the English texts are the compiled-in table, never a file.
std::vector<LanguageFile> languageFiles(const QString& programFolder, Accounts::Look& look) {
    const QString folder = langFolder(programFolder);
    std::vector<LanguageFile> files;
    for (const std::string& name : StringManager::availableLanguages(folder.toStdString())) {
        const QString locale = QString::fromStdString(name);
        if (locale == LanguageChoice::ENGLISH)
            continue;
        const QString file = QDir(folder).filePath(locale + QStringLiteral(".txt"));
        files.push_back({locale, file, ProgramFiles::refusal(file, look)});
    }
    return files;
}

std::vector<LanguageEntry> offered(const std::vector<LanguageFile>& files) {
    // English keeps its English name whatever language is loaded, as every
    // other entry keeps its own.
    std::vector<LanguageEntry> list{{LanguageChoice::ENGLISH, QStringLiteral("English")}};
    // A file that another user could have written is not offered: its texts
    // would stand in every message and window.
    for (const LanguageFile& file : files) {
        if (file.refusal.isEmpty())
            list.push_back({file.locale, shownName(file.locale)});
    }
    return list;
}

// The wanted locales, best first, that `list` offers.
QStringList candidatesAmong(const QStringList& wanted, const std::vector<LanguageEntry>& list) {
    QStringList found;
    for (const QString& locale : wanted) {
        if (locale.isEmpty() || found.contains(locale))
            continue;
        for (const LanguageEntry& entry : list) {
            if (entry.locale == locale) {
                found.push_back(locale);
                break;
            }
        }
    }
    return found;
}

bool loadFrom(const std::vector<LanguageFile>& files, const QString& locale) {
    if (locale == LanguageChoice::ENGLISH) {
        StringManager::resetLanguage();
        return true;
    }
    // Only a locale the listing found names a file, so a stored value never
    // reaches outside the language folder.
    for (const LanguageFile& file : files) {
        if (file.locale == locale && file.refusal.isEmpty())
            return StringManager::loadLanguage(file.file.toStdString());
    }
    DebugTrace() << "Language not available: " << locale.toStdString().c_str() << "\n";
    return false;
}

} // namespace

const QString LanguageChoice::ENGLISH = QStringLiteral("en");

LanguageChoice::LanguageChoice(QString programFolder, QString settingsFile, QLocale system)
    : m_programFolder(std::move(programFolder)), m_settingsFile(std::move(settingsFile)),
      m_system(std::move(system)) {}

QString LanguageChoice::remembered() const {
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    return settings.value(LANGUAGE_KEY).toString();
}

QStringList LanguageChoice::wanted() const {
    const QString system = m_system.name();
    return {remembered(), system, system.section(QLatin1Char('_'), 0, 0), ENGLISH};
}

LanguageOffer LanguageChoice::offer() const {
    Accounts::Look look;
    LanguageOffer offer{offered(languageFiles(m_programFolder, look)), {}};
    offer.candidates = candidatesAmong(wanted(), offer.languages);
    return offer;
}

bool LanguageChoice::load(const QString& locale) const {
    if (locale == ENGLISH)
        return loadFrom({}, locale);
    Accounts::Look look;
    return loadFrom(languageFiles(m_programFolder, look), locale);
}

bool LanguageChoice::switchTo(const QString& locale) const {
    if (!load(locale))
        return false;
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(LANGUAGE_KEY, locale);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        DebugTrace() << "Language choice not stored in " << m_settingsFile.toStdString().c_str() << "\n";
    return true;
}

QString LanguageChoice::loadAtStart() const {
    // The files are listed once: the language loaded is one the listing judged.
    Accounts::Look look;
    const std::vector<LanguageFile> files = languageFiles(m_programFolder, look);
    for (const LanguageFile& file : files) {
        if (!file.refusal.isEmpty())
            DebugTrace() << StringManager::getString(TEXT_NOT_USED, file.file.toStdString(),
                                                     file.refusal.toStdString())
                                .c_str()
                         << "\n";
    }
    for (const QString& locale : candidatesAmong(wanted(), offered(files))) {
        if (loadFrom(files, locale))
            return locale;
    }
    // English is always the last candidate and always loads.
    StringManager::resetLanguage();
    return ENGLISH;
}

QString programSettingsFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kelvadozolt"),
                     QStringLiteral("kelvadozolt"))
        .fileName();
}

QString loadLanguageAtStart(const QString& programFolder) {
    return LanguageChoice(programFolder, programSettingsFile()).loadAtStart();
}

} // namespace Norvak::Platform
