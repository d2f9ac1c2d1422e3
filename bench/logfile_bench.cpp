// Opening stored training logs the way the calendar and the grid do: a fresh
// log per file, reading only header values. Compared with the cost of reading
// the same file's bytes in one read(2), and with a change-and-save round.
// WindowOverRawRead: a time window of N logs through the log cache against
// reading the same N files raw.
//
// The corpus (10,000 logs of a typical size: all header fields, 10 laps, one
// hour of heart-rate samples and about 4,000 beat intervals) is generated once
// per process in a folder under /tmp and removed when the process exits.
#include "benchlogs.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/function.h"
#include "toolkit/valueevent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Norvak::Training::TrainingLapData;
using Norvak::Training::TrainingLog;

constexpr int LOG_COUNT = 10000;

void fillLog(TrainingLog& log, int id) {
    log.logId()->set(id);
    log.logName()->setText((std::to_string(id) + ".dat").c_str());
    log.descriptiveLogName()->setText("Evening run");
    log.activityId()->set(1 + id % 4);
    log.logType()->set(0);
    log.startTime()->set({static_cast<std::int16_t>(2000 + id / 365 % 20),
                          static_cast<std::int16_t>(1 + id % 12), static_cast<std::int16_t>(1 + id % 28),
                          static_cast<std::int16_t>(6 + id % 14), static_cast<std::int16_t>(id % 60),
                          static_cast<std::int16_t>(id * 7 % 60), 0});
    log.peakEpoc()->set(85.25 + id % 50);
    log.trainingEffect()->set(1.0 + (id % 40) / 10.0);
    log.duration()->set(3600.0);
    log.distance()->set(10234.5);
    log.bikeDistance()->set(0.0);
    log.footDistance()->set(10234.5);
    log.gpsDistance()->set(10180.0);
    log.avgSpeed()->set(2.843);
    log.maxSpeed()->set(4.12);
    log.totalEnergyConsumption()->set(712);
    log.feeling()->set(3);
    log.logWeight()->set(72.5);
    log.isTestLog()->set(false);
    log.avgHr()->set(142);
    log.minHr()->set(88);
    log.maxHr()->set(178);
    log.restingHr()->set(52);
    log.hrZone1()->set(60);
    log.hrZone2()->set(70);
    log.hrZone3()->set(80);
    log.hrZoneAbove()->set(90);
    log.logHrZoneBelowTime()->set(300);
    log.logHrZone1Time()->set(900);
    log.logHrZone2Time()->set(1500);
    log.logHrZone3Time()->set(700);
    log.logHrZoneAboveTime()->set(200);
    log.hrLimitBelow()->set(120);
    log.hrLimitAbove()->set(160);
    log.hrLimitBelowTime()->set(500);
    log.hrLimitInTime()->set(2800);
    log.hrLimitAboveTime()->set(300);
    log.recycledState()->set(0);
    log.activityLevel()->set(6.5);
    log.logNotes()->setText("Easy pace along the river.\nWindy on the way back.");
    log.logFbMaxHr()->set(190);
    log.deviceVersion()->setText("1.02");
    log.trainingSdkVersion()->setText("2.1.0");

    std::vector<TrainingLapData> laps(10);
    for (int i = 0; i < 10; ++i) {
        laps[i].lapTime = 360.0;
        laps[i].splitTime = 360.0 * (i + 1);
        laps[i].avgHr = 135 + i;
        laps[i].distance = 1023;
        laps[i].avgSpeed = 2.84;
        laps[i].setNotes(i == 0 ? "warm-up" : "");
    }
    log.laps()->set(laps);

    Norvak::Bench::fillSamples(log, id);
}

// The generated logs; the folder goes when the process ends.
class Corpus {
public:
    Corpus() {
        char tmpl[] = "/tmp/zolt-logbench-XXXXXX";
        if (!::mkdtemp(tmpl)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_dir = tmpl;
        Norvak::ErrorLog::setFolder(m_dir);
        for (int id = 0; id < LOG_COUNT; ++id)
            m_paths.push_back(m_dir + "/" + std::to_string(id));

        // Generating is not what is measured: spread it over the cores.
        const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([this, w, workers] {
                for (int id = static_cast<int>(w); id < LOG_COUNT; id += static_cast<int>(workers)) {
                    TrainingLog log(m_paths[id]);
                    fillLog(log, id);
                    log.save();
                }
            });
        for (auto& t : threads)
            t.join();

        struct stat st {};
        if (::stat((m_paths[0] + ".dat").c_str(), &st) == 0)
            m_sampleSize = st.st_size;
        TrainingLog check(m_paths[LOG_COUNT - 1]);
        if (!check.isLoaded() || check.logId()->get() != LOG_COUNT - 1 ||
            check.hrSamples()->get().size() != 3600) {
            std::fprintf(stderr, "generated logs do not read back\n");
            std::exit(1);
        }
    }
    ~Corpus() {
        Norvak::ErrorLog::setFolder("");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    Corpus(const Corpus&) = delete;
    Corpus& operator=(const Corpus&) = delete;

    // The path without extension, as the log factory passes it.
    const std::string& logPath(std::size_t i) const { return m_paths[i % m_paths.size()]; }
    std::string datPath(std::size_t i) const { return logPath(i) + ".dat"; }
    long sampleSize() const { return m_sampleSize; }

private:
    std::string m_dir;
    std::vector<std::string> m_paths;
    long m_sampleSize = 0;
};

const Corpus& corpus() {
    static const Corpus c; // destroyed at exit, which removes the folder
    return c;
}

// One iteration handles one file, so the time column is the time per file.
void reportPerFile(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["file_bytes"] = static_cast<double>(corpus().sampleSize());
}

// What a view of many logs does: a fresh log per file, two header values.
void BM_OpenLogReadHeader(benchmark::State& state) {
    const Corpus& c = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        TrainingLog log(c.logPath(i++));
        auto start = log.startTime()->get();
        double effect = log.trainingEffect()->get();
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(effect);
    }
    reportPerFile(state);
}
BENCHMARK(BM_OpenLogReadHeader);

// The same without the start time, whose 14 bytes sit in the binary part and
// are read from the file already open.
void BM_OpenLogReadTrainingEffectOnly(benchmark::State& state) {
    const Corpus& c = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        TrainingLog log(c.logPath(i++));
        double effect = log.trainingEffect()->get();
        benchmark::DoNotOptimize(effect);
    }
    reportPerFile(state);
}
BENCHMARK(BM_OpenLogReadTrainingEffectOnly);

// One raw read of a whole file: open, size, read, close.
bool rawRead(const std::string& path, std::vector<char>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    buffer.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer.data());
    return true;
}

// The floor: the whole file in one read(2).
void BM_RawReadWholeFile(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<char> buffer;
    std::size_t i = 0;
    for (auto _ : state) {
        if (!rawRead(c.datPath(i++), buffer)) {
            state.SkipWithError("cannot open a generated log");
            break;
        }
    }
    reportPerFile(state);
}
BENCHMARK(BM_RawReadWholeFile);

// The two side by side, on the same files in turn, so both see the same
// cache and machine load: ratio is the time of opening a log and reading its
// start time and training effect over the time of one raw read of its file
// (aim: at most 1.5).
void BM_OpenLogReadHeaderOverRawRead(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Corpus& c = corpus();
    std::vector<char> buffer;
    Clock::duration raw{}, opened{};
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t file = i++;
        const auto t0 = Clock::now();
        if (!rawRead(c.datPath(file), buffer)) {
            state.SkipWithError("cannot open a generated log");
            break;
        }
        const auto t1 = Clock::now();
        {
            TrainingLog log(c.logPath(file));
            auto start = log.startTime()->get();
            double effect = log.trainingEffect()->get();
            benchmark::DoNotOptimize(start);
            benchmark::DoNotOptimize(effect);
        }
        const auto t2 = Clock::now();
        raw += t1 - t0;
        opened += t2 - t1;
    }
    reportPerFile(state);
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["raw_ns"] = std::chrono::duration<double, std::nano>(raw).count() / iterations;
    state.counters["log_ns"] = std::chrono::duration<double, std::nano>(opened).count() / iterations;
    state.counters["ratio"] =
        raw.count() > 0 ? static_cast<double>(opened.count()) / static_cast<double>(raw.count()) : 0.0;
}
BENCHMARK(BM_OpenLogReadHeaderOverRawRead);

// Changing one value and saving rewrites the whole file (arrays pulled in first).
void BM_OpenChangeSave(benchmark::State& state) {
    const Corpus& c = corpus();
    std::size_t i = 0;
    int feeling = 0;
    for (auto _ : state) {
        TrainingLog log(c.logPath(i++));
        log.feeling()->set(1 + feeling++ % 5);
        if (!log.save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    reportPerFile(state);
}
BENCHMARK(BM_OpenChangeSave);

// A time window of N logs through the log cache, as the views get it: the
// cache empty (the logs of the last round let go), the window's ids
// published, every log opened and its start time and training effect read by
// a view that keeps the logs; against reading the same N files raw, in the
// same round. Counter "ratio": the window over the raw reads (aim: at most 3).
class CorpusFactory : public Norvak::SwToolkit::IFunction1<TrainingLog*, const int&> {
public:
    TrainingLog* operator()(const int& id) override { return new TrainingLog(corpus().logPath(id)); }
};

using Logs = std::vector<std::shared_ptr<TrainingLog>>;

class WindowView final : public Norvak::SwToolkit::IObserver<const Norvak::SwToolkit::TValueEvent<Logs>&> {
public:
    WindowView() { Norvak::SwToolkit::subscribeEvent<Logs>(this); }
    ~WindowView() { Norvak::SwToolkit::unsubscribeEvent<Logs>(this); }
    void notify(const Norvak::SwToolkit::TValueEvent<Logs>& e) override {
        held = e.value;
        for (const auto& log : held) {
            auto start = log->startTime()->get();
            double effect = log->trainingEffect()->get();
            benchmark::DoNotOptimize(start);
            benchmark::DoNotOptimize(effect);
        }
    }
    Logs held;
};

void BM_WindowOverRawRead(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Corpus& c = corpus();
    const int n = static_cast<int>(state.range(0));
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ids[static_cast<std::size_t>(i)] = i;
    CorpusFactory factory;
    Norvak::Training::LogManager cache;
    cache.setLogFactory(&factory);
    WindowView view;
    std::vector<char> buffer;
    Clock::duration raw{}, window{};
    for (auto _ : state) {
        view.held.clear();
        cache.clear();
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i)
            if (!rawRead(c.datPath(static_cast<std::size_t>(i)), buffer))
                state.SkipWithError("cannot open a generated log");
        const auto t1 = Clock::now();
        { Norvak::SwToolkit::TValueEvent<std::vector<int>> published(ids); }
        const auto t2 = Clock::now();
        raw += t1 - t0;
        window += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (view.held.size() != static_cast<std::size_t>(n))
        state.SkipWithError("not every log of the window arrived");
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["raw_ms"] = std::chrono::duration<double, std::milli>(raw).count() / iterations;
    state.counters["ratio"] =
        raw.count() > 0 ? static_cast<double>(window.count()) / static_cast<double>(raw.count()) : 0.0;
    view.held.clear();
    cache.clear();
}
BENCHMARK(BM_WindowOverRawRead)
    ->ArgName("logs")
    ->Arg(365)
    ->Arg(1460)
    ->Arg(3650)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
