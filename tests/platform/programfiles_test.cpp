#include "platform/programfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST_F(ProgramFilesTest, TheProgramFolderIsTheRunningProgramsOwn) {
    const QString folder = ProgramFiles::programFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(folder));
    // This test binary lies there, whatever the working folder.
    EXPECT_TRUE(QFileInfo(folder + "/tests_platform").isFile()) << folder.toStdString();
}

} // namespace
