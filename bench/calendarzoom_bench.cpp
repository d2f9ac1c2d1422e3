// The training calendar zoomed out over a long diary: 10,000 logs from 2015 to
// 2024 (see benchdiary.h) on a calendar frame of 1000 x 500, with the
// analysis grid hidden beside it as in the main window, on the offscreen
// platform.
//
// - ZoomOut: "Four years" up to the end of 2024, then the window grows by a
//   year at its start per step until it holds all ten years (six steps);
//   each step publishes the window, the views take its logs, and the chart
//   is drawn. Argument "cached": 0 empties the log cache first, so every log
//   is read from its file the first time a step takes it in; 1 holds every
//   log of the diary while zooming, so each step finds its logs cached.
//   The world zooms out once before the rounds, so the first round finds
//   the process as the later ones do. Counters: four_years_ms, the first step; step_ms, the mean of the later
//   ones; max_step_ms, the slowest; four_years_load_ms and step_load_ms, the
//   part of each until the logs of the window reach the views (the rest is
//   the views' and the chart's). Aim: 100 ms a step once cached, 300 ms the
//   first time.
#include "benchapp.h"
#include "benchdiary.h"
#include "benchmain.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/ttfraselection.h"
#include "ui/grid/ttfragrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TSingleton;
using Clock = std::chrono::steady_clock;
using Logs = std::vector<std::shared_ptr<TrainingLog>>;

// Notes when the logs of a window are published, before any view takes them.
class LogsArrival final : public SwToolkit::IObserver<const SwToolkit::TValueEvent<Logs>&> {
public:
    LogsArrival() { SwToolkit::subscribeEvent<Logs>(this); }
    ~LogsArrival() { SwToolkit::unsubscribeEvent<Logs>(this); }
    LogsArrival(const LogsArrival&) = delete;
    LogsArrival& operator=(const LogsArrival&) = delete;
    void notify(const SwToolkit::TValueEvent<Logs>&) override { at = Clock::now(); }
    Clock::time_point at;
};

class World {
public:
    World() {
        TSingleton<PresentationManager>::instance();
        TSingleton<SelectionManager>::instance();
        Bench::openDiaryUser(folder.dir.string() + "/", Bench::DIARY_LOGS);
        frame = std::make_unique<TTfraSelection>();
        frame->resize(1000, 500);
        frame->InitCharts();
        // Hidden, as the main window keeps it while the calendar shows.
        grid = std::make_unique<TTfraGrid>(&gridHost);
        // The first windows in a process cost more (the heap grows, the
        // chart draws for the first time): every round starts past them.
        for (int firstYear = 2024; firstYear >= 2015; --firstYear)
            show(firstYear);
    }
    ~World() {
        grid.reset();
        frame.reset();
        QCoreApplication::processEvents();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The window from the start of `firstYear` to the end of 2024, drawn.
    void show(int firstYear) {
        frame->SetTimeRange(Bench::diaryDate(firstYear, 1, 1), Bench::diaryDate(2024, 12, 31));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(frame->chart().grab());
    }

    QApplication& app = Bench::application("bench_calendarzoom"); // before any widget
    LogsArrival arrival;                                          // subscribed before the views
    Bench::DiaryFolder folder{"calendarzoom"};
    std::unique_ptr<TTfraSelection> frame;
    QWidget gridHost;
    std::unique_ptr<TTfraGrid> grid;
};

// Keeps the logs of the first window published while it lives, when asked
// to, and counts the logs of the last one.
class LogHolder final : public SwToolkit::IObserver<const SwToolkit::TValueEvent<Logs>&> {
public:
    explicit LogHolder(bool hold) : m_hold(hold) { SwToolkit::subscribeEvent<Logs>(this); }
    ~LogHolder() { SwToolkit::unsubscribeEvent<Logs>(this); }
    LogHolder(const LogHolder&) = delete;
    LogHolder& operator=(const LogHolder&) = delete;
    void notify(const SwToolkit::TValueEvent<Logs>& e) override {
        last = e.value.size();
        if (m_hold && logs.empty())
            logs = e.value;
    }
    Logs logs;
    std::size_t last = 0;

private:
    bool m_hold;
};

void BM_ZoomOut(benchmark::State& state) {
    World& world = Bench::once<World>();
    const bool cached = state.range(0) != 0;
    double first = 0.0;
    double later = 0.0;
    double slowest = 0.0;
    double firstLoad = 0.0;
    double laterLoad = 0.0;
    int laterSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.show(2024); // one year, so each step below changes the window
        TSingleton<LogManager>::instance()->clear();
        LogHolder holder(cached);
        if (cached)
            world.show(2015);
        state.ResumeTiming();
        for (int firstYear = 2021; firstYear >= 2015; --firstYear) {
            const auto start = Clock::now();
            world.show(firstYear);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double loadMs = std::chrono::duration<double, std::milli>(world.arrival.at - start).count();
            if (firstYear == 2021) {
                first += ms;
                firstLoad += loadMs;
            } else {
                later += ms;
                laterLoad += loadMs;
                ++laterSteps;
            }
            slowest = std::max(slowest, ms);
        }
        if (holder.last != static_cast<std::size_t>(Bench::DIARY_LOGS)) {
            state.SkipWithError("the ten years did not bring every log");
            break;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["four_years_ms"] = rounds > 0 ? first / rounds : 0.0;
    state.counters["step_ms"] = laterSteps > 0 ? later / laterSteps : 0.0;
    state.counters["max_step_ms"] = slowest;
    state.counters["four_years_load_ms"] = rounds > 0 ? firstLoad / rounds : 0.0;
    state.counters["step_load_ms"] = laterSteps > 0 ? laterLoad / laterSteps : 0.0;
}
BENCHMARK(BM_ZoomOut)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
