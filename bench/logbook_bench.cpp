// Filling a log-book bar element, as the calendar does when a window of logs
// arrives: 10,000 items (one every 8 h 45 min, about ten years, so some 520
// weeks) into a bar element showing weekly bars.
//
// - MultimapInsert: the same items into a std::multimap keyed by date, the
//   element's own item store; the floor the element is compared with.
// - BarElementAddItems: AddItem for each item. Every item also lands in the
//   per-log, per-item and four period series; its period's bar is found
//   through the map from period start to bar, and the chart only notes that
//   it changed (one queued sync for the lot).
// - BarElementAddItemsAndDraw: the same, then the chart copies its model to
//   the plot and draws once, as the next turn of the event loop would.
//
// Runs on the offscreen platform; no window is shown.
#include "benchapp.h"
#include "managers/analysis/logbookperiods.h"
#include "platform/chart/chart.h"
#include "toolkit/datetime.h"
#include "ui/charts/logbookbase.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using namespace Norvak;
using Training::LogBookItem;

constexpr int ITEMS = 10000;

QApplication& app() {
    return Bench::application("bench_logbook");
}

const std::vector<LogBookItem>& items() {
    static const std::vector<LogBookItem> all = [] {
        std::vector<LogBookItem> list;
        const SwToolkit::TDateTime start = SwToolkit::TimeTypeToDateTime({2014, 1, 1, 6, 0, 0, 0});
        for (int i = 0; i < ITEMS; ++i) {
            LogBookItem item;
            item.date = start + i * (8.75 / 24.0);
            item.position = item.date;
            item.values = {1800.0 + (i % 7) * 300.0};
            item.logId = i;
            list.push_back(item);
        }
        return list;
    }();
    return all;
}

void MultimapInsert(benchmark::State& state) {
    const std::vector<LogBookItem>& list = items();
    for (auto _ : state) {
        std::multimap<SwToolkit::TDateTime, LogBookItem> store;
        for (const LogBookItem& item : list)
            store.emplace(item.date, item);
        benchmark::DoNotOptimize(store.size());
        state.PauseTiming();
        store.clear(); // freeing is not what is measured
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}

void fillElement(benchmark::State& state, bool draw) {
    app();
    const std::vector<LogBookItem>& list = items();
    for (auto _ : state) {
        state.PauseTiming();
        auto chart = std::make_unique<Platform::TChart>();
        chart->resize(1000, 400);
        auto element = std::make_unique<Training::TLogBookBarElement>(*chart, nullptr);
        element->SetVisible(true);
        element->SetPeriodType(Training::LogBook::Week);
        chart->layoutNow();
        state.ResumeTiming();

        for (const LogBookItem& item : list)
            element->AddItem(item);
        if (draw)
            chart->layoutNow();

        state.PauseTiming();
        if (element->series(Training::LogBook::EachLog)->count() != ITEMS)
            state.SkipWithError("items missing");
        element.reset();
        chart.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
}

void BarElementAddItems(benchmark::State& state) {
    fillElement(state, false);
}

void BarElementAddItemsAndDraw(benchmark::State& state) {
    fillElement(state, true);
}

BENCHMARK(MultimapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BarElementAddItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BarElementAddItemsAndDraw)->Unit(benchmark::kMillisecond);

} // namespace
