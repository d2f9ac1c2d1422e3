// The training calendar frame on a 1000 x 500 area, with a user of 1,000
// stored logs in 2024 (2 to 3 a day), measured against a 16 ms frame.
//
// - YearReachesCalendar: the window of 2024 set elsewhere (as the history
//   strip sets it) after the views were cleared: the user manager answers
//   with the logs, the log cache hands them to the five chart adapters, the
//   calendar moves its axis and the chart is synced and drawn once.
//   Argument: the training view (0 training effect, 1 time view with the
//   heart-rate zone bars).
// - JumpFrom2007To2024: the calendar jumps from a week of 2007 to a week of
//   2024 (a "Go to" or a zoom writes the window). Counters: the logs the
//   jump loads ("logs_loaded"; the window is written once), and for
//   comparison the logs that writing the start and then the end would load
//   ("logs_two_writes"), whose first publication spans 2007 to 2024.
//
// The counter "frame_share" is the mean time of one iteration over 16 ms.
// The user lives in a folder under /tmp; the widgets draw on the offscreen
// platform.
#include "benchapp.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/ttfraselection.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TSingleton;
using Logs = std::vector<std::shared_ptr<TrainingLog>>;

constexpr int LOGS = 1000;
constexpr double FRAME_MS = 16.0;

QApplication& app() {
    return Bench::application("bench_ttfraselection");
}

SwToolkit::time_type timeOf(double date) {
    return SwToolkit::DateTimeToTimeType(date);
}

double dateOf(int y, int m, int d) {
    return SwToolkit::TimeTypeToDateTime(
        {static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d), 0, 0, 0, 0});
}

// Counts the logs every logs-of-the-window event carries.
class LogCounter final : public SwToolkit::IObserver<const SwToolkit::TValueEvent<Logs>&> {
public:
    LogCounter() { SwToolkit::subscribeEvent<Logs>(this); }
    ~LogCounter() { SwToolkit::unsubscribeEvent<Logs>(this); }
    void notify(const SwToolkit::TValueEvent<Logs>& e) override { logs += static_cast<int>(e.value.size()); }
    int logs = 0;
};

class World {
public:
    World() {
        app();
        dir = fs::temp_directory_path() / ("zolt-calendarbench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ErrorLog::setFolder(dir.string());
        users = TSingleton<UserManager>::instance();
        selection = TSingleton<SelectionManager>::instance();
        SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Bench", dir.string() + "/"});
        users->openUser((dir / "Bench").string() + "/", true);
        // Two or three logs a day, from the first of January 2024 on.
        const double first = dateOf(2024, 1, 1) + 7.0 / 24;
        for (int i = 0; i < LOGS; ++i) {
            NewLogHeader header;
            header.trainingEffect = 1.0 + (i % 40) / 10.0;
            header.startTime = timeOf(first + i * 0.365);
            auto log = users->createLog(header);
            if (!log)
                continue;
            log->duration()->set(1800.0 + (i % 7) * 600.0);
            log->logHrZoneBelowTime()->set(200);
            log->logHrZone1Time()->set(400);
            log->logHrZone2Time()->set(600);
            log->logHrZone3Time()->set(300);
            log->logHrZoneAboveTime()->set(100);
            log->peakEpoc()->set(40.0 + i % 60);
            log->activityLevel()->set(5.0);
            log->save();
            logs.push_back(std::move(log));
        }
        frame = std::make_unique<TTfraSelection>();
        frame->resize(1000, 500);
        frame->InitCharts();
    }
    ~World() {
        frame.reset();
        QCoreApplication::processEvents();
        logs.clear();
        if (auto* cache = TSingleton<LogManager>::instance())
            cache->clear();
        ErrorLog::setFolder("");
        fs::remove_all(dir);
    }

    void showYear() {
        SwToolkit::TValueEvent<ClearLogViews> cleared(ClearLogViews{});
        selection->setWindow(timeOf(dateOf(2024, 1, 1)), timeOf(dateOf(2024, 12, 31)));
    }
    void draw() { benchmark::DoNotOptimize(frame->chart().grab()); }

    fs::path dir;
    UserManager* users = nullptr;
    SelectionManager* selection = nullptr;
    Logs logs;
    std::unique_ptr<TTfraSelection> frame;
};

void report(benchmark::State& state, double totalMs) {
    const double mean = state.iterations() ? totalMs / static_cast<double>(state.iterations()) : 0.0;
    state.counters["frame_share"] = mean / FRAME_MS;
}

void BM_YearReachesCalendar(benchmark::State& state) {
    World world;
    TSingleton<PresentationManager>::instance()->getTrainingView()->set(
        static_cast<PresentationManager::TrainVStat>(state.range(0)));
    world.showYear();
    world.draw();
    LogCounter counter;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.showYear();
        world.draw();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total);
    state.counters["logs"] =
        state.iterations() ? counter.logs / static_cast<double>(state.iterations()) : 0.0;
    TSingleton<PresentationManager>::instance()->getTrainingView()->set(PresentationManager::TrainingEffect);
}
BENCHMARK(BM_YearReachesCalendar)
    ->ArgNames({"view"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same without the drawing: the share of the frame the adapters' own work takes.
void BM_YearReachesAdapters(benchmark::State& state) {
    World world;
    TSingleton<PresentationManager>::instance()->getTrainingView()->set(
        static_cast<PresentationManager::TrainVStat>(state.range(0)));
    world.showYear();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.showYear();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total);
    TSingleton<PresentationManager>::instance()->getTrainingView()->set(PresentationManager::TrainingEffect);
}
BENCHMARK(BM_YearReachesAdapters)
    ->ArgNames({"view"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_JumpFrom2007To2024(benchmark::State& state) {
    World world;
    const double from = dateOf(2007, 3, 5);
    const double to = dateOf(2024, 6, 3);
    int loaded = 0;
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        world.frame->SetTimeRange(from, from + 7);
        LogCounter counter;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        world.frame->SetTimeRange(to, to + 7);
        world.draw();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        loaded = counter.logs;
    }
    report(state, total);
    state.counters["logs_loaded"] = loaded;
    // The same jump written as two changes of the window, start first.
    world.frame->SetTimeRange(from, from + 7);
    LogCounter twoWrites;
    world.selection->getStartTime()->set(timeOf(to));
    world.selection->getEndTime()->set(timeOf(to + 7));
    state.counters["logs_two_writes"] = twoWrites.logs;
}
BENCHMARK(BM_JumpFrom2007To2024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
