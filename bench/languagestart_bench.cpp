// The start's choice of the interface language on a computer with 10,000
// accounts: the language files listed, each judged (ProgramFiles::refusal)
// and one loaded, as LanguageChoice::loadAtStart does before the splash.
//
// - LoadAtStart/files:F/groupWrites:G: F language files (German, which the
//   system's locale asks for, and others). G 1: the folder and its files may
//   be written by root's own group, as umask 002 leaves them, so that their
//   judgement asks whether that group is root's alone, which walks all
//   accounts; G 0: 755 and 644, which asks nothing of the accounts. Counter
//   "walks": the walks of the accounts a start takes.
//
// The 10,000 accounts, each with a group of its own, stand over /etc/passwd
// and /etc/group in a mount namespace of this process's own, which needs
// root: elsewhere the benchmark reports an error.
#include "benchmain.h"
#include "platform/accounts.h"
#include "platform/languagechoice.h"
#include "toolkit/errorlog.h"
#include "toolkit/stringmanager.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QString>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;

constexpr int ACCOUNTS = 10000;
constexpr const char* LOCALES[] = {"de", "fr", "it", "nl", "sv"};

class World {
public:
    World() {
        dir = fs::temp_directory_path() / ("zolt-languagebench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ErrorLog::setFolder(dir.string());
        writeAccounts();
        for (const int files : {1, 5}) {
            for (const bool groupWrites : {false, true})
                writeLanguages(programFolder(files, groupWrites), files, groupWrites);
        }
        if (::geteuid() != 0) {
            why = "the accounts can be put in place by root only";
            return;
        }
        // Nothing mounted here reaches other processes; the mounts go with
        // this one.
        const std::string passwd = (dir / "passwd").string();
        const std::string group = (dir / "group").string();
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0) {
            why = std::string("the accounts could not be put in place: ") + std::strerror(errno);
            return;
        }
        ready = true;
    }
    ~World() {
        ErrorLog::setFolder("");
        fs::remove_all(dir);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    fs::path programFolder(std::int64_t files, bool groupWrites) const {
        return dir / ("program-" + std::to_string(files) + (groupWrites ? "-775" : "-755"));
    }
    QString settingsFile() const { return QString::fromStdString((dir / "settings.ini").string()); }

    bool ready = false;
    std::string why;

private:
    void writeAccounts() const {
        std::ofstream passwd(dir / "passwd");
        std::ofstream group(dir / "group");
        passwd << "root:x:0:0:root:/root:/bin/sh\n";
        group << "root:x:0:\n";
        for (int i = 1; i <= ACCOUNTS; ++i) {
            const std::string id = std::to_string(100000 + i);
            passwd << "user" << i << ":x:" << id << ':' << id << "::/home/user" << i << ":/bin/sh\n";
            group << "user" << i << ":x:" << id << ":\n";
        }
    }

    static void writeLanguages(const fs::path& program, int files, bool groupWrites) {
        const fs::path lang = program / "lang";
        fs::create_directories(lang);
        fs::permissions(lang, fs::perms(groupWrites ? 0775 : 0755));
        for (int i = 0; i < files; ++i) {
            const fs::path file = lang / (std::string(LOCALES[i]) + ".txt");
            std::ofstream(file) << "1913\t" << LOCALES[i] << " new user\n";
            fs::permissions(file, fs::perms(groupWrites ? 0664 : 0644));
        }
    }

    fs::path dir;
};

void LoadAtStart(benchmark::State& state) {
    const World& world = Bench::once<World>();
    if (!world.ready) {
        state.SkipWithError(world.why.c_str());
        return;
    }
    const bool groupWrites = state.range(1) != 0;
    const Platform::LanguageChoice choice(
        QString::fromStdString(world.programFolder(state.range(0), groupWrites).string()),
        world.settingsFile(), QLocale(QStringLiteral("de_DE")));
    const std::size_t walksBefore = Platform::Accounts::walks();
    for (auto _ : state) {
        if (choice.loadAtStart() != QStringLiteral("de")) {
            state.SkipWithError("the German file was not loaded");
            break;
        }
    }
    state.counters["walks"] = benchmark::Counter(
        static_cast<double>(Platform::Accounts::walks() - walksBefore), benchmark::Counter::kAvgIterations);
    SwToolkit::StringManager::resetLanguage();
}
BENCHMARK(LoadAtStart)
    ->ArgNames({"files", "groupWrites"})
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
