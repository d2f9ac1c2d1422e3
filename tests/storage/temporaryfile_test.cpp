#include "storage/applicationdata.h"
#include "storage/logfile.h"
#include "storage/temporaryfile.h"
#include "storage/userdata.h"
#include "storagetestutil.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using Norvak::Storage::LogFile;
namespace TemporaryFile = Norvak::Storage::TemporaryFile;

namespace {

// The pid of a process that has ended and been reaped.
pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

class TemporaryFileTest : public TempFolderTest {};

TEST_F(TemporaryFileTest, ASaveTakesAnotherNameWhenAnEarlierProcessWithItsPidLeftOne) {
    const std::string p = path("taken.dat");
    {
        LogFile f(p);
        f.setInt("X", 1);
    } // the folder was opened and saved into: it is not looked through again
    // A process killed during a save had this pid and the counter the next save takes.
    const std::string left = TemporaryFile::nextName(p);
    writeBytes(left, "left by a killed process");
    {
        LogFile f(p);
        f.setInt("X", 2);
        EXPECT_TRUE(f.save());
    }
    LogFile back(p);
    int x = 0;
    EXPECT_TRUE(back.getInt("X", x));
    EXPECT_EQ(x, 2);
}

TEST_F(TemporaryFileTest, OpeningAFolderRemovesOnlyTheFilesOfEndedSaves) {
    const std::string ended = std::to_string(endedPid());
    const std::string self = std::to_string(::getpid());
    const struct {
        const char* folder;
        std::function<void(const std::string& folder)> open;
    } openers[] = {
        {"log",
         [](const std::string& folder) {
             LogFile f(folder + "/7.dat");
             f.setInt("LOGID", 7);
             EXPECT_TRUE(f.save());
         }},
        {"user", [](const std::string& folder) { Norvak::Training::UserData u(folder + "/User.nud"); }},
        {"data",
         [](const std::string& folder) {
             Norvak::Training::ApplicationData::setDataFolder(folder + "/");
             Norvak::Training::ApplicationData app;
             Norvak::Training::ApplicationData::setDataFolder("");
         }},
    };
    const struct {
        std::string name;
        bool kept;
    } files[] = {
        {"7.dat.tmp-" + ended + "-3", false},        // its process is gone
        {"User.nud.tmp-" + self + "-999999", false}, // an earlier process with this pid
        {"7.dat.tmp-1-0", true},                     // its process runs
        {"7.dat.tmp-" + ended, true},                // not a name a save gives
        {"7.dat.tmp-" + ended + "-3x", true},
        {".tmp-" + ended + "-3", true},
        {"notes.txt", true},
    };
    for (const auto& opener : openers) {
        const std::filesystem::path folder = dir / opener.folder;
        std::filesystem::create_directories(folder);
        for (const auto& f : files)
            writeBytes((folder / f.name).string(), "partial");
        // A link with a stale name is not ours to remove, nor is what it points to.
        std::filesystem::create_symlink(folder / "notes.txt", folder / ("7.dat.tmp-" + ended + "-4"));
        opener.open(folder.string());
        for (const auto& f : files)
            EXPECT_EQ(std::filesystem::exists(folder / f.name), f.kept) << opener.folder << ": " << f.name;
        EXPECT_TRUE(std::filesystem::is_symlink(folder / ("7.dat.tmp-" + ended + "-4"))) << opener.folder;
    }
}
