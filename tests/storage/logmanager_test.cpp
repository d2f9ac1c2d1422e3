#include "storage/logmanager.h"
#include "storagetestutil.h"

#include "toolkit/function.h"
#include "toolkit/valueevent.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Norvak::SwToolkit::TMemberFunction1;
using Norvak::SwToolkit::TValueEvent;
using Norvak::SwToolkit::TValueEventObserverProxy;
using Norvak::Training::LogManager;
using Norvak::Training::TrainingLog;
using Norvak::Training::UnreadLogs;

namespace {

using LogPtr = std::shared_ptr<TrainingLog>;
using LogIdsEvent = TValueEvent<std::vector<int>>;
using LogsEvent = TValueEvent<std::vector<LogPtr>>;
using UnreadLogsEvent = TValueEvent<UnreadLogs>;

constexpr std::size_t HIGH_MARK = 120;
constexpr std::size_t EVICT_BATCH = 40;

// Small deterministic generator, so the scripted run is the same everywhere.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t m_state;
};

// Records every publication of loaded logs by their LOGID values.
struct LogsRecorder {
    void onLogs(const LogsEvent& e) {
        std::vector<int> ids;
        for (const LogPtr& log : e.value)
            ids.push_back(log ? log->logId()->get() : -1);
        publications.push_back(ids);
        lastLogs = e.value;
    }
    std::vector<std::vector<int>> publications;
    std::vector<LogPtr> lastLogs;
};

// Records the number of unread logs every pass reports.
struct UnreadRecorder {
    void onUnread(const UnreadLogsEvent& e) { counts.push_back(e.value.count); }
    std::vector<std::size_t> counts;
};

// Lowers the soft limit of open files while it lives.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t limit) {
        m_ok = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(limit, m_saved.rlim_max);
        m_ok = m_ok && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() {
        if (m_ok)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// Descriptors the process holds now (the listing's own included).
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

bool canOpenAFile(const std::string& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::size_t countLinesContaining(const std::string& text, const std::string& what) {
    std::size_t n = 0, start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (std::string_view(text).substr(start, end - start).find(what) != std::string_view::npos)
            ++n;
        start = end + 1;
    }
    return n;
}

} // namespace

// The fixture is the factory's owner: it makes the log of an id in its folder
// and counts the creations, so a test can tell hits from misses.
class LogManagerTest : public TempFolderTest {
protected:
    TrainingLog* createLog(const int& id) {
        ++created;
        return new TrainingLog(path(std::to_string(id)));
    }

    void install(LogManager& cache) { cache.setLogFactory(&factory); }

    std::string datPath(int id) const { return path(std::to_string(id) + ".dat"); }
    bool fileExists(int id) const { return std::filesystem::exists(datPath(id)); }

    // The AVGHR a fresh log reads from the file; nothing when there is no file.
    std::optional<int> storedAvgHr(int id) const {
        if (!fileExists(id))
            return std::nullopt;
        TrainingLog fresh(path(std::to_string(id)));
        EXPECT_TRUE(fresh.isLoaded()) << id;
        return fresh.avgHr()->get();
    }

    // Writes a log file with content: LOGID and AVGHR set and saved.
    void storeLog(int id, int avgHr) {
        TrainingLog log(path(std::to_string(id)));
        log.logId()->set(id);
        log.avgHr()->set(avgHr);
        ASSERT_TRUE(log.save());
    }

    int created = 0;
    TMemberFunction1<LogManagerTest, TrainingLog*, const int&> factory{this, &LogManagerTest::createLog};
};

// ---------------------------------------------------------------------------
// Filling to the marks

struct FillCase {
    const char* name;
    int cached;          // entries before the miss
    int freeEvery;       // every n-th id (by id) is held by nobody else; 0: all held
    std::size_t after;   // entries after the miss
    std::size_t evicted; // entries dropped by the miss
};

TEST_F(LogManagerTest, MissAtTheMarksEvictsTheLeastRecentlyUsedFreeLogs) {
    const FillCase cases[] = {
        {"119 cached, miss adds", 119, 1, 120, 0},
        {"120 all free, 40 dropped", 120, 1, 81, 40},
        {"120 with 10 free, those dropped", 120, 12, 111, 10},
        {"120 all held, cache grows", 120, 0, 121, 0},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        LogManager cache;
        install(cache);

        // Access order differs from id order, so eviction must follow the stamps.
        std::vector<int> order;
        for (int i = 0; i < c.cached; ++i)
            order.push_back((i * 37) % c.cached);
        std::map<int, std::weak_ptr<TrainingLog>> seen;
        std::vector<LogPtr> held;
        std::vector<int> freeInAccessOrder;
        for (int id : order) {
            LogPtr log = cache.getLog(id);
            ASSERT_TRUE(log);
            seen[id] = log;
            if (c.freeEvery != 0 && id % c.freeEvery == c.freeEvery / 2)
                freeInAccessOrder.push_back(id);
            else
                held.push_back(log);
            if (id % 3 == 0)
                log->avgHr()->set(100 + id); // dirty: written only when the log goes
        }
        ASSERT_EQ(cache.size(), static_cast<std::size_t>(c.cached));
        const int before = created;

        const LogPtr fresh = cache.getLog(1000);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(created, before + 1);
        EXPECT_EQ(cache.size(), c.after);

        std::set<int> expectedGone;
        if (static_cast<std::size_t>(c.cached) >= HIGH_MARK) {
            const std::size_t n = std::min(EVICT_BATCH, freeInAccessOrder.size());
            expectedGone.insert(freeInAccessOrder.begin(), freeInAccessOrder.begin() + n);
        }
        ASSERT_EQ(expectedGone.size(), c.evicted);
        for (const auto& [id, weak] : seen) {
            const bool gone = expectedGone.count(id) > 0;
            EXPECT_EQ(weak.expired(), gone) << "id " << id;
            if (gone && id % 3 == 0)
                EXPECT_EQ(storedAvgHr(id), 100 + id) << "a dropped changed log is written back";
            else
                EXPECT_FALSE(fileExists(id)) << "id " << id << ": nothing written before the log goes";
        }
        held.clear();
    }
}

TEST_F(LogManagerTest, AllHeldEveryFurtherMissTriesAgain) {
    LogManager cache;
    install(cache);
    std::vector<LogPtr> held;
    for (int id = 0; id < 120; ++id)
        held.push_back(cache.getLog(id));

    std::weak_ptr<TrainingLog> first = cache.getLog(500); // nobody keeps it
    EXPECT_EQ(cache.size(), 121u);
    EXPECT_FALSE(first.expired());

    // The next miss finds one free entry and drops it; the held ones stay.
    std::weak_ptr<TrainingLog> second = cache.getLog(501);
    EXPECT_EQ(cache.size(), 121u);
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(second.expired());

    // Once holders let go, a miss drops the 40 least recently used of them again.
    std::vector<std::weak_ptr<TrainingLog>> released(held.begin() + 60, held.end());
    held.resize(60);
    cache.getLog(502);
    EXPECT_EQ(cache.size(), 121u - 40u + 1u);
    for (std::size_t i = 0; i < released.size(); ++i)
        EXPECT_EQ(released[i].expired(), i < 40) << "id " << 60 + i;
    EXPECT_FALSE(second.expired()) << "used after all of them";
}

TEST_F(LogManagerTest, AHitMakesTheEntryTheMostRecentlyUsed) {
    LogManager cache;
    install(cache);
    std::map<int, std::weak_ptr<TrainingLog>> seen;
    for (int id = 0; id < 120; ++id)
        seen[id] = cache.getLog(id);
    const int before = created;
    const TrainingLog* kept = nullptr;
    {
        // Read the oldest entry and let go of it: only its new stamp can save it.
        const LogPtr oldest = cache.getLog(0);
        EXPECT_EQ(created, before) << "a hit creates nothing";
        EXPECT_EQ(oldest.get(), seen[0].lock().get()) << "a hit hands out the cached object";
        kept = oldest.get();
    }
    cache.getLog(500);
    EXPECT_EQ(cache.size(), 81u);
    EXPECT_FALSE(seen[0].expired());
    EXPECT_EQ(cache.getLog(0).get(), kept);
    for (int id = 1; id <= 40; ++id)
        EXPECT_TRUE(seen[id].expired()) << id;
    for (int id = 41; id < 120; ++id)
        EXPECT_FALSE(seen[id].expired()) << id;
}

// ---------------------------------------------------------------------------
// Scripted run against a reference model

namespace {

// What the cache must hold: the ids, each with the order of its last access.
class ReferenceCache {
public:
    bool contains(int id) const { return m_stamps.count(id) > 0; }
    std::size_t size() const { return m_stamps.size(); }

    // Returns the ids a miss drops, least recently used first.
    std::vector<int> access(int id, const std::set<int>& held) {
        std::vector<int> dropped;
        if (!contains(id) && m_stamps.size() >= HIGH_MARK) {
            std::vector<std::pair<std::uint64_t, int>> free;
            for (const auto& [key, stamp] : m_stamps)
                if (!held.count(key))
                    free.emplace_back(stamp, key);
            std::sort(free.begin(), free.end());
            const std::size_t n = std::min(EVICT_BATCH, free.size());
            for (std::size_t i = 0; i < n; ++i) {
                dropped.push_back(free[i].second);
                m_stamps.erase(free[i].second);
            }
        }
        m_stamps[id] = m_clock++;
        return dropped;
    }

    void remove(int id) { m_stamps.erase(id); }
    std::vector<int> ids() const {
        std::vector<int> out;
        for (const auto& entry : m_stamps)
            out.push_back(entry.first);
        return out;
    }

private:
    std::map<int, std::uint64_t> m_stamps;
    std::uint64_t m_clock = 0;
};

} // namespace

TEST_F(LogManagerTest, ScriptedRunKeepsTheCacheInvariants) {
    LogManager cache;
    install(cache);
    ReferenceCache model;
    Lcg rng(20070925);

    std::map<int, LogPtr> held;                     // logs the test keeps outside the cache
    std::map<int, std::weak_ptr<TrainingLog>> live; // the object of every id the test has seen
    std::map<int, int> value;                       // AVGHR the live object (or the file) must read
    std::map<int, int> onDisk;                      // AVGHR last written to the file
    std::set<int> dirty;                            // changed since the object was made
    int hits = 0, misses = 0, evictions = 0, partialEvictions = 0, writtenBack = 0;

    // A log that has gone must have written its change, and nothing else.
    auto checkGone = [&](int id) {
        if (dirty.erase(id)) {
            onDisk[id] = value[id];
            ++writtenBack;
        }
        const auto stored = onDisk.find(id);
        if (stored == onDisk.end())
            EXPECT_FALSE(fileExists(id)) << "id " << id << " was never changed";
        else
            EXPECT_EQ(storedAvgHr(id), stored->second) << "id " << id;
    };

    for (int step = 0; step < 1000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Phases: a few holders; holders filling most of the cache, so misses
        // find fewer than 40 free entries; holders letting go.
        const int phase = step < 450 ? 0 : (step < 800 ? 1 : 2);
        const std::size_t holdCap[] = {30, 112, 0};
        const std::uint32_t holdPercent[] = {20, 45, 0};
        const std::uint32_t releasePercent[] = {15, 3, 100};
        const int id = static_cast<int>(rng.below(phase == 0 ? 200 : 260));

        std::set<int> heldIds;
        for (const auto& entry : held)
            heldIds.insert(entry.first);
        const bool hit = model.contains(id);
        const std::size_t freeBefore = model.size() - heldIds.size();
        const std::vector<int> dropped = model.access(id, heldIds);
        if (!dropped.empty()) {
            ++evictions;
            partialEvictions += freeBefore < EVICT_BATCH ? 1 : 0;
        }

        const int createdBefore = created;
        LogPtr log = cache.getLog(id);
        ASSERT_TRUE(log);
        ASSERT_EQ(created - createdBefore, hit ? 0 : 1);
        if (hit) {
            ++hits;
        } else {
            ++misses;
            live[id] = log;
            const auto stored = onDisk.find(id);
            value[id] = stored == onDisk.end() ? 0 : stored->second;
        }
        ASSERT_EQ(log->avgHr()->get(), value[id]) << "id " << id;

        if (rng.below(100) < 35) {
            value[id] = static_cast<int>((step * 7 + id) % 256);
            log->avgHr()->set(value[id]);
            dirty.insert(id);
        }
        if (rng.below(100) < holdPercent[phase] && held.size() < holdCap[phase])
            held[id] = log;
        log.reset();
        if (!held.empty() && rng.below(100) < releasePercent[phase]) {
            auto it = held.begin();
            std::advance(it, rng.below(static_cast<std::uint32_t>(held.size())));
            held.erase(it); // still cached: nothing goes
        }
        std::vector<int> gone = dropped;
        if (rng.below(100) < 3) {
            // Remove an entry nobody else holds: it goes at once.
            std::vector<int> candidates;
            for (int key : model.ids())
                if (!held.count(key))
                    candidates.push_back(key);
            if (!candidates.empty()) {
                const int victim = candidates[rng.below(static_cast<std::uint32_t>(candidates.size()))];
                ASSERT_TRUE(cache.remove(victim));
                model.remove(victim);
                gone.push_back(victim);
            }
        }

        ASSERT_EQ(cache.size(), model.size());
        for (const auto& [key, weak] : live)
            ASSERT_EQ(weak.expired(), !model.contains(key)) << "id " << key;
        for (const auto& entry : held)
            ASSERT_TRUE(model.contains(entry.first)) << "a held log left the cache";
        for (int key : gone)
            checkGone(key);
    }

    // The run must really have been through every regime.
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
    EXPECT_GE(evictions, 5);
    EXPECT_GE(partialEvictions, 1);
    EXPECT_GT(writtenBack, 50);

    // Clearing drops every entry; what the test holds goes when it lets go.
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    for (const auto& [key, weak] : live)
        EXPECT_EQ(weak.expired(), held.count(key) == 0) << "id " << key;
    held.clear();
    for (const auto& [key, weak] : live) {
        ASSERT_TRUE(weak.expired());
        if (model.contains(key))
            checkGone(key);
    }
    EXPECT_TRUE(dirty.empty());
}

// ---------------------------------------------------------------------------
// Remove, clear, no factory

TEST_F(LogManagerTest, RemoveReportsWhetherAnEntryWentAndKeepsTheCallersLog) {
    LogManager cache;
    install(cache);
    EXPECT_FALSE(cache.remove(42));

    LogPtr mine = cache.getLog(7);
    ASSERT_TRUE(mine);
    const std::weak_ptr<TrainingLog> other = cache.getLog(8);
    EXPECT_EQ(cache.size(), 2u);

    EXPECT_TRUE(cache.remove(7));
    EXPECT_FALSE(cache.remove(7));
    EXPECT_EQ(cache.size(), 1u);
    // The caller's log stays usable, and it is not written by the removal.
    mine->avgHr()->set(99);
    EXPECT_EQ(mine->avgHr()->get(), 99);
    EXPECT_FALSE(fileExists(7));
    mine.reset();
    EXPECT_EQ(storedAvgHr(7), 99) << "the last holder's release writes the change";

    // A removed entry nobody holds goes at once.
    EXPECT_TRUE(cache.remove(8));
    EXPECT_TRUE(other.expired());
    EXPECT_FALSE(fileExists(8));

    // The next request opens the file again.
    const int before = created;
    const LogPtr again = cache.getLog(7);
    EXPECT_EQ(created, before + 1);
    EXPECT_EQ(again->avgHr()->get(), 99);
}

TEST_F(LogManagerTest, ClearDropsEveryEntryButHeldLogsStayValid) {
    LogManager cache;
    install(cache);
    LogPtr kept = cache.getLog(1);
    const std::weak_ptr<TrainingLog> dropped = cache.getLog(2);
    cache.getLog(2)->avgHr()->set(61);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(storedAvgHr(2), 61);
    kept->avgHr()->set(60);
    EXPECT_EQ(kept->avgHr()->get(), 60);
    EXPECT_NE(cache.getLog(1).get(), kept.get()) << "a cleared cache makes a new object";
}

TEST_F(LogManagerTest, WithoutFactoryEveryMissIsEmptyAndPublishesNothing) {
    LogManager cache;
    EXPECT_FALSE(cache.getLog(3));
    EXPECT_EQ(cache.size(), 1u) << "the miss still leaves an entry";

    LogsRecorder recorder;
    TValueEventObserverProxy<LogsRecorder, LogsEvent> proxy(&recorder, &LogsRecorder::onLogs);
    LogIdsEvent ids(std::vector<int>{3, 4});
    ASSERT_EQ(recorder.publications.size(), 1u) << "an empty pointer must not stop the pass";
    EXPECT_TRUE(recorder.publications[0].empty());

    install(cache);
    const LogPtr log = cache.getLog(5);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->fileName(), datPath(5));
}

// ---------------------------------------------------------------------------
// The log-id event

TEST_F(LogManagerTest, PublishesTheLoadedLogsInTheOrderOfTheIds) {
    storeLog(5, 150);
    storeLog(9, 151);
    storeLog(3, 152);
    // A file with no text part exists but holds nothing: that log is not loaded.
    const std::string emptyFile = header(8);
    writeBytes(datPath(4), emptyFile);

    LogManager cache;
    install(cache);
    LogsRecorder recorder;
    TValueEventObserverProxy<LogsRecorder, LogsEvent> proxy(&recorder, &LogsRecorder::onLogs);

    LogIdsEvent ids(std::vector<int>{5, 1, 9, 4, 3, 7});
    ASSERT_EQ(recorder.publications.size(), 1u);
    EXPECT_EQ(recorder.publications[0], (std::vector<int>{5, 9, 3}));
    ASSERT_EQ(recorder.lastLogs.size(), 3u);
    EXPECT_EQ(recorder.lastLogs[1]->avgHr()->get(), 151);

    // Every id was cached, loaded or not, and the published logs are the cached objects.
    EXPECT_EQ(cache.size(), 6u);
    EXPECT_EQ(created, 6);
    EXPECT_EQ(cache.getLog(5).get(), recorder.lastLogs[0].get());
    EXPECT_EQ(cache.getLog(3).get(), recorder.lastLogs[2].get());
    EXPECT_FALSE(cache.getLog(1)->isLoaded());
    EXPECT_EQ(created, 6);

    // A new log becomes loaded with its first save and is published from then on.
    {
        const LogPtr one = cache.getLog(1);
        one->logId()->set(1);
        ASSERT_TRUE(one->save());
    }
    recorder.lastLogs.clear();
    LogIdsEvent again(std::vector<int>{7, 1, 3});
    ASSERT_EQ(recorder.publications.size(), 2u);
    EXPECT_EQ(recorder.publications[1], (std::vector<int>{1, 3}));
    EXPECT_EQ(created, 6) << "the second pass is all hits";

    // Logs only read leave no files behind and do not touch the empty one.
    recorder.lastLogs.clear();
    cache.clear();
    EXPECT_FALSE(fileExists(7));
    EXPECT_EQ(readBytes(datPath(4)), emptyFile);
    EXPECT_EQ(storedAvgHr(5), 150);
    EXPECT_EQ(errorLog(), "");
}

namespace {

// An observer of the published logs that asks for another time window from
// inside its notification.
struct Reentrant {
    void onLogs(const LogsEvent& e) {
        ++calls;
        if (calls == 1) {
            LogIdsEvent nested(std::vector<int>{20, 21});
            nestedReturned = true;
        }
        received = e.value.size();
    }
    int calls = 0;
    bool nestedReturned = false;
    std::size_t received = 0;
};

} // namespace

TEST_F(LogManagerTest, ANestedLogIdEventIsRefusedAndTheFirstPassCompletes) {
    storeLog(1, 70);
    storeLog(2, 71);
    LogManager cache;
    install(cache);
    Reentrant reentrant;
    TValueEventObserverProxy<Reentrant, LogsEvent> first(&reentrant, &Reentrant::onLogs);
    LogsRecorder recorder; // subscribed after: it runs once the nested event has returned
    TValueEventObserverProxy<LogsRecorder, LogsEvent> second(&recorder, &LogsRecorder::onLogs);

    LogIdsEvent ids(std::vector<int>{2, 1});
    EXPECT_EQ(reentrant.calls, 1) << "no second publication";
    EXPECT_TRUE(reentrant.nestedReturned);
    EXPECT_EQ(reentrant.received, 2u);
    ASSERT_EQ(recorder.publications.size(), 1u);
    EXPECT_EQ(recorder.publications[0], (std::vector<int>{2, 1}));
    EXPECT_EQ(cache.size(), 2u) << "the nested ids were not loaded";
    EXPECT_EQ(created, 2);
    EXPECT_EQ(countLinesContaining(errorLog(), "m_guard == 1"), 1u);

    // The depth is back to zero: the next event is served normally.
    LogIdsEvent later(std::vector<int>{1});
    EXPECT_EQ(reentrant.calls, 2);
    ASSERT_EQ(recorder.publications.size(), 2u);
    EXPECT_EQ(recorder.publications[1], (std::vector<int>{1}));
    EXPECT_EQ(countLinesContaining(errorLog(), "m_guard == 1"), 1u);
}

// ---------------------------------------------------------------------------
// Long diaries

TEST_F(LogManagerTest, AWindowOfMoreLogsThanTheOpenFileLimitLoadsThemAllAndLeavesFilesToOpen) {
    constexpr int LOGS = 1500;
    std::vector<unsigned char> hr(300);
    std::vector<int> ibi(400);
    for (std::size_t i = 0; i < hr.size(); ++i)
        hr[i] = static_cast<unsigned char>(100 + i % 80);
    for (std::size_t i = 0; i < ibi.size(); ++i)
        ibi[i] = 700 + static_cast<int>(i);
    {
        TrainingLog log(path("template"));
        log.avgHr()->set(140);
        log.hrSamples()->set(hr);
        log.ibiSamples()->set(ibi);
        ASSERT_TRUE(log.save());
    }
    for (int id = 1; id <= LOGS; ++id)
        std::filesystem::copy_file(path("template.dat"), datPath(id));
    std::vector<int> ids(LOGS);
    for (int i = 0; i < LOGS; ++i)
        ids[static_cast<std::size_t>(i)] = i + 1;

    const OpenFileLimit limit(1024);
    ASSERT_TRUE(limit.ok());
    LogManager cache;
    install(cache);
    LogsRecorder recorder;
    TValueEventObserverProxy<LogsRecorder, LogsEvent> proxy(&recorder, &LogsRecorder::onLogs);
    UnreadRecorder unread;
    TValueEventObserverProxy<UnreadRecorder, UnreadLogsEvent> unreadProxy(&unread, &UnreadRecorder::onUnread);

    // Well below the limit first: the logs held keep no more descriptors than the bound.
    const std::size_t before = openDescriptors();
    { LogIdsEvent window(std::vector<int>(ids.begin(), ids.begin() + 300)); }
    ASSERT_EQ(recorder.lastLogs.size(), 300u);
    ASSERT_LE(openDescriptors(), before + Norvak::Storage::LogFileSource::MAX_OPEN);
    unread.counts.clear();

    { LogIdsEvent window(ids); }

    // All of them arrive and are held at once, with their arrays not read yet.
    ASSERT_EQ(recorder.lastLogs.size(), static_cast<std::size_t>(LOGS));
    EXPECT_EQ(unread.counts, std::vector<std::size_t>{0});
    EXPECT_TRUE(canOpenAFile(path("template.dat")));
    std::set<std::string> files;
    for (const LogPtr& log : recorder.lastLogs) {
        files.insert(log->fileName());
        ASSERT_EQ(log->avgHr()->get(), 140) << log->fileName();
        ASSERT_EQ(log->hrSamples()->get(), hr) << log->fileName();
        ASSERT_EQ(log->ibiSamples()->get(), ibi) << log->fileName();
    }
    EXPECT_EQ(files.size(), static_cast<std::size_t>(LOGS));
    EXPECT_TRUE(canOpenAFile(path("template.dat")));
    EXPECT_EQ(countLinesContaining(errorLog(), "Log not read"), 0u);
}

TEST_F(LogManagerTest, LogsThatCannotBeReadAreTracedCountedAndTriedAgain) {
    storeLog(1, 150);
    storeLog(3, 152);
    writeBytes(datPath(2), "this is no log file"); // damaged
    std::filesystem::create_directory(datPath(4)); // not a file at all
    writeBytes(datPath(6), header(8));             // holds nothing: not an error

    LogManager cache;
    install(cache);
    LogsRecorder recorder;
    TValueEventObserverProxy<LogsRecorder, LogsEvent> proxy(&recorder, &LogsRecorder::onLogs);
    UnreadRecorder unread;
    TValueEventObserverProxy<UnreadRecorder, UnreadLogsEvent> unreadProxy(&unread, &UnreadRecorder::onUnread);

    { LogIdsEvent window(std::vector<int>{1, 2, 3, 4, 5, 6}); }
    ASSERT_EQ(recorder.publications.size(), 1u);
    EXPECT_EQ(recorder.publications[0], (std::vector<int>{1, 3}));
    EXPECT_EQ(unread.counts, std::vector<std::size_t>{2}) << "a missing file is a new log, not an unread one";
    const std::string log = errorLog();
    EXPECT_EQ(countLinesContaining(log, "Log not read"), 2u);
    EXPECT_NE(log.find("Log not read: " + datPath(2) + ": not a log file"), std::string::npos) << log;
    EXPECT_NE(log.find("Log not read: " + datPath(4) + ": not a regular file"), std::string::npos) << log;

    // Once the file is in order the next pass reads it.
    std::filesystem::remove(datPath(4));
    storeLog(4, 154);
    { LogIdsEvent again(std::vector<int>{1, 2, 3, 4}); }
    ASSERT_EQ(recorder.publications.size(), 2u);
    EXPECT_EQ(recorder.publications[1], (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(unread.counts, (std::vector<std::size_t>{2, 1}));
    { LogIdsEvent readable(std::vector<int>{1, 3}); }
    EXPECT_EQ(unread.counts, (std::vector<std::size_t>{2, 1, 0})) << "every pass reports, none included";
}

TEST_F(LogManagerTest, AfterAPassItsLogsAreDroppedLikeAnyOtherOnceNobodyHoldsThem) {
    constexpr int LOGS = 130;
    std::vector<int> ids;
    for (int id = 1; id <= LOGS; ++id) {
        storeLog(id, 100 + id);
        ids.push_back(id);
    }
    LogManager cache;
    install(cache);
    LogsRecorder recorder;
    TValueEventObserverProxy<LogsRecorder, LogsEvent> proxy(&recorder, &LogsRecorder::onLogs);
    { LogIdsEvent window(ids); }
    // The pass held every log it had loaded: misses past the high mark dropped none.
    ASSERT_EQ(recorder.lastLogs.size(), static_cast<std::size_t>(LOGS));
    EXPECT_EQ(cache.size(), static_cast<std::size_t>(LOGS));
    std::vector<std::weak_ptr<TrainingLog>> seen(recorder.lastLogs.begin(), recorder.lastLogs.end());

    // The view lets go: the next miss drops the 40 used least recently.
    recorder.lastLogs.clear();
    cache.getLog(1000);
    EXPECT_EQ(cache.size(), static_cast<std::size_t>(LOGS) - EVICT_BATCH + 1);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].expired(), i < EVICT_BATCH) << "id " << i + 1;
}
