#include "storage/applicationdata.h"
#include "storage/logfile.h"
#include "storage/temporaryfile.h"
#include "storage/userdata.h"
#include "storagetestutil.h"

#include "common/synctrace.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The sweep at start-up: work folders and notes of temporary files written
// elsewhere go with their process; the work of running processes stays.
TEST_F(TemporaryFileTest, TheWorkOfEndedProcessesGoesWithWhatTheirNotesName) {
    namespace fs = std::filesystem;
    const std::string ended = std::to_string(endedPid());
    const fs::path data = dir / "data";
    const fs::path other = dir / "exports";
    fs::create_directories(data);
    fs::create_directories(other);
    const auto note = [&](const std::string& name, const fs::path& names) {
        writeBytes((data / name).string(), names.string());
    };
    // A restore and an upload cut short, each with content and a folder inside.
    fs::create_directories(data / (".restore.tmp-" + ended + "-1") / "sub");
    writeBytes((data / (".restore.tmp-" + ended + "-1") / "User.nud").string(), "partial");
    fs::create_directories(data / ("webvo.tmp-" + ended + "-2"));
    writeBytes((data / ("webvo.tmp-" + ended + "-2") / "RequestData.xml").string(), "<PASSWORD>");
    // An export cut short, and a note whose file lies elsewhere under another name.
    writeBytes((other / ("run.ndf.tmp-" + ended + "-3")).string(), "partial");
    note(".outside.tmp-" + ended + "-3", other / ("run.ndf.tmp-" + ended + "-3"));
    writeBytes((other / "keep.ndf").string(), "the user's");
    note(".outside.tmp-" + ended + "-4", other / "keep.ndf");
    // A running process's work.
    fs::create_directories(data / ".restore.tmp-1-1");
    writeBytes((other / "run.ndf.tmp-1-5").string(), "under way");
    note(".outside.tmp-1-5", other / "run.ndf.tmp-1-5");
    // This process's own, under way.
    std::string restoring;
    ASSERT_TRUE(TemporaryFile::createFolder((data / ".restore").string(), restoring, 0777));
    TemporaryFile::setRecordFolder(data.string());
    std::string exporting;
    const int fd = TemporaryFile::create((other / "mine.ndf").string(), exporting);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A link of such a name is not followed.
    fs::create_symlink(other, data / ("webvo.tmp-" + ended + "-6"));

    const auto names = [](const fs::path& folder) {
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            found.insert(e.path().filename().string());
        return found;
    };
    const std::string self = std::to_string(::getpid());
    const std::set<std::string> notes = [&] {
        std::set<std::string> found;
        for (const std::string& n : names(data))
            if (n.starts_with(".outside.tmp-" + self + "-"))
                found.insert(n);
        return found;
    }();
    ASSERT_EQ(notes.size(), 1u) << "the export under way is noted where the sweep looks";

    TemporaryFile::removeStale(data.string());
    std::set<std::string> expected{".restore.tmp-1-1", ".outside.tmp-1-5", "webvo.tmp-" + ended + "-6",
                                   fs::path(restoring).filename().string()};
    expected.insert(*notes.begin());
    EXPECT_EQ(names(data), expected);
    EXPECT_EQ(names(other), (std::set<std::string>{"keep.ndf", "run.ndf.tmp-1-5",
                                                   fs::path(exporting).filename().string()}));

    // Once done with, this process's work is stale too, and its note went with it.
    TemporaryFile::release(restoring);
    TemporaryFile::release(exporting);
    TemporaryFile::setRecordFolder("");
    EXPECT_EQ(names(data).count(*notes.begin()), 0u);
    TemporaryFile::removeStale(data.string());
    EXPECT_EQ(names(data),
              (std::set<std::string>{".restore.tmp-1-1", ".outside.tmp-1-5", "webvo.tmp-" + ended + "-6"}));
}

TEST_F(TemporaryFileTest, OnlyFilesOutsideTheRecordFolderAndItsChildrenAreNoted) {
    namespace fs = std::filesystem;
    const fs::path data = dir / "data";
    fs::create_directories(data / "Anna" / "deeper");
    fs::create_directories(dir / "exports");
    TemporaryFile::setRecordFolder(data.string() + "/");
    const struct {
        fs::path file;
        bool noted;
    } cases[] = {
        {data / "KelvadoZolt.nad", false},
        {data / "Anna" / "1.dat", false},
        {data / "Anna" / "deeper" / "x.ndf", true},
        {dir / "exports" / "x.ndf", true},
        {data / "Anna" / ".." / ".." / "exports" / "y.ndf", true},
    };
    for (const auto& c : cases) {
        std::string temp;
        const int fd = TemporaryFile::create(c.file.string(), temp);
        ASSERT_GE(fd, 0) << c.file;
        ::close(fd);
        std::size_t noted = 0;
        for (const auto& e : fs::directory_iterator(data)) {
            if (e.path().filename().string().starts_with(".outside.tmp-")) {
                ++noted;
                EXPECT_EQ(Norvak::Test::readFile(e.path()), fs::absolute(temp).string()) << c.file;
            }
        }
        EXPECT_EQ(noted, c.noted ? 1u : 0u) << c.file;
        ::unlink(temp.c_str());
        TemporaryFile::release(temp);
    }
    TemporaryFile::setRecordFolder("");
}

// A file replaced with sync is on the disk before it takes its name, and
// its folder after that: a power cut brings back neither the old file nor
// a part of the new one.
TEST_F(TemporaryFileTest, AReplacedFileAndItsFolderAreSyncedAroundTheRename) {
    using Norvak::Test::DurableCall;
    const std::filesystem::path folder = std::filesystem::canonical(dir);
    const std::filesystem::path file = folder / "export.ndf";
    writeBytes(file.string(), "old");
    const std::optional<std::vector<DurableCall>> traced = Norvak::Test::traceDurableCalls([&] {
        if (TemporaryFile::replaceWhole(file.string(), "new contents", true) != 0)
            ::_exit(1);
    });
    ASSERT_TRUE(traced) << "the replace could not be traced, or it failed";
    const std::vector<DurableCall>& calls = *traced;
    const std::string trace = Norvak::Test::describe(calls, folder.string());
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const DurableCall& c) {
        return c.kind == DurableCall::Kind::Rename && std::filesystem::path(c.target) == file;
    });
    ASSERT_NE(renamed, calls.end()) << trace;
    const dev_t device = Norvak::Test::deviceOf(folder);
    EXPECT_TRUE(Norvak::Test::syncedBetween(calls, renamed->path, device, 0, renamed->begun))
        << "the new file is not synced before its rename\n"
        << trace;
    EXPECT_TRUE(Norvak::Test::syncedBetween(calls, folder, device, renamed->ended, DurableCall::NEVER))
        << "the folder is not synced after the rename\n"
        << trace;
    EXPECT_EQ(readBytes(file.string()), "new contents");
}
