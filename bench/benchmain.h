#pragma once
// How every benchmark program runs its benchmarks: as the command line asks,
// and with a non-zero status when one of them reported an error, so that a
// benchmark that measured a failure never passes for a measurement.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace Norvak::Bench {

namespace Detail {

// How to end each object built by once(), in the order they were built.
inline std::vector<std::function<void()>>& endings() {
    static std::vector<std::function<void()>> list;
    return list;
}

} // namespace Detail

// The object of type T that a benchmark program builds on first use and
// shares between its benchmarks. It ends when the benchmarks have run,
// before main returns, the last built first, as the program ends its
// windows and managers: a static object would end in an exit handler, when
// Qt has torn down what a closing window paints with.
template <class T> T& once() {
    static std::unique_ptr<T> made;
    if (!made) {
        made = std::make_unique<T>();
        Detail::endings().push_back([] { made.reset(); });
    }
    return *made;
}

// Ends what once() built, the last built first.
inline void endOnceObjects() {
    std::vector<std::function<void()>>& list = Detail::endings();
    while (!list.empty()) {
        const std::function<void()> end = std::move(list.back());
        list.pop_back();
        end();
    }
}

// The display the command line chose, counting the runs that reported an
// error on the way.
class ErrorCountingReporter final : public benchmark::BenchmarkReporter {
public:
    explicit ErrorCountingReporter(benchmark::BenchmarkReporter* display) : m_display(display) {}

    bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            m_errors += run.error_occurred ? 1 : 0;
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }

    std::size_t errors() const { return m_errors; }

private:
    benchmark::BenchmarkReporter* m_display; // the library's, which keeps it
    std::size_t m_errors = 0;
};

// The main of a benchmark program: 0 when every benchmark it ran measured
// without an error. What the benchmarks built with once() ends before it
// returns.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ErrorCountingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    endOnceObjects();
    benchmark::Shutdown();
    return reporter.errors() == 0 ? 0 : 1;
}

} // namespace Norvak::Bench
