// The log-analysis grid's figures for 2,000 logs of 10 laps each (one every
// 8 h 45 min from 2020 on, so about 290 weeks, 67 months and 2 years).
//
// - BuildRows: the rows with their texts and lap texts, the totals and the
//   summary rows, from logs already in memory.
// - SortRows: one re-sort of the 2,000 log rows and their summaries by a
//   column; the sort keys are read once per sort, as the grid does.
// - SortParsingEachCompare: the same sort reading the numbers of the cell
//   texts in every comparison, the cost the keys avoid.
// - SortRowsOverStableSortOfKeys: one re-sort by a column against reading
//   that column's keys (the date, or the number of the shown text) into a
//   vector and a std::stable_sort of it, side by side in each round, the
//   two in turn first. Argument "logs": 2,000, or 10,000 (one every 8 h 45
//   min from 2020 on, about ten years). Counter "ratio": the re-sort over
//   the bare sort (aim: at most 2 for Date).
#include "benchlogs.h"
#include "managers/analysis/gridorder.h"
#include "managers/analysis/gridrows.h"
#include "storage/traininglog.h"
#include "toolkit/datetime.h"
#include "toolkit/tolerantnumber.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;

constexpr int LOGS = 2000;

// Logs in memory only; their folder is never written.
struct Logs {
    explicit Logs(int count = LOGS) {
        const std::string folder =
            (fs::temp_directory_path() / ("zolt-gridbench-" + std::to_string(::getpid()))).string() + "/";
        for (int i = 0; i < count; ++i) {
            auto log = std::make_unique<TrainingLog>(folder + std::to_string(i + 1));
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
            log->discardChanges();
            list.push_back(log.get());
            owned.push_back(std::move(log));
        }
    }
    std::vector<std::unique_ptr<TrainingLog>> owned;
    std::vector<TrainingLog*> list;
};

std::string activityName(int id) {
    return id == 2 ? "Cycling" : "Running";
}

void BM_BuildRows(benchmark::State& state) {
    Logs logs;
    for (auto _ : state) {
        GridRows rows(activityName);
        rows.rebuild(logs.list, GridFilter{});
        benchmark::DoNotOptimize(rows.nodes().data());
    }
}
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond);

void BM_SortRows(benchmark::State& state) {
    Logs logs;
    GridRows rows(activityName);
    rows.rebuild(logs.list, GridFilter{});
    const std::vector<int> shown = rows.shownRows(GridFilter{}, false, true, true, true);
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> order = shown;
        Grid::sortRows(order, rows.nodes(), column, true);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortRows)->Arg(Grid::COL_DATE)->Arg(Grid::COL_NAME)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_SortParsingEachCompare(benchmark::State& state) {
    Logs logs;
    GridRows rows(activityName);
    rows.rebuild(logs.list, GridFilter{});
    const std::vector<int> shown = rows.shownRows(GridFilter{}, false, true, true, true);
    const auto& nodes = rows.nodes();
    for (auto _ : state) {
        std::vector<int> order = shown;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return SwToolkit::StrToDoubleTolerant(nodes[static_cast<std::size_t>(a)].cellText(4), false) >
                   SwToolkit::StrToDoubleTolerant(nodes[static_cast<std::size_t>(b)].cellText(4), false);
        });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortParsingEachCompare)->Unit(benchmark::kMillisecond);

void BM_SortRowsOverStableSortOfKeys(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int column = static_cast<int>(state.range(0));
    Logs logs(static_cast<int>(state.range(1)));
    GridRows rows(activityName);
    rows.rebuild(logs.list, GridFilter{});
    const std::vector<int> shown = rows.shownRows(GridFilter{}, false, true, true, true);
    const auto& nodes = rows.nodes();
    Clock::duration bare{}, grid{};
    const auto bareSort = [&] {
        const auto t0 = Clock::now();
        std::vector<double> keys;
        keys.reserve(shown.size());
        for (int i : shown) {
            const GridNode& node = nodes[static_cast<std::size_t>(i)];
            keys.push_back(column == Grid::COL_DATE
                               ? node.date
                               : SwToolkit::StrToDoubleTolerant(node.cellText(column), false));
        }
        std::stable_sort(keys.begin(), keys.end(), std::greater<double>());
        benchmark::DoNotOptimize(keys.data());
        bare += Clock::now() - t0;
    };
    const auto gridSort = [&] {
        const auto t0 = Clock::now();
        std::vector<int> order = shown;
        Grid::sortRows(order, nodes, column, false);
        benchmark::DoNotOptimize(order.data());
        grid += Clock::now() - t0;
    };
    bool bareFirst = true;
    for (auto _ : state) {
        if (bareFirst) {
            bareSort();
            gridSort();
        } else {
            gridSort();
            bareSort();
        }
        bareFirst = !bareFirst;
    }
    state.counters["rows"] = static_cast<double>(shown.size());
    state.counters["ratio"] =
        bare.count() > 0 ? static_cast<double>(grid.count()) / static_cast<double>(bare.count()) : 0.0;
}
BENCHMARK(BM_SortRowsOverStableSortOfKeys)
    ->ArgNames({"column", "logs"})
    ->Args({Grid::COL_DATE, LOGS})
    ->Args({4, LOGS})
    ->Args({Grid::COL_DATE, 10000})
    ->Args({4, 10000})
    ->Unit(benchmark::kMicrosecond);

} // namespace
