#include "common/filesizelimit.h"
#include "common/smalldisk.h"
#include "platform/datafolder.h"
#include "toolkit/stringmanager.h"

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

TEST(DataFolder, CommandLineWinsOverEnvironmentAndExecutableFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString wanted = tmp.path() + "/given/deeper";
    qputenv("KELVADOZOLT_DATA", (tmp.path() + "/env").toUtf8());
    EXPECT_EQ(resolveDataFolder({"prog", "--data-dir", wanted}, tmp.path()), wanted);
    EXPECT_TRUE(QDir(wanted).exists());
    EXPECT_EQ(resolveDataFolder({"prog", "--data-dir=" + wanted}, tmp.path()), wanted);
    EXPECT_EQ(resolveDataFolder({"prog"}, tmp.path()), tmp.path() + "/env");
    qunsetenv("KELVADOZOLT_DATA");
    EXPECT_EQ(resolveDataFolder({"prog"}, tmp.path()), tmp.path());
}

TEST(DataFolder, FallsBackToXdgDataHomeWhenTheExecutableFolderIsNotWritable) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qunsetenv("KELVADOZOLT_DATA");
    qputenv("XDG_DATA_HOME", (tmp.path() + "/xdg").toUtf8());
    EXPECT_EQ(resolveDataFolder({"prog"}, "/proc"), tmp.path() + "/xdg/kelvadozolt");
    qunsetenv("XDG_DATA_HOME");
}

TEST(DataFolder, AFolderThatTakesAFileHasNoProblemAndKeepsNothing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    EXPECT_EQ(dataFolderProblem(tmp.path()), QString());
    EXPECT_TRUE(
        QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST(DataFolder, AFolderThatTakesNoFileIsNamedWithTheReason) {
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
        bool skipForRoot;         // mode bits do not stop root
    } cases[] = {
        {readOnly, {EACCES}, true},
        {tmp.path() + "/missing", {ENOENT}, false},
        {file, {ENOTDIR}, false},
        {"/sys", {EACCES, EROFS}, false}, // not writable for anyone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        if (c.skipForRoot && ::geteuid() == 0)
            continue;
        const QString problem = dataFolderProblem(c.folder);
        bool matched = false;
        for (int reason : c.reasons)
            matched = matched || problem == QString("The data folder \"%1\" cannot be written: %2.")
                                                .arg(c.folder, QString::fromLocal8Bit(std::strerror(reason)));
        EXPECT_TRUE(matched) << problem.toStdString();
    }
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
