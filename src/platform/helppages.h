#pragma once
#include "platform/watchedprograms.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace Norvak::Platform {

// The program's help: HTML pages in the program's help folder (help/ beside
// it, or where it is installed), opened in the desktop's browser when they
// are the program's own, and the address of the maker's FAQ page.
namespace HelpPages {

// The page used when the configured one is not fit or not there.
inline const QString FALLBACK_PAGE = QStringLiteral("KelvadoZolt_EN.html");

// Where the pages are: the program's help folder, unless a test set another.
QString folder();
// Empty restores the program's help folder.
void setFolder(const QString& folder);

// The full path of the page for a help file name the texts give. The name
// must be a bare file name (no separator, no ".."); ".chm" stands for
// ".html". A name that is not fit, or whose page does not exist, gives the
// fallback page, which may itself be missing.
QString pageFor(const QString& configured);

// What keeps `page` from being opened, as the message that tells the user:
// it is not there (named in each place it was looked for: where none of the
// program's help folders is there, in all of them), or it may not be used
// (ProgramFiles::refusal: another user could have put it there or changed
// it). Empty when it may be opened.
QString problemWith(const QString& page);

// The FAQ address of an INI settings file ([Help] FaqUrl): only an http or
// https address with a host, else an empty URL.
QUrl faqUrl(const QString& settingsFile);

// Tests may put their own opener in place of the desktop's: false stands for
// a page no program could show. An empty one restores the desktop's.
void setUrlOpener(std::function<bool(const QUrl&)> opener);

} // namespace HelpPages

// Hands pages and addresses to the desktop's program for them through
// `xdg-open`. It is watched, not waited for: xdg-open may wait for the
// browser it started until that closes.
class PageOpener {
public:
    // `failed` runs, now or later on the GUI thread, when xdg-open is not
    // there, cannot be started, or ends with 1 to 4: a bad address, a file
    // that is not there, no program found for it, or one that failed.
    void open(const QUrl& url, std::function<void()> failed);
    bool busy() const { return m_programs.busy(); }

    static constexpr const char* PROGRAM = "xdg-open";

private:
    WatchedPrograms m_programs;
};

} // namespace Norvak::Platform
