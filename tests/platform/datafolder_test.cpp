#include "common/alonerun.h"
#include "common/filesizelimit.h"
#include "common/savedenvironment.h"
#include "common/smalldisk.h"
#include "platform/datafolder.h"
#include "toolkit/stringmanager.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Norvak::Platform::dataFolderFullWarning;
using Norvak::Platform::dataFolderProblem;
using Norvak::Platform::resolveDataFolder;

// The variables the data folder is chosen by, none set until a test sets it.
class DataFolderEnvironment : public Norvak::Test::SavedEnvironment {
public:
    DataFolderEnvironment() : SavedEnvironment({"KELVADOZOLT_DATA", "XDG_DATA_HOME", "HOME"}) {
        qunsetenv("KELVADOZOLT_DATA");
        qunsetenv("XDG_DATA_HOME");
    }
};

TEST(DataFolder, CommandLineWinsOverEnvironmentAndExecutableFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const DataFolderEnvironment environment;
    const QString wanted = tmp.path() + "/given/deeper";
    // A diary beside the program counts only when neither names a folder.
    QFile diary(tmp.path() + "/KelvadoZolt.nad");
    ASSERT_TRUE(diary.open(QIODevice::WriteOnly));
    qputenv("KELVADOZOLT_DATA", (tmp.path() + "/env").toUtf8());
    EXPECT_EQ(resolveDataFolder({"prog", "--data-dir", wanted}, tmp.path()), wanted);
    EXPECT_TRUE(QDir(wanted).exists());
    EXPECT_EQ(resolveDataFolder({"prog", "--data-dir=" + wanted}, tmp.path()), wanted);
    EXPECT_EQ(resolveDataFolder({"prog"}, tmp.path()), tmp.path() + "/env");
}

// A build folder is deleted by a clean build: the diary goes to the user's
// data folder, unless the program's folder already holds one.
TEST(DataFolder, TheProgramsFolderKeepsOnlyADiaryItAlreadyHolds) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const DataFolderEnvironment environment;
    const QString program = tmp.path() + "/build";
    ASSERT_TRUE(QDir().mkpath(program));
    qputenv("HOME", (tmp.path() + "/home").toUtf8());
    const QString home = tmp.path() + "/home/.local/share/kelvadozolt";
    struct Case {
        std::optional<QString> xdgDataHome; // none: not set
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, home},
        {QString(), home},
        // A relative value is not a place.
        {QStringLiteral("relative/data"), home},
        {tmp.path() + "/xdg", tmp.path() + "/xdg/kelvadozolt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdgDataHome.value_or("(unset)").toStdString());
        if (c.xdgDataHome)
            qputenv("XDG_DATA_HOME", c.xdgDataHome->toUtf8());
        else
            qunsetenv("XDG_DATA_HOME");
        EXPECT_EQ(resolveDataFolder({"prog"}, program), c.expected);
        EXPECT_TRUE(QDir(c.expected).exists());
        // The program's folder, writable as it is, got nothing.
        EXPECT_TRUE(
            QDir(program).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
    // A diary kept beside the program (a portable copy, or an earlier
    // version's) is still found there; a folder of that name is no diary.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/other/KelvadoZolt.nad"));
    EXPECT_EQ(resolveDataFolder({"prog"}, tmp.path() + "/other"), tmp.path() + "/xdg/kelvadozolt");
    QFile diary(program + "/KelvadoZolt.nad");
    ASSERT_TRUE(diary.open(QIODevice::WriteOnly));
    EXPECT_EQ(resolveDataFolder({"prog"}, program), program);
}

TEST(DataFolder, AFolderThatTakesAFileHasNoProblemAndKeepsNothing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    EXPECT_EQ(dataFolderProblem(tmp.path()), QString());
    EXPECT_TRUE(
        QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// What an ordinary user meets: as root, the test runs again as one.
TEST(DataFolder, AFolderThatTakesNoFileIsNamedWithTheReason) {
    if (!Norvak::Test::runsAsOrdinaryUser())
        return;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString readOnly = tmp.path() + "/read only";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const QString file = tmp.path() + "/a file";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        QString folder;
        std::vector<int> reasons; // any of them
    } cases[] = {
        {readOnly, {EACCES}},
        {tmp.path() + "/missing", {ENOENT}},
        {file, {ENOTDIR}},
        {"/sys", {EACCES, EROFS}}, // not writable for anyone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const QString problem = dataFolderProblem(c.folder);
        bool matched = false;
        for (int reason : c.reasons)
            matched = matched || problem == QString("The data folder \"%1\" cannot be written: %2.")
                                                .arg(c.folder, QString::fromLocal8Bit(std::strerror(reason)));
        EXPECT_TRUE(matched) << problem.toStdString();
    }
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
}

// A folder that cannot be made is named with the system's reason, whichever
// way it was chosen, and nothing is made on the way to it.
TEST(DataFolder, AFolderThatCannotBeMadeIsNamedWithTheReason) {
    if (!Norvak::Test::runsAsOrdinaryUser())
        return;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const DataFolderEnvironment environment;
    const QString readOnly = tmp.path() + "/read only";
    const QString closed = tmp.path() + "/closed";
    const QString file = tmp.path() + "/a file";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QDir().mkpath(closed));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
    const QString program = tmp.path() + "/program";
    qputenv("HOME", (tmp.path() + "/home").toUtf8());
    struct Case {
        const char* what;
        QStringList arguments;
        const char* variable; // set to `value` for this case, or nullptr
        QString value;
        QString folder; // the one the message names
        int reason;
    };
    const Case cases[] = {
        {"under a read-only folder",
         {"prog", "--data-dir", readOnly + "/data"},
         nullptr,
         {},
         readOnly + "/data",
         EACCES},
        {"deeper under a read-only folder",
         {"prog", "--data-dir", readOnly + "/a/b"},
         nullptr,
         {},
         readOnly + "/a/b",
         EACCES},
        {"a file", {"prog", "--data-dir", file}, nullptr, {}, file, ENOTDIR},
        {"under a file", {"prog", "--data-dir=" + file + "/data"}, nullptr, {}, file + "/data", ENOTDIR},
        {"in a folder the user may not enter",
         {"prog", "--data-dir", closed + "/data"},
         nullptr,
         {},
         closed + "/data",
         EACCES},
        {"the variable names a file", {"prog"}, "KELVADOZOLT_DATA", file, file, ENOTDIR},
        {"XDG_DATA_HOME names a file", {"prog"}, "XDG_DATA_HOME", file, file + "/kelvadozolt", ENOTDIR},
        {"a home that is not there",
         {"prog"},
         "HOME",
         readOnly + "/nobody",
         readOnly + "/nobody/.local/share/kelvadozolt",
         EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Norvak::Test::SavedEnvironment saved({"KELVADOZOLT_DATA", "XDG_DATA_HOME", "HOME"});
        if (c.variable)
            qputenv(c.variable, c.value.toUtf8());
        QString problem;
        EXPECT_EQ(resolveDataFolder(c.arguments, program, &problem), QString());
        EXPECT_EQ(problem, QString("The data folder \"%1\" cannot be created: %2.")
                               .arg(c.folder, QString::fromLocal8Bit(std::strerror(c.reason))));
    }
    ::chmod(QFile::encodeName(closed).constData(), 0755);
    // Nothing was made on the way: not in the read-only folder (where root
    // could), nor beside the program, nor in the home folder.
    EXPECT_TRUE(
        QDir(readOnly).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(closed).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"a file", "closed", "read only"}));
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
}

// A full disk takes a new empty file but no bytes: the start says so before
// the first change is lost, and leaves nothing behind.
TEST(DataFolder, AFullDiskIsToldAtTheStart) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string warning = Norvak::SwToolkit::StringManager::getString(4130, tmp.path().toStdString());
    const auto isEmpty = [&tmp] {
        return QDir(tmp.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(dataFolderFullWarning(tmp.path()), QString());
    EXPECT_TRUE(isEmpty());
    {
        // No file may grow past a few bytes, as on a disk that is full.
        Norvak::Test::FileSizeLimit full(16);
        EXPECT_EQ(dataFolderFullWarning(tmp.path()).toStdString(), warning);
    }
    EXPECT_TRUE(isEmpty());

    // A real disk of 8 MiB: with its room, and filled to the last block.
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "filled" : "with room");
        const std::optional<std::string> told =
            Norvak::Test::onSmallDisk(tmp.path().toStdString(), 8u << 20, [&] {
                if (filled) {
                    std::FILE* filler = std::fopen((tmp.path() + "/filler").toLocal8Bit().constData(), "wb");
                    const std::string block(4096, 'f');
                    while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
                    }
                    if (filler)
                        std::fclose(filler);
                }
                return dataFolderFullWarning(tmp.path()).toStdString();
            });
        if (!told)
            return;
        EXPECT_EQ(*told, filled ? warning : std::string());
    }
}
