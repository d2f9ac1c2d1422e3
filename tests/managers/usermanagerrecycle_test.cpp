// The recycle bin and the deletion of logs.
#include "common/tempfolder.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/clock.h"
#include "toolkit/datetime.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/units.h"
#include "toolkit/valueevent.h"
#include "usermanagertestutil.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace UserManagerLogsTesting;

// ---- The recycle bin ----

TEST_F(UserManagerLogsTest, RecycleAndRestoreKeepLogIndexAndFileInStep) {
    UserManager& um = openManager();
    // Downloads get ids in the order they arrive, so days 1, 2 and 3 become logs 1, 2 and 3, the
    // ids used in the events below.
    for (int day = 1; day <= 3; ++day)
        ASSERT_TRUE(download(um, at(2023, 10, day, 7)));
    Published published;

    // The event does its work while it is being constructed, so the result can be checked on the
    // very next line.
    TValueEvent<LogsRecycled> recycle(LogsRecycled{{1, 3}});
    EXPECT_EQ(published.refreshViews, 1);
    // Checks one log in the three places that hold its state: the log file, the stored index and
    // the descriptors in memory. The last comparison covers the whole list, so a slip in another
    // log's entry fails here too.
    const auto expectState = [&](int id, int state) {
        SCOPED_TRACE(id);
        EXPECT_EQ(onDisk(id, &TrainingLog::recycledState), state);
        const auto stored = storedIndex();
        const auto it = std::find_if(stored.begin(), stored.end(), [id](auto& d) { return d.logId == id; });
        // Must stop here on a missing id, because the next line dereferences the iterator.
        ASSERT_NE(it, stored.end());
        EXPECT_EQ(it->recycled, state);
        EXPECT_EQ(um.getLogDescriptors().get(), stored);
    };
    expectState(1, 1);
    expectState(2, 0);
    expectState(3, 1);

    // The 42 put in beforehand shows that the query appends to the caller's list and does not
    // clear it.
    std::vector<int> bin{42};
    TValueEvent<QueryRecycledLogs> query(QueryRecycledLogs{&bin});
    EXPECT_EQ(bin, (std::vector<int>{42, 1, 3}));

    TValueEvent<LogsRestored> restore(LogsRestored{{1}});
    EXPECT_EQ(published.refreshViews, 2);
    expectState(1, 0);
    expectState(3, 1);
    // Since the query appends, the old ids have to go first; otherwise the list would read 42, 1,
    // 3, 3.
    bin.clear();
    TValueEvent<QueryRecycledLogs> query2(QueryRecycledLogs{&bin});
    EXPECT_EQ(bin, std::vector<int>{3});

    // Again and again: the round trip is repeatable.
    TValueEvent<LogsRecycled> recycle2(LogsRecycled{{1}});
    // Log 3 is still recycled from the first event and log 1 from the line above, so this one list
    // empties the bin.
    TValueEvent<LogsRestored> restore2(LogsRestored{{1, 3}});
    expectState(1, 0);
    expectState(3, 0);
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"1.dat", "2.dat", "3.dat"}));

    // An empty list changes nothing and still refreshes once.
    TValueEvent<LogsRecycled> nothing(LogsRecycled{{}});
    // Three recycle and two restore events make five, one refresh for each event whatever the
    // length of its list; the queries add none.
    EXPECT_EQ(published.refreshViews, 5);
}

TEST_F(UserManagerLogsTest, RecyclingAnIdWithoutDescriptorMakesNoFile) {
    UserManager& um = openManager();
    ASSERT_TRUE(download(um, at(2023, 10, 1, 7)));
    const auto before = storedIndex();
    Published published;
    // The unknown id comes first, so log 1 is reached only if the loop carries on after skipping
    // 42.
    TValueEvent<LogsRecycled> recycle(LogsRecycled{{42, 1}});
    TValueEvent<LogsRestored> restore(LogsRestored{{43}});
    EXPECT_EQ(published.refreshViews, 2);
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"1.dat"});
    EXPECT_EQ(occurrences("Log without descriptor skipped. ID: 42\n"), 1);
    EXPECT_EQ(occurrences("Log without descriptor skipped. ID: 43\n"), 1);
    EXPECT_EQ(onDisk(1, &TrainingLog::recycledState), 1) << "the other id of the list is recycled";
}

TEST_F(UserManagerLogsTest, DeletingRemovesFileAndDescriptorAndTheIdIsNeverReused) {
    UserManager& um = openManager();
    ASSERT_TRUE(download(um, at(2023, 11, 1, 7)));
    ASSERT_TRUE(download(um, at(2023, 11, 2, 7)));
    TValueEvent<LogsRecycled> recycle(LogsRecycled{{2}});

    // Created after the recycle event, whose refresh would otherwise be counted with the deletion.
    Published published;
    TValueEvent<LogsDeleted> del(LogsDeleted{{2}});
    EXPECT_EQ(published.refreshViews, 0);
    EXPECT_EQ(published.refreshWindows, 0);
    EXPECT_FALSE(fs::exists(logFile(2)));
    EXPECT_EQ(idsOf(storedIndex()), std::vector<int>{1});
    EXPECT_EQ(idsOf(um.getLogDescriptors().get()), std::vector<int>{1});
    // The pointers returned by the downloads were temporaries and are gone by now, so the deletion
    // finds no other holder to report.
    EXPECT_EQ(occurrences("use_count"), 0);

    // The deleted log's start is free again; its id is not.
    auto again = download(um, at(2023, 11, 2, 7));
    ASSERT_TRUE(again);
    // Ids 1 and 2 were handed out before, and the counter does not step back when log 2 goes, so
    // the next one is 3.
    EXPECT_EQ(again->logId()->get(), 3);

    // A log in the diary can be deleted as well.
    TValueEvent<LogsDeleted> del1(LogsDeleted{{1}});
    // Log 1 was never in the recycle bin, so deletion does not depend on the recycled state.
    EXPECT_EQ(idsOf(storedIndex()), std::vector<int>{3});
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"3.dat"});
}

TEST_F(UserManagerLogsTest, DeletedUnsavedLogsLeaveNoOrphanFile) {
    {
        UserManager& um = openManager();
        // "Create log" closed without saving: created, never saved, deleted.
        auto fresh = um.createLog(NewLogHeader{1.0, 0, 0, 0, at(2023, 12, 1, 9)});
        ASSERT_TRUE(fresh);
        fresh->duration()->set(600);
        fresh.reset(); // only the cache holds it now
        // Saved once, changed afterwards, deleted with the change pending.
        auto edited = download(um, at(2023, 12, 2, 9));
        ASSERT_TRUE(edited);
        edited->duration()->set(999);
        edited.reset();
        // The unsaved log took id 1 when it was created, so the downloaded one is 2.
        TValueEvent<LogsDeleted> del(LogsDeleted{{1, 2}});
        EXPECT_TRUE(storedIndex().empty());
        // Another user opens: the cache lets go of everything it still holds.
        um.openUser(userFolder, true);
    }
    // Destroying the manager is the last chance for a pending change to be written, so the folder
    // is listed only afterwards.
    manager.reset();
    EXPECT_TRUE(dataFiles().empty());
    EXPECT_EQ(occurrences("use_count"), 0);
}

TEST_F(UserManagerLogsTest, DeletingALogHeldElsewhereIsReportedAndStillDone) {
    UserManager& um = openManager();
    auto held = download(um, at(2023, 12, 5, 9)); // an open details window
    ASSERT_TRUE(held);
    ASSERT_TRUE(download(um, at(2023, 12, 6, 9)));

    TValueEvent<LogsDeleted> del(LogsDeleted{{1}});
    // The report does not stop the deletion: file and index entry are gone in the checks that
    // follow.
    EXPECT_EQ(occurrences("log.use_count()==1"), 1);
    EXPECT_FALSE(fs::exists(logFile(1)));
    EXPECT_EQ(idsOf(storedIndex()), std::vector<int>{2});

    // The window edits and stores its log after all: nothing comes back.
    held->duration()->set(1234);
    // The event carries a raw pointer, so the log must stay alive until the event has been
    // handled; only then is the last reference dropped.
    TValueEvent<StoreLog> store(StoreLog{held.get()});
    held.reset();
    manager.reset();
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"2.dat"});
}

TEST_F(UserManagerLogsTest, WithoutAnOpenUserEverythingIsRefusedOrIgnored) {
    // No user is open: a file of the working folder must not be touched.
    const fs::path before = fs::current_path();
    // Without a user folder, a bare name such as 5.dat would resolve against the working folder,
    // so the test moves there and plants that file.
    fs::current_path(dir);
    std::ofstream(dir / "5.dat") << "keep";
    {
        manager = std::make_unique<UserManager>();
        Published published;
        TValueEvent<LogsDeleted> del(LogsDeleted{{5}});
        TValueEvent<LogsRecycled> recycle(LogsRecycled{{5}});
        TValueEvent<LogsRestored> restore(LogsRestored{{5}});
        // The 1 must survive both queries, which shows that they neither add to the list nor clear
        // it.
        std::vector<int> ids{1};
        TValueEvent<QueryRecycledLogs> bin(QueryRecycledLogs{&ids});
        TValueEvent<QueryLogIds> period(QueryLogIds{at(2000, 1, 1), at(2030, 1, 1), &ids});
        TValueEvent<TimeWindow> window(TimeWindow{at(2000, 1, 1), at(2030, 1, 1)});
        EXPECT_EQ(ids, std::vector<int>{1});
        EXPECT_EQ(published.refreshViews, 0);
        EXPECT_TRUE(published.idLists.empty());
        EXPECT_FALSE(manager->createLog(NewLogHeader{1.0, 0, 0, 0, at(2023, 1, 1)}));
        // Destroyed while the working folder is still the test's own, so a file written on the way
        // out would show up in the count below.
        manager.reset();
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(dir / "5.dat"));
    // Expects 5.dat and one other entry, plus the error log if it was written; a further file
    // would break the sum.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              std::ptrdiff_t(2) + (fs::exists(dir / ErrorLog::FILE_NAME) ? 1 : 0));

    // The descriptor operations refuse as well.
    UserManagerImp bare;
    // No user was opened on this object, so neither the descriptors nor the start times may gain
    // an entry.
    seam(bare).addLogDescriptor(1, at(2023, 1, 1), 1.0);
    seam(bare).updateLogDescriptor(1, at(2023, 1, 2), 1.0);
    seam(bare).removeLogDescriptor(1);
    EXPECT_TRUE(seam(bare).logDescriptors().get().empty());
    EXPECT_TRUE(seam(bare).startTimes().empty());
}

} // namespace
