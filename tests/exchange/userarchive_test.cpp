#include "common/alonerun.h"
#include "common/tempfolder.h"
#include "exchange/exchangedialogs.h"
#include "exchange/userarchive.h"
#include "exchange/zipbuilder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak::Training;
using Norvak::Test::storedEntry;
using Norvak::Test::zerosEntry;
using Norvak::Test::ZipEntry;
using Result = UserArchive::Result;
using Room = UserArchive::DiskRoom;

constexpr std::uint64_t MiB = 1ull << 20;

const char* nameOf(Result r) {
    switch (r) {
    case Result::Done:
        return "Done";
    case Result::Cancelled:
        return "Cancelled";
    case Result::Failed:
        return "Failed";
    case Result::NotABackup:
        return "NotABackup";
    case Result::NoRoom:
        return "NoRoom";
    }
    return "?";
}

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); 0 when missing.
std::uint64_t statusBytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1)) * 1024; // given in kB
    }
    return 0;
}

// What the work gave, and how far it raised the peak of resident memory.
struct Peak {
    Result result;
    std::uint64_t growth;
};

// Runs the work in a child process, so that nothing else of the tests
// counts: the child sets its peak back to what it holds (clear_refs 5),
// runs the work and tells how far the peak rose. Large blocks are new
// mappings with and without the sanitizers, so holding them shows.
std::optional<Peak> peakOf(const std::function<Result()>& work, std::string& failure) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failure = std::string("no pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The child's own endings: 2 the peak cannot be reset, 3 not read, 4 not told.
        const int reset = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
        if (reset < 0 || ::write(reset, "5", 1) != 1)
            ::_exit(2);
        ::close(reset);
        const std::uint64_t before = statusBytes("VmHWM");
        Peak peak{work(), 0};
        const std::uint64_t after = statusBytes("VmHWM");
        if (before == 0 || after == 0)
            ::_exit(3);
        peak.growth = after > before ? after - before : 0;
        ::_exit(::write(fds[1], &peak, sizeof peak) == static_cast<ssize_t>(sizeof peak) ? 0 : 4);
    }
    ::close(fds[1]);
    Peak peak{};
    ssize_t got = -1;
    do
        got = child > 0 ? ::read(fds[0], &peak, sizeof peak) : -1;
    while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0 || got != static_cast<ssize_t>(sizeof peak) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        failure = "the measuring child failed: " + (child < 0 ? std::string("no child")
                                                    : WIFSIGNALED(status)
                                                        ? "signal " + std::to_string(WTERMSIG(status))
                                                        : "status " + std::to_string(WEXITSTATUS(status)));
        return std::nullopt;
    }
    return peak;
}

class UserArchiveTest : public Norvak::Test::TempFolderTest {
protected:
    // Extracts an archive of the entries into a fresh, empty folder on a
    // disk of the given room.
    Result extract(const std::vector<ZipEntry>& entries, const Room& room) {
        writeBytes(path("a.zip"), Norvak::Test::buildZip(entries));
        fs::remove_all(out());
        fs::create_directories(out());
        ExchangeProgress progress;
        return UserArchive::extract(path("a.zip"), out().string(), progress, room, skipped);
    }

    fs::path out() const { return dir / "out"; }

    std::set<std::string> written() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(out()))
            names.insert(e.path().filename().string());
        return names;
    }

    std::vector<UserArchive::SkippedEntry> skipped;
};

// The room and the limits are weighed on the sizes the entries state, so an
// entry must inflate to exactly its size: more, or less, is a damaged
// archive, refused whatever room the disk has.
TEST_F(UserArchiveTest, AnEntryThatInflatesToOtherThanItsSizeIsRefusedAtAnyRoom) {
    const ZipEntry tenMiB = zerosEntry("1.dat", 10 * MiB);
    ZipEntry claimsLess = tenMiB;
    claimsLess.size = 1000;
    ZipEntry claimsMore = tenMiB;
    claimsMore.size = 20 * MiB;
    ZipEntry storedClaimsLess = storedEntry("1.dat", "0123456789");
    storedClaimsLess.size = 4;
    struct Case {
        const char* what;
        ZipEntry entry;
        Result expected;
    };
    const Case cases[] = {
        {"10 MiB that state 10 MiB", tenMiB, Result::Done},
        {"10 MiB that state 1,000 bytes", claimsLess, Result::Failed},
        {"10 MiB that state 20 MiB", claimsMore, Result::Failed},
        {"10 stored bytes that state 4", storedClaimsLess, Result::Failed},
    };
    for (const Room& room : {Room{}, Room{1024 * MiB, 4096}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", free " + std::to_string(room.free));
            const Result result = extract({storedEntry("User.nud", "[USER]"), c.entry}, room);
            EXPECT_STREQ(nameOf(result), nameOf(c.expected));
            if (c.expected == Result::Done)
                EXPECT_EQ(fs::file_size(out() / "1.dat"), 10 * MiB);
            else
                EXPECT_FALSE(fs::exists(out() / "1.dat"));
            EXPECT_TRUE(skipped.empty());
        }
    }
}

// An entry that states a few bytes and inflates to 200 MiB is refused while
// it inflates, never held whole: the restore's memory stays within a small
// bound whatever the entry holds. An honest entry of 48 MiB shows that the
// measure sees what a restore holds.
TEST_F(UserArchiveTest, ALyingEntryIsRefusedBeforeItFillsTheMemory) {
    // How far the peak can rise depends on what ran before in a process:
    // memory earlier tests freed but kept takes the honest entry unseen.
    if (!Norvak::Test::runningAlone())
        return Norvak::Test::expectPassedAlone();
    ZipEntry lying = zerosEntry("1.dat", 200 * MiB);
    lying.size = 1000;
    struct Case {
        const char* what;
        ZipEntry entry;
        Result expected;
        std::uint64_t atLeast;
        std::uint64_t atMost;
    };
    const Case cases[] = {
        {"48 MiB that state 48 MiB", zerosEntry("1.dat", 48 * MiB), Result::Done, 48 * MiB, UINT64_MAX},
        {"200 MiB that state 1,000 bytes", lying, Result::Failed, 0, 32 * MiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("a.zip"), Norvak::Test::buildZip({storedEntry("User.nud", "[USER]"), c.entry}));
        fs::remove_all(out());
        fs::create_directories(out());
        std::string failure;
        const std::optional<Peak> peak = peakOf(
            [&] {
                ExchangeProgress progress;
                return UserArchive::extract(path("a.zip"), out().string(), progress, Room{}, skipped);
            },
            failure);
        ASSERT_TRUE(peak) << failure;
        EXPECT_STREQ(nameOf(peak->result), nameOf(c.expected));
        EXPECT_GE(peak->growth, c.atLeast) << "the peak rose by " << peak->growth / MiB << " MiB";
        EXPECT_LE(peak->growth, c.atMost) << "the peak rose by " << peak->growth / MiB << " MiB";
    }
}

// Honest entries that do not fit are refused before anything is written;
// entries that claim less than they hold never come out, with or without
// room for what they hold.
TEST_F(UserArchiveTest, TheRoomHoldsForHonestEntriesAndLyingOnesAreRefusedWhole) {
    std::vector<ZipEntry> honest{storedEntry("User.nud", "[USER]")};
    for (int i = 1; i <= 3; ++i)
        honest.push_back(zerosEntry(std::to_string(i) + ".dat", 40 * MiB));
    std::vector<ZipEntry> lying = honest;
    for (std::size_t i = 1; i < lying.size(); ++i)
        lying[i].size = 100;

    EXPECT_STREQ(nameOf(extract(honest, {64 * MiB, 4096})), "NoRoom");
    EXPECT_TRUE(written().empty());
    EXPECT_STREQ(nameOf(extract(lying, {64 * MiB, 4096})), "Failed");
    EXPECT_FALSE(fs::exists(out() / "1.dat"));
    EXPECT_STREQ(nameOf(extract(lying, {200 * MiB, 4096})), "Failed");
    EXPECT_FALSE(fs::exists(out() / "1.dat"));
    // With room for them, the honest entries come out whole.
    EXPECT_STREQ(nameOf(extract(honest, {200 * MiB, 4096})), "Done");
    EXPECT_EQ(written(), (std::set<std::string>{"User.nud", "1.dat", "2.dat", "3.dat"}));
    EXPECT_EQ(fs::file_size(out() / "3.dat"), 40 * MiB);
    EXPECT_TRUE(skipped.empty());
}

// A restore needs the bytes, a 64th of them more for the file system's own
// records, and a block for each file, the folder and 16 for registering the
// user. Each line gives the room just enough and one byte too little; the
// margin grows with the backup, so a fixed one fails here at one end or the
// other.
TEST_F(UserArchiveTest, TheRoomARestoreNeedsGrowsWithTheBackup) {
    struct Case {
        std::vector<std::uint64_t> sizes; // the first is User.nud
        std::uint64_t block;
        std::uint64_t needed; // worked out by hand
    };
    const Case cases[] = {
        // 0 + 0 + 18 blocks of 4096
        {{0}, 4096, 73728},
        // 6,400 + 100 + 18 x 4,096
        {{6400}, 4096, 80228},
        // 6,400 + 100 + 18 x 512
        {{6400}, 512, 15716},
        // 6,400 + 100 + 18 x 65,536
        {{6400}, 65536, 1186148},
        // three empty files: 20 blocks
        {{0, 0, 0}, 4096, 81920},
        // 8 MiB + 128 KiB + 18 x 4,096
        {{8 * MiB}, 4096, 8593408},
        // 3 x 2 MiB: 6 MiB + 96 KiB + 20 x 4,096
        {{2 * MiB, 2 * MiB, 2 * MiB}, 4096, 6471680},
    };
    for (const Case& c : cases) {
        std::vector<ZipEntry> entries;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            entries.push_back(zerosEntry(i == 0 ? "User.nud" : std::to_string(i) + ".dat", c.sizes[i]));
        const std::string what = std::to_string(c.sizes.size()) + " files from " +
                                 std::to_string(c.sizes[0]) + " bytes, block " + std::to_string(c.block) +
                                 ", free ";
        EXPECT_STREQ(nameOf(extract(entries, {c.needed, c.block})), "Done") << what << c.needed;
        EXPECT_EQ(written().size(), c.sizes.size()) << what << c.needed;
        EXPECT_STREQ(nameOf(extract(entries, {c.needed - 1, c.block})), "NoRoom") << what << c.needed - 1;
        EXPECT_TRUE(written().empty()) << what << c.needed - 1;
    }
    // Room for the bytes, every block and 64 KiB more is not enough for
    // 8 MiB, whose records alone take 128 KiB.
    EXPECT_STREQ(nameOf(extract({zerosEntry("User.nud", 8 * MiB)}, {8 * MiB + 73728 + 65536, 4096})),
                 "NoRoom");
}

// Entries may state more than any diary holds: the room refuses them when it
// runs out first, the fixed limit of 4 GiB (passed at the 66th entry of
// 63 MiB) when the room is larger. Either way before anything is written.
TEST_F(UserArchiveTest, EntriesThatStateTooMuchAreRefusedBeforeAnythingIsWritten) {
    std::vector<ZipEntry> entries{storedEntry("User.nud", "[USER]")};
    ZipEntry claiming = zerosEntry("", 1);
    claiming.size = 63 * MiB;
    for (int i = 1; i <= 2200; ++i) {
        claiming.name = std::to_string(i) + ".dat";
        entries.push_back(claiming);
    }
    struct Case {
        const char* what;
        Room room;
        const char* expected;
    };
    const Case cases[] = {
        {"a disk of 1 GiB", {1024 * MiB, 4096}, "NoRoom"},
        {"a disk of 64 GiB", {65536 * MiB, 4096}, "Failed"},
        {"a disk of unknown room", {}, "Failed"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(nameOf(extract(entries, c.room)), c.expected) << c.what;
        EXPECT_TRUE(written().empty()) << c.what;
    }
}

} // namespace
