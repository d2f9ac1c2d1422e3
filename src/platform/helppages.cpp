#include "platform/helppages.h"

#include "platform/accounts.h"
#include "platform/programfiles.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QFileInfo>
#include <QLatin1Char>
#include <QSettings>
#include <QStringList>
#include <utility>

namespace Norvak::Platform {
namespace HelpPages {
namespace {

QString& folderOverride() {
    static QString folder;
    return folder;
}

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> open;
    return open;
}

// The texts may come from a language file: only a plain name inside the
// help folder is taken.
bool isBareName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && name != QLatin1String(".");
}

// Where `page` was looked for: in the program's help folder where that is
// one of its places, else in each of them, since none is there.
QStringList placesLookedAt(const QString& page) {
    const QFileInfo info(page);
    if (!folderOverride().isEmpty() || ProgramFiles::isThere(info.path()))
        return {page};
    const QStringList folders = ProgramFiles::helpPlaces(ProgramFiles::programFolder());
    if (!folders.contains(info.path()))
        return {page};
    QStringList places;
    for (const QString& folder : folders)
        places << folder + QLatin1Char('/') + info.fileName();
    return places;
}

QString htmlName(const QString& name) {
    const QString chm = QStringLiteral(".chm");
    if (name.endsWith(chm, Qt::CaseInsensitive))
        return name.left(name.size() - chm.size()) + QStringLiteral(".html");
    return name;
}

} // namespace

QString folder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    return ProgramFiles::helpFolder(ProgramFiles::programFolder());
}

void setFolder(const QString& folder) {
    folderOverride() = folder;
}

QString pageFor(const QString& configured) {
    const QString base = folder() + QLatin1Char('/');
    const QString name = configured.trimmed();
    if (isBareName(name)) {
        const QString page = base + htmlName(name);
        if (QFileInfo(page).isFile())
            return page;
    }
    return base + FALLBACK_PAGE;
}

QString problemWith(const QString& page) {
    // A page that is there but may not be looked at is told by its refusal.
    if (!ProgramFiles::isThere(page)) {
        // Each place stands on a line of its own.
        const QString places = placesLookedAt(page).join(QLatin1Char('\n'));
        return QString::fromStdString(
            SwToolkit::StringManager::getString(TEXT_MISSING, places.toStdString()));
    }
    Accounts::Look look;
    if (const QString why = ProgramFiles::refusal(page, look); !why.isEmpty())
        return QString::fromStdString(
            SwToolkit::StringManager::getString(TEXT_REFUSED, why.toStdString(), page.toStdString()));
    if (QFileInfo(page).isFile())
        return {};
    return QString::fromStdString(SwToolkit::StringManager::getString(TEXT_MISSING, page.toStdString()));
}

QUrl faqUrl(const QString& settingsFile) {
    const QSettings settings(settingsFile, QSettings::IniFormat);
    const QUrl url(settings.value(QStringLiteral("Help/FaqUrl")).toString().trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

void setUrlOpener(std::function<bool(const QUrl&)> open) {
    opener() = std::move(open);
}

} // namespace HelpPages

void PageOpener::open(const QUrl& url, std::function<void()> failed) {
    if (const auto& test = HelpPages::opener()) {
        if (!test(url))
            failed();
        return;
    }
    // Not through QDesktopServices: it starts xdg-open without looking at how it ended.
    constexpr int LAST_REFUSAL = 4;
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    if (!m_programs.start(PROGRAM, {address}, LAST_REFUSAL, [failed](int) { failed(); }))
        failed();
}

} // namespace Norvak::Platform
