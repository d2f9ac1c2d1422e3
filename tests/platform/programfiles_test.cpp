#include "platform/programfiles.h"
#include "programfilestestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ProgramFiles = Norvak::Platform::ProgramFiles;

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

TEST_F(ProgramFilesTest, EachFileIsBesideTheProgramElseWhereTheInstallPutsIt) {
    struct Case {
        const char* what;
        QString (*find)(const QString&);
        QString beside;
        QString installed;
        bool folder;
    };
    const Case cases[] = {
        {"module", ProgramFiles::httpModuleFile, bin() + "/kelvadozolt-http.so", installedModule(), false},
        {"help", ProgramFiles::helpFolder, bin() + "/help", installedShare() + "/help", true},
        {"languages", ProgramFiles::languageFolder, bin() + "/lang", installedShare() + "/lang", true},
    };
    ASSERT_TRUE(QDir().mkpath(bin()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither there: the one beside, which a message then names.
        EXPECT_EQ(c.find(bin()), c.beside);
        make(c.installed, c.folder);
        EXPECT_EQ(c.find(bin()), c.installed);
        // A build or a copy keeps its own files beside it.
        make(c.beside, c.folder);
        EXPECT_EQ(c.find(bin()), c.beside);
    }
}

// Who owns an entry of a planted tree, and who runs the program.
enum class Who { Root, Other, Third };

struct TreeEntry {
    const char* path; // relative to the tree's folder
    char kind;        // 'd' folder, 'f' file, 'l' link
    mode_t mode;      // ignored for a link
    Who owner;
    const char* target = ""; // where a link leads
};

struct JudgeCase {
    const char* name;
    std::vector<TreeEntry> tree;
    const char* judged;
    Who user;
    // Empty: the file may be used. Else the reason, "@" standing for the
    // tree's folder and "#" for the third user's number.
    std::string refusal;
};

TEST_F(ProgramFilesTest, OnlyAFileThatNoOtherUserCouldHavePutThereIsUsed) {
    const std::optional<Norvak::Test::OtherUser> other = Norvak::Test::otherUser();
    if (::geteuid() != 0 || !other)
        GTEST_SKIP() << "planting files of another user needs root and the user nobody";
    // A user that the system does not know by name.
    uid_t third = 54321;
    while (::getpwuid(third))
        ++third;
    const auto uidOf = [&](Who who) { return who == Who::Root ? 0 : who == Who::Other ? other->uid : third; };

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
        {"file its group may write",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'f', 0664, Who::Root}},
         "a/m.so",
         Who::Root,
         "users other than its owner may change @/a/m.so"},
        {"file all may write",
         {{"a", 'd', 0755, Who::Root}, {"a/m.so", 'f', 0646, Who::Root}},
         "a/m.so",
         Who::Root,
         "users other than its owner may change @/a/m.so"},
        {"folder of another user",
         {{"a", 'd', 0755, Who::Other}, {"a/m.so", 'f', 0644, Who::Root}},
         "a/m.so",
         Who::Root,
         "@/a belongs to another user (nobody)"},
        {"folder its group may write",
         {{"a", 'd', 0775, Who::Root}, {"a/m.so", 'f', 0644, Who::Root}},
         "a/m.so",
         Who::Root,
         "users other than its owner may change @/a"},
        {"folder all may write",
         {{"a", 'd', 0777, Who::Root}, {"a/b", 'd', 0755, Who::Root}, {"a/b/m.so", 'f', 0644, Who::Root}},
         "a/b/m.so",
         Who::Root,
         "users other than its owner may change @/a"},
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
         "users other than its owner may change @/t/m.so"},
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
         "users other than its owner may change @/w"},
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
        {"no such file",
         {{"a", 'd', 0755, Who::Root}},
         "a/m.so",
         Who::Root,
         "@/a/m.so could not be checked (No such file or directory)"},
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
    int number = 0;
    for (const JudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = (top / std::to_string(++number)).string();
        const auto fill = [&](std::string text) {
            for (std::string::size_type at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, base);
            for (std::string::size_type at; (at = text.find('#')) != std::string::npos;)
                text.replace(at, 1, std::to_string(third));
            return text;
        };
        ASSERT_TRUE(Norvak::Test::makeFolder(base, 0755));
        for (const TreeEntry& e : c.tree) {
            const std::filesystem::path p = base + "/" + e.path;
            const uid_t owner = uidOf(e.owner);
            const gid_t group = e.owner == Who::Other ? other->gid : 0;
            const bool made = e.kind == 'd'   ? Norvak::Test::makeFolder(p, e.mode, owner, group)
                              : e.kind == 'f' ? Norvak::Test::makeFile(p, "code", e.mode, owner, group)
                                              : Norvak::Test::makeLink(p, fill(e.target), owner, group);
            ASSERT_TRUE(made) << e.path;
        }
        EXPECT_EQ(
            ProgramFiles::refusal(QString::fromStdString(base + "/" + c.judged), uidOf(c.user)).toStdString(),
            fill(c.refusal));
    }
}

TEST_F(ProgramFilesTest, AFileIsJudgedForTheUserRunningTheProgram) {
    // This test's own files, and the installed system's, are the running user's to use.
    const QString self = ProgramFiles::programFolder() + "/tests_platform";
    EXPECT_EQ(ProgramFiles::refusal(self), QString());
    EXPECT_EQ(ProgramFiles::refusal("/bin/sh"), QString());
    EXPECT_EQ(ProgramFiles::refusal("relative/m.so"),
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
