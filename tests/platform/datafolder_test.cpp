#include "platform/datafolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
