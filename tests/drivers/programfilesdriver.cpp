// Run from a copy of the program's files, as the program would run from
// there: the upload's client posts to ADDRESS, loading its module as the
// program does, and the help finds its page. Prints what each used, one
// "key<TAB>value" line each (a line break in a value as "\n"):
//   module  the file of the HTTP module this process mapped, or "-"
//   upload  "answered <status>" or "failed: <reason>"
//   page    the help page the help would open
//   help    what keeps the page from being opened, or "-"
//   languages  the language files offered beside English, by locale, or "-"
#include "common/noprogress.h"
#include "exchange/httpclient.h"
#include "platform/curlhttpclient.h"
#include "platform/helppages.h"
#include "platform/http/httpmodule.h"
#include "platform/languagechoice.h"
#include "platform/programfiles.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string mappedModule() {
    const std::string suffix = std::string("/") + Norvak::Platform::HTTP_MODULE_FILE;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::string::size_type path = line.find('/');
        if (path != std::string::npos && line.size() >= suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            return line.substr(path);
    }
    return "-";
}

void print(const char* key, const std::string& value) {
    std::string line;
    for (const char c : value)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::cout << key << '\t' << (line.empty() ? "-" : line) << '\n';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: programfilesdriver ADDRESS REPLY-FILE\n";
        return 2;
    }
    Norvak::Training::HttpPost post;
    post.url = argv[1];
    post.contentType = "application/x-www-form-urlencoded";
    post.body = "driver";
    post.replyFile = argv[2];
    post.timeout = std::chrono::seconds(20);
    Norvak::Test::NoProgress progress;
    Norvak::Platform::CurlHttpClient client;
    const Norvak::Training::HttpPostResult result = client.post(post, progress);
    print("module", mappedModule());
    if (result.outcome == Norvak::Training::HttpPostResult::Outcome::Answered)
        print("upload", "answered " + std::to_string(result.httpStatus));
    else
        print("upload", "failed: " + result.networkErrorText);

    namespace HelpPages = Norvak::Platform::HelpPages;
    const QString page = HelpPages::pageFor(
        QString::fromStdString(Norvak::SwToolkit::StringManager::getString(Norvak::TEXT_HELP_FILE)));
    print("page", page.toStdString());
    print("help", HelpPages::problemWith(page).toStdString());

    const Norvak::Platform::LanguageChoice languages(Norvak::Platform::ProgramFiles::programFolder(),
                                                     QStringLiteral("/nonexistent/kelvadozolt.ini"));
    std::string offered;
    for (const Norvak::Platform::LanguageEntry& entry : languages.offer().languages)
        if (entry.locale != Norvak::Platform::LanguageChoice::ENGLISH)
            offered += (offered.empty() ? "" : " ") + entry.locale.toStdString();
    print("languages", offered);
    return 0;
}
