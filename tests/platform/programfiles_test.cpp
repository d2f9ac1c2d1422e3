#include "common/alonerun.h"
#include "common/testaccounts.h"
#include "curlposttest.h"
#include "exchange/httpclient.h"
#include "platform/accounts.h"
#include "platform/curlhttpclient.h"
#include "platform/http/httpmodule.h"
#include "platform/programfiles.h"
#include "programfilestestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ProgramFiles = Norvak::Platform::ProgramFiles;
namespace SystemAccounts = Norvak::Platform::Accounts;

namespace {

// A program's folder in a tree laid out as a build (files beside the
// program) or as an install (bin/, lib/kelvadozolt/, share/kelvadozolt/),
// or both.
class ProgramFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString bin() const { return root.path() + "/prefix/bin"; }
    QString installedModule() const { return root.path() + "/prefix/lib/kelvadozolt/kelvadozolt-http.so"; }
    QString installedShare() const { return root.path() + "/prefix/share/kelvadozolt"; }

    void make(const QString& path, bool folder) {
        if (folder) {
            ASSERT_TRUE(QDir().mkpath(path));
            return;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir root;
};

// What the upload's client of a program in `bin` says when it cannot post:
// it looks for its module where the program's client looks, and the reason
// names what it found there (no module here is one it could load).
std::string clientSays(const QString& bin) {
    std::vector<std::string> places;
    for (const QString& place : ProgramFiles::httpModulePlaces(bin))
        places.push_back(QFile::encodeName(place).toStdString());
    Norvak::Platform::CurlHttpClient client(Norvak::Platform::HttpModuleOptions{}, places);
    Norvak::Test::NoProgress progress;
    const Norvak::Training::HttpPostResult result = client.post(
        Norvak::Test::uploadPost("http://127.0.0.1:9", "log", std::chrono::seconds(5), "/nonexistent/reply"),
        progress);
    EXPECT_EQ(result.failure, Norvak::Training::HttpPostResult::Failure::Unavailable);
    return result.networkErrorText;
}

TEST_F(ProgramFilesTest, EachFileIsBesideTheProgramElseWhereTheInstallPutsIt) {
    struct Case {
        const char* what;
        QString (*find)(const QString&);
        QString beside;
        QString installed;
    };
    const Case cases[] = {
        {"help", ProgramFiles::helpFolder, bin() + "/help", installedShare() + "/help"},
        {"languages", ProgramFiles::languageFolder, bin() + "/lang", installedShare() + "/lang"},
    };
    ASSERT_TRUE(QDir().mkpath(bin()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither there: the one beside, which a message then names.
        EXPECT_EQ(c.find(bin()), c.beside);
        make(c.installed, true);
        EXPECT_EQ(c.find(bin()), c.installed);
        // A build or a copy keeps its own files beside it.
        make(c.beside, true);
        EXPECT_EQ(c.find(bin()), c.beside);
    }
    // The module, by the loader's reason for the file it tried.
    const QString beside = bin() + "/kelvadozolt-http.so";
    EXPECT_EQ(clientSays(bin()), (beside + " is not there, nor is " + installedModule()).toStdString());
    make(installedModule(), false);
    EXPECT_EQ(clientSays(bin()).rfind(installedModule().toStdString() + ": ", 0), 0u) << clientSays(bin());
    make(beside, false);
    EXPECT_EQ(clientSays(bin()).rfind(beside.toStdString() + ": ", 0), 0u) << clientSays(bin());
}

// A way to an installed place that runs through a file (a file named lib or
// share in the program's prefix) leads to nothing there: the place is not
// there, and the message names it so, not as a folder that could not be
// checked.
TEST_F(ProgramFilesTest, AWayThroughAFileLeadsToNothing) {
    ASSERT_TRUE(QDir().mkpath(bin()));
    make(root.path() + "/prefix/lib", false);
    make(root.path() + "/prefix/share", false);
    EXPECT_FALSE(ProgramFiles::isThere(installedModule()));
    EXPECT_EQ(ProgramFiles::helpFolder(bin()), bin() + "/help");
    EXPECT_EQ(ProgramFiles::languageFolder(bin()), bin() + "/lang");
    EXPECT_EQ(clientSays(bin()),
              (bin() + "/kelvadozolt-http.so is not there, nor is " + installedModule()).toStdString());
}

// An entry that is there but that the user may not look at (a link into a
// folder closed to her, a folder closed to her on the way) is the one taken,
// and its refusal says why: passed over as missing, it would be told by
// another place and a false cause.
TEST_F(ProgramFilesTest, AnEntryTheUserMayNotLookAtIsTakenAndToldWhy) {
    if (!Norvak::Test::runsAsOrdinaryUser())
        return;
    // What a program in a folder takes and why it may not use it: for its
    // module, the upload's reason; else the folder and its refusal.
    using Told = std::function<std::string(const QString& bin)>;
    const auto folderTold = [](QString (*find)(const QString&)) -> Told {
        return [find](const QString& bin) {
            const QString taken = find(bin);
            SystemAccounts::Look look;
            return (taken + ": " + ProgramFiles::refusal(taken, look)).toStdString();
        };
    };
    struct Case {
        const char* what;
        Told told;
        QString name;
        QString installedFolder; // relative to the prefix
        bool folder;
    };
    const Case cases[] = {
        {"module", clientSays, "kelvadozolt-http.so", "lib/kelvadozolt", false},
        {"help", folderTold(ProgramFiles::helpFolder), "help", "share/kelvadozolt", true},
        {"languages", folderTold(ProgramFiles::languageFolder), "lang", "share/kelvadozolt", true},
    };
    // What a case should tell of `taken`: that `why` could not be checked.
    const auto expected = [](const Case& c, const QString& taken, const QString& why) {
        const std::string unchecked = (why + " could not be checked (Permission denied)").toStdString();
        return c.folder ? taken.toStdString() + ": " + unchecked
                        : taken.toStdString() + " is not used, because " + unchecked + ".";
    };
    const QString top = QFileInfo(root.path()).canonicalFilePath();
    QStringList closed; // opened again at the end, for the folder to go
    const auto close = [&closed](const QString& folder) {
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0), 0) << folder.toStdString();
        closed << folder;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Beside the program, a link into a closed folder; the installed one open.
        const QString linked = top + "/linked-" + c.what;
        const QString linkedBin = linked + "/prefix/bin";
        ASSERT_TRUE(QDir().mkpath(linkedBin));
        make(linked + "/closed/" + c.name, c.folder);
        make(linked + "/prefix/" + c.installedFolder + "/" + c.name, c.folder);
        ASSERT_TRUE(QFile::link(linked + "/closed/" + c.name, linkedBin + "/" + c.name));
        close(linked + "/closed");
        EXPECT_EQ(c.told(linkedBin), expected(c, linkedBin + "/" + c.name, linked + "/closed/" + c.name));

        // None beside the program; the way to the installed one closed.
        const QString sealed = top + "/sealed-" + c.what;
        const QString installed = sealed + "/prefix/" + c.installedFolder + "/" + c.name;
        ASSERT_TRUE(QDir().mkpath(sealed + "/prefix/bin"));
        make(installed, c.folder);
        close(sealed + "/prefix/" + c.installedFolder.section('/', 0, 0));
        EXPECT_EQ(c.told(sealed + "/prefix/bin"),
                  expected(c, installed, sealed + "/prefix/" + c.installedFolder));
    }
    for (const QString& folder : closed)
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0) << folder.toStdString();
}

// Who owns an entry of a planted tree, and who runs the program: root,
// nobody (another user, whose group nogroup is shared), a user the system
// does not know by name, and alice (testaccounts.h).
enum class Who { Root, Other, Third, Alice };

// The group an entry is given where none is named: its owner's own.
constexpr gid_t OWNERS_GROUP = static_cast<gid_t>(-1);

struct TreeEntry {
    const char* path; // relative to the tree's folder
    char kind;        // 'd' folder, 'f' file, 'l' link
    mode_t mode;      // ignored for a link
    Who owner;
    const char* target = ""; // where a link leads
    gid_t group = OWNERS_GROUP;
};

struct JudgeCase {
    const char* name;
    std::vector<TreeEntry> tree;
    const char* judged;
    Who user;
    // Empty: the file may be used. Else the reason, "@" standing for the
    // tree's folder and "#" for the third user's number.
    std::string refusal;
    // Whole lines of accounts after the test's own (testaccounts.h).
    std::string morePasswd = {};
};

TEST_F(ProgramFilesTest, OnlyAFileThatNoOtherUserCouldHavePutThereIsUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting files of other users needs root";
    namespace Accounts = Norvak::Test::TestAccounts;
    // A user that the test's accounts do not know by name.
    constexpr uid_t third = 54321;
    // Each one's user and primary group.
    const auto accountOf = [](Who who) -> std::pair<uid_t, gid_t> {
        switch (who) {
        case Who::Root:
            return {0, 0};
        case Who::Other:
            return {Accounts::NOBODY, Accounts::NOGROUP};
        case Who::Third:
            return {uid_t{third}, gid_t{third}};
        case Who::Alice:
            break;
        }
        return {Accounts::ALICE, Accounts::ALICE_GROUP};
    };
    const auto uidOf = [&accountOf](Who who) { return accountOf(who).first; };
    // Longer than an account may be: the walk of the accounts breaks off there.
    const std::string longAccount =
        "long:x:60010:60010:" + std::string(2 << 20, 'x') + ":/nonexistent:/usr/sbin/nologin\n";

    const JudgeCase cases[] = {
        {"own file in own folders",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'f', 0644, Who::Root}},
         "a/m.so",
         Who::Root,
         ""},
        {"file of another user",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'f', 0644, Who::Other}},
         "a/m.so",
         Who::Root,
         "@/a/m.so belongs to another user (nobody)"},
        {"file of a user without a name",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'f', 0644, Who::Third}},
         "a/m.so",
         Who::Root,
         "@/a/m.so belongs to another user (#)"},
        {"file a shared group may write",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'f', 0664, Who::Root, "", Accounts::TEAM}},
         "a/m.so",
         Who::Root,
         "the group team may change @/a/m.so"},
        {"file all may write",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'f', 0646, Who::Root}},
         "a/m.so",
         Who::Root,
         "all users may change @/a/m.so"},
        {"folder of another user",
         {{"a", 'd', 0755, Who::Other}, {"a/m.so", 'f', 0644, Who::Root}},
         "a/m.so",
         Who::Root,
         "@/a belongs to another user (nobody)"},
        {"folder a shared group may write",
         {{"a", 'd', 0775, Who::Root, "", Accounts::TEAM}, {"a/m.so", 'f', 0644, Who::Root}},
         "a/m.so",
         Who::Root,
         "the group team may change @/a"},
        {"folder all may write",
         {{"a", 'd', 0777, Who::Root}, {"a/b", 'd', 0755, Who::Root}, {"a/b/m.so", 'f', 0644, Who::Root}},
         "a/b/m.so",
         Who::Root,
         "all users may change @/a"},
        // umask 002 where each user has a group of their own.
        {"a user's own group, as umask 002 leaves it",
         {{"home", 'd', 0755, Who::Root},
          {"home/alice", 'd', 0775, Who::Alice},
          {"home/alice/kz", 'd', 0775, Who::Alice},
          {"home/alice/kz/m.so", 'f', 0664, Who::Alice}},
         "home/alice/kz/m.so",
         Who::Alice,
         ""},
        {"a group that lists its owner alone",
         {{"a", 'd', 0775, Who::Alice, "", Accounts::SOLO},
          {"a/m.so", 'f', 0664, Who::Alice, "", Accounts::SOLO}},
         "a/m.so",
         Who::Alice,
         ""},
        {"root's own group",
         {{"a", 'd', 0775, Who::Root}, {"a/m.so", 'f', 0664, Who::Root}},
         "a/m.so",
         Who::Alice,
         ""},
        {"a group the owner shares with another user",
         {{"a", 'd', 0775, Who::Alice, "", Accounts::TEAM}, {"a/m.so", 'f', 0644, Who::Alice}},
         "a/m.so",
         Who::Alice,
         "the group team may change @/a"},
        {"a group that is another user's primary group",
         {{"a", 'd', 0755, Who::Alice}, {"a/m.so", 'f', 0664, Who::Alice, "", Accounts::FAMILY}},
         "a/m.so",
         Who::Alice,
         "the group family may change @/a/m.so"},
        {"a group that lists its owner and a name no account has",
         {{"a", 'd', 0755, Who::Alice}, {"a/m.so", 'f', 0664, Who::Alice, "", Accounts::HAUNTED}},
         "a/m.so",
         Who::Alice,
         "the group haunted may change @/a/m.so"},
        // Whoever the unread accounts are, they may be in her group.
        {"a walk of the accounts that breaks off",
         {{"a", 'd', 0775, Who::Alice}, {"a/m.so", 'f', 0664, Who::Alice}},
         "a/m.so",
         Who::Alice,
         "the group alice may change @/a",
         longAccount},
        {"a group with no member",
         {{"a", 'd', 0775, Who::Alice, "", Accounts::EMPTY}, {"a/m.so", 'f', 0644, Who::Alice}},
         "a/m.so",
         Who::Alice,
         "the group empty may change @/a"},
        {"a group the system does not know",
         {{"a", 'd', 0775, Who::Alice, "", Accounts::NO_SUCH_GROUP}, {"a/m.so", 'f', 0644, Who::Alice}},
         "a/m.so",
         Who::Alice,
         "the group 60099 may change @/a"},
        {"the group of another user than the owner",
         {{"a", 'd', 0775, Who::Root, "", Accounts::ALICE_GROUP}, {"a/m.so", 'f', 0644, Who::Root}},
         "a/m.so",
         Who::Root,
         "the group alice may change @/a"},
        {"a primary group shared by system accounts",
         {{"a", 'd', 0775, Who::Other}, {"a/m.so", 'f', 0644, Who::Other}},
         "a/m.so",
         Who::Other,
         "the group nogroup may change @/a"},
        {"a user's own group, a file all may write",
         {{"a", 'd', 0775, Who::Alice}, {"a/m.so", 'f', 0666, Who::Alice}},
         "a/m.so",
         Who::Alice,
         "all users may change @/a/m.so"},
        {"sticky folder all may write, own entries below",
         {{"t", 'd', 01777, Who::Root},
          {"t/lib", 'd', 0755, Who::Root},
          {"t/lib/m.so", 'f', 0644, Who::Root}},
         "t/lib/m.so",
         Who::Root,
         ""},
        {"sticky folder, a folder of another user below",
         {{"t", 'd', 01777, Who::Root},
          {"t/lib", 'd', 0755, Who::Other},
          {"t/lib/m.so", 'f', 0644, Who::Other}},
         "t/lib/m.so",
         Who::Root,
         "@/t/lib belongs to another user (nobody)"},
        {"sticky folder of another user",
         {{"t", 'd', 01777, Who::Other},
          {"t/lib", 'd', 0755, Who::Root},
          {"t/lib/m.so", 'f', 0644, Who::Root}},
         "t/lib/m.so",
         Who::Root,
         "@/t belongs to another user (nobody)"},
        {"sticky folder, a file all may write",
         {{"t", 'd', 01777, Who::Root}, {"t/m.so", 'f', 01666, Who::Root}},
         "t/m.so",
         Who::Root,
         "all users may change @/t/m.so"},
        {"link of another user to a fit file",
         {{"a", 'd', 0755, Who::Root},
          {"a/m.so", 'f', 0644, Who::Root},
          {"t", 'd', 01777, Who::Root},
          {"t/m.so", 'l', 0, Who::Other, "../a/m.so"}},
         "t/m.so",
         Who::Root,
         "@/t/m.so belongs to another user (nobody)"},
        {"own link to a file of another user",
         {{"a", 'd', 0755, Who::Root},
          {"a/m.so", 'f', 0644, Who::Other},
          {"m.so", 'l', 0, Who::Root, "a/m.so"}},
         "m.so",
         Who::Root,
         "@/a/m.so belongs to another user (nobody)"},
        {"own link to a folder all may write",
         {{"w", 'd', 0777, Who::Root}, {"w/m.so", 'f', 0644, Who::Root}, {"lib", 'l', 0, Who::Root, "@/w"}},
         "lib/m.so",
         Who::Root,
         "all users may change @/w"},
        {"own links, one going up, to a fit file",
         {{"a", 'd', 0755, Who::Root},
          {"a/b", 'd', 0755, Who::Root},
          {"a/m.so", 'f', 0644, Who::Root},
          {"a/b/up", 'l', 0, Who::Root, ".."},
          {"lib", 'l', 0, Who::Root, "a/b/up"}},
         "lib/m.so",
         Who::Root,
         ""},
        {"links in a loop",
         {{"x", 'l', 0, Who::Root, "y"}, {"y", 'l', 0, Who::Root, "x"}},
         "x",
         Who::Root,
         "@/x could not be checked (Too many levels of symbolic links)"},
        {"no such file", {{"a", 'd', 0755, Who::Root}}, "a/m.so", Who::Root, "@/a/m.so is not there"},
        {"a link to no file",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'l', 0, Who::Root, "gone.so"}},
         "a/m.so",
         Who::Root,
         "@/a/gone.so is not there"},
        // A user other than root: their own files and root's are theirs to use.
        {"a user's own files",
         {{"t", 'd', 01777, Who::Root},
          {"t/kz", 'd', 0755, Who::Other},
          {"t/kz/m.so", 'f', 0644, Who::Other}},
         "t/kz/m.so",
         Who::Other,
         ""},
        {"root's file for a user",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'f', 0644, Who::Root}},
         "a/m.so",
         Who::Other,
         ""},
        {"a third user's file for a user",
         {{"a", 'd', 0755, Who::Other}, {"a/m.so", 'f', 0644, Who::Third}},
         "a/m.so",
         Who::Other,
         "@/a/m.so belongs to another user (#)"},
    };
    const std::filesystem::path top = QFileInfo(root.path()).canonicalFilePath().toStdString();
    const auto baseOf = [&top](std::size_t number) { return (top / std::to_string(number + 1)).string(); };
    for (std::size_t number = 0; number < std::size(cases); ++number) {
        const JudgeCase& c = cases[number];
        SCOPED_TRACE(c.name);
        const std::string base = baseOf(number);
        ASSERT_TRUE(Norvak::Test::makeFolder(base, 0755));
        for (const TreeEntry& e : c.tree) {
            const std::filesystem::path p = base + "/" + e.path;
            std::string target = e.target;
            if (const std::string::size_type at = target.find('@'); at != std::string::npos)
                target.replace(at, 1, base);
            const uid_t owner = uidOf(e.owner);
            const gid_t group = e.group == OWNERS_GROUP ? accountOf(e.owner).second : e.group;
            const bool made = e.kind == 'd'   ? Norvak::Test::makeFolder(p, e.mode, owner, group)
                              : e.kind == 'f' ? Norvak::Test::makeFile(p, "code", e.mode, owner, group)
                                              : Norvak::Test::makeLink(p, target, owner, group);
            ASSERT_TRUE(made) << e.path;
        }
    }
    // Judged where the test's accounts and groups, and what a case adds to
    // them, are the system's: the cases of the same accounts in one child,
    // each in a look of its own, one reason a line.
    std::vector<std::string> reasons(std::size(cases));
    std::vector<const std::string*> accountSets;
    for (const JudgeCase& c : cases) {
        if (std::none_of(accountSets.begin(), accountSets.end(),
                         [&c](const std::string* set) { return *set == c.morePasswd; }))
            accountSets.push_back(&c.morePasswd);
    }
    for (std::size_t set = 0; set < accountSets.size(); ++set) {
        std::vector<std::size_t> judgedHere;
        for (std::size_t number = 0; number < std::size(cases); ++number) {
            if (cases[number].morePasswd == *accountSets[set])
                judgedHere.push_back(number);
        }
        const std::filesystem::path accounts = top / ("accounts" + std::to_string(set + 1));
        ASSERT_TRUE(Norvak::Test::makeFolder(accounts, 0755));
        const std::optional<std::string> judged = Accounts::withAccounts(
            accounts,
            [&] {
                std::string text;
                for (const std::size_t number : judgedHere) {
                    SystemAccounts::Look look;
                    text += ProgramFiles::refusal(
                                QString::fromStdString(baseOf(number) + "/" + cases[number].judged),
                                uidOf(cases[number].user), look)
                                .toStdString() +
                            '\n';
                }
                return text;
            },
            *accountSets[set]);
        if (!judged)
            return;
        std::istringstream lines(*judged);
        for (const std::size_t number : judgedHere)
            ASSERT_TRUE(std::getline(lines, reasons[number])) << cases[number].name;
    }
    for (std::size_t number = 0; number < std::size(cases); ++number) {
        const JudgeCase& c = cases[number];
        SCOPED_TRACE(c.name);
        std::string expected = c.refusal;
        for (std::string::size_type at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, baseOf(number));
        for (std::string::size_type at; (at = expected.find('#')) != std::string::npos;)
            expected.replace(at, 1, std::to_string(third));
        EXPECT_EQ(reasons[number], expected);
    }
}

// A look walks the accounts once, whatever groups its ways meet, and keeps
// what it found no longer than itself: the next look sees a change.
TEST_F(ProgramFilesTest, TheAccountsAreWalkedOnceALookAndNoLonger) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting files of other users needs root";
    namespace Accounts = Norvak::Test::TestAccounts;
    const std::filesystem::path top = QFileInfo(root.path()).canonicalFilePath().toStdString();
    // Her folder of the group that lists her alone, her file of her own group.
    ASSERT_TRUE(Norvak::Test::makeFolder(top / "a", 0775, Accounts::ALICE, Accounts::SOLO));
    ASSERT_TRUE(Norvak::Test::makeFile(top / "a/m.so", "code", 0664, Accounts::ALICE, Accounts::ALICE_GROUP));
    ASSERT_TRUE(Norvak::Test::makeFolder(top / "accounts", 0755));
    const QString file = QString::fromStdString((top / "a/m.so").string());
    // Each judgement's reason and the walks it took, one a line.
    const std::optional<std::string> judged = Accounts::withAccounts(top / "accounts", [&] {
        std::string text;
        const auto judge = [&](SystemAccounts::Look& look) {
            const std::size_t before = SystemAccounts::walks();
            const QString reason = ProgramFiles::refusal(file, Accounts::ALICE, look);
            text += reason.toStdString() + "|" + std::to_string(SystemAccounts::walks() - before) + "\n";
        };
        SystemAccounts::Look look;
        judge(look);
        judge(look);
        // Another account has her group as its primary group now.
        std::ofstream(top / "accounts/passwd", std::ios::app)
            << "mallory:x:60011:60001::/nonexistent:/bin/sh\n";
        judge(look);
        SystemAccounts::Look next;
        judge(next);
        return text;
    });
    if (!judged)
        return;
    EXPECT_EQ(*judged, "|1\n|0\n|0\nthe group alice may change " + file.toStdString() + "|1\n");
}

TEST_F(ProgramFilesTest, AFileIsJudgedForTheUserRunningTheProgram) {
    // This test's own files, and the installed system's, are the running user's to use.
    const QString self = ProgramFiles::programFolder() + "/tests_platform";
    SystemAccounts::Look look;
    EXPECT_EQ(ProgramFiles::refusal(self, look), QString());
    EXPECT_EQ(ProgramFiles::refusal("/bin/sh", look), QString());
    EXPECT_EQ(ProgramFiles::refusal("relative/m.so", look),
              "relative/m.so could not be checked (Invalid argument)");
}

TEST_F(ProgramFilesTest, TheProgramFolderIsTheRunningProgramsOwn) {
    const QString folder = ProgramFiles::programFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(folder));
    // This test binary lies there, whatever the working folder.
    EXPECT_TRUE(QFileInfo(folder + "/tests_platform").isFile()) << folder.toStdString();
}

} // namespace
