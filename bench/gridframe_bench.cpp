// The log-analysis frame with 2,000 logs of 10 laps each, on the offscreen
// platform.
//
// - FrameFill: a published list of logs rebuilt into rows and put into the
//   shown grid (columns sized), against TextsAlone: the rows and their texts
//   without the grid.
// - FrameResort: one header click re-sorting the 2,000 rows (frame budget 16 ms).
// - FrameExport: the export of the sorted grid written to a file, against
//   RawWrite: the same bytes written at once.
#include "benchlogs.h"
#include "managers/analysis/gridrows.h"
#include "storage/traininglog.h"
#include "toolkit/datetime.h"
#include "ui/grid/gridtablemodel.h"
#include "ui/grid/ttfragrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;

constexpr int LOGS = 2000;

// Made once and never destroyed: a static QApplication would go at exit
// after parts of Qt it still needs, and the process would crash on its way out.
QApplication& app() {
    static QApplication* application = [] {
        static int argc = 1;
        static char name[] = "bench_gridframe";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *application;
}

std::vector<std::shared_ptr<TrainingLog>> makeLogs() {
    const std::string folder =
        (fs::temp_directory_path() / ("zolt-gridframebench-" + std::to_string(::getpid()))).string() + "/";
    std::vector<std::shared_ptr<TrainingLog>> logs;
    for (int i = 0; i < LOGS; ++i) {
        auto log = std::make_shared<TrainingLog>(folder + std::to_string(i + 1));
        log->logId()->set(i + 1);
        log->startTime()->set(SwToolkit::DateTimeToTimeType(
            SwToolkit::TimeTypeToDateTime({2020, 1, 1, 6, 0, 0, 0}) + i * 8.75 / 24.0));
        log->trainingEffect()->set(1.0 + (i % 40) / 10.0);
        log->duration()->set(1800.0 + i % 3600);
        log->distance()->set(5000.0 + (i * 37) % 9000);
        log->avgSpeed()->set(2.5 + (i % 10) / 10.0);
        log->maxSpeed()->set(4.0);
        log->totalEnergyConsumption()->set(400 + i % 300);
        log->avgHr()->set(130 + i % 30);
        log->maxHr()->set(170 + i % 20);
        log->activityId()->set(1 + i % 3);
        log->laps()->set(Norvak::Bench::evenLaps());
        // Nothing of it is written when the log goes.
        log->discardChanges();
        logs.push_back(std::move(log));
    }
    return logs;
}

// A shown frame in a host window, as the main window holds it.
struct Frame {
    Frame() {
        auto* layout = new QHBoxLayout(&host);
        grid = new TTfraGrid(&host);
        layout->addWidget(grid);
        host.resize(1100, 800);
        host.show();
        QApplication::processEvents();
    }
    void fill(const TTfraGrid::Logs& logs) {
        { TTfraGrid::LogsEvent published(logs); }
        // The rebuild runs from the event loop.
        QApplication::processEvents();
    }
    QApplication& application = app(); // before any widget
    QWidget host;
    TTfraGrid* grid = nullptr;
};

void BM_FrameFill(benchmark::State& state) {
    const auto logs = makeLogs();
    Frame frame;
    for (auto _ : state) {
        frame.fill(logs);
        benchmark::DoNotOptimize(frame.grid->model().rowCount());
    }
    state.counters["rows"] = frame.grid->model().rowCount();
}
BENCHMARK(BM_FrameFill)->Unit(benchmark::kMillisecond);

void BM_TextsAlone(benchmark::State& state) {
    const auto logs = makeLogs();
    std::vector<TrainingLog*> list;
    for (const auto& log : logs)
        list.push_back(log.get());
    for (auto _ : state) {
        GridRows rows([](int id) { return std::string(id == 2 ? "Cycling" : "Running"); });
        rows.rebuild(list, GridFilter{});
        benchmark::DoNotOptimize(rows.nodes().data());
    }
}
BENCHMARK(BM_TextsAlone)->Unit(benchmark::kMillisecond);

void BM_FrameResort(benchmark::State& state) {
    const auto logs = makeLogs();
    Frame frame;
    frame.fill(logs);
    for (auto _ : state)
        frame.grid->treeHeaderClick(4); // Distance, flipping each time
}
BENCHMARK(BM_FrameResort)->Unit(benchmark::kMillisecond);

const QString exportPath() {
    return QString::fromStdString(
        (fs::temp_directory_path() / ("zolt-gridframebench-" + std::to_string(::getpid()) + ".txt"))
            .string());
}

void BM_FrameExport(benchmark::State& state) {
    const auto logs = makeLogs();
    Frame frame;
    frame.fill(logs);
    const QString path = exportPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(frame.grid->writeExport(path));
    state.counters["bytes"] = static_cast<double>(frame.grid->exportText().size());
    fs::remove(path.toStdString());
}
BENCHMARK(BM_FrameExport)->Unit(benchmark::kMillisecond);

void BM_RawWrite(benchmark::State& state) {
    const auto logs = makeLogs();
    Frame frame;
    frame.fill(logs);
    const std::string text = frame.grid->exportText();
    const std::string path = exportPath().toStdString();
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    fs::remove(path);
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);

} // namespace
