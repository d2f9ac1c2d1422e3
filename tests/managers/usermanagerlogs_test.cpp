/*
 * Exercises how the user manager keeps its index of training logs in step with the log files and
 * with its lookup of taken starts. createLog gives a log its id and enters it in the index; the
 * caller then saves it, or hands it to storeNewLog, which withdraws the entry if the write fails.
 * Requests travel as TValueEvent objects that are handled during their construction, so results
 * can be checked on the next line. A time window is answered by a published list, which a
 * Published object must already be there to record, while a period query appends ids to the
 * caller's vector. The later tests cap the file size to make writes fail.
 */
#include "common/filesizelimit.h"
#include "common/tempfolder.h"
#include "managers/popupmessagemanager.h"
#include "managers/selectionmanager.h"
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
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// ---- The log index and the time-window queries ----

// Log k starts on day (7k mod 50) after 1 March 2023 at 10:k, so creation order
// and start order differ and every day from 1 March to 19 April holds one log.
time_type fiftyStart(int k) {
    // 7 and 50 share no factor, so the offsets run through 0 to 49 once each. Log k=3 has offset
    // 21 and starts on 22 March at 10:03; k=5 has offset 35 and starts on 5 April at 10:05.
    const int offset = (k * 7) % 50;
    return offset < 31 ? at(2023, 3, offset + 1, 10, k) : at(2023, 4, offset - 30, 10, k);
}

// Ids follow the order of creation, and both kinds of query must answer in that order, the order
// of the index, rather than sorted by start.
TEST_F(UserManagerLogsTest, DownloadedLogsReachTheViewsInIndexOrder) {
    UserManager& um = openManager();
    ICreateLog& creator = um;
    for (int k = 0; k < 50; ++k) {
        auto log = download(creator, fiftyStart(k));
        ASSERT_TRUE(log);
        EXPECT_EQ(log->logId()->get(), k + 1);
    }
    ASSERT_EQ(um.getLogDescriptors().get().size(), 50u);
    // The index in memory and the one on disk must agree after the downloads, without any further
    // save.
    EXPECT_EQ(um.getLogDescriptors().get(), storedIndex());

    // 10 to 19 March 10:xx: the days at offsets 9 to 18 (the 20th starts after 00:00).
    Published published;
    TValueEvent<TimeWindow> window(TimeWindow{at(2023, 3, 10), at(2023, 3, 20)});
    std::vector<int> expected;
    for (int k = 0; k < 50; ++k) {
        const int offset = (k * 7) % 50;
        if (offset >= 9 && offset <= 18)
            expected.push_back(k + 1);
    }
    ASSERT_EQ(expected.size(), 10u);
    ASSERT_EQ(published.logs.size(), 1u);
    EXPECT_EQ(published.logs[0], expected);
    EXPECT_FALSE(std::is_sorted(expected.begin(), expected.end(), [](int a, int b) {
        return SwToolkit::CompareTimeType(fiftyStart(a - 1), fiftyStart(b - 1)) < 0;
    })) << "creation order must differ from start order for this test to mean anything";

    // The period query ends at the end of its last day, so the 20th is in: 11.
    std::vector<int> ids{-5};
    TValueEvent<QueryLogIds> query(QueryLogIds{at(2023, 3, 10), at(2023, 3, 20), &ids});
    // The vector already held -5 and the query appends to it: 11 ids found plus the one that was
    // there make 12.
    EXPECT_EQ(ids.size(), 12u);
    EXPECT_EQ(ids.front(), -5);

    // Bounds are inclusive to the millisecond: exactly the starts of two logs.
    TValueEvent<TimeWindow> exact(TimeWindow{fiftyStart(3), fiftyStart(5)}); // offsets 21 and 35
    ASSERT_EQ(published.logs.size(), 2u);
    std::vector<int> between;
    for (int k = 0; k < 50; ++k) {
        const int offset = (k * 7) % 50;
        if (offset >= 21 && offset <= 35 && SwToolkit::CompareTimeType(fiftyStart(k), fiftyStart(5)) <= 0 &&
            SwToolkit::CompareTimeType(fiftyStart(k), fiftyStart(3)) >= 0)
            between.push_back(k + 1);
    }
    EXPECT_EQ(published.logs[1], between);
    // Ids 4 and 6 are the logs k=3 and k=5, whose starts are the two bounds themselves. An
    // exclusive comparison at either end would lose one of them.
    EXPECT_NE(std::find(between.begin(), between.end(), 4), between.end());
    EXPECT_NE(std::find(between.begin(), between.end(), 6), between.end());

    // A window that holds no log publishes an empty list.
    TValueEvent<TimeWindow> empty(TimeWindow{at(2022, 1, 1), at(2022, 2, 1)});
    ASSERT_EQ(published.logs.size(), 3u);
    EXPECT_TRUE(published.logs[2].empty());
}

// A start identifies a log down to the millisecond, so a second log with the same start is
// refused.
TEST_F(UserManagerLogsTest, DuplicateStartIsRefusedAlsoForRecycledLogs) {
    UserManager& um = openManager();
    const time_type start = at(2023, 5, 4, 7, 30, 0, 250);
    auto first = download(um, start);
    ASSERT_TRUE(first);
    EXPECT_EQ(textOf(first->logName()), "1.dat");
    // The refusal must come before an id is spent: the stored next index stays at 2.
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, start}));
    EXPECT_EQ(storedNextLogIndex(), 2);

    // Recycling marks the log but leaves its descriptor in the index, so its start remains taken.
    TValueEvent<LogsRecycled> recycle(LogsRecycled{{1}});
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, start}));
    EXPECT_EQ(storedNextLogIndex(), 2);
    EXPECT_EQ(um.getLogDescriptors().get().size(), 1u);
    EXPECT_EQ(errorLog().find("error"), std::string::npos) << "a duplicate leaves no trace line";

    // One millisecond later is another log.
    auto second = download(um, at(2023, 5, 4, 7, 30, 0, 251));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->logId()->get(), 2);
}

// createLog checks each part of the start and names the one that is wrong. A refused start adds no
// descriptor and uses up no id.
TEST_F(UserManagerLogsTest, ImpossibleStartsAreRefusedWithATraceLine) {
    UserManager& um = openManager();
    struct Case {
        time_type start;
        const char* trace;
    };
    // Each start has a single bad part, so one trace line is expected. The February cases cover
    // the leap year rule: 2023 has no 29th, and neither has 1900, a century year not divisible by
    // 400, whereas 2000 passes further down.
    const Case cases[] = {
        {at(1899, 12, 31, 12), "Year error: 1899"},
        {at(2100, 1, 1), "Year error: 2100"},
        {at(2023, 0, 1), "Month error: 0"},
        {at(2023, 13, 1), "Month error: 13"},
        {at(2023, 1, 0), "Day error: 0"},
        {at(2023, 1, 32), "Day error: 32"},
        {at(2023, 2, 31), "Day error: 31"},
        {at(2023, 2, 29), "Day error: 29"},
        {at(1900, 2, 29), "Day error: 29"},
        {at(2023, 4, 31), "Day error: 31"},
        {at(2023, 1, 1, 24), "Hour error: 24"},
        {at(2023, 1, 1, -1), "Hour error: -1"},
        {at(2023, 1, 1, 0, 60), "Minute error: 60"},
        {at(2023, 1, 1, 0, 0, 60), "Second error: 60"},
        {at(2023, 1, 1, 0, 0, 0, 1000), "Millisecond error: 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        // Some lines are expected from two cases, such as day 31 in February and in April, so the
        // count is compared with the one before. The newline makes the whole number match instead
        // of its first digits.
        const int before = occurrences(std::string(c.trace) + "\n");
        EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, c.start}));
        EXPECT_EQ(occurrences(std::string(c.trace) + "\n"), before + 1);
    }
    EXPECT_TRUE(um.getLogDescriptors().get().empty());
    EXPECT_EQ(storedNextLogIndex(), 1);

    // The edges that are real instants pass.
    for (const time_type& ok :
         {at(2024, 2, 29, 23, 59, 59, 999), at(2000, 2, 29), at(1900, 1, 1), at(2099, 12, 31)})
        EXPECT_TRUE(download(um, ok));
    // Four accepted logs took ids 1 to 4. The fifteen refusals before them left no gap.
    EXPECT_EQ(storedNextLogIndex(), 5);
}

// The logs at .500 and .999 of the last second tell an end on the last millisecond from one on the
// last full second. Log 4, one millisecond after that end, must stay out.
TEST_F(UserManagerLogsTest, PeriodQueryReachesTheLastMillisecondOfItsDay) {
    UserManager& um = openManager();
    ASSERT_TRUE(download(um, at(2023, 3, 31, 8)));               // 1
    ASSERT_TRUE(download(um, at(2023, 3, 31, 23, 59, 59, 500))); // 2
    ASSERT_TRUE(download(um, at(2023, 3, 31, 23, 59, 59, 999))); // 3
    ASSERT_TRUE(download(um, at(2023, 4, 1)));                   // 4
    ASSERT_TRUE(download(um, at(2023, 3, 1)));                   // 5: exactly the start

    std::vector<int> ids;
    TValueEvent<QueryLogIds> query(QueryLogIds{at(2023, 3, 1), at(2023, 3, 31), &ids});
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 5}));

    // The window compares with the end as given: 31 March 00:00 leaves that day out.
    Published published;
    TValueEvent<TimeWindow> window(TimeWindow{at(2023, 3, 1), at(2023, 3, 31)});
    ASSERT_EQ(published.logs.size(), 1u);
    EXPECT_EQ(published.logs[0], std::vector<int>{5});

    // A recycled log is still in the window but no longer in the period.
    TValueEvent<LogsRecycled> recycle(LogsRecycled{{5}});
    TValueEvent<TimeWindow> again(TimeWindow{at(2023, 3, 1), at(2023, 3, 31)});
    EXPECT_EQ(published.logs.back(), std::vector<int>{5});
    // The query appends, so the ids of the first query have to be cleared before the second.
    ids.clear();
    TValueEvent<QueryLogIds> query2(QueryLogIds{at(2023, 3, 1), at(2023, 3, 31), &ids});
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
}

// A log carrying the failure date is an ordinary entry for the time window, but a period query
// takes its descriptor out of the index, in memory and on disk, whatever period was asked for. The
// log's own file is not touched.
TEST_F(UserManagerLogsTest, FailureDateDescriptorIsDroppedByThePeriodQueryAndItsFileStays) {
    UserManager& um = openManager();
    ASSERT_TRUE(download(um, at(2023, 6, 1, 9)));
    ASSERT_TRUE(download(um, SwToolkit::FailureDate()));
    ASSERT_TRUE(fs::exists(logFile(2)));

    Published published;
    // The failure date lies within this window, so log 2 is found here, before the period query
    // below drops it.
    TValueEvent<TimeWindow> window(TimeWindow{at(2006, 1, 1), at(2006, 1, 2)});
    ASSERT_EQ(published.idLists.size(), 1u);
    EXPECT_EQ(published.idLists[0], std::vector<int>{2});

    std::vector<int> ids;
    TValueEvent<QueryLogIds> query(QueryLogIds{at(2023, 1, 1), at(2023, 12, 31), &ids});
    EXPECT_EQ(ids, std::vector<int>{1});
    EXPECT_EQ(occurrences("Log with failure date will be removed\n"), 1);
    EXPECT_EQ(occurrences("ID: 2\n"), 1);
    EXPECT_EQ(idsOf(storedIndex()), std::vector<int>{1});
    EXPECT_EQ(idsOf(um.getLogDescriptors().get()), std::vector<int>{1});
    EXPECT_TRUE(fs::exists(logFile(2)));

    // Only once: the next query finds nothing to remove.
    TValueEvent<QueryLogIds> query2(QueryLogIds{at(2023, 1, 1), at(2023, 12, 31), &ids});
    EXPECT_EQ(occurrences("Log with failure date will be removed\n"), 1);
}

TEST_F(UserManagerLogsTest, ImpossibleStoredStartsNeverReachTheQueries) {
    // Written by an older program: 31 February would convert to the failure date.
    LogDescriptor bad;
    bad.logId = 1;
    bad.startTime = at(2006, 2, 31, 11, 11, 11, 11);
    LogDescriptor hour24 = bad;
    hour24.logId = 2;
    hour24.startTime = at(2006, 1, 1, 24);
    seedUser(3, {bad, hour24});
    // Opening a user drops descriptors that have no file, so both ids need one. Its content does
    // not matter to this test.
    for (int id : {1, 2})
        std::ofstream(logFile(id)) << "x";
    UserManager& um = openManager();
    ASSERT_EQ(um.getLogDescriptors().get().size(), 2u);

    Published published;
    // The window spans both the dates as written and the failure date, so an impossible start
    // would show up here if it were converted and compared.
    TValueEvent<TimeWindow> window(TimeWindow{at(2000, 1, 1), at(2010, 1, 1)});
    ASSERT_EQ(published.idLists.size(), 1u);
    EXPECT_TRUE(published.idLists[0].empty());
    std::vector<int> ids;
    TValueEvent<QueryLogIds> query(QueryLogIds{at(2000, 1, 1), at(2010, 1, 1), &ids});
    EXPECT_TRUE(ids.empty());
    // Unlike a log that really carries the failure date, these are passed over and not removed by
    // the period query.
    EXPECT_EQ(um.getLogDescriptors().get().size(), 2u) << "they stay in the index";
}

TEST_F(UserManagerLogsTest, AWindowNoViewHasSetHoldsNoLogAndTracesNoDateError) {
    UserManager& um = openManager();
    ICreateLog& creator = um;
    // A bound taken as it is would become the failure date and take this log in.
    ASSERT_TRUE(download(creator, SwToolkit::FailureDate()));
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(download(creator, fiftyStart(k)));

    Published published;
    const time_type zero{};
    // Each case would take in the failure date log if a zero bound were converted: the first would
    // run from that date to itself, the second from it to 2023, the third from 2000 up to it.
    // Bounds are inclusive, so even the first would find the log.
    const struct {
        const char* name;
        TimeWindow window;
    } cases[] = {
        {"both bounds zero", {zero, zero}},
        {"zero start", {zero, at(2023, 3, 1)}},
        {"zero end", {at(2000, 1, 1), zero}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = published.idLists.size();
        TValueEvent<TimeWindow> window(c.window);
        ASSERT_EQ(published.idLists.size(), before + 1) << "an empty list is still published";
        EXPECT_TRUE(published.idLists.back().empty());
    }
    // What a download's refresh meets when no view has set a bound yet.
    {
        // This SelectionManager is new and has been given no window. The refresh makes it publish
        // the bounds it holds, and one more empty list must follow.
        SelectionManager selection;
        TValueEvent<RefreshTimeWindow> refresh(RefreshTimeWindow{});
    }
    ASSERT_EQ(published.idLists.size(), std::size(cases) + 1);
    EXPECT_TRUE(published.idLists.back().empty());
    EXPECT_EQ(occurrences("Date error"), 0) << errorLog();

    // A real window still finds all four.
    TValueEvent<TimeWindow> all(TimeWindow{at(2000, 1, 1), at(2024, 1, 1)});
    EXPECT_EQ(published.idLists.back(), (std::vector<int>{1, 2, 3, 4}));
}

// The index holds the ids 1, 2, 1 in that order. The window's list names an id once, at its first
// place, while the period query adds one id for each matching descriptor.
TEST_F(UserManagerLogsTest, ARepeatedIdIsPublishedOnceButCountedTwiceByThePeriod) {
    LogDescriptor a;
    a.logId = 1;
    a.startTime = at(2023, 3, 5, 10);
    LogDescriptor b = a;
    b.startTime = at(2023, 3, 6, 10);
    LogDescriptor c = a;
    c.logId = 2;
    c.startTime = at(2023, 3, 7, 10);
    seedUser(3, {a, c, b});
    // Two files are enough for the three descriptors, because both entries with id 1 refer to the
    // same file. Without them, opening would drop the entries.
    for (int id : {1, 2}) {
        TrainingLog log(userFolder + std::to_string(id));
        log.logId()->set(id);
        ASSERT_TRUE(log.save());
    }
    openManager();
    Published published;
    TValueEvent<TimeWindow> window(TimeWindow{at(2023, 3, 1), at(2023, 3, 31)});
    ASSERT_EQ(published.idLists.size(), 1u);
    EXPECT_EQ(published.idLists[0], (std::vector<int>{1, 2}));
    std::vector<int> ids;
    TValueEvent<QueryLogIds> query(QueryLogIds{at(2023, 3, 1), at(2023, 3, 31), &ids});
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 1}));
}

// Opening compares the index with the folder and writes the shortened index back. Ids are not
// handed out again: the next index stays at 5 although id 4 has become unused.
TEST_F(UserManagerLogsTest, OpeningDropsDescriptorsWhoseFileIsMissing) {
    LogDescriptor kept;
    kept.logId = 3;
    kept.startTime = at(2023, 2, 1, 6);
    LogDescriptor lost;
    lost.logId = 4;
    lost.startTime = at(2023, 2, 2, 6);
    seedUser(5, {kept, lost});
    {
        TrainingLog log(userFolder + "3");
        log.startTime()->set(kept.startTime);
        ASSERT_TRUE(log.save());
    }
    EXPECT_EQ(storedNextLogIndex(), 5);
    UserManager& um = openManager();
    EXPECT_EQ(storedNextLogIndex(), 5);
    EXPECT_EQ(idsOf(um.getLogDescriptors().get()), std::vector<int>{3});
    EXPECT_EQ(idsOf(storedIndex()), std::vector<int>{3});
    EXPECT_EQ(occurrences("Log not found. Descriptor removed. Logname:" + logFile(4) + "\n"), 1);
    EXPECT_EQ(occurrences("Log not found."), 1);

    // The duplicate test knows the opened index: 3's start is taken, 4's is free.
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, kept.startTime}));
    auto log = download(um, lost.startTime);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->logId()->get(), 5);
}

// ---- Creating and storing logs ----

TEST_F(UserManagerLogsTest, CreatedLogCarriesItsIdentityAndTheUsersValues) {
    // The Imp is opened here instead of the plain manager because its device values and default
    // activities have to be set directly.
    UserManagerImp& um = openImp();
    seam(um).deviceValues().weight().set(72.5);
    seam(um).deviceValues().activityLevel().set(6.5);
    seam(um).deviceValues().maxHr().set(190);
    seam(um).deviceValues().deviceVersion().set("Q5 1.2");
    seam(um).deviceValues().sdkVersion().set("3.4");
    ActivityDataType foot, bike, gps;
    foot.id = 7;
    bike.id = 8;
    gps.id = -1; // a default set to none
    seam(um).activities().footActivity().set(foot);
    seam(um).activities().bikeActivity().set(bike);
    seam(um).activities().gpsActivity().set(gps);

    struct Case {
        int foot, bike, gpsDist;
        double te;
        int activity;
        double storedTe; // what the log accepted, and so the index
    };
    // The first distance above zero decides the activity, in the order foot, bike, GPS: with 100
    // on foot and 200 by bike it is 7. A GPS distance alone gives that default, here -1, and no
    // distance at all gives 1. A training effect outside 0 to 5 is refused and not clamped, so 7.0
    // is stored as 0.0.
    const Case cases[] = {
        {100, 200, 0, 2.5, 7, 2.5}, {0, 200, 300, 5.0, 8, 5.0}, {0, 0, 300, 0.0, -1, 0.0},
        {0, 0, 0, 7.0, 1, 0.0},     {0, 0, 0, -1.0, 1, 0.0},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        // The id also serves as the day, which gives each case its own start and keeps the
        // duplicate test out of the way.
        const time_type start = at(2023, 7, id, 18, 5, 0, 120);
        auto log = um.createLog(NewLogHeader{c.te, c.foot, c.bike, c.gpsDist, start});
        ASSERT_TRUE(log);
        EXPECT_EQ(log->logId()->get(), id);
        EXPECT_EQ(textOf(log->logName()), std::to_string(id) + ".dat");
        EXPECT_EQ(log->startTime()->get(), start);
        EXPECT_EQ(log->recycledState()->get(), 0);
        EXPECT_DOUBLE_EQ(log->trainingEffect()->get(), c.storedTe);
        EXPECT_DOUBLE_EQ(log->logWeight()->get(), 72.5);
        EXPECT_DOUBLE_EQ(log->activityLevel()->get(), 6.5);
        EXPECT_EQ(log->logFbMaxHr()->get(), 190);
        EXPECT_EQ(textOf(log->deviceVersion()), "Q5 1.2");
        EXPECT_EQ(textOf(log->trainingSdkVersion()), "3.4");
        EXPECT_EQ(log->feeling()->get(), 3);
        EXPECT_EQ(log->activityId()->get(), c.activity);
        EXPECT_FALSE(fs::exists(logFile(id))) << "the caller saves it";

        // The index is written by createLog itself, before the log has a file. The effect in it is
        // the one that the log accepted, not the one in the header.
        const auto index = storedIndex();
        ASSERT_EQ(index.size(), static_cast<std::size_t>(id));
        EXPECT_EQ(index.back().logId, id);
        EXPECT_EQ(index.back().recycled, 0);
        EXPECT_EQ(index.back().startTime, start);
        EXPECT_DOUBLE_EQ(index.back().trainingEffect, c.storedTe);
        EXPECT_EQ(seam(um).logDescriptors().get(), index);
        EXPECT_EQ(storedNextLogIndex(), id + 1);
        ++id;
    }
}

// The cache may drop its entry for a log, but the object has to stay valid for as long as the
// caller's pointer exists. An edit and a save after 300 other ids have passed through must still
// reach 1.dat.
TEST_F(UserManagerLogsTest, CreatedLogOutlivesCacheChurnWhileTheCallerHoldsIt) {
    UserManager& um = openManager();
    auto log = um.createLog(NewLogHeader{3.0, 0, 0, 0, at(2023, 8, 8, 8)});
    ASSERT_TRUE(log);
    LogManager& cache = *SwToolkit::TSingleton<LogManager>::instance();
    for (int id = 1000; id < 1300; ++id)
        cache.getLog(id); // misses past the high mark evict what only the cache holds
    log->duration()->set(3600);
    ASSERT_TRUE(log->save());
    EXPECT_DOUBLE_EQ(onDisk(1, &TrainingLog::duration), 3600.0);
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"1.dat"}) << "empty logs of the churn are not written";
}

// Storing an edited log saves its file, updates its descriptor in place, moves its entry in the
// start lookup and asks the views to refresh one time.
TEST_F(UserManagerLogsTest, StoreLogMovesTheDescriptorAndRefreshesOnce) {
    UserManager& um = openManager();
    const time_type oldStart = at(2023, 9, 1, 10);
    const time_type newStart = at(2023, 9, 2, 11, 15);
    auto log = download(um, oldStart, 1.5);
    ASSERT_TRUE(download(um, at(2023, 9, 3)));
    // The log is edited first and announced afterwards. The index still holds the old start until
    // the event is handled.
    log->startTime()->set(newStart);
    log->trainingEffect()->set(3.5);

    Published published;
    TValueEvent<StoreLog> store(StoreLog{log.get()});
    EXPECT_EQ(published.refreshWindows, 1);
    const auto index = storedIndex();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].logId, 1);
    EXPECT_EQ(index[0].startTime, newStart);
    EXPECT_DOUBLE_EQ(index[0].trainingEffect, 3.5);
    EXPECT_EQ(um.getLogDescriptors().get(), index);
    EXPECT_EQ(onDisk(1, &TrainingLog::startTime), newStart);

    // The start moved in the duplicate lookup too.
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, newStart}));
    EXPECT_TRUE(download(um, oldStart));

    // Null is ignored; a log whose descriptor is gone is saved and the index left alone.
    TValueEvent<StoreLog> none(StoreLog{nullptr});
    EXPECT_EQ(published.refreshWindows, 1);
    // No descriptor has id 77. The file is written and the views are refreshed, but no entry is
    // added; ids 1, 2 and 3 are the two first downloads and the one that took the freed start.
    TrainingLog stray(userFolder + "77");
    stray.logId()->set(77);
    stray.startTime()->set(at(2023, 9, 9));
    TValueEvent<StoreLog> strayStore(StoreLog{&stray});
    EXPECT_TRUE(fs::exists(logFile(77)));
    EXPECT_EQ(idsOf(storedIndex()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(published.refreshWindows, 2);
}

// The new descriptor must come out complete even when the log was only partly touched. If values
// not yet read went into it, id 1 or the effect 2.25 would be lost from the index.
TEST_F(UserManagerLogsTest, StoreLogOfALogReadFromDiskKeepsItsDescriptor) {
    UserManager& um = openManager();
    const time_type start = at(2023, 9, 5, 6, 45);
    ASSERT_TRUE(download(um, start, 2.25));
    um.openUser(userFolder, true); // the cache starts empty: the log comes from its file
    auto log = SwToolkit::TSingleton<LogManager>::instance()->getLog(1);
    ASSERT_TRUE(log && log->isLoaded());
    // The start is edited; id and training effect are never read before the store.
    const time_type moved = at(2023, 9, 5, 7, 0);
    log->startTime()->set(moved);
    log->avgHr()->set(150);
    TValueEvent<StoreLog> store(StoreLog{log.get()});
    const auto index = storedIndex();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].logId, 1);
    EXPECT_EQ(index[0].startTime, moved);
    EXPECT_DOUBLE_EQ(index[0].trainingEffect, 2.25);
    EXPECT_EQ(onDisk(1, &TrainingLog::avgHr), 150);
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, moved}));
}

// The answer is a position in the list of choices, not an activity id: ids 1, 4 and 9 stand at 0,
// 1 and 2.
TEST_F(UserManagerLogsTest, SetLogActivityWritesThePositionOrLeavesThePreset) {
    UserManager& um = openManager();
    UserManager::ActivityChoices choices;
    for (int id : {1, 4, 9}) {
        ActivityDataType a;
        a.id = id;
        a.setName("A" + std::to_string(id));
        choices.emplace_back(a, a.nameText());
    }
    um.getActivityChoices().set(choices);
    struct Case {
        int activity, preset, expected;
    };
    // The presets show whether anything was written. Activity 1 has to turn 5 into 0, while the
    // unknown 77 leaves both 0 and 5 as they were.
    for (const Case c : {Case{9, 0, 2}, Case{1, 5, 0}, Case{4, 0, 1}, Case{77, 0, 0}, Case{77, 5, 5}}) {
        int index = c.preset;
        TValueEvent<SetLogActivity> ask(SetLogActivity{c.activity, &index});
        EXPECT_EQ(index, c.expected) << c.activity;
    }
}

TEST_F(UserManagerLogsTest, RandomLogsMakeOneFileEachAndRefreshOnce) {
    FixedClock fixed;
    // With the clock standing still, the present read after the logs are made is the same one that
    // they were made with, so the limits on their starts hold however slowly the test runs.
    SwToolkit::setClock(&fixed);
    UserManager& um = openManager();
    um.getMaxHR().set(180);
    Published published;

    // Asking for no logs makes no file but still sends one refresh.
    um.createRandomLogs(0);
    EXPECT_EQ(published.refreshWindows, 1);
    EXPECT_TRUE(dataFiles().empty());

    // A fixed seed makes the logs the same on each run with the same library.
    std::srand(12345);
    um.createRandomLogs(25);
    EXPECT_EQ(published.refreshWindows, 2);
    const auto index = storedIndex();
    ASSERT_EQ(index.size(), 25u);
    EXPECT_EQ(dataFiles().size(), 25u);
    const double now = SwToolkit::Now();
    for (const LogDescriptor& d : index) {
        SCOPED_TRACE(d.logId);
        ASSERT_TRUE(fs::exists(logFile(d.logId)));
        EXPECT_GE(d.trainingEffect, 0.0);
        EXPECT_LE(d.trainingEffect, 4.0);
        const double start = SwToolkit::TimeTypeToDateTime(d.startTime);
        EXPECT_GT(start, now - 1200);
        EXPECT_LE(start, now + 1);
        // Reads the log from its file, so the checks below cover what was saved and not what a
        // cache holds.
        TrainingLog log(userFolder + std::to_string(d.logId));
        EXPECT_EQ(log.startTime()->get(), d.startTime);
        const double te = log.trainingEffect()->get();
        EXPECT_GT(te, 1.0);
        EXPECT_LT(te, 4.6);
        const double duration = log.duration()->get();
        EXPECT_GE(duration, 300.0);
        const int zones = log.logHrZoneBelowTime()->get() + log.logHrZone1Time()->get() +
                          log.logHrZone2Time()->get() + log.logHrZone3Time()->get() +
                          log.logHrZoneAboveTime()->get();
        // The five zone times are whole numbers and the duration is not, so each part may be off
        // by up to one. That is what the tolerance of 5 allows for.
        EXPECT_NEAR(zones, duration, 5.0);
        // These bounds go with the maximum heart rate of 180 set at the start; 144 is 80 percent
        // of it.
        EXPECT_GE(log.maxHr()->get(), 144);
        EXPECT_LE(log.maxHr()->get(), 169);
        EXPECT_TRUE(log.laps()->get().empty());
    }
}

// The manager keeps the taken starts in a lookup beside the index. Each way of changing the index
// must change both, or a free start would be refused or a taken one accepted.
TEST_F(UserManagerLogsTest, StartLookupStaysInStepWithTheIndex) {
    UserManagerImp& um = openImp();
    const auto inStep = [&] {
        // Builds the lookup afresh from the index and compares. A multiset also counts repeats, so
        // an entry left behind or entered twice shows up.
        std::multiset<double> expected;
        for (const auto& d : seam(um).logDescriptors().get())
            expected.insert(SwToolkit::TimeTypeToDateTime(d.startTime));
        return expected == seam(um).startTimes();
    };
    for (int day = 1; day <= 6; ++day)
        ASSERT_TRUE(download(um, at(2024, 1, day, 12)));
    ASSERT_TRUE(download(um, SwToolkit::FailureDate()));
    EXPECT_TRUE(inStep());

    auto log = SwToolkit::TSingleton<LogManager>::instance()->getLog(2);
    log->startTime()->set(at(2024, 2, 1));
    TValueEvent<StoreLog> store(StoreLog{log.get()});
    log.reset();
    EXPECT_TRUE(inStep());
    TValueEvent<LogsDeleted> del(LogsDeleted{{3, 5}});
    EXPECT_TRUE(inStep());
    std::vector<int> ids;
    TValueEvent<QueryLogIds> query(
        QueryLogIds{at(2024, 1, 1), at(2024, 12, 31), &ids}); // drops the failure date
    // Of seven logs, 3 and 5 were deleted and the one with the failure date was dropped by the
    // query, which leaves 1, 2, 4 and 6.
    EXPECT_EQ(seam(um).logDescriptors().get().size(), 4u);
    EXPECT_TRUE(inStep());

    // Starts freed by moving, deleting and dropping are free again; the others are not.
    EXPECT_TRUE(download(um, at(2024, 1, 2, 12)));
    EXPECT_TRUE(download(um, at(2024, 1, 3, 12)));
    EXPECT_TRUE(download(um, SwToolkit::FailureDate()));
    // 1 February is where log 2 was moved to, and 4 January still belongs to log 4.
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, at(2024, 2, 1)}));
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, at(2024, 1, 4, 12)}));
    EXPECT_TRUE(inStep());

    // An index set from outside is picked up before the next lookup.
    seam(um).logDescriptors().set({});
    EXPECT_TRUE(download(um, at(2024, 1, 4, 12)));
}

TEST_F(UserManagerLogsTest, ReplacingOneEntryOfTheIndexMovesTheTakenStart) {
    UserManager& um = openManager();
    ASSERT_TRUE(download(um, at(2024, 3, 1, 9)));
    ASSERT_TRUE(download(um, at(2024, 3, 2, 9)));
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, at(2024, 3, 1, 9)}));

    // Same size, another start: the lookup must follow the change, not the count.
    std::vector<LogDescriptor> index = um.getLogDescriptors().get();
    index[0].startTime = at(2024, 3, 5, 9);
    um.getLogDescriptors().set(index);
    EXPECT_FALSE(um.createLog(NewLogHeader{1.0, 0, 0, 0, at(2024, 3, 5, 9)})) << "the new start is taken";
    auto log = download(um, at(2024, 3, 1, 9));
    ASSERT_TRUE(log) << "the replaced start is free";
    // The new log gets id 3: the two refused attempts did not use up an id.
    EXPECT_EQ(log->logId()->get(), 3);
}

// ---- Storage: a log that cannot be written ----

// Records what the program's popups show while it lives.
struct ToldMessages final : IPopupPresenter {
    ToldMessages() { popups()->setPresenter(this); }
    // The popup manager is given a plain pointer to this object, so it has to be withdrawn before
    // the object is gone.
    ~ToldMessages() override { popups()->setPresenter(nullptr); }
    void present(const std::string& text) override { shown.push_back(text); }
    static PopupMessageManager* popups() { return SwToolkit::TSingleton<PopupMessageManager>::instance(); }
    std::vector<std::string> shown;
};

// Builds the expected popup text from the error code, because the wording of strerror differs
// between platforms.
std::string notStored(int error) {
    return "The log could not be stored: " + std::string(std::strerror(error)) + ".";
}

// createLog has already entered the log in the index when its file is written. If that write
// fails, storeNewLog must take the descriptor and the start back and return the error code.
TEST_F(UserManagerLogsTest, ANewLogThatCannotBeStoredLeavesTheIndexAndItsStartIsFreeAgain) {
    UserManager& um = openManager();
    ICreateLog& creator = um;
    ASSERT_TRUE(download(um, at(2024, 5, 1, 8)));
    const time_type start = at(2024, 5, 2, 8);
    auto log = creator.createLog(NewLogHeader{2.0, 0, 0, 0, start});
    ASSERT_TRUE(log);
    log->duration()->set(1800);
    EXPECT_EQ(idsOf(um.getLogDescriptors().get()), (std::vector<int>{1, 2}));
    int error = 0;
    {
        // The disk is full: no file can grow past a few bytes.
        Norvak::Test::FileSizeLimit full(16);
        error = creator.storeNewLog(log);
    }
    EXPECT_EQ(error, EFBIG);
    log.reset();
    // Nothing shows it, nothing holds it, and the next download may bring it again.
    EXPECT_EQ(idsOf(um.getLogDescriptors().get()), std::vector<int>{1});
    std::vector<int> inWindow;
    TValueEvent<QueryLogIds> query(QueryLogIds{at(2024, 1, 1), at(2024, 12, 31), &inWindow});
    EXPECT_EQ(inWindow, std::vector<int>{1});
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"1.dat"});
    // getLog hands out an object even for an id without a file; isLoaded tells the two apart. The
    // test gave up its own pointer above, so it is not what keeps log 2 alive.
    EXPECT_FALSE(SwToolkit::TSingleton<LogManager>::instance()->getLog(2)->isLoaded());
    auto again = download(um, start);
    ASSERT_TRUE(again);
    EXPECT_EQ(creator.storeNewLog(again), 0);
    // The second attempt gets id 3. Id 2 was spent on the failed log and is not used again.
    EXPECT_EQ(idsOf(storedIndex()), (std::vector<int>{1, 3}));
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"1.dat", "3.dat"}));
    again.reset();

    // Opened again, the user has exactly those two.
    um.openUser(userFolder, true);
    EXPECT_EQ(idsOf(um.getLogDescriptors().get()), (std::vector<int>{1, 3}));
}

// Unlike a new log, one that is already stored keeps its place when a write fails: its file and
// the stored index stay as they were, and a popup gives the reason.
TEST_F(UserManagerLogsTest, AStoredLogThatCannotBeWrittenAgainStaysAsItWasAndThePersonIsTold) {
    struct Case {
        const char* what;
        std::function<void(TrainingLog&, int*)> change;
        int error; // what the caller learns
    };
    const Case cases[] = {
        {"an edited log",
         [](TrainingLog& log, int* error) {
             // The store event carries a pointer through which the error code comes back. The
             // recycle event in the other case has none, so there the -1 set beforehand has to
             // remain.
             log.startTime()->set(at(2024, 6, 9, 9));
             log.avgHr()->set(171);
             TValueEvent<StoreLog> store(StoreLog{&log, error});
         },
         EFBIG},
        {"a log sent to the recycle bin",
         [](TrainingLog& log, int*) {
             TValueEvent<LogsRecycled> recycled(LogsRecycled{{log.logId()->get()}});
         },
         -1},
    };
    UserManager& um = openManager();
    ASSERT_TRUE(download(um, at(2024, 6, 1, 9)));
    const std::string file = readBytes(logFile(1));
    const std::vector<LogDescriptor> index = storedIndex();
    auto log = SwToolkit::TSingleton<LogManager>::instance()->getLog(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder each round starts with an empty list, so exactly one message per failed
        // write is expected.
        ToldMessages told;
        int error = -1;
        {
            Norvak::Test::FileSizeLimit full(16);
            c.change(*log, &error);
        }
        EXPECT_EQ(told.shown, std::vector<std::string>{notStored(EFBIG)});
        EXPECT_EQ(error, c.error);
        // The old file and index stand; the change waits for the next save.
        EXPECT_EQ(readBytes(logFile(1)), file);
        EXPECT_EQ(storedIndex(), index);
        EXPECT_EQ(dataFiles(), std::vector<std::string>{"1.dat"}) << "no temporary file left";
    }
}

// ---- Storage: a discarded log is never written ----

TEST_F(UserManagerLogsTest, DiscardedLogIsNeverWritten) {
    const std::string path = userFolder + "9";
    {
        TrainingLog log(path);
        log.duration()->set(100);
        log.discardChanges();
        EXPECT_TRUE(log.save());
    }
    EXPECT_FALSE(fs::exists(path + ".dat"));
    {
        TrainingLog log(path);
        log.duration()->set(100);
        ASSERT_TRUE(log.save());
        // The change to 200 is discarded and the log then leaves its block without a save. Its
        // destruction must not write either, so the file keeps 100.
        log.duration()->set(200);
        log.discardChanges();
    }
    EXPECT_DOUBLE_EQ(onDisk(9, &TrainingLog::duration), 100.0);
    EXPECT_EQ(dataFiles(), std::vector<std::string>{"9.dat"}) << "no temporary file either";
}

} // namespace
