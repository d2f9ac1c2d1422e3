#pragma once
// How every benchmark program runs its benchmarks: as the command line asks,
// and with a non-zero status when one of them reported an error, so that a
// benchmark that measured a failure never passes for a measurement.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace Norvak::Bench {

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
// without an error.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ErrorCountingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.errors() == 0 ? 0 : 1;
}

} // namespace Norvak::Bench
