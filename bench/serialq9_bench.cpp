// Reading every log of a simulated Q9 whose memory is full, through the Q9
// driver over a pseudo-terminal. The unit paces its line at 115200 baud, ten
// bits a byte in each direction, so the pseudo-terminal is no faster than the
// cable.
//
// Argument: 0 raw beat streams, 1 compressed ones (more logs in the same pages).
//
// Counters, per reading of the whole memory:
// - logs, pages: what was read;
// - wire_bytes: bytes on the line, both ways;
// - wire_minimum_s: wire_bytes x 10 / 115200, the line's own time;
// - read_s: the measured time of getLog over every log;
// - ratio: read_s over wire_minimum_s;
// - open_s: finding and identifying the unit, which is not part of the reading.
#include "devices/sdk/q9device.h"
#include "devices/serial/portenumeration.h"
#include "sim/q9unit.h"
#include "toolkit/errorlog.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Sim;

constexpr unsigned BAUD = 115200;

std::vector<std::uint16_t> rhythm(std::size_t n, std::uint16_t base, unsigned seed) {
    std::vector<std::uint16_t> v(n);
    for (std::size_t k = 0; k < n; ++k)
        v[k] = static_cast<std::uint16_t>(base + (k * 37 + seed) % 41 - 20);
    return v;
}

// A log of about `beats` beats at 120 per minute with two marked laps and both extra streams.
SimQ9Log benchLog(unsigned seed, std::size_t beats, bool compressed) {
    SimQ9Log log;
    log.day = static_cast<std::uint8_t>(1 + seed % 28);
    const unsigned seconds = static_cast<unsigned>(beats / 2);
    log.durationHours = static_cast<std::uint8_t>(seconds / 3600);
    log.durationMinutes = static_cast<std::uint8_t>(seconds / 60 % 60);
    log.durationSeconds = static_cast<std::uint8_t>(seconds % 60);
    log.extraInterval = 10;
    for (unsigned k = 0; k < 20; ++k)
        log.laps.push_back({static_cast<std::uint8_t>(k == 9 || k == 19 ? 1 : 0), 0,
                            static_cast<std::uint8_t>(k % 60), 5, 1, 1, 2, 3, 140, 135, 100});
    log.beats.stretches = {rhythm(beats / 2, 500, seed), rhythm(beats - beats / 2, 480, seed + 1)};
    log.beats.compressed = compressed;
    log.secondStream.assign(log.sampleCount(), static_cast<std::uint16_t>(seed));
    log.thirdStream.assign(log.sampleCount(), 77);
    return log;
}

// Adds logs, large ones first, until neither the pages nor the list take more.
void fill(Q9Unit& unit, bool compressed) {
    unsigned seed = 0;
    for (std::size_t beats : {5000u, 1000u, 200u, 20u}) {
        while (unit.addLog(benchLog(seed, beats, compressed)))
            ++seed;
    }
}

class LogFolder {
public:
    LogFolder() : m_dir(fs::temp_directory_path() / ("zolt-serialq9-" + std::to_string(::getpid()))) {
        fs::create_directories(m_dir);
        ErrorLog::setFolder(m_dir.string());
    }
    ~LogFolder() {
        ErrorLog::setFolder("");
        fs::remove_all(m_dir);
    }

private:
    fs::path m_dir;
};

void BM_ReadWholeQ9Memory(benchmark::State& state) {
    const bool compressed = state.range(0) != 0;
    LogFolder logFolder;
    Q9Unit unit;
    if (unit.devicePath().empty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    fill(unit, compressed);
    unit.setBaudRate(BAUD);
    ::setenv(Communication::PORTS_VARIABLE, unit.portEntry("Norvak USB Serial Port").c_str(), 1);

    double readSeconds = 0;
    double openSeconds = 0;
    double wireBytes = 0;
    unsigned logs = 0;
    for (auto _ : state) {
        const auto opening = std::chrono::steady_clock::now();
        // A new driver each time: a driver reads each log from the unit once.
        auto device = std::make_unique<Q9Device>();
        openSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count();
        if (device->getLastError() != TR_ERR_NONE) {
            state.SkipWithError("the driver did not find the unit");
            break;
        }
        logs = device->getLogCount();
        unit.resetLineBytes();
        const auto start = std::chrono::steady_clock::now();
        for (unsigned i = 0; i < logs; ++i) {
            if (device->getLog(i) == nullptr) {
                state.SkipWithError("a log could not be read");
                break;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        readSeconds += seconds;
        wireBytes += static_cast<double>(unit.lineBytes());
        state.SetIterationTime(seconds);
    }
    ::unsetenv(Communication::PORTS_VARIABLE);

    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double perRead = readSeconds / n;
    const double bytes = wireBytes / n;
    const double minimum = bytes * 10.0 / BAUD;
    state.counters["logs"] = logs;
    state.counters["pages"] = unit.pagesInUse();
    state.counters["wire_bytes"] = bytes;
    state.counters["wire_minimum_s"] = minimum;
    state.counters["read_s"] = perRead;
    state.counters["ratio"] = minimum > 0 ? perRead / minimum : 0;
    state.counters["open_s"] = openSeconds / n;
}

BENCHMARK(BM_ReadWholeQ9Memory)->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
