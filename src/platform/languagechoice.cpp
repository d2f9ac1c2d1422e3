#include "platform/languagechoice.h"

#include "platform/accounts.h"
#include "platform/programfiles.h"
#include "toolkit/debugtrace.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLatin1Char>
#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Norvak::Platform {

using SwToolkit::StringManager;

namespace {

const QString LANGUAGE_KEY = QStringLiteral("Settings/Language");

QString shownName(const QString& locale) {
    const QString name = QLocale(locale).nativeLanguageName();
    // A name Qt does not know is shown as it is written.
    return name.isEmpty() ? locale : name;
}

struct LanguageFile {
    QString locale;
    QString file;
    QString refusal; // empty for a file the program may read
};

// The language folder as one listing found it.
struct Listing {
    QString folder;
    // Why the folder could not be listed; empty where it was, or is not there.
    QString refusal;
    std::vector<LanguageFile> files;
};

// Why `path`, which the system could not look at for `error`, is not used:
// what stands in its way on the way to it where that tells it, else the
// system's own reason.
QString unchecked(const QString& path, int error, Accounts::Look& look) {
    const QString why = ProgramFiles::refusal(path, look);
    return why.isEmpty() ? ProgramFiles::systemSays(path, error) : why;
}

// Why a file that nothing stands against may still not be used: it cannot
// be opened for reading (its mode keeps the user out); empty where it can.
QString unreadable(const QString& file) {
    const QByteArray name = QFile::encodeName(file);
    // Not blocked by a pipe put in the file's place.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QString::fromStdString(
        StringManager::getString(TEXT_NOT_READ, name.toStdString(), std::string(std::strerror(errno))));
}

// Why a language file is not used; empty for one the program may read.
QString judged(const QString& file, Accounts::Look& look) {
    const QString refusal = ProgramFiles::refusal(file, look);
    return refusal.isEmpty() ? unreadable(file) : refusal;
}

// Every language file of the folder, in the order of its name, each judged
// in `look`; the English texts are the compiled-in table, never a file. A
// file or folder that may not be looked at, or a file that may not be read,
// is named with its reason, never passed over as missing or offered: the
// language would fall back without a word.
Listing languageFiles(const QString& programFolder, Accounts::Look& look) {
    namespace fs = std::filesystem;
    Listing listing{ProgramFiles::languageFolder(programFolder), {}, {}};
    const fs::path folder(QFile::encodeName(listing.folder).toStdString());
    std::vector<std::pair<std::string, std::error_code>> found; // a name, and why its kind is not known
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& name = it->path();
        if (name.extension() != ".txt" || name.stem().empty())
            continue;
        std::error_code kindError;
        const bool isFile = it->is_regular_file(kindError);
        // A link to nothing is no file, as isThere tells; one that may not
        // be followed is judged below.
        if (isFile || (kindError && kindError != std::errc::no_such_file_or_directory &&
                       kindError != std::errc::not_a_directory))
            found.emplace_back(name.stem().string(), kindError);
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        listing.refusal = unchecked(listing.folder, error.value(), look);
        return listing;
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, kindError] : found) {
        const QString locale = QString::fromStdString(name);
        if (locale == LanguageChoice::ENGLISH)
            continue;
        const QString file = QDir(listing.folder).filePath(locale + QStringLiteral(".txt"));
        listing.files.push_back(
            {locale, file, kindError ? unchecked(file, kindError.value(), look) : judged(file, look)});
    }
    return listing;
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

void traceNotUsed(const QString& file, const QString& refusal) {
    DebugTrace() << StringManager::getString(TEXT_NOT_USED, QFile::encodeName(file).toStdString(),
                                             refusal.toStdString())
                        .c_str()
                 << "\n";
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
    LanguageOffer offer{offered(languageFiles(m_programFolder, look).files), {}};
    offer.candidates = candidatesAmong(wanted(), offer.languages);
    return offer;
}

bool LanguageChoice::load(const QString& locale) const {
    if (locale == ENGLISH)
        return loadFrom({}, locale);
    Accounts::Look look;
    return loadFrom(languageFiles(m_programFolder, look).files, locale);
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
    const Listing listing = languageFiles(m_programFolder, look);
    const std::vector<LanguageFile>& files = listing.files;
    if (!listing.refusal.isEmpty())
        traceNotUsed(listing.folder, listing.refusal);
    for (const LanguageFile& file : files) {
        if (!file.refusal.isEmpty())
            traceNotUsed(file.file, file.refusal);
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
