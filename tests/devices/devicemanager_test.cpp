/*
 * Runs whole downloads from a fake unit through the device manager and compares the progress
 * published, the logs stored and the threads used. A request sets a worker going, whose steps come
 * back as jobs for the GUI thread; the test plays that thread by pumping jobs until the download
 * ends. The fake driver answers from a FakeUnit that the test fills beforehand, and FakeUsers
 * takes the logs as the user manager would. The tests at the end call the record conversions
 * directly, without a worker or a unit.
 */
#include "common/deviceprinters.h"
#include "devices/devicemanager.h"

#include "devices/sdk/trdevice.h"
#include "devices/sdk/trdevicefactory.h"
#include "managers/eventspy.h"
#include "managers/usermanager/usermanager.h"
#include "storage/traininglog.h"

#include "jobpump.h"
#include "sdktestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace Norvak::Training {
namespace {

using Norvak::Test::EventSpy;

// How a log of the fake unit comes out of getLog.
enum class Read { Good, Corrupted, LinkLost };

// Settings the facade accepts: every byte field "not set", the rest plausible.
TrDeviceSettings validSettings() {
    TrDeviceSettings s;
    // The byte pattern 0xFF turns the floating-point fields into NaN, so weight, height and
    // activity class need real values afterwards.
    std::memset(&s, 0xFF, sizeof s);
    s.weight = 72.5;
    s.height = 1.8;
    s.activityClass = 6.5;
    s.gender = 0;
    return s;
}

// What the fake device holds, shared by the test and each driver opened on it. Drivers come and go
// with each download, so anything a test wants to look at afterwards is kept here. A log without
// an entry in reads is read as Good.
struct FakeUnit {
    std::vector<TrLogImp> logs; // index 0 the newest, as the wrist units number them
    std::vector<Read> reads;
    bool settingsFail = false;
    bool vrexFail = false;
    unsigned vrexCount = 1;
    TrDeviceSettings settings = validSettings();
    // Drivers opened and not yet closed.
    std::atomic<int> driversOpen{0};
    // The log indexes asked for and the threads the calls came on.
    std::mutex mutex;
    std::vector<unsigned> indexesRead;
    std::vector<std::thread::id> threads;
};

class FakeDriver final : public ITrDeviceEx {
public:
    explicit FakeDriver(FakeUnit& unit) : m_unit(unit) {
        ++m_unit.driversOpen;
        // The views point into the unit's vector, so logs must not be added or removed while a
        // driver is open. Tests change them between downloads.
        for (TrLogImp& imp : m_unit.logs)
            m_views.push_back(std::make_unique<TrLog>(&imp));
    }
    ~FakeDriver() override { --m_unit.driversOpen; }
    bool checkDevice() override { return true; }
    // The comma operator notes the calling thread first and then gives the count.
    unsigned getLogCount() override { return note(), static_cast<unsigned>(m_unit.logs.size()); }
    bool getSettings(TrDeviceSettings& s) override {
        note();
        s = m_unit.settings;
        return !m_unit.settingsFail;
    }
    bool getDevice(TrDeviceInfo& d) override {
        std::strcpy(d.modelName, "q7");
        d.version[0] = 1;
        d.version[1] = 0;
        d.version[2] = 7;
        return true;
    }
    unsigned getVrexCount() override { return m_unit.vrexCount; }
    bool getVrex(TrDeviceVrex& v, unsigned) override {
        v.id = 0x1F3C;
        return !m_unit.vrexFail;
    }
    TrLog* getLog(unsigned index) override {
        note();
        {
            std::lock_guard<std::mutex> lock(m_unit.mutex);
            m_unit.indexesRead.push_back(index);
        }
        // Only LinkLost is acted out here, as a null log with the read error set. A corrupted log
        // is still handed out: the test spoils its header, and the manager has to notice that.
        const Read read = index < m_unit.reads.size() ? m_unit.reads[index] : Read::Good;
        if (read == Read::LinkLost) {
            setLastError(TR_ERR_READ_FAILED);
            return nullptr;
        }
        return m_views[index].get();
    }

private:
    // Called on the worker while the test's thread may be running, hence the lock around the
    // shared vector.
    void note() {
        std::lock_guard<std::mutex> lock(m_unit.mutex);
        m_unit.threads.push_back(std::this_thread::get_id());
    }
    FakeUnit& m_unit;
    std::vector<std::unique_ptr<TrLog>> m_views;
};

// Makes logs the way the user manager does, in the test's folder: none for a
// start that a log already has.
class FakeUsers final : public ICheckUser, public ICreateLog {
public:
    explicit FakeUsers(std::string folder) : m_folder(std::move(folder)) {}

    bool checkUser(const SwToolkit::time_type& birthday, bool male) override {
        asked.emplace_back(birthday, male);
        // Runs before the answer is given, so whatever it does, such as releasing the link, has
        // already happened when the manager gets the answer.
        if (whileAsking)
            whileAsking();
        return pair;
    }
    std::shared_ptr<TrainingLog> createLog(const NewLogHeader& header) override {
        const auto& t = header.startTime;
        // The start time down to the second identifies a log, so two logs that start in the same
        // second count as one.
        const auto key = std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
        if (m_starts.count(key))
            return nullptr;
        // The start is taken as soon as the log is created, before its file exists. storeNewLog
        // gives it back if the save fails.
        m_starts.insert(key);
        // A folder that does not exist: the log's file cannot be written.
        const std::string folder = unwritable.count(m_nextId) ? m_folder + "/missing" : m_folder;
        auto log = std::make_shared<TrainingLog>(folder + "/" + std::to_string(m_nextId));
        log->logId()->set(m_nextId++);
        log->startTime()->set(t);
        headers.push_back(header);
        logs.push_back(log);
        return log;
    }
    // As the user manager: a log that cannot be written is forgotten, its start free again.
    int storeNewLog(const std::shared_ptr<TrainingLog>& log) override {
        // 0 means stored; otherwise the result is the error of the failed save, which the manager
        // passes on with the end of the download.
        if (log->save())
            return 0;
        const auto& t = log->startTime()->get();
        m_starts.erase(std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second));
        return log->lastSaveError();
    }

    bool pair = true;
    // Runs while the owner is asked, as the question's event loop runs other work.
    std::function<void()> whileAsking;
    // The logs (numbered from 1 as created) whose files cannot be written.
    std::set<int> unwritable;
    std::vector<std::pair<SwToolkit::time_type, bool>> asked;
    std::vector<NewLogHeader> headers;
    std::vector<std::shared_ptr<TrainingLog>> logs;

private:
    std::string m_folder;
    std::set<std::tuple<int, int, int, int, int, int>> m_starts;
    int m_nextId = 1;
};

using Progress = std::tuple<int, std::uint32_t, std::uint32_t>;

TrLogImp logStartingAt(std::uint8_t hour) {
    TrLogImp imp;
    imp.header = Norvak::Test::validHeader();
    // The hour is the only difference between these logs, and it is what keeps their starts apart
    // in FakeUsers.
    imp.header.hour = hour;
    imp.header.energyConsumption = 500;
    return imp;
}

class DeviceManagerTest : public Norvak::Test::SdkTest {
protected:
    // The creator hands out a driver on the fixture's own unit each time a device is opened, so
    // the unit can be changed between two downloads without registering anything again.
    void SetUp() override {
        SdkTest::SetUp();
        creators.registerCreator("FAKE", [this](const char*) { return std::make_unique<FakeDriver>(unit); });
        users = std::make_unique<FakeUsers>(dir.string());
    }
    void TearDown() override {
        // The manager goes first, as it holds plain pointers to the users and its links capture
        // the fixture.
        manager.reset();
        users.reset();
        SdkTest::TearDown();
    }

    // Hours are given newest first, to match the unit's numbering: {10, 9, 8} puts the oldest log
    // at index 2.
    void addLogs(std::initializer_list<std::uint8_t> hours) {
        for (std::uint8_t h : hours)
            unit.logs.push_back(logStartingAt(h));
    }

    // Builds a manager with the links a real one would get. The receiver links only count their
    // calls, in atomics because they run on the worker. users must be set before this call and
    // outlive the manager.
    DeviceManager& start() {
        DeviceManagerLinks links;
        links.openDevice = [this] { return std::make_unique<TrDevice>(&factory, "FAKE", nullptr); };
        links.startReceiver = [this] { ++receiverStarts; };
        links.stopReceiver = [this] { ++receiverStops; };
        manager = std::make_unique<DeviceManager>(std::move(links));
        manager->setUserManager(users.get(), users.get());
        return *manager;
    }

    // Requests a download and pumps the GUI thread's jobs until it ends.
    bool download() {
        // Creating the event is the request. A download that ends at once is already over when the
        // pump looks for the first time.
        DeviceManager::RequestEvent request(GetLogsFromDevice{});
        return pump.runUntil([&] { return !manager->isDownloading(); });
    }

    // Flattens the events for comparison. While reading (2), the numbers are the log about to be
    // read, from 1, and the count of logs. At the end (5), they are the logs stored and the
    // corrupted ones skipped, so {5, 2, 1} means two stored and one skipped.
    std::vector<Progress> progress() const {
        std::vector<Progress> out;
        for (const DeviceProgress& p : progressSpy.values)
            out.emplace_back(static_cast<int>(p.state), p.current, p.total);
        return out;
    }

    Norvak::Test::JobPump pump;
    TrDriverCreators creators;
    // Holds a pointer to creators, which therefore has to be declared before it.
    TrDeviceFactory factory{&creators, {{"FAKE", "FAKE"}}, {"FAKE"}};
    FakeUnit unit;
    std::unique_ptr<FakeUsers> users;
    std::atomic<int> receiverStarts{0};
    std::atomic<int> receiverStops{0};
    EventSpy<DeviceProgress&> progressSpy;
    EventSpy<const DeviceSettings&> settingsSpy;
    std::unique_ptr<DeviceManager> manager;
};

TEST_F(DeviceManagerTest, ReadsTheLogsOldestFirstAndStoresEach) {
    addLogs({10, 9, 8}); // index 2 is the oldest
    start();
    ASSERT_TRUE(download());
    EXPECT_EQ(progress(), (std::vector<Progress>{{1, 0, 0}, {2, 1, 3}, {2, 2, 3}, {2, 3, 3}, {5, 3, 0}}));
    // The highest index is the oldest log, so reading runs downwards and the users get the logs in
    // the order of their start times.
    EXPECT_EQ(unit.indexesRead, (std::vector<unsigned>{2, 1, 0}));
    ASSERT_EQ(users->logs.size(), 3u);
    EXPECT_EQ(users->logs[0]->startTime()->get().hour, 8);
    EXPECT_EQ(users->logs[2]->startTime()->get().hour, 10);
    for (const auto& log : users->logs)
        EXPECT_TRUE(std::filesystem::exists(log->fileName())) << log->fileName();
    // Every device call ran on the worker, none on the test's (GUI) thread.
    for (std::thread::id t : unit.threads)
        EXPECT_NE(t, std::this_thread::get_id());
    ASSERT_EQ(settingsSpy.count, 1);
    // The three version numbers and the belt id are those the fake driver reports.
    EXPECT_EQ(settingsSpy.values[0].deviceVersion, "1.0.7");
    EXPECT_EQ(settingsSpy.values[0].beltId, 0x1F3C);
    EXPECT_EQ(settingsSpy.values[0].sdkVersion, "1.1.5");
}

TEST_F(DeviceManagerTest, HowADownloadEnds) {
    // One way for a download to end. stored counts the logs handed to the users, and
    // settingsPublished tells whether the unit's settings got out before the end.
    struct Case {
        const char* what;
        std::vector<Read> reads; // by index
        bool settingsFail, vrexFail, pair;
        std::vector<Progress> expected;
        std::size_t stored;
        int settingsPublished;
    };
    // The reads are listed by index but happen from the last to the first, so a LinkLost at index
    // 2 hits the first read and one at index 1 the second. A corrupted log is skipped and the rest
    // go on, while a lost link ends the download in state 3 with the numbers of the log it was at.
    // Failures before the first log end with 0 of 0 and publish no settings.
    const Case cases[] = {
        {"the second of three corrupted",
         {Read::Good, Read::Corrupted, Read::Good},
         false,
         false,
         true,
         {{1, 0, 0}, {2, 1, 3}, {2, 2, 3}, {2, 3, 3}, {5, 2, 1}},
         2,
         1},
        {"the first read loses the link",
         {Read::Good, Read::Good, Read::LinkLost},
         false,
         false,
         true,
         {{1, 0, 0}, {2, 1, 3}, {3, 1, 3}},
         0,
         1},
        {"the link goes after one log",
         {Read::Good, Read::LinkLost, Read::Good},
         false,
         false,
         true,
         {{1, 0, 0}, {2, 1, 3}, {2, 2, 3}, {3, 2, 3}},
         1,
         1},
        {"settings unreadable", {}, true, false, true, {{1, 0, 0}, {3, 0, 0}}, 0, 0},
        {"the paired belt unreadable", {}, false, true, true, {{1, 0, 0}, {3, 0, 0}}, 0, 0},
        {"pairing declined", {}, false, false, false, {{1, 0, 0}, {4, 0, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.logs.clear();
        addLogs({10, 9, 8});
        // Month 13 makes the header invalid, which is how a corrupted log is recognised although
        // its read succeeds.
        for (std::size_t i = 0; i < c.reads.size(); ++i)
            if (c.reads[i] == Read::Corrupted)
                unit.logs[i].header.month = 13;
        unit.reads = c.reads;
        unit.settingsFail = c.settingsFail;
        unit.vrexFail = c.vrexFail;
        users = std::make_unique<FakeUsers>(dir.string());
        users->pair = c.pair;
        progressSpy.values.clear();
        settingsSpy.count = 0;
        start();
        mark();
        ASSERT_TRUE(download());
        EXPECT_EQ(progress(), c.expected);
        EXPECT_EQ(users->logs.size(), c.stored);
        EXPECT_EQ(settingsSpy.count, c.settingsPublished);
        const bool corrupted = std::find(c.reads.begin(), c.reads.end(), Read::Corrupted) != c.reads.end();
        EXPECT_EQ(count(newLogText(), "Corrupted log skipped!"), corrupted ? 1u : 0u);
        // The next round replaces the users, so the manager that points to them has to go now.
        manager.reset();
    }
}

TEST_F(DeviceManagerTest, AnEmptyUnitStillUpdatesTheUser) {
    start();
    ASSERT_TRUE(download());
    // With no logs there is no reading step: the download goes straight from its start to its end,
    // and the settings are published all the same.
    EXPECT_EQ(progress(), (std::vector<Progress>{{1, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(settingsSpy.count, 1);
}

TEST_F(DeviceManagerTest, TheUnitsOwnerIsAskedAbout) {
    unit.settings.birthYear = 1980;
    unit.settings.birthMonth = 6;
    unit.settings.birthDay = 15;
    unit.settings.gender = 1;
    start();
    ASSERT_TRUE(download());
    ASSERT_EQ(users->asked.size(), 1u);
    // The unit gives only a date, so the time of day is zero. Its gender value 1 arrives as male.
    EXPECT_EQ(users->asked[0].first, (SwToolkit::time_type{1980, 6, 15, 0, 0, 0, 0}));
    EXPECT_TRUE(users->asked[0].second);
}

TEST_F(DeviceManagerTest, AnObserverCancelsAndTheLogsStoredStay) {
    addLogs({10, 9, 8});
    // The progress for a log is published before that log is read. Cancelling at 2 of 3 therefore
    // keeps the first log, and index 1 is never asked for.
    EventSpy<DeviceProgress&> canceller([](DeviceProgress& p) {
        if (p.state == DownloadState::Reading && p.current == 2)
            p.cancel = true;
    });
    start();
    ASSERT_TRUE(download());
    EXPECT_EQ(progress(), (std::vector<Progress>{{1, 0, 0}, {2, 1, 3}, {2, 2, 3}, {4, 2, 3}}));
    EXPECT_EQ(users->logs.size(), 1u);
    EXPECT_EQ(unit.indexesRead, (std::vector<unsigned>{2}));
}

TEST_F(DeviceManagerTest, LogsAlreadyStoredAreCountedNowhere) {
    addLogs({10, 9});
    start();
    ASSERT_TRUE(download());
    // The new log goes to the front as the newest and moves the two known ones to indexes 1 and 2.
    unit.logs.insert(unit.logs.begin(), logStartingAt(11));
    progressSpy.values.clear();
    ASSERT_TRUE(download());
    // createLog refuses the two known starts, and they appear neither as stored nor as skipped:
    // one new log, none corrupted.
    EXPECT_EQ(progress().back(), (Progress{5, 1, 0}));
    EXPECT_EQ(users->logs.size(), 3u);
}

TEST_F(DeviceManagerTest, ARequestDuringADownloadIsIgnored) {
    addLogs({10, 9, 8});
    int requests = 0;
    // Somebody asks again while the first log is being read.
    EventSpy<DeviceProgress&> again([&](DeviceProgress& p) {
        // The counter goes up only when both conditions before it hold, and it limits the test to
        // a single extra request even if the same progress were to come again.
        if (p.state == DownloadState::Reading && p.current == 1 && requests++ == 0)
            DeviceManager::RequestEvent request(GetLogsFromDevice{});
    });
    start();
    mark();
    ASSERT_TRUE(download());
    EXPECT_EQ(progress(), (std::vector<Progress>{{1, 0, 0}, {2, 1, 3}, {2, 2, 3}, {2, 3, 3}, {5, 3, 0}}));
    EXPECT_EQ(unit.indexesRead, (std::vector<unsigned>{2, 1, 0}));
    EXPECT_EQ(count(newLogText(), "Download request ignored"), 1u);
}

TEST_F(DeviceManagerTest, ARequestWithoutAWorkerEndsAtOnce) {
    addLogs({10});
    start();
    EventSpy<DeviceStateChange> states;
    // Without the link there is no worker to do the download. The request still publishes its
    // start and then state 4, so an observer waiting for an end gets one.
    manager->release();
    EXPECT_TRUE(download());
    EXPECT_EQ(progress(), (std::vector<Progress>{{1, 0, 0}, {4, 0, 0}}));
    EXPECT_TRUE(users->logs.empty());
    // The link can be taken again and the next request goes through.
    manager->acquire();
    progressSpy.values.clear();
    ASSERT_TRUE(download());
    EXPECT_EQ(progress().back(), (Progress{5, 1, 0}));
}

TEST_F(DeviceManagerTest, AStepAfterTheLinkWasReleasedStopsTheDownload) {
    struct Case {
        const char* what;
        bool whileAsking;        // else when the progress shows `releaseAt`
        std::uint32_t releaseAt; // Reading progress at which the link goes
        std::vector<Progress> expected;
        std::vector<unsigned> read;
    };
    // If the link goes during the question, the first reading progress still appears, but no index
    // is asked for. If it goes at progress 2, index 2 has been read and nothing after it. Both end
    // in state 4 with the numbers last shown.
    const Case cases[] = {
        {"while the owner is asked", true, 0, {{1, 0, 0}, {2, 1, 3}, {4, 1, 3}}, {}},
        {"after the first log", false, 2, {{1, 0, 0}, {2, 1, 3}, {2, 2, 3}, {4, 2, 3}}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.logs.clear();
        unit.indexesRead.clear();
        addLogs({10, 9, 8});
        users = std::make_unique<FakeUsers>(dir.string());
        progressSpy.values.clear();
        start();
        if (c.whileAsking)
            users->whileAsking = [this] { manager->release(); };
        // Lives for one round only, so it no longer listens when the next round starts its own
        // download.
        EventSpy<DeviceProgress&> releaser([&](DeviceProgress& p) {
            if (!c.whileAsking && p.state == DownloadState::Reading && p.current == c.releaseAt)
                manager->release();
        });
        EXPECT_TRUE(download());
        EXPECT_EQ(progress(), c.expected);
        EXPECT_EQ(unit.indexesRead, c.read);
        // Releasing the link in mid-download must not leave the unit's driver open.
        EXPECT_EQ(unit.driversOpen, 0);
        manager.reset();
    }
}

TEST_F(DeviceManagerTest, ALogWhoseFileCannotBeWrittenIsNotCountedAsStoredAndTheEndSaysWhy) {
    addLogs({10, 9, 8});
    // Numbers follow the order of creation, oldest log first, so 2 is the log that starts at 9.
    users->unwritable = {2};
    start();
    mark();
    ASSERT_TRUE(download());
    // The unwritable log lowers the stored count to 2 but is not counted as corrupted, so the last
    // number stays 0.
    EXPECT_EQ(progress(), (std::vector<Progress>{{1, 0, 0}, {2, 1, 3}, {2, 2, 3}, {2, 3, 3}, {5, 2, 0}}));
    ASSERT_EQ(users->logs.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(users->logs[0]->fileName()));
    EXPECT_FALSE(std::filesystem::exists(users->logs[1]->fileName()));
    EXPECT_TRUE(std::filesystem::exists(users->logs[2]->fileName()));
    EXPECT_EQ(count(newLogText(), "Downloaded log not stored"), 1u);
    // Only the end carries the count and the reason (the folder is missing).
    for (std::size_t i = 0; i + 1 < progressSpy.values.size(); ++i)
        EXPECT_EQ(progressSpy.values[i].notStored, 0u) << i;
    // A log that could not be stored has a count of its own, next to the error of its save.
    EXPECT_EQ(progressSpy.values.back().notStored, 1u);
    EXPECT_EQ(progressSpy.values.back().storeError, ENOENT);

    // The next download starts from nothing and stores the log it missed.
    progressSpy.values.clear();
    ASSERT_TRUE(download());
    EXPECT_EQ(progressSpy.values.back().state, DownloadState::Finished);
    EXPECT_EQ(progressSpy.values.back().current, 1u);
    EXPECT_EQ(progressSpy.values.back().notStored, 0u);
    EXPECT_EQ(progressSpy.values.back().storeError, 0);
    ASSERT_EQ(users->logs.size(), 4u);
    // The logs of 8 and 10 are refused as known and use up no number. The 9 o'clock log is created
    // again as number 4, which is writable.
    EXPECT_EQ(users->logs[3]->startTime()->get().hour, 9);
    EXPECT_TRUE(std::filesystem::exists(users->logs[3]->fileName()));
}

// The GUI thread's event loop as a test sets it: it passes posts on to the
// pump until the post numbered `refuseFrom` (from 1), then refuses them all.
class RefusingReceiver final : public Os::IJobReceiver {
public:
    explicit RefusingReceiver(Norvak::Test::JobPump& pump) : m_pump(pump) {
        // Takes the pump's place as the receiver of job messages. The pump must outlive this
        // object, as it gets its place back in the destructor.
        SwToolkit::TSingleton<Os::FunctorMgr>::instance()->setReceiver(this, Os::FunctorMgr::JOB_MESSAGE);
    }
    ~RefusingReceiver() {
        Os::FunctorMgr* functors = SwToolkit::TSingleton<Os::FunctorMgr>::instance();
        // Its own registration is cleared before the pump is put back, so that no post can reach
        // this object once it is gone.
        functors->clearReceiver(this);
        functors->setReceiver(&m_pump, Os::FunctorMgr::JOB_MESSAGE);
    }
    RefusingReceiver(const RefusingReceiver&) = delete;
    RefusingReceiver& operator=(const RefusingReceiver&) = delete;

    bool postJob(bool owned, SwToolkit::FunctorAbs* job) override {
        // Counts from 1, refused posts included: refuseFrom = 3 lets two through and refuses the
        // third and all later ones.
        if (++m_posts >= refuseFrom)
            return false;
        return m_pump.postJob(owned, job);
    }

    // Starts so high that nothing is refused until a test lowers it.
    std::atomic<int> refuseFrom{1 << 30};

private:
    Norvak::Test::JobPump& m_pump;
    std::atomic<int> m_posts{0};
};

TEST_F(DeviceManagerTest, AStepThatCannotReachTheGuiThreadEndsTheDownloadOnTheWorker) {
    struct Case {
        const char* what;
        int refuseFrom;
        std::vector<Progress> before;
        std::size_t stored; // by the download that lost its step
    };
    // The worker posts once when the unit is open and once for each log read. Refusing from the
    // first post stops the download before any log; refusing from the third loses the second log
    // after the first was stored. No end is published in either case, so the expected progress
    // simply breaks off.
    const Case cases[] = {
        {"the unit opened", 1, {{1, 0, 0}}, 0},
        {"the second log read", 3, {{1, 0, 0}, {2, 1, 3}, {2, 2, 3}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.logs.clear();
        addLogs({10, 9, 8});
        users = std::make_unique<FakeUsers>(dir.string());
        progressSpy.values.clear();
        start();
        {
            // The inner block ends the refusal before the second download, which needs a pump that
            // gets its jobs.
            RefusingReceiver gate(pump);
            gate.refuseFrom = c.refuseFrom;
            // Nothing reaches the GUI thread any more: the worker itself must end it.
            ASSERT_TRUE(download());
        }
        EXPECT_EQ(progress(), c.before);
        EXPECT_EQ(users->logs.size(), c.stored);
        EXPECT_EQ(unit.driversOpen, 0) << "the unit's driver is closed on the worker";
        // The next request starts afresh and reads every log.
        progressSpy.values.clear();
        ASSERT_TRUE(download());
        // Logs stored by the broken download are refused as known, so the second one counts 3 - 0
        // = 3 or 3 - 1 = 2.
        EXPECT_EQ(progress().back(), (Progress{5, static_cast<std::uint32_t>(3 - c.stored), 0}));
        EXPECT_EQ(users->logs.size(), 3u);
        manager.reset();
    }
}

TEST_F(DeviceManagerTest, TheLinkStartsAndStopsTheReceiverOnTheWorker) {
    start();
    EventSpy<DeviceStateChange> states;
    manager->acquire();
    manager->release();
    // Read right after release() without pumping, so both receiver calls must have finished by the
    // time it returns.
    EXPECT_EQ(receiverStarts, 1);
    EXPECT_EQ(receiverStops, 1);
    ASSERT_EQ(states.values.size(), 2u);
    EXPECT_EQ(states.values[0].code, DeviceStateCode::DownloadReleased);
    EXPECT_EQ(states.values[1].code, DeviceStateCode::NoReceiver);
}

TEST_F(DeviceManagerTest, ReceiverNotificationsArePublishedOnTheGuiThread) {
    start();
    EventSpy<DeviceStateChange> states;
    // Calls in from a thread of its own, as a receiver would. It is joined before the check, so
    // the empty list shows that the event waits for the pump and is not merely late.
    std::thread receiver([] { DeviceManager::onNotification(0x103); });
    receiver.join();
    EXPECT_TRUE(states.values.empty()); // not on the receiver's thread
    ASSERT_TRUE(pump.runUntil([&] { return !states.values.empty(); }));
    EXPECT_EQ(states.values[0].code, DeviceStateCode::UnitFound);
}

// ---------------------------------------------------------------- records

TEST(DeviceManagerRecords, TheNewLogsHeader) {
    struct Case {
        double effect;
        std::uint16_t energy;
        std::uint8_t source;
        double expectedEffect;
        std::int32_t foot, bike, gps;
    };
    // The training effect is kept up to 5.0 and becomes 0 above that (5.5), or when no energy was
    // recorded (3.2 with 0). The source decides which field gets the distance: 1 foot, 2 bike, 3
    // GPS. With 0 or 9 all three stay 0.
    const Case cases[] = {
        {5.5, 500, 1, 0.0, 12500, 0, 0}, {3.2, 0, 2, 0.0, 0, 12500, 0}, {3.2, 400, 2, 3.2, 0, 12500, 0},
        {5.0, 400, 3, 5.0, 0, 0, 12500}, {1.0, 400, 0, 1.0, 0, 0, 0},   {1.0, 400, 9, 1.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TrDeviceLogHeader h = Norvak::Test::validHeader();
        h.trainingEffect = c.effect;
        h.energyConsumption = c.energy;
        h.distanceSource = c.source;
        h.distance = 12500;
        const NewLogHeader n = DeviceManager::makeLogHeader(h);
        SCOPED_TRACE(c.effect);
        EXPECT_DOUBLE_EQ(n.trainingEffect, c.expectedEffect);
        // Compares the three distances together, so a distance put into two fields would be
        // noticed too.
        EXPECT_EQ(std::tie(n.footDistance, n.bikeDistance, n.gpsDistance), std::tie(c.foot, c.bike, c.gps));
        EXPECT_EQ(n.startTime, (SwToolkit::time_type{2008, 5, 17, 18, 30, 5, 0}));
    }
}

TEST(DeviceManagerRecords, TheUnitsSettingsAsPublished) {
    TrDeviceSettings s{};
    // The published values are scaled integers: weight times 100, height times 10000 and activity
    // class times 10. The activity class is cut, not rounded, so 7.99 gives 79 and not 80.
    s.weight = 72.35;
    s.height = 1.8;
    s.activityClass = 7.99;
    s.maxHr = 190;
    s.birthYear = 1980;
    s.hrZone4 = 90;
    TrDeviceInfo info{};
    std::strcpy(info.modelName, "q5");
    info.version[0] = 1;
    info.version[1] = 0;
    info.version[2] = 7;
    const DeviceSettings d = DeviceManager::makeDeviceSettings(s, info, TrDeviceVrex{2, 0, 0x4711}, "1.1.5");
    EXPECT_EQ(d.weight, 7235);
    EXPECT_EQ(d.height, 18000);
    EXPECT_EQ(d.activityClass, 79);
    EXPECT_EQ(d.maxHr, 190);
    EXPECT_EQ(d.birthYear, 1980);
    EXPECT_EQ(d.hrZone4, 90);
    EXPECT_EQ(d.modelName, "q5");
    EXPECT_EQ(d.deviceVersion, "1.0.7");
    EXPECT_EQ(d.beltId, 0x4711);
    EXPECT_EQ(d.sdkVersion, "1.1.5");
}

class DeviceManagerFillTest : public Norvak::Test::SdkTest {};

TEST_F(DeviceManagerFillTest, ValuesAndLapsOfTheStoredLog) {
    TrLogImp imp;
    imp.header = Norvak::Test::validHeader();
    imp.header.durationHours = 1;
    imp.header.durationMinutes = 2;
    imp.header.durationSeconds = 3;
    imp.header.durationTenths = 4;
    imp.header.distance = 1'000'500; // more than the field takes
    imp.header.energyConsumption = 612;
    imp.header.hrZone2Time = 1200;
    imp.header.hrLimitAboveTime = 420;
    imp.header.peakEpoc = 145;
    imp.header.maxSpeed = 4.5;
    imp.header.hrLimitAbove = 160;
    TrDeviceLap a{};
    a.minute = 1;
    a.hrAvg = 150;
    a.distance = 70'000; // beyond 16 bits
    // The low 16 bits of 70000 are 4464. The stored lap must show 70000, so the distance has to
    // come from the lap's wide field and not from this word.
    a.sample.word3 = static_cast<std::uint16_t>(70'000 & 0xFFFF);
    a.speedAvg = 3.25;
    TrDeviceLap b{};
    b.second = 30;
    b.tenth = 5;
    imp.laps = {a, b};
    const TrLog view(&imp);

    TrainingLog log((dir / "1").string());
    log.distance()->set(42);
    const NewLogHeader created = DeviceManager::makeLogHeader(imp.header);
    // The weight is passed in separately, because it belongs to the unit's settings and not to the
    // log's header.
    DeviceManager::fillLog(log, imp.header, created, view, 72.5);
    // 1 h 2 min 3.4 s is 3600 + 120 + 3.4 seconds.
    EXPECT_DOUBLE_EQ(log.duration()->get(), 3723.4);
    EXPECT_DOUBLE_EQ(log.distance()->get(), 42); // refused: the field keeps its value
    EXPECT_EQ(log.logType()->get(), 0);
    EXPECT_EQ(log.totalEnergyConsumption()->get(), 612);
    EXPECT_EQ(log.logHrZone2Time()->get(), 1200);
    EXPECT_EQ(log.hrLimitAboveTime()->get(), 420);
    EXPECT_DOUBLE_EQ(log.peakEpoc()->get(), 145);
    EXPECT_DOUBLE_EQ(log.maxSpeed()->get(), 4.5);
    EXPECT_EQ(log.hrLimitAbove()->get(), 160);
    EXPECT_DOUBLE_EQ(log.activityLevel()->get(), 6.0);
    EXPECT_DOUBLE_EQ(log.logWeight()->get(), 72.5);
    const std::vector<TrainingLapData> laps = log.laps()->get();
    ASSERT_EQ(laps.size(), 2u);
    EXPECT_DOUBLE_EQ(laps[0].lapTime, 60.0);
    EXPECT_DOUBLE_EQ(laps[0].splitTime, 60.0);
    EXPECT_DOUBLE_EQ(laps[1].lapTime, 30.5);
    // The split time is the running sum of the lap times: 60.0 + 30.5 = 90.5.
    EXPECT_DOUBLE_EQ(laps[1].splitTime, 90.5);
    EXPECT_EQ(laps[0].distance, 70'000);
    EXPECT_EQ(laps[0].avgHr, 150);
    EXPECT_DOUBLE_EQ(laps[0].avgSpeed, 3.25);
    EXPECT_EQ(laps[0].notesText(), "");
}

} // namespace
} // namespace Norvak::Training
