// The training calendar over long windows: a user of 10,000 logs (one every
// 8 h 45 min from 2015 to 2024, about 26 KB each with their samples) on a
// calendar frame of 1000 x 500 on the offscreen platform, against a 16 ms frame.
//
// Argument "years": the window shown, 1 (2024) or 10 (2015 to 2024).
// - Replot: the chart drawn again with nothing changed (an expose).
// - ViewSwitch: the training view switched between training effect and time,
//   one way per iteration, and drawn.
// - Resize: the frame one pixel wider or narrower, drawn.
// - ViewResize: the calendar view as the main window shows it (the calendar
//   over the history strip, shown), 10 pixels narrower or wider, and every
//   redraw this sets off run through the event loop, painting included.
//   Counter "replots": the charts' replots per resize (one per chart whose
//   size changes is the least).
// - Refresh: the window asked for again after the views were cleared, as a
//   refresh does: the cached logs reach the chart adapters and are drawn.
//
// Counters: frame_share, the mean time over 16 ms, and logs, the logs the
// window holds. The user lives in /dev/shm when there is one (its files are
// written once, without waiting for the disk), else in the temporary folder.
#include "benchapp.h"
#include "benchdiary.h"
#include "benchmain.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/chart/chart.h"
#include "storage/traininglog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/ttfrahistory.h"
#include "ui/charts/ttfraselection.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <memory>
#include <qcustomplot.h>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TSingleton;
using Clock = std::chrono::steady_clock;
using Logs = std::vector<std::shared_ptr<TrainingLog>>;

constexpr int LOGS = Bench::DIARY_LOGS;
constexpr double FRAME_MS = 16.0;

QApplication& app() {
    return Bench::application("bench_calendaryears");
}

class World {
public:
    World() {
        app();
        users = TSingleton<UserManager>::instance();
        selection = TSingleton<SelectionManager>::instance();
        Bench::openDiaryUser(folder.dir.string() + "/", LOGS);
        // The calendar over the history strip, as the main window lays them out.
        view = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(view.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        frame = new TTfraSelection(view.get());
        history = new TTfraHistory(view.get());
        layout->addWidget(frame, 1);
        layout->addWidget(history);
        view->resize(1000, 500 + TTfraHistory::FRAME_HEIGHT);
        frame->resize(1000, 500);
        frame->InitCharts();
        history->InitChart();
    }
    ~World() {
        view.reset();
        QCoreApplication::processEvents();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The window of the last `years` years, the views cleared first.
    void show(int years) {
        SwToolkit::TValueEvent<ClearLogViews> cleared(ClearLogViews{});
        const double end = Bench::diaryDate(2024, 12, 31);
        const double start =
            years == 1 ? Bench::diaryDate(2024, 1, 1) : Bench::diaryDate(2024 - years + 1, 1, 1);
        frame->SetTimeRange(start, end);
        draw();
    }
    void draw() { benchmark::DoNotOptimize(frame->chart().grab()); }
    void setView(PresentationManager::TrainVStat view) {
        TSingleton<PresentationManager>::instance()->getTrainingView()->set(view);
    }

    Bench::DiaryFolder folder{"calendaryears"};
    UserManager* users = nullptr;
    SelectionManager* selection = nullptr;
    std::unique_ptr<QWidget> view;
    TTfraSelection* frame = nullptr;
    TTfraHistory* history = nullptr;
};

// Counts the logs every logs-of-the-window event carries.
class LogCounter final : public SwToolkit::IObserver<const SwToolkit::TValueEvent<Logs>&> {
public:
    LogCounter() { SwToolkit::subscribeEvent<Logs>(this); }
    ~LogCounter() { SwToolkit::unsubscribeEvent<Logs>(this); }
    void notify(const SwToolkit::TValueEvent<Logs>& e) override { logs = static_cast<int>(e.value.size()); }
    int logs = 0;
};

// Runs `step` once per iteration on a window of state.range(0) years shown in
// state.range(1)'s training view.
template <class Step> void measure(benchmark::State& state, Step step) {
    World& world = Bench::once<World>();
    world.setView(static_cast<PresentationManager::TrainVStat>(state.range(1)));
    LogCounter counter;
    world.show(static_cast<int>(state.range(0)));
    const int logs = counter.logs;
    double total = 0.0;
    int i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        step(world, i++);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    const double mean = state.iterations() ? total / static_cast<double>(state.iterations()) : 0.0;
    state.counters["frame_share"] = mean / FRAME_MS;
    state.counters["logs"] = logs;
    world.setView(PresentationManager::TrainingEffect);
}

void BM_Replot(benchmark::State& state) {
    measure(state, [](World& world, int) {
        world.frame->chart().findChild<QCustomPlot*>()->replot(QCustomPlot::rpImmediateRefresh);
        world.draw();
    });
}

void BM_ViewSwitch(benchmark::State& state) {
    measure(state, [](World& world, int i) {
        world.setView(i % 2 == 0 ? PresentationManager::TimeView : PresentationManager::TrainingEffect);
        world.draw();
    });
}

void BM_Resize(benchmark::State& state) {
    measure(state, [](World& world, int i) {
        world.frame->resize(i % 2 == 0 ? 1001 : 1000, 500);
        world.draw();
    });
}

// Counts the replots of the charts of the calendar view from start() on.
class ReplotCounter {
public:
    explicit ReplotCounter(World& world)
        : m_charts{&world.frame->chart(), &world.frame->cumulatorChart(), world.history->ChartHistory} {
        start();
    }
    void start() { m_start = total(); }
    int replots() const { return total() - m_start; }

private:
    int total() const {
        int sum = 0;
        for (const Platform::TChart* chart : m_charts)
            sum += chart->replots();
        return sum;
    }

    std::vector<const Platform::TChart*> m_charts;
    int m_start = 0;
};

void BM_ViewResize(benchmark::State& state) {
    World& world = Bench::once<World>();
    world.view->show();
    QCoreApplication::processEvents();
    ReplotCounter counter(world);
    measure(state, [&counter](World& w, int i) {
        if (i == 0)
            counter.start(); // those of showing the window are not counted
        w.view->resize(i % 2 == 0 ? 990 : 1000, 500 + TTfraHistory::FRAME_HEIGHT);
        QCoreApplication::processEvents();
    });
    state.counters["replots"] =
        state.iterations() ? counter.replots() / static_cast<double>(state.iterations()) : 0.0;
    world.view->hide();
    QCoreApplication::processEvents();
}

void BM_Refresh(benchmark::State& state) {
    measure(state, [](World& world, int) {
        SwToolkit::TValueEvent<ClearLogViews> cleared(ClearLogViews{});
        SwToolkit::TValueEvent<RefreshTimeWindow> refresh(RefreshTimeWindow{});
        world.draw();
    });
}

void windows(benchmark::internal::Benchmark* b) {
    b->ArgNames({"years", "view"});
    for (int years : {1, 10})
        for (int view : {0, 1})
            b->Args({years, view});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void spans(benchmark::internal::Benchmark* b) {
    windows(b);
    b->MinTime(0.5);
}

// The switch goes both ways, so the view it starts from does not matter.
void switchSpans(benchmark::internal::Benchmark* b) {
    b->ArgNames({"years", "view"});
    for (int years : {1, 10})
        b->Args({years, 0});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

BENCHMARK(BM_Replot)->Apply(spans);
BENCHMARK(BM_ViewSwitch)->Apply(switchSpans);
BENCHMARK(BM_Resize)->Apply(spans);
BENCHMARK(BM_ViewResize)->Apply(spans);
BENCHMARK(BM_Refresh)->Apply(windows)->Iterations(10);

} // namespace
