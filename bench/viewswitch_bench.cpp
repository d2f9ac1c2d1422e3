// The main window against the 16 ms frame budget, on the offscreen platform
// in a temporary data folder with one user.
//
// - ViewSwitch: one change of the main view with every frame built: the
//   state controller shows the panel, and the window is painted at once.
//   Each iteration steps through the training calendar, settings, connect
//   guide, about and back, one view per iteration.
// - LaunchToFirstView: building the main window (the managers exist after
//   the first build), showing it and painting its first view.
//
// Counter: budget_ratio, the mean time over 16 ms; below 1 fits one frame.
#include "benchapp.h"
#include "benchmain.h"
#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Clock = std::chrono::steady_clock;

constexpr double FRAME_BUDGET_S = 0.016;

// The data folder and its user, built once. The application object is the
// benchmarks' shared one, which outlives it.
struct Program {
    Program() {
        Bench::application("bench_viewswitch");
        ErrorLog::setFolder(folder.path().toStdString());
        TTfrmZoltMain first(folder.path().toStdString());
        (*SwToolkit::TSingleton<AppManager>::instance()->getCreateUser())("Bench",
                                                                          folder.path().toStdString());
    }
    ~Program() {
        AppConfigurer::closeLogWindows();
        AppConfigurer::shutdown();
        ErrorLog::setFolder("");
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    std::string dataFolder() const { return folder.path().toStdString(); }

    QTemporaryDir folder;
};

void settle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void report(benchmark::State& state, double seconds) {
    const double mean = state.iterations() ? seconds / static_cast<double>(state.iterations()) : 0.0;
    state.counters["budget_ratio"] = mean / FRAME_BUDGET_S;
}

void ViewSwitch(benchmark::State& state) {
    Program& program = Bench::once<Program>();
    TTfrmZoltMain window(program.dataFolder());
    window.show();
    auto* view = SwToolkit::TSingleton<PresentationManager>::instance()->getMainView();
    view->set(PresentationManager::Training);
    window.repaint();
    settle();
    const PresentationManager::MainVStat cycle[] = {PresentationManager::Settings,
                                                    PresentationManager::Connect, PresentationManager::About,
                                                    PresentationManager::Training};
    std::size_t next = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        view->set(cycle[next]);
        window.repaint();
        settle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        next = (next + 1) % std::size(cycle);
    }
    report(state, total);
    window.close();
}
BENCHMARK(ViewSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void LaunchToFirstView(benchmark::State& state) {
    Program& program = Bench::once<Program>();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = std::make_unique<TTfrmZoltMain>(program.dataFolder());
        window->show();
        window->repaint();
        settle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        window->close();
        window.reset();
        settle();
    }
    report(state, total);
}
BENCHMARK(LaunchToFirstView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
