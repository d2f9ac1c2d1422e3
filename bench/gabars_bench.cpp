// The calendar's three duration bar sets (activities, heart-rate limits,
// heart-rate zones) on one 1000 x 500 chart, over three years of daily logs
// (1,096 logs, three activities), measured against a 16 ms frame.
//
// - RefillAndReplot: what a refresh of the log views costs: the clear event,
//   the logs of the window published to all three sets, then one sync and
//   drawing of the chart into an image.
// - Refill: the same without the drawing.
// - Replot: a change of the duration view alone: the shown set changes, the
//   chart is synced and drawn once.
//
// Arguments: the duration view (0 zones, 1 limits, 2 activities) and the
// calendar level (0 each log, 1 week, 2 month). The counter "frame_share" is
// the mean time of one iteration over 16 ms.
//
// The logs are real TrainingLog objects of a user opened in a folder under
// /tmp, kept in memory; the widgets draw on the offscreen platform.
#include "benchapp.h"
#include "managers/presentationmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/chart/chart.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/gaactivitybar.h"
#include "ui/charts/gahrbars.h"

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

constexpr int DAYS = 1096;
constexpr double FRAME_MS = 16.0;

QApplication& app() {
    return Bench::application("bench_gabars");
}

class World {
public:
    World() {
        app();
        dir = fs::temp_directory_path() / ("zolt-barsbench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ErrorLog::setFolder(dir.string());
        users = TSingleton<UserManager>::instance();
        SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Bench", dir.string() + "/"});
        const std::string folder = (dir / "Bench").string() + "/";
        users->openUser(folder, true);
        std::vector<int> activityIds;
        for (const auto& [activity, name] : users->getActivityChoices().get())
            activityIds.push_back(activity.id);
        if (activityIds.empty())
            activityIds.push_back(1);

        const SwToolkit::TDateTime first = SwToolkit::TimeTypeToDateTime({2022, 1, 1, 7, 30, 0, 0});
        for (int day = 0; day < DAYS; ++day) {
            auto log = std::make_shared<TrainingLog>(folder + std::to_string(day + 1));
            log->logId()->set(day + 1);
            log->startTime()->set(SwToolkit::DateTimeToTimeType(first + day));
            log->activityId()->set(activityIds[static_cast<std::size_t>(day) % activityIds.size()]);
            log->duration()->set(1800.0 + (day % 7) * 600.0);
            log->hrLimitBelowTime()->set(300);
            log->hrLimitInTime()->set(1200);
            log->hrLimitAboveTime()->set(200);
            log->logHrZoneBelowTime()->set(200);
            log->logHrZone1Time()->set(400);
            log->logHrZone2Time()->set(600);
            log->logHrZone3Time()->set(300);
            log->logHrZoneAboveTime()->set(100);
            logs.push_back(std::move(log));
        }

        chart = std::make_unique<Platform::TChart>();
        chart->resize(1000, 500);
        chart->setLegend(Platform::TChart::Legend::Series);
        zones = std::make_unique<GAHRZonesBar>(*chart, &chart->leftAxis());
        limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
        activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    }
    ~World() {
        activities.reset();
        limits.reset();
        zones.reset();
        chart.reset();
        QCoreApplication::processEvents();
        // In memory only: nothing of the logs is written.
        for (auto& log : logs)
            log->discardChanges();
        logs.clear();
        ErrorLog::setFolder("");
        fs::remove_all(dir);
    }

    void setLevel(int level) {
        for (GABars* bars : {static_cast<GABars*>(zones.get()), static_cast<GABars*>(limits.get()),
                             static_cast<GABars*>(activities.get())})
            bars->setPeriod(level);
    }
    void setView(int view) {
        TSingleton<PresentationManager>::instance()->getDurationView()->set(
            static_cast<PresentationManager::DurVStat>(view));
    }
    void refill() {
        SwToolkit::TValueEvent<ClearLogViews> cleared(ClearLogViews{});
        GABars::LogsEvent shown(logs);
    }
    // The calendar's window: the last `days` days of the logs, or all of them.
    void showLastDays(int days) {
        if (days <= 0)
            return;
        const double last = SwToolkit::TimeTypeToDateTime({2022, 1, 1, 0, 0, 0, 0}) + DAYS;
        chart->bottomAxis().setMinMax(last - days, last);
    }
    // One frame: the model synced into the plot and drawn.
    void draw() { benchmark::DoNotOptimize(chart->grab()); }

    fs::path dir;
    UserManager* users = nullptr;
    GABars::Logs logs;
    std::unique_ptr<Platform::TChart> chart;
    std::unique_ptr<GAHRZonesBar> zones;
    std::unique_ptr<GAHRLimitsBar> limits;
    std::unique_ptr<GAActivityBar> activities;
};

void report(benchmark::State& state, double totalMs) {
    const double mean = state.iterations() ? totalMs / static_cast<double>(state.iterations()) : 0.0;
    state.counters["frame_share"] = mean / FRAME_MS;
}

void BM_RefillAndReplot(benchmark::State& state) {
    World world;
    world.setLevel(static_cast<int>(state.range(1)));
    world.setView(static_cast<int>(state.range(0)));
    world.refill();
    world.draw();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.refill();
        world.draw();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total);
    state.counters["series"] = world.chart->seriesCount();
}
BENCHMARK(BM_RefillAndReplot)
    ->ArgNames({"view", "level"})
    ->Args({2, 1})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({2, 0})
    ->Args({0, 0})
    ->Args({2, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The refill without drawing: the share of the frame the bar sets' own work takes.
void BM_Refill(benchmark::State& state) {
    World world;
    world.setLevel(static_cast<int>(state.range(1)));
    world.setView(static_cast<int>(state.range(0)));
    world.refill();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.refill();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total);
}
BENCHMARK(BM_Refill)->ArgNames({"view", "level"})->Args({2, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Replot(benchmark::State& state) {
    World world;
    world.setLevel(static_cast<int>(state.range(1)));
    world.setView(0);
    world.refill();
    world.showLastDays(static_cast<int>(state.range(2)));
    world.draw();
    // Each iteration shows the asked view, after another one was shown.
    const int view = static_cast<int>(state.range(0));
    const int other = view == 0 ? 1 : 0;
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        world.setView(other);
        world.draw();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        world.setView(view);
        world.draw();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total);
}
// days 0: the whole three years in the plot; 7: the calendar's week view,
// the other logs outside the shown range.
BENCHMARK(BM_Replot)
    ->ArgNames({"view", "level", "days"})
    ->Args({2, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({2, 0, 0})
    ->Args({0, 0, 0})
    ->Args({2, 0, 7})
    ->Args({0, 0, 7})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
