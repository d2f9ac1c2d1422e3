// A benchmark program with one benchmark that measures and one that reports
// an error, for the check that the program's status tells them apart.
#include <benchmark/benchmark.h>

namespace {

void BM_Measures(benchmark::State& state) {
    int sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum += 1);
}
BENCHMARK(BM_Measures)->Iterations(10);

void BM_ReportsAnError(benchmark::State& state) {
    for (auto _ : state) {
        state.SkipWithError("the measured work failed");
        break;
    }
}
BENCHMARK(BM_ReportsAnError)->Iterations(10);

} // namespace
