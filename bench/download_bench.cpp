// The whole download of 15 logs from a simulated Q7 through the device manager:
// the simulated USB receiver at the radio's real pace (one message per channel
// period of 6554/32768 s, burst packets about 3 ms apart), the receiver
// manager, the Q5/Q7 driver, and the device manager storing each log as a
// training log in a temporary folder.
//
// Counters, in seconds:
// - download_s: from the download request (state 1) to the end (state 5);
// - found_to_stored_s: from the unit found (state 3) to the last log stored;
// - link_minimum_s: one channel period per request the download made plus
//   every reply packet at the burst rate;
// - sim_floor_s: what the simulated radio allows at best: it takes a request
//   at its next period slot and answers one period later;
// - ratio: download_s over link_minimum_s; floor_ratio: over sim_floor_s.
#include "devices/devicemanager.h"
#include "devices/protocol/vrexmanager.h"
#include "devices/serial/portenumeration.h"
#include "managers/usermanager/usermanager.h"
#include "sim/antreceiver.h"
#include "sim/q5q7unit.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"

#include "devices/jobpump.h"
#include "managers/eventspy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double CHANNEL_PERIOD_S = 6554.0 / 32768.0;
constexpr double BURST_PACKET_S = 0.003;

// Passes requests to the unit and notes the size of every reply.
class CountingUnit final : public Sim::ISimUnit {
public:
    explicit CountingUnit(std::shared_ptr<Sim::Q5Q7AntUnit> unit) : m_unit(std::move(unit)) {}
    std::vector<std::uint8_t> onRequest(const std::vector<std::uint8_t>& payload) override {
        std::vector<std::uint8_t> reply = m_unit->onRequest(payload);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.push_back(reply.size());
        return reply;
    }
    std::vector<std::size_t> replies() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_replies;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.clear();
    }

private:
    std::shared_ptr<Sim::Q5Q7AntUnit> m_unit;
    std::mutex m_mutex;
    std::vector<std::size_t> m_replies;
};

// The user at the screen pairs every unit; logs go to a folder of their own.
class Users final : public ICheckUser, public ICreateLog {
public:
    explicit Users(fs::path folder) : m_folder(std::move(folder)) {}
    bool checkUser(const SwToolkit::time_type&, bool) override { return true; }
    std::shared_ptr<TrainingLog> createLog(const NewLogHeader& header) override {
        auto log = std::make_shared<TrainingLog>((m_folder / std::to_string(m_next)).string());
        log->logId()->set(m_next++);
        log->startTime()->set(header.startTime);
        return log;
    }

private:
    fs::path m_folder;
    int m_next = 1;
};

Sim::SimLog logNumber(unsigned k) {
    Sim::SimLog log;
    log.year = static_cast<std::uint16_t>(2020 + k);
    log.day = static_cast<std::uint8_t>(1 + k);
    log.distanceSource = static_cast<std::uint8_t>(k % 4);
    // Most workouts have a few laps, some the most the unit keeps.
    const unsigned laps = k % 5 == 0 ? 50 : k % 4;
    for (unsigned n = 0; n < laps; ++n)
        log.laps.push_back({0, 5, static_cast<std::uint8_t>(n % 60), 0, 0x0300,
                            static_cast<std::uint16_t>(100 + n), static_cast<std::uint8_t>(120 + n)});
    return log;
}

void BM_DownloadFifteenLogs(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("zolt-download-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "logs");
    ErrorLog::setFolder(dir.string());

    Sim::AntReceiverSim receiver{Sim::AntSimTiming::real()};
    if (!receiver.start()) {
        state.SkipWithError("the simulated receiver did not start");
        return;
    }
    auto unit = std::make_shared<Sim::Q5Q7AntUnit>(Sim::Q5Q7Unit::Config::q7(Sim::NEW_UNIT));
    for (unsigned k = 0; k < 15; ++k)
        unit->unit().addLog(logNumber(k));
    auto counting = std::make_shared<CountingUnit>(unit);
    receiver.attachUnit(counting);
    ::setenv(Communication::PORTS_VARIABLE, ("Norvak Vrex USB receiver=" + receiver.devicePath()).c_str(), 1);

    VrexManagerSettings link;
    // The simulated receiver restarts in 500 ms; the set-up is not what is measured.
    link.channel.resetPause = 600ms;
    link.checkPeriod = 200ms;
    SwToolkit::TSingleton<VrexManager>::create(link)->stop();

    Test::JobPump pump;
    Users users(dir / "logs");
    std::optional<Clock::time_point> found, requested, finished, lastStored;
    std::uint32_t stored = 0;
    Test::EventSpy<DeviceStateChange> states([&](const DeviceStateChange& s) {
        if (s.code == DeviceStateCode::UnitFound) {
            found = Clock::now();
            DeviceManager::RequestEvent request(GetLogsFromDevice{});
        }
    });
    Test::EventSpy<DeviceProgress&> progress([&](DeviceProgress& p) {
        if (p.state == DownloadState::Requested)
            requested = Clock::now();
        if (p.state == DownloadState::Reading && p.current > 1)
            lastStored = Clock::now();
        if (p.state >= DownloadState::DeviceError) {
            finished = lastStored = Clock::now();
            stored = p.current;
        }
    });

    double download = 0, foundToStored = 0;
    std::vector<std::size_t> replies;
    {
        DeviceManager manager;
        manager.setUserManager(&users, &users);
        for (auto _ : state) {
            found.reset();
            finished.reset();
            manager.acquire();
            pump.runUntil([&] { return receiver.stats().channelOpen; }, 30s);
            counting->clear();
            receiver.pressButton();
            if (!pump.runUntil([&] { return finished.has_value(); }, 600s) || stored != 15) {
                state.SkipWithError("the download did not store the 15 logs");
                break;
            }
            download += std::chrono::duration<double>(*finished - *requested).count();
            foundToStored += std::chrono::duration<double>(*lastStored - *found).count();
            replies = counting->replies();
            manager.release();
            receiver.setUnitPresent(false);
            fs::remove_all(dir / "logs");
            fs::create_directories(dir / "logs");
            users = Users(dir / "logs");
        }
    }
    double linkMinimum = 0, simFloor = 0;
    for (std::size_t size : replies) {
        const double packets = std::ceil((1.0 + static_cast<double>(size)) / 8.0);
        linkMinimum += CHANNEL_PERIOD_S + packets * BURST_PACKET_S;
        const double tail = (packets - 1) * BURST_PACKET_S;
        simFloor += CHANNEL_PERIOD_S * (1 + std::max(1.0, std::ceil(tail / CHANNEL_PERIOD_S)));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["requests"] = static_cast<double>(replies.size());
    state.counters["download_s"] = download / n;
    state.counters["found_to_stored_s"] = foundToStored / n;
    state.counters["link_minimum_s"] = linkMinimum;
    state.counters["sim_floor_s"] = simFloor;
    state.counters["ratio"] = download / n / linkMinimum;
    state.counters["floor_ratio"] = download / n / simFloor;

    SwToolkit::TSingleton<VrexManager>::exitCleanup();
    receiver.stop();
    ::unsetenv(Communication::PORTS_VARIABLE);
    ErrorLog::setFolder("");
    fs::remove_all(dir);
}

BENCHMARK(BM_DownloadFifteenLogs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
