// A new log that takes the place of a stored one, and what a replace cut
// short leaves for the next opening of the user.
#include "common/tempfolder.h"
#include "managers/usermanager/replacejournal.h"
#include "managers/usermanager/usermanager.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/valueevent.h"
#include "usermanagertestutil.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace UserManagerLogsTesting;

TEST_F(UserManagerLogsTest, AReplacementMayTakeOnlyTheStartOfTheLogItReplaces) {
    UserManager& um = openManager();
    const time_type first = at(2024, 7, 1, 9);
    ASSERT_TRUE(download(um, first));
    ASSERT_TRUE(download(um, at(2024, 7, 2, 9)));
    const NewLogHeader header{1.0, 0, 0, 0, first};
    EXPECT_FALSE(um.createReplacement(header, 2)) << "log 2 has another start";
    EXPECT_FALSE(um.createReplacement(header, 99)) << "no log 99";
    auto replacement = um.createReplacement(header, 1);
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->logId()->get(), 3);
    // Not in the index until it is stored; the counter is on disk already.
    EXPECT_EQ(idsOf(storedIndex()), (std::vector<int>{1, 2}));
    EXPECT_EQ(idsOf(um.getLogDescriptors().get()), (std::vector<int>{1, 2}));
    EXPECT_EQ(um.storeNewLog(replacement), 0);
    // Stored, it takes the old log's place in one write; the old file stays
    // until the old log is deleted, and the start is not free a third time.
    // Until then the replace's note names the two.
    EXPECT_EQ(idsOf(storedIndex()), (std::vector<int>{3, 2}));
    EXPECT_EQ(idsOf(um.getLogDescriptors().get()), (std::vector<int>{3, 2}));
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{ReplaceJournal::FILE_NAME, "1.dat", "2.dat", "3.dat"}));
    EXPECT_FALSE(um.createReplacement(header, 1));
    replacement.reset();
    TValueEvent<LogsDeleted> deleted(LogsDeleted{{1}});
    EXPECT_EQ(idsOf(storedIndex()), (std::vector<int>{3, 2}));
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"2.dat", "3.dat"}));
    EXPECT_FALSE(um.createLog(header));
}

// A replace cut short at any of its steps leaves, at the next opening, the
// old log or the new one, each file in the index, and every file it did not
// write down as it was: a log file the index does not know and the user's own.
TEST_F(UserManagerLogsTest, OpeningAfterAReplaceCutShortRemovesOnlyTheFileItLeft) {
    struct Case {
        const char* what;
        std::function<void(UserManager&, const std::shared_ptr<TrainingLog>&)> cut;
        std::vector<std::string> files;
        std::vector<int> index;
    };
    const Case cases[] = {
        {"before the new log was written",
         [](UserManager&, const std::shared_ptr<TrainingLog>&) {},
         {"1.dat", "2.dat", "7.dat", "notes.txt"},
         {1, 2}},
        {"before the index took the new log",
         [](UserManager&, const std::shared_ptr<TrainingLog>& log) { ASSERT_TRUE(log->save()); },
         {"1.dat", "2.dat", "7.dat", "notes.txt"},
         {1, 2}},
        {"before the old log was deleted",
         [](UserManager& um, const std::shared_ptr<TrainingLog>& log) { ASSERT_EQ(um.storeNewLog(log), 0); },
         {"2.dat", "3.dat", "7.dat", "notes.txt"},
         {3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager.reset();
        fs::remove_all(dir / "Anna");
        fs::create_directories(dir / "Anna");
        seedUser(1, {});
        UserManager& um = openManager();
        const time_type first = at(2024, 7, 1, 9);
        ASSERT_TRUE(download(um, first));
        ASSERT_TRUE(download(um, at(2024, 7, 2, 9)));
        const std::string stray = readBytes(logFile(2));
        writeBytes(logFile(7), stray);
        writeBytes(userFolder + "notes.txt", "the user's own");
        auto replacement = um.createReplacement(NewLogHeader{1.0, 0, 0, 0, first}, 1);
        ASSERT_TRUE(replacement);
        c.cut(um, replacement);
        // Nothing more of the replace reaches the disk.
        replacement->discardChanges();
        replacement.reset();
        manager.reset();

        openManager();
        EXPECT_EQ(dataFiles(), c.files);
        EXPECT_EQ(idsOf(storedIndex()), c.index);
        EXPECT_EQ(readBytes(logFile(7)), stray);
        EXPECT_EQ(readBytes(userFolder + "notes.txt"), "the user's own");
    }
}

} // namespace
