// The history strip over a user with 10,000 logs in the log index (one a day
// for about 27 years, every tenth recycled), measured against a 16 ms frame.
//
// - IndexChangeAndReplot: what a change of the log index costs: the index
//   model announces the list, the strip rebuilds its bars, widens its axis,
//   relabels and places its bands and labels, then the chart is synced and
//   drawn once.
// - IndexChange: the same without the drawing.
// - Replot: the drawing alone: the chart synced and drawn once, unchanged.
// - WindowChangeAndReplot: a window published from outside (the calendar's
//   zoom or scroll): the lines, bands and labels move, the chart is drawn.
//
// The counter "frame_share" is the mean time of one iteration over 16 ms.
// The user is a real one opened in a folder under /tmp; the index is set in
// memory, so nothing is written; the widgets draw on the offscreen platform.
#include "benchapp.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/userdata.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/logbookbase.h"
#include "ui/charts/ttfrahistory.h"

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

constexpr int LOGS = 10000;
constexpr double FRAME_MS = 16.0;

QApplication& app() {
    return Bench::application("bench_ttfrahistory");
}

class World {
public:
    World() {
        app();
        dir = fs::temp_directory_path() / ("zolt-historybench-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ErrorLog::setFolder(dir.string());
        users = TSingleton<UserManager>::instance();
        SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Bench", dir.string() + "/"});
        users->openUser((dir / "Bench").string() + "/", true);

        const SwToolkit::TDateTime first = SwToolkit::Now() - LOGS;
        for (int i = 0; i < LOGS; ++i) {
            LogDescriptor d;
            d.logId = i + 1;
            d.trainingEffect = (i % 50) / 10.0;
            d.recycled = i % 10 == 9 ? 1 : 0;
            d.startTime = SwToolkit::DateTimeToTimeType(first + i + 0.3);
            index.push_back(d);
        }
        frame = std::make_unique<TTfraHistory>();
        frame->resize(1100, TTfraHistory::FRAME_HEIGHT);
        frame->InitChart();
    }
    ~World() {
        frame.reset();
        QCoreApplication::processEvents();
        users->getLogDescriptors().set({});
        ErrorLog::setFolder("");
        fs::remove_all(dir);
    }

    // A changed index: every other call drops the last log, so each set is news.
    void changeIndex() {
        const bool full = ++m_changes % 2 == 0;
        if (full) {
            users->getLogDescriptors().set(index);
        } else {
            std::vector<LogDescriptor> shorter(index.begin(), index.end() - 1);
            users->getLogDescriptors().set(shorter);
        }
    }
    void moveWindow() {
        const SwToolkit::TDateTime now = SwToolkit::Now();
        const int shift = ++m_changes % 200;
        TSingleton<SelectionManager>::instance()->setWindow(
            SwToolkit::DateTimeToTimeType(now - 400 - shift - 1.0 / 86400.0),
            SwToolkit::DateTimeToTimeType(now - 300 - shift));
    }
    // One frame: the model synced into the plot and drawn.
    void draw() { benchmark::DoNotOptimize(frame->ChartHistory->grab()); }

    fs::path dir;
    UserManager* users = nullptr;
    std::vector<LogDescriptor> index;
    std::unique_ptr<TTfraHistory> frame;

private:
    int m_changes = 0;
};

void report(benchmark::State& state, double totalMs) {
    const double mean = state.iterations() ? totalMs / static_cast<double>(state.iterations()) : 0.0;
    state.counters["frame_share"] = mean / FRAME_MS;
}

template <class Step> void measure(benchmark::State& state, World& world, Step step) {
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total);
    state.counters["bars"] = world.frame->descriptorBar()->element().items().size();
}

void BM_IndexChangeAndReplot(benchmark::State& state) {
    World world;
    world.changeIndex();
    world.draw();
    measure(state, world, [&] {
        world.changeIndex();
        world.draw();
    });
}
BENCHMARK(BM_IndexChangeAndReplot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexChange(benchmark::State& state) {
    World world;
    world.changeIndex();
    measure(state, world, [&] { world.changeIndex(); });
}
BENCHMARK(BM_IndexChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Replot(benchmark::State& state) {
    World world;
    world.changeIndex();
    world.draw();
    measure(state, world, [&] {
        world.frame->ChartHistory->invalidate();
        world.draw();
    });
}
BENCHMARK(BM_Replot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowChangeAndReplot(benchmark::State& state) {
    World world;
    world.changeIndex();
    world.draw();
    measure(state, world, [&] {
        world.moveWindow();
        world.draw();
    });
}
BENCHMARK(BM_WindowChangeAndReplot)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
