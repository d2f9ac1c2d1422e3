// Reading 8 KiB of a wrist unit's memory through the command protocol over the
// ANT channel, with the simulated USB receiver at the radio's real pace (one
// message per channel period of 6554/32768 s, burst packets about 3 ms apart)
// and a command-protocol unit behind it.
//
// Arguments: the read chunk of the command protocol (100 as the Q5/Q7 driver
// reads, 255 the largest a command can ask for).
//
// Counters, times in seconds per 8 KiB read:
// - exchanges: the requests the simulated unit received per read;
// - two_period_floor_s: what the link allows at best: the host sends a request
//   in one channel period and the unit answers in the next, so a request that
//   follows a reply waits for the next period;
// - floor_ratio: the measured time over two_period_floor_s;
// - pipelined_bound_s: one request per channel period plus every reply packet
//   at the burst rate, as if the next request could go out in the period that
//   carries the reply; a bound for comparison, not a time the link can reach;
// - pipelined_ratio: the measured time over pipelined_bound_s.
#include "devices/protocol/antchannel.h"
#include "devices/protocol/antthread.h"
#include "devices/protocol/cspprotocol.h"
#include "devices/protocol/trnotification.h"
#include "devices/serial/portenumeration.h"
#include "os/functor.h"
#include "sim/antreceiver.h"
#include "sim/cspantunit.h"
#include "toolkit/errorlog.h"
#include "toolkit/valueevent.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Communication;
using namespace std::chrono_literals;
using Norvak::Sim::AntReceiverSim;
using Norvak::Sim::AntSimTiming;
using Norvak::Sim::CspAntUnit;

constexpr std::uint32_t READ_SIZE = 8192;
constexpr std::uint32_t READ_ADDRESS = 0x2000;
constexpr double CHANNEL_PERIOD_S = 6554.0 / 32768.0;
constexpr double BURST_PACKET_S = 0.003;

// Packets of a read reply of `count` bytes: the unit's sequence byte, command,
// two length bytes, the address echo (3), the data and the check byte.
std::uint32_t replyPackets(std::uint32_t count) {
    return (1 + 3 + 3 + count + 1 + 7) / 8;
}

struct Floors {
    double pipelinedBound = 0;
    double twoPeriodFloor = 0;
};

Floors floorsFor(std::uint32_t chunk) {
    Floors f;
    for (std::uint32_t done = 0; done < READ_SIZE; done += chunk) {
        const std::uint32_t m = replyPackets(std::min(chunk, READ_SIZE - done));
        f.pipelinedBound += CHANNEL_PERIOD_S + m * BURST_PACKET_S;
        const double replyTail = (m - 1) * BURST_PACKET_S;
        f.twoPeriodFloor += CHANNEL_PERIOD_S * (1 + std::max(1.0, std::ceil(replyTail / CHANNEL_PERIOD_S)));
    }
    return f;
}

// Runs `work` on the ANT thread and waits for it, as the receiver manager's jobs run.
void onAntThread(AntThread& thread, const std::function<void()>& work) {
    struct Job final : SwToolkit::FunctorAbs {
        const std::function<void()>* work = nullptr;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        void operator()() override {
            (*work)();
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            done.notify_all();
        }
    } job;
    job.work = &work;
    while (!thread.post(&job))
        std::this_thread::sleep_for(1ms);
    std::unique_lock<std::mutex> lock(job.mutex);
    job.done.wait(lock, [&] { return job.finished; });
}

// The receiver, the unit and a configured channel whose unit has answered.
class Link {
public:
    Link() : m_unitFound(this, &Link::onNotification) {
        m_logDir = fs::temp_directory_path() / ("zolt-antlink-" + std::to_string(::getpid()));
        fs::create_directories(m_logDir);
        ErrorLog::setFolder(m_logDir.string());
        m_unit = std::make_shared<CspAntUnit>();
        std::vector<std::uint8_t> memory(READ_SIZE);
        for (std::size_t i = 0; i < memory.size(); ++i)
            memory[i] = static_cast<std::uint8_t>(i * 13 + 5);
        m_unit->unit().setMemory(READ_ADDRESS, memory);
        m_sim.attachUnit(m_unit);
        m_sim.pressButton();
        m_thread.start();
    }

    ~Link() {
        m_running = false;
        if (m_channel)
            onAntThread(m_thread, [this] {
                m_channel->detach();
                m_channel->close();
            });
        m_thread.terminate();
        m_thread.join();
        m_channel.reset();
        m_sim.stop();
        ErrorLog::setFolder("");
        fs::remove_all(m_logDir);
    }

    bool up() {
        if (!m_sim.start())
            return false;
        AntChannelSettings settings;
        // The simulated receiver restarts in 500 ms; the set-up is not what is measured.
        settings.resetPause = 600ms;
        m_channel = std::make_unique<AntChannel>(&m_thread, &m_running, settings);
        const std::string path = m_sim.devicePath();
        const int number = PortNumberRegistry::instance().numberFor(path, path);
        bool configured = false;
        onAntThread(m_thread, [&] { configured = m_channel->configure(number); });
        if (!configured)
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [this] { return m_found; });
    }

    AntChannel& channel() { return *m_channel; }
    // The requests the unit has received so far.
    std::size_t exchanges() const { return m_unit->unit().frameCount(); }
    const std::vector<std::uint8_t> expected() const {
        const std::vector<std::uint8_t> memory = m_unit->unit().memory();
        return {memory.begin() + READ_ADDRESS, memory.begin() + READ_ADDRESS + READ_SIZE};
    }

private:
    using Event = SwToolkit::TValueEvent<TrNotificationData>;
    void onNotification(const Event& e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (e.value.code == NOTIFY_UNIT_FOUND)
            m_found = true;
        m_changed.notify_all();
    }

    fs::path m_logDir;
    AntReceiverSim m_sim{AntSimTiming::real()};
    std::shared_ptr<CspAntUnit> m_unit;
    AntThread m_thread;
    std::atomic<bool> m_running{true};
    std::unique_ptr<AntChannel> m_channel;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_found = false;
    SwToolkit::TValueEventObserverProxy<Link, Event> m_unitFound;
};

void BM_ReadUnitMemory(benchmark::State& state) {
    const auto chunk = static_cast<std::uint32_t>(state.range(0));
    Link link;
    if (!link.up()) {
        state.SkipWithError("the simulated receiver could not be set up");
        return;
    }
    std::int32_t retries = 0;
    TCspProtocol<unsigned char> csp(&link.channel(), chunk, chunk, true, 0, 10, 2500, &retries);
    std::vector<std::uint8_t> data(READ_SIZE);
    double seconds = 0;
    const std::size_t heardBefore = link.exchanges();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = csp.readFrom(data.data(), READ_ADDRESS, READ_SIZE);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok || data != link.expected()) {
            state.SkipWithError("the read failed or brought other bytes");
            return;
        }
    }
    const double perRead = seconds / static_cast<double>(state.iterations());
    const Floors floors = floorsFor(chunk);
    state.counters["exchanges"] =
        static_cast<double>(link.exchanges() - heardBefore) / static_cast<double>(state.iterations());
    state.counters["two_period_floor_s"] = floors.twoPeriodFloor;
    state.counters["floor_ratio"] = perRead / floors.twoPeriodFloor;
    state.counters["pipelined_bound_s"] = floors.pipelinedBound;
    state.counters["pipelined_ratio"] = perRead / floors.pipelinedBound;
    state.counters["retries"] = retries;
}

BENCHMARK(BM_ReadUnitMemory)->Arg(100)->Arg(255)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
