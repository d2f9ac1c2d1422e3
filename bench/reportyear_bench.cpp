// The yearly report against the files it sums, on the offscreen platform in
// a temporary data folder with one user and 1,000 logs of one year, each
// with 20 laps, an hour of heart-rate samples and as many beat intervals.
//
// - YearlyReport: the report manager's recompute for the whole year, the log
//   cache emptied first, so every log is read from its file.
// - ReadFilesRaw: reading the same 1,000 files whole into memory.
//
// Counter of YearlyReport: raw_ratio, its mean time over ReadFilesRaw's.
// The totals are scalars: the recompute reads each file's text part and
// leaves the laps and samples (nine tenths of the bytes) on disk, so its time
// is the parsing of the text parts, not the reading of the files.
#include "benchmain.h"
#include "managers/reportmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Clock = std::chrono::steady_clock;

constexpr int LOGS = 1000;
constexpr int LAPS = 20;
constexpr int SAMPLES = 3600;
constexpr int YEAR = 2024;

struct Program {
    Program() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        const std::string base = folder.path().toStdString() + "/";
        ErrorLog::setFolder(base);
        users = SwToolkit::TSingleton<UserManager>::instance();
        { SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Bench", base}); }
        users->openUser(base + "Bench/", true);
        ICreateLog& creator = *users;
        std::vector<TrainingLapData> laps(LAPS);
        for (int i = 0; i < LAPS; ++i) {
            laps[i].splitTime = 180.0 * (i + 1);
            laps[i].lapTime = 180.0;
            laps[i].distance = 500;
            laps[i].setNotes("lap " + std::to_string(i + 1));
        }
        const std::vector<unsigned char> hr(SAMPLES, 140);
        const std::vector<int> ibi(SAMPLES, 430);
        for (int i = 0; i < LOGS; ++i) {
            const int day = i % 360;
            const auto part = [](int v) { return static_cast<std::int16_t>(v); };
            const SwToolkit::time_type start{part(YEAR),
                                             part(1 + day / 30),
                                             part(1 + day % 28),
                                             part(6 + i % 12),
                                             part(i % 60),
                                             part(i / 60),
                                             0};
            std::shared_ptr<TrainingLog> log =
                creator.createLog(NewLogHeader{1.0 + i % 5, 1000 * (i % 3), 2000 * (i % 2), 3000, start});
            if (!log)
                throw std::runtime_error("log " + std::to_string(i) + " could not be made");
            log->duration()->set(3600.0);
            log->distance()->set(10000.0);
            log->activityId()->set(i % 4);
            log->logHrZone2Time()->set(1800);
            log->laps()->set(laps);
            log->hrSamples()->set(hr);
            log->ibiSamples()->set(ibi);
            if (!log->save())
                throw std::runtime_error("log " + std::to_string(i) + " not saved: " + log->fileName());
            files.push_back(log->fileName());
        }
        cache = SwToolkit::TSingleton<LogManager>::instance();
        cache->clear();
        reports = std::make_unique<ReportManager>(users);
    }
    ~Program() {
        reports.reset();
        if (cache)
            cache->clear();
        SwToolkit::TSingleton<UserManager>::reset();
        app.reset();
        ErrorLog::setFolder("");
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int argc = 1;
    char name[24] = "bench_reportyear";
    char* argv[2] = {name, nullptr};
    QTemporaryDir folder;
    std::unique_ptr<QApplication> app;
    UserManager* users = nullptr;
    LogManager* cache = nullptr;
    std::unique_ptr<ReportManager> reports;
    std::vector<std::string> files;
};

double g_rawSeconds = 0.0;

void ReadFilesRaw(benchmark::State& state) {
    Program& program = Bench::once<Program>();
    double seconds = 0.0;
    std::size_t bytes = 0;
    std::vector<char> buffer;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const std::string& file : program.files) {
            std::ifstream in(file, std::ios::binary);
            const auto size = std::filesystem::file_size(file);
            buffer.resize(size);
            in.read(buffer.data(), static_cast<std::streamsize>(size));
            bytes += static_cast<std::size_t>(in.gcount());
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    benchmark::DoNotOptimize(bytes);
    g_rawSeconds = state.iterations() ? seconds / static_cast<double>(state.iterations()) : 0.0;
    state.counters["MB_per_read"] =
        static_cast<double>(bytes) / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(ReadFilesRaw)->UseManualTime()->Unit(benchmark::kMillisecond);

void YearlyReport(benchmark::State& state) {
    Program& program = Bench::once<Program>();
    ReportManager& reports = *program.reports;
    reports.getStartTime().set(SwToolkit::time_type{YEAR, 1, 1, 0, 0, 0, 0});
    reports.getEndTime().set(SwToolkit::time_type{YEAR, 12, 31, 0, 0, 0, 0});
    double seconds = 0.0;
    for (auto _ : state) {
        program.cache->clear();
        const auto start = Clock::now();
        reports.getRecomputeCommand()();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    if (reports.getTotalNbrOfLogs().get() != LOGS)
        state.SkipWithError("the report did not count every log");
    const double mean = state.iterations() ? seconds / static_cast<double>(state.iterations()) : 0.0;
    if (g_rawSeconds > 0)
        state.counters["raw_ratio"] = mean / g_rawSeconds;
}
BENCHMARK(YearlyReport)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
