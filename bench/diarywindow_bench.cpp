// A long diary shown whole: 10,000 logs over the ten years 2015 to 2024 (10
// laps, 3,600 heart-rate samples and 4,000 beat intervals each), written once
// to /dev/shm when there is one, else to the temporary folder.
//
// - FirstWindowInNewProcess: a new process per round opens the user and
//   publishes the time window of all ten years; timed until the logs have
//   reached an observer that reads every log's start, as each calendar view
//   does. Counters: first_ms, that time (the one measured); warm_ms, the
//   same again in that process after the log cache was emptied; ratio, the
//   first over the warm one. Aim: the first at most 0.8 s.
// - GridOverEverythingInNewProcess: a new process per round with the
//   analysis grid shown in a window; the window of all ten years published
//   and timed until the grid holds every row. Counters: first_ms, that time;
//   warm_ms, the same window shown again in that process, its logs still
//   in the log cache as in the program; first_load_ms and warm_load_ms,
//   their parts until the logs were published (the rest is the grid's).
//   Aim: 1 s the first time, 300 ms warm.
// - HeldLogs: 3,000 logs of the diary read and held, as a hidden view holds
//   the logs of a window it has not shown yet. Counters, heap bytes in use
//   per log: kib_per_log after reading the logs, kib_per_log_read after
//   reading the values the grid and the calendar read from each, and
//   kib_per_log_laps after reading their laps too. Aim: at most 5 KiB per
//   log whose samples were not read.
//
// With --make-data DIR it writes a data folder for the program instead (a
// user "Bench" with the diary), for measuring the real window.
#include "benchapp.h"
#include "benchchild.h"
#include "benchdiary.h"
#include "benchmain.h"
#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/grid/gridtablemodel.h"
#include "ui/grid/ttfragrid.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TSingleton;
using SwToolkit::TValueEvent;
using Clock = std::chrono::steady_clock;
using Logs = std::vector<std::shared_ptr<TrainingLog>>;

constexpr const char* CHILD = "ZOLT_DIARY_CHILD";
constexpr const char* FOLDER = "ZOLT_DIARY_FOLDER";
constexpr int HELD_LOGS = 3000;

const TimeWindow EVERYTHING{{2015, 1, 1, 0, 0, 0, 0}, {2024, 12, 31, 23, 59, 59, 999}};
const TimeWindow NOTHING{{1990, 1, 1, 0, 0, 0, 0}, {1990, 12, 31, 23, 59, 59, 999}};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The user folder of the diary, written once per benchmark process.
class Diary {
public:
    Diary() {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("zolt-diarywindow-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Bench");
        folder = (dir / "Bench").string() + "/";
        Training::UserData(folder + UserData::FILE_NAME).save();
        Bench::writeDiary(folder, Bench::DIARY_LOGS);
    }
    ~Diary() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Diary(const Diary&) = delete;
    Diary& operator=(const Diary&) = delete;

    fs::path dir;
    std::string folder;
};

// Reads every published log's start, as each calendar view does.
class StartReader final : public SwToolkit::IObserver<const TValueEvent<Logs>&> {
public:
    StartReader() { SwToolkit::subscribeEvent<Logs>(this); }
    ~StartReader() { SwToolkit::unsubscribeEvent<Logs>(this); }
    StartReader(const StartReader&) = delete;
    StartReader& operator=(const StartReader&) = delete;
    void notify(const TValueEvent<Logs>& e) override {
        logs = e.value.size();
        for (const auto& log : e.value)
            benchmark::DoNotOptimize(log->startTime()->get());
    }
    std::size_t logs = 0;
};

// The window of all ten years in this new process, twice.
int windowChild(const std::string& folder) {
    ErrorLog::setFolder(folder);
    LogManager& cache = *TSingleton<LogManager>::instance();
    UserManager users;
    users.openUser(folder, true);
    StartReader reader;
    const auto first = Clock::now();
    { TValueEvent<TimeWindow> window(EVERYTHING); }
    const double firstMs = msSince(first);
    const std::size_t logs = reader.logs;
    cache.clear();
    const auto warm = Clock::now();
    { TValueEvent<TimeWindow> window(EVERYTHING); }
    const double warmMs = msSince(warm);
    std::printf("%zu %.3f %.3f\n", logs, firstMs, warmMs);
    cache.clear();
    ErrorLog::setFolder("");
    return logs == static_cast<std::size_t>(Bench::DIARY_LOGS) ? 0 : 1;
}

// Notes when the logs of a window are published, before the grid takes them.
class LogsArrival final : public SwToolkit::IObserver<const TValueEvent<Logs>&> {
public:
    LogsArrival() { SwToolkit::subscribeEvent<Logs>(this); }
    ~LogsArrival() { SwToolkit::unsubscribeEvent<Logs>(this); }
    LogsArrival(const LogsArrival&) = delete;
    LogsArrival& operator=(const LogsArrival&) = delete;
    void notify(const TValueEvent<Logs>&) override { at = Clock::now(); }
    Clock::time_point at;
};

// Publishes the window of all ten years to a shown grid and waits for its
// rows; `loadMs` is the part until the logs were published.
double showEverything(TTfraGrid& grid, const LogsArrival& arrival, double& loadMs) {
    const auto start = Clock::now();
    { TValueEvent<TimeWindow> window(EVERYTHING); }
    loadMs = std::chrono::duration<double, std::milli>(arrival.at - start).count();
    QElapsedTimer ceiling;
    ceiling.start();
    while (grid.rows().nodes().size() < static_cast<std::size_t>(Bench::DIARY_LOGS) &&
           ceiling.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return msSince(start);
}

// The grid over all ten years in this new process, twice.
int gridChild(const std::string& folder) {
    Bench::application("bench_diarywindow");
    ErrorLog::setFolder(folder);
    LogManager& cache = *TSingleton<LogManager>::instance();
    TSingleton<PresentationManager>::instance();
    TSingleton<SelectionManager>::instance();
    UserManager& users = *TSingleton<UserManager>::instance();
    users.openUser(folder, true);
    const LogsArrival arrival; // before the grid
    int result = 1;
    {
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        auto* grid = new TTfraGrid(&host);
        layout->addWidget(grid);
        host.resize(1100, 800);
        host.show();
        QApplication::processEvents();
        double firstLoadMs = 0.0;
        double warmLoadMs = 0.0;
        const double firstMs = showEverything(*grid, arrival, firstLoadMs);
        const std::size_t rows = grid->rows().nodes().size();
        // A window without logs empties the grid, so the next one is waited for.
        { TValueEvent<TimeWindow> window(NOTHING); }
        QElapsedTimer ceiling;
        ceiling.start();
        while (!grid->rows().nodes().empty() && ceiling.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        const double warmMs = showEverything(*grid, arrival, warmLoadMs);
        std::printf("%zu %.3f %.3f %.3f %.3f\n", rows, firstMs, warmMs, firstLoadMs, warmLoadMs);
        result = rows >= static_cast<std::size_t>(Bench::DIARY_LOGS) ? 0 : 1;
    }
    cache.clear();
    ErrorLog::setFolder("");
    return result;
}

// What a child reports: the logs or rows shown, the first and the warm time,
// and for the grid the parts of both until the logs were published.
struct ChildTimes {
    double firstMs = 0.0;
    double warmMs = 0.0;
    double firstLoadMs = 0.0;
    double warmLoadMs = 0.0;
};

// Runs this program again with CHILD=mode; false unless it ended well and
// printed its times.
bool runChild(const char* mode, ChildTimes& times) {
    pid_t pid = 0;
    int output = -1;
    if (!Bench::spawnSelf(
            {std::string(CHILD) + "=" + mode, std::string(FOLDER) + "=" + Bench::once<Diary>().folder}, pid,
            output))
        return false;
    std::string reply;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(output, buffer, sizeof buffer)) > 0)
        reply.append(buffer, static_cast<std::size_t>(n));
    ::close(output);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::size_t count = 0;
    return std::sscanf(reply.c_str(), "%zu %lf %lf %lf %lf", &count, &times.firstMs, &times.warmMs,
                       &times.firstLoadMs, &times.warmLoadMs) >= 3 &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void inNewProcess(benchmark::State& state, const char* mode) {
    Bench::once<Diary>();
    ChildTimes total;
    int rounds = 0;
    for (auto _ : state) {
        ChildTimes times;
        if (!runChild(mode, times)) {
            state.SkipWithError("the child did not show the whole diary");
            break;
        }
        state.SetIterationTime(times.firstMs / 1000.0);
        total.firstMs += times.firstMs;
        total.warmMs += times.warmMs;
        total.firstLoadMs += times.firstLoadMs;
        total.warmLoadMs += times.warmLoadMs;
        ++rounds;
    }
    const auto mean = [rounds](double sum) { return rounds > 0 ? sum / rounds : 0.0; };
    state.counters["first_ms"] = mean(total.firstMs);
    state.counters["warm_ms"] = mean(total.warmMs);
    state.counters["ratio"] = total.warmMs > 0.0 ? total.firstMs / total.warmMs : 0.0;
    if (total.firstLoadMs > 0.0) {
        state.counters["first_load_ms"] = mean(total.firstLoadMs);
        state.counters["warm_load_ms"] = mean(total.warmLoadMs);
    }
}

void BM_FirstWindowInNewProcess(benchmark::State& state) {
    inNewProcess(state, "window");
}
BENCHMARK(BM_FirstWindowInNewProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GridOverEverythingInNewProcess(benchmark::State& state) {
    inNewProcess(state, "grid");
}
BENCHMARK(BM_GridOverEverythingInNewProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

std::size_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What the grid's rows and the calendar's views read of each log.
void readValues(TrainingLog& log) {
    benchmark::DoNotOptimize(log.logId()->get());
    benchmark::DoNotOptimize(log.startTime()->get());
    benchmark::DoNotOptimize(log.isTestLog()->get());
    benchmark::DoNotOptimize(log.recycledState()->get());
    benchmark::DoNotOptimize(log.activityId()->get());
    char name[50];
    log.descriptiveLogName()->getText(name, sizeof name);
    for (auto* model : {log.trainingEffect(), log.duration(), log.distance(), log.avgSpeed(), log.maxSpeed(),
                        log.activityLevel(), log.peakEpoc()})
        benchmark::DoNotOptimize(model->get());
    for (auto* model :
         {log.totalEnergyConsumption(), log.avgHr(), log.maxHr(), log.hrLimitBelowTime(), log.hrLimitInTime(),
          log.hrLimitAboveTime(), log.logHrZoneBelowTime(), log.logHrZone1Time(), log.logHrZone2Time(),
          log.logHrZone3Time(), log.logHrZoneAboveTime()})
        benchmark::DoNotOptimize(model->get());
}

void BM_HeldLogs(benchmark::State& state) {
    const std::string folder = Bench::once<Diary>().folder;
    double loaded = 0.0;
    double read = 0.0;
    double laps = 0.0;
    for (auto _ : state) {
        ::malloc_trim(0);
        const std::size_t before = heapInUse();
        std::vector<std::shared_ptr<TrainingLog>> held;
        held.reserve(HELD_LOGS);
        for (int i = 0; i < HELD_LOGS; ++i)
            held.push_back(std::make_shared<TrainingLog>(folder + std::to_string(i + 1)));
        const std::size_t afterLoad = heapInUse();
        for (const auto& log : held)
            readValues(*log);
        const std::size_t afterRead = heapInUse();
        for (const auto& log : held)
            benchmark::DoNotOptimize(log->laps()->get());
        const std::size_t afterLaps = heapInUse();
        const auto perLog = [before](std::size_t after) {
            return static_cast<double>(after - before) / HELD_LOGS / 1024.0;
        };
        loaded = perLog(afterLoad);
        read = perLog(afterRead);
        laps = perLog(afterLaps);
    }
    state.counters["kib_per_log"] = loaded;
    state.counters["kib_per_log_read"] = read;
    state.counters["kib_per_log_laps"] = laps;
}
BENCHMARK(BM_HeldLogs)->Unit(benchmark::kMillisecond)->Iterations(3);

// A data folder with the user "Bench" and the whole diary, for the program.
int makeData(const std::string& dataFolder) {
    Bench::application("bench_diarywindow");
    fs::create_directories(dataFolder);
    ErrorLog::setFolder(dataFolder);
    {
        TTfrmZoltMain window(dataFolder);
        (*TSingleton<AppManager>::instance()->getCreateUser())("Bench", dataFolder);
        const std::string folder = TSingleton<UserManager>::instance()->getUserFolder();
        Bench::writeDiary(folder, Bench::DIARY_LOGS);
        window.close();
    }
    AppConfigurer::closeLogWindows();
    AppConfigurer::shutdown();
    ErrorLog::setFolder("");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* mode = std::getenv(CHILD)) {
        const char* folder = std::getenv(FOLDER);
        if (!folder)
            return 2;
        return std::strcmp(mode, "grid") == 0 ? gridChild(folder) : windowChild(folder);
    }
    if (argc == 3 && std::strcmp(argv[1], "--make-data") == 0)
        return makeData(argv[2]);
    return Bench::runBenchmarks(argc, argv);
}
