// The user manager's log side for a user with a long diary: 10,000 logs in
// the index (one every 8 h 45 min from 2014 on, so a calendar year holds about
// 1,000 of them).
//
// - CreateLog: what a download does per log (createLog, a few values, laps,
//   save). Every createLog rewrites the user data file once (the new index
//   entry and the id counter together), an atomic write with fsync.
// - RefuseDuplicateStart: createLog for a start the index already holds; the
//   refusal is a lookup in the start-time set, nothing is written.
// - UserDataRewrite: one rewrite of "User.nud" with a 10,000-entry index, the
//   step that createLog pays once.
// - LogSave: one save of a freshly filled log.
// - TimeWindowYear: publish a TimeWindow over 2023 and wait for the loaded
//   logs. Cold: the log cache is emptied first, so every log is read from its
//   file; warm: the logs are still in the cache.
//
// Each benchmark builds its own user in a folder under /tmp and removes it.
#include "benchlogs.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::time_type;
using SwToolkit::TValueEvent;

constexpr int INDEX_SIZE = 10000;
constexpr double STEP_DAYS = 8.75 / 24.0;

time_type indexStart(int i) {
    return SwToolkit::DateTimeToTimeType(SwToolkit::TimeTypeToDateTime({2014, 1, 1, 6, 0, 0, 0}) +
                                         i * STEP_DAYS);
}

void fillLog(TrainingLog& log) {
    log.duration()->set(3600.0);
    log.distance()->set(10234.5);
    log.footDistance()->set(10234.5);
    log.avgSpeed()->set(2.843);
    log.totalEnergyConsumption()->set(712);
    log.avgHr()->set(142);
    log.maxHr()->set(178);
    log.laps()->set(Bench::evenLaps());
}

// A user folder with the 10,000-entry index. Logs that start in 2023 get real
// files; the others an empty file, which is all the check at opening asks for.
class World {
public:
    World() {
        dir = fs::temp_directory_path() / ("zolt-umbench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "User");
        folder = (dir / "User").string() + "/";
        ErrorLog::setFolder(dir.string());

        std::vector<LogDescriptor> index;
        index.reserve(INDEX_SIZE);
        for (int i = 0; i < INDEX_SIZE; ++i) {
            LogDescriptor d;
            d.logId = i + 1;
            d.trainingEffect = 1.0 + (i % 40) / 10.0;
            d.startTime = indexStart(i);
            index.push_back(d);
            if (d.startTime.year == 2023) {
                TrainingLog log(folder + std::to_string(d.logId));
                log.logId()->set(d.logId);
                log.startTime()->set(d.startTime);
                fillLog(log);
                log.save();
                ++yearLogs;
            } else {
                std::ofstream(folder + std::to_string(d.logId) + ".dat");
            }
        }
        {
            UserData user(folder + UserData::FILE_NAME);
            user.nextLogIndex()->set(INDEX_SIZE + 1);
            user.logDescriptors()->set(index);
            user.save();
        }
        manager = std::make_unique<UserManager>();
        manager->openUser(folder, true);
    }
    ~World() {
        manager.reset();
        ErrorLog::setFolder("");
        fs::remove_all(dir);
    }

    fs::path dir;
    std::string folder;
    int yearLogs = 0;
    std::unique_ptr<UserManager> manager;
};

void BM_CreateLog(benchmark::State& state) {
    World world;
    ICreateLog& creator = *world.manager;
    int n = 0;
    for (auto _ : state) {
        NewLogHeader header;
        header.trainingEffect = 2.5;
        header.footDistance = 10234;
        header.startTime = SwToolkit::DateTimeToTimeType(
            SwToolkit::TimeTypeToDateTime({2030, 1, 1, 0, 0, 0, 0}) + n++ / 1440.0);
        std::shared_ptr<TrainingLog> log = creator.createLog(header);
        if (!log) {
            state.SkipWithError("createLog refused a new start");
            break;
        }
        fillLog(*log);
        log->save();
    }
    state.counters["index"] = static_cast<double>(world.manager->getLogDescriptors().get().size());
}
BENCHMARK(BM_CreateLog)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_RefuseDuplicateStart(benchmark::State& state) {
    World world;
    ICreateLog& creator = *world.manager;
    int i = 0;
    for (auto _ : state) {
        NewLogHeader header;
        header.startTime = indexStart(i++ % INDEX_SIZE);
        benchmark::DoNotOptimize(creator.createLog(header));
    }
}
BENCHMARK(BM_RefuseDuplicateStart)->Iterations(100000)->Unit(benchmark::kNanosecond);

void BM_UserDataRewrite(benchmark::State& state) {
    World world;
    world.manager.reset(); // the user data is ours alone now
    UserData user(world.folder + UserData::FILE_NAME);
    std::vector<LogDescriptor> index = user.logDescriptors()->get();
    for (auto _ : state) {
        index.back().trainingEffect += 0.001;
        user.logDescriptors()->set(index);
        user.save();
    }
}
BENCHMARK(BM_UserDataRewrite)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_LogSave(benchmark::State& state) {
    World world;
    int id = 100000;
    for (auto _ : state) {
        TrainingLog log(world.folder + std::to_string(id++));
        log.logId()->set(id);
        fillLog(log);
        log.save();
    }
}
BENCHMARK(BM_LogSave)->Iterations(1000)->Unit(benchmark::kMicrosecond);

struct LogsArrived {
    LogsArrived() : proxy(this, &LogsArrived::onLogs) {}
    void onLogs(const TValueEvent<std::vector<std::shared_ptr<TrainingLog>>>& e) { count = e.value.size(); }
    std::size_t count = 0;
    SwToolkit::TValueEventObserverProxy<LogsArrived, TValueEvent<std::vector<std::shared_ptr<TrainingLog>>>>
        proxy;
};

void timeWindowYear(benchmark::State& state, bool cold) {
    World world;
    LogsArrived arrived;
    LogManager& cache = *SwToolkit::TSingleton<LogManager>::instance();
    const TimeWindow year{{2023, 1, 1, 0, 0, 0, 0}, {2023, 12, 31, 23, 59, 59, 999}};
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            cache.clear();
            state.ResumeTiming();
        }
        TValueEvent<TimeWindow> window(year);
    }
    if (arrived.count != static_cast<std::size_t>(world.yearLogs))
        state.SkipWithError("not every log of the year arrived");
    state.counters["logs"] = static_cast<double>(arrived.count);
}

void BM_TimeWindowYearCold(benchmark::State& state) {
    timeWindowYear(state, true);
}
void BM_TimeWindowYearWarm(benchmark::State& state) {
    timeWindowYear(state, false);
}
BENCHMARK(BM_TimeWindowYearCold)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeWindowYearWarm)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
