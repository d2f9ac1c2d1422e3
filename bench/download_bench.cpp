// The whole download of 15 logs from a simulated Q7 through the device manager:
// the simulated USB receiver at the radio's real pace (one message per channel
// period of 6554/32768 s, burst packets about 3 ms apart), the receiver
// manager, the Q5/Q7 driver, and the device manager storing each log as a
// training log in a temporary folder.
//
// Every exchange with the unit costs two channel periods at least: the host
// sends its request in one period and the unit answers in the next. So the
// time is set by the number of exchanges, which the simulated unit counts.
//
// Counters:
// - exchanges: the requests the simulated unit received during the download;
// - download_s: from the download request (state 1) to the end (state 5);
// - found_to_stored_s: from the unit found (state 3) to the last log stored;
// - two_period_floor_s: what the link allows at best: each exchange takes its
//   request's period and the next one, and more when the reply's burst runs
//   past a period;
// - floor_ratio: download_s over two_period_floor_s;
// - pipelined_bound_s: one channel period per exchange plus every reply
//   packet at the burst rate, as if the next request could go out in the
//   period that carries the reply; the link does not allow that, so this is
//   a bound for comparison, not a time the download can reach;
// - pipelined_ratio: download_s over pipelined_bound_s.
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

// Passes requests to the unit and notes the size of every reply, for the floors.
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
    int storeNewLog(const std::shared_ptr<TrainingLog>& log) override {
        return log->save() ? 0 : log->lastSaveError();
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
    std::size_t exchanges = 0;
    {
        DeviceManager manager;
        manager.setUserManager(&users, &users);
        for (auto _ : state) {
            found.reset();
            finished.reset();
            manager.acquire();
            pump.runUntil([&] { return receiver.stats().channelOpen; }, 30s);
            counting->clear();
            const std::size_t heardBefore = unit->unit().csp().frameCount();
            receiver.pressButton();
            if (!pump.runUntil([&] { return finished.has_value(); }, 600s) || stored != 15) {
                state.SkipWithError("the download did not store the 15 logs");
                break;
            }
            download += std::chrono::duration<double>(*finished - *requested).count();
            foundToStored += std::chrono::duration<double>(*lastStored - *found).count();
            exchanges = unit->unit().csp().frameCount() - heardBefore;
            replies = counting->replies();
            manager.release();
            receiver.setUnitPresent(false);
            fs::remove_all(dir / "logs");
            fs::create_directories(dir / "logs");
            users = Users(dir / "logs");
        }
    }
    double pipelinedBound = 0, twoPeriodFloor = 0;
    for (std::size_t size : replies) {
        const double packets = std::ceil((1.0 + static_cast<double>(size)) / 8.0);
        pipelinedBound += CHANNEL_PERIOD_S + packets * BURST_PACKET_S;
        const double tail = (packets - 1) * BURST_PACKET_S;
        twoPeriodFloor += CHANNEL_PERIOD_S * (1 + std::max(1.0, std::ceil(tail / CHANNEL_PERIOD_S)));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["exchanges"] = static_cast<double>(exchanges);
    state.counters["download_s"] = download / n;
    state.counters["found_to_stored_s"] = foundToStored / n;
    state.counters["two_period_floor_s"] = twoPeriodFloor;
    state.counters["floor_ratio"] = download / n / twoPeriodFloor;
    state.counters["pipelined_bound_s"] = pipelinedBound;
    state.counters["pipelined_ratio"] = download / n / pipelinedBound;
    if (exchanges != replies.size())
        state.SkipWithError("the unit heard other requests than it answered");

    SwToolkit::TSingleton<VrexManager>::reset();
    receiver.stop();
    ::unsetenv(Communication::PORTS_VARIABLE);
    ErrorLog::setFolder("");
    fs::remove_all(dir);
}

BENCHMARK(BM_DownloadFifteenLogs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
