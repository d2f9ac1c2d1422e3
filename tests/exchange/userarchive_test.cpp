#include "common/tempfolder.h"
#include "exchange/exchangedialogs.h"
#include "exchange/userarchive.h"
#include "exchange/zipbuilder.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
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
