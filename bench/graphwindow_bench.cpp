// The graph window of one log in a real window on a real X server: the
// window as its mini graph opens it (896 x 582), over a log of 20 minutes
// with 4 laps, of an hour with 12 or of three hours with 30. Each frame goes
// through the window system: the window manager, the expose events and the
// copy of the window to the X server are in the time.
//
// Runs on the xcb platform only; without DISPLAY it says so and measures
// nothing. On a virtual screen of 1366 x 768 with openbox, as measured:
//
//   Xvfb :91 -screen 0 1366x768x24 &
//   DISPLAY=:91 openbox &
//   DISPLAY=:91 build-plain/bench/bench_graphwindow_bench --benchmark_repetitions=5
//
// - GraphResize: one resize of the window by 10 pixels, narrower and wider
//   in turn, timed from the request until the chart has been painted at the
//   new size and the X server has answered a round trip (so it holds the
//   frame, and the events it sent back meanwhile are handled). Between two
//   resizes the window manager is let catch up, untimed.
// - GraphZoom: one zoom of the chart to the middle half of the log's time
//   and the heart rates 100 to 200, then its undo, in turn: timed from the
//   call until the chart has been painted again and the X server has
//   answered a round trip. The window lets nobody zoom it with the mouse;
//   this is the chart's zoom to a rectangle of pixels, as a drag would ask
//   it, and the new ranges of both axes it draws.
// Argument "minutes": the log's length, 20, 60 or 180.
//
// Counters: median_ms, p90_ms, min_ms and max_ms of one step against
// budget_ms 16 (a frame); replots, the chart's replots per step (1 when it
// is drawn once). With ZOLT_GRAPH_PNG=<path> set, the window is also saved
// as <path>-<minutes>.png before the steps, for a look.
#include "benchmain.h"
#include "benchwindow.h"
#include "platform/chart/chart.h"
#include "storage/traininglog.h"
#include "toolkit/datetime.h"
#include "toolkit/units.h"
#include "ui/charts/tfrmgraph.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <qcustomplot.h>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Clock = std::chrono::steady_clock;
using namespace Norvak::Bench;

// A log of `minutes` with laps of `lapSeconds`: a heart rate that climbs,
// wanders and comes down again, a few seconds without a value, the laps'
// averages, distances and speeds, and the times spent in each band.
std::shared_ptr<TrainingLog> makeLog(const std::string& folder, int minutes, int laps) {
    auto log = std::make_shared<TrainingLog>(folder + std::to_string(minutes));
    const int seconds = minutes * 60;
    std::vector<unsigned char> hr(static_cast<std::size_t>(seconds));
    std::uint32_t state = static_cast<std::uint32_t>(minutes) * 2654435761u + 1;
    for (int i = 0; i < seconds; ++i) {
        state = state * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / seconds;
        const double base = 110.0 + 50.0 * std::sin(t * 3.14159) + 12.0 * std::sin(i / 97.0);
        hr[static_cast<std::size_t>(i)] = static_cast<unsigned char>(base + (state >> 16) % 7);
    }
    // The belt lost contact for a while.
    std::fill_n(hr.begin() + seconds / 3, 20, 255);
    log->hrSamples()->set(hr);
    std::vector<TrainingLapData> lapData(static_cast<std::size_t>(laps));
    const double lapSeconds = static_cast<double>(seconds) / laps;
    double distance = 0.0;
    for (int k = 0; k < laps; ++k) {
        TrainingLapData& lap = lapData[static_cast<std::size_t>(k)];
        lap.splitTime = lapSeconds * (k + 1);
        lap.lapTime = lapSeconds;
        lap.avgHr = 130 + k % 7 * 5;
        lap.avgSpeed = 2.6 + k % 5 * 0.15;
        lap.distance = static_cast<std::int32_t>(lap.avgSpeed * lapSeconds);
        distance += lap.distance;
    }
    log->laps()->set(lapData);
    log->startTime()->set({2024, 5, 6, 9, 0, 0, 0});
    log->duration()->set(seconds);
    log->distance()->set(distance + 150.0);
    log->avgSpeed()->set((distance + 150.0) / seconds);
    log->maxHr()->set(181);
    log->avgHr()->set(143);
    log->logFbMaxHr()->set(190);
    log->hrZone1()->set(50);
    log->hrZone2()->set(60);
    log->hrZone3()->set(70);
    log->hrZoneAbove()->set(80);
    log->hrLimitBelow()->set(120);
    log->hrLimitAbove()->set(160);
    log->hrLimitBelowTime()->set(seconds / 5);
    log->hrLimitInTime()->set(seconds / 2);
    log->hrLimitAboveTime()->set(seconds - seconds / 5 - seconds / 2);
    log->logHrZoneBelowTime()->set(seconds / 10);
    log->logHrZone1Time()->set(seconds / 5);
    log->logHrZone2Time()->set(seconds / 4);
    log->logHrZone3Time()->set(seconds / 4);
    log->logHrZoneAboveTime()->set(seconds - seconds / 10 - seconds / 5 - seconds / 4 - seconds / 4);
    // Nothing of it is written when it goes.
    log->discardChanges();
    return log;
}

// The application and the logs, made in main and gone before it returns.
struct Program {
    Program(int& argc, char** argv) : app(argc, argv) {
        Units::CurrentDistanceUnit() = Units::DistanceUnit::unit_type::km;
        Units::CurrentSpeedUnit() = Units::SpeedUnit::unit_type::kmh;
    }

    std::shared_ptr<TrainingLog> log(int minutes) {
        const int laps = minutes == 180 ? 30 : minutes == 60 ? 12 : 4;
        return makeLog(folder.path().toStdString() + "/", minutes, laps);
    }

    QApplication app;
    QTemporaryDir folder;
};

Program* program = nullptr;

// The window over the log of `minutes`, shown and drawn; null when it was not.
std::unique_ptr<TfrmGraph> openWindow(benchmark::State& state) {
    auto window = std::make_unique<TfrmGraph>(nullptr, program->log(static_cast<int>(state.range(0))));
    window->show();
    const bool drawn = processUntil([&] { return window->isVisible() && window->Chart->replots() > 0; });
    if (!drawn || !settle(*window, window->size())) {
        state.SkipWithError("the window was not drawn");
        return nullptr;
    }
    if (const char* png = std::getenv("ZOLT_GRAPH_PNG"))
        window->grab().save(QString::fromLocal8Bit(png) + "-" + QString::number(state.range(0)) + ".png");
    return window;
}

// Times `step` until the chart's plot has been painted as `armed` awaits;
// false when it was not in time. Never inlined, so that a profiler can
// collect the timed steps alone:
//   valgrind --tool=callgrind --toggle-collect='*timeStep*' ...
template <class Step, class Armed>
[[gnu::noinline]] bool timeStep(benchmark::State& state, PaintWatch& watch, Step step, Armed armed,
                                std::vector<double>& times) {
    watch.expect(armed);
    const auto start = Clock::now();
    step();
    const bool painted = processUntil([&] { return watch.painted(); });
    QGuiApplication::sync();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!painted) {
        state.SkipWithError("the chart was not painted in time");
        return false;
    }
    state.SetIterationTime(ms / 1000.0);
    times.push_back(ms);
    return true;
}

void BM_GraphResize(benchmark::State& state) {
    auto window = openWindow(state);
    if (!window)
        return;
    auto* plot = window->Chart->findChild<QCustomPlot*>();
    PaintWatch watch(*plot);
    const QSize wide = window->size();
    const QSize narrow = wide - QSize(10, 0);
    const int replotsBefore = window->Chart->replots();
    std::vector<double> times;
    bool shrink = true;
    for (auto _ : state) {
        const QSize target = shrink ? narrow : wide;
        shrink = !shrink;
        const QSize old = plot->size();
        if (!timeStep(
                state, watch, [&] { window->resize(target); },
                [&] { return window->size() == target && plot->size() != old; }, times))
            break;
        if (!settle(*window, target)) {
            state.SkipWithError("the window did not keep its size");
            break;
        }
    }
    reportFrames(state, times, window->Chart->replots() - replotsBefore);
}

void BM_GraphZoom(benchmark::State& state) {
    auto window = openWindow(state);
    if (!window)
        return;
    Platform::TChart& chart = *window->Chart;
    auto* plot = chart.findChild<QCustomPlot*>();
    PaintWatch watch(*plot);
    const double duration = chart.bottomAxis().maximum();
    const QRect area(QPoint(static_cast<int>(chart.bottomAxis().valueToPixel(duration * 0.25)),
                            static_cast<int>(chart.leftAxis().valueToPixel(200.0))),
                     QPoint(static_cast<int>(chart.bottomAxis().valueToPixel(duration * 0.75)),
                            static_cast<int>(chart.leftAxis().valueToPixel(100.0))));
    const int replotsBefore = chart.replots();
    std::vector<double> times;
    bool zoom = true;
    for (auto _ : state) {
        const bool in = zoom;
        zoom = !zoom;
        const int replots = chart.replots();
        if (!timeStep(
                state, watch,
                [&] {
                    if (in)
                        chart.zoomTo(area);
                    else
                        chart.undoZoom();
                },
                [&] { return chart.replots() > replots; }, times))
            break;
    }
    reportFrames(state, times, chart.replots() - replotsBefore);
}

// The three logs, 60 steps each.
void logsAndSteps(benchmark::internal::Benchmark* b) {
    b->ArgName("minutes")
        ->Arg(20)
        ->Arg(60)
        ->Arg(180)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(60);
}
BENCHMARK(BM_GraphResize)->Apply(logsAndSteps);
BENCHMARK(BM_GraphZoom)->Apply(logsAndSteps);

} // namespace

int main(int argc, char** argv) {
    if (!Norvak::Bench::useRealWindows("bench_graphwindow", "graphwindow_bench.cpp"))
        return 0;
    int status = 0;
    {
        Program made(argc, argv);
        program = &made;
        status = Norvak::Bench::runBenchmarks(argc, argv);
        program = nullptr;
    }
    return status;
}
