// Publishing one event to 1, 10 and 100 observers. Publishing must allocate
// nothing and cost one indirect call per observer; the allocation counter
// below reports any heap use per publish.
#include "toolkit/valueevent.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
std::atomic<long> g_allocations{0};
}

// The replaced operator new hands out malloc memory, so free is the right match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace Norvak::SwToolkit;

struct Tick {
    int n;
};

struct Listener {
    void onTick(const TValueEvent<Tick>& e) { sum += e.value.n; }
    long sum = 0;
};

void BM_PublishEvent(benchmark::State& state) {
    const int observers = static_cast<int>(state.range(0));
    std::vector<Listener> owners(observers);
    std::vector<std::unique_ptr<TValueEventObserverProxy<Listener, TValueEvent<Tick>>>> proxies;
    for (auto& o : owners)
        proxies.push_back(
            std::make_unique<TValueEventObserverProxy<Listener, TValueEvent<Tick>>>(&o, &Listener::onTick));

    const long before = g_allocations.load();
    for (auto _ : state) {
        TValueEvent<Tick> e(Tick{1});
        benchmark::DoNotOptimize(&e);
    }
    const long allocations = g_allocations.load() - before;
    state.counters["allocs_per_publish"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["ns_per_observer"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * observers,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(owners.front().sum);
}

} // namespace

BENCHMARK(BM_PublishEvent)->Arg(1)->Arg(10)->Arg(100);
