// The team receiver side at the radio's real pace: the simulated team receiver
// with 8, 16 or 32 belts (each broadcasting about four times a second), the
// data provider reading and parsing its input on its job thread, the device
// registry and the belts turning every message into beat intervals and a rate,
// and the device tracker queueing the new belts. Belt 0 stands for a silent
// receiver: the provider keeps checking a receiver that never answers.
//
// Each iteration measures one window of WINDOW seconds after the receiver is
// set up (or, when silent, while it is being checked). Counters, in % of one core:
// - job_cpu_pct: the provider's job thread;
// - process_cpu_pct: the whole process without the simulator's thread;
// - sim_cpu_pct: the simulator's thread (for reference);
// - messages_per_s: sensor messages published.
#include "devices/serial/portenumeration.h"
#include "monitoring/sdk/devicetracker.h"
#include "monitoring/sdk/teamvrexconfig.h"
#include "sim/antreceiver.h"
#include "toolkit/errorlog.h"
#include "toolkit/valueevent.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Norvak;
using namespace std::chrono_literals;
using Sim::AntReceiverSim;
using Sim::AntSimTiming;

constexpr auto WINDOW = 10s;

std::set<int> threadIds() {
    std::set<int> ids;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.')
                ids.insert(std::atoi(e->d_name));
        }
        ::closedir(d);
    }
    return ids;
}

// CPU seconds of one thread of this process, from its utime and stime.
double threadCpuSeconds(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    // Fields 3 to 13, then utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i)
        fields >> skip;
    unsigned long long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadClockSeconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Learns the job thread from the first report it publishes, and counts messages.
class JobThreadProbe {
public:
    JobThreadProbe()
        : m_connection(this, &JobThreadProbe::onConnection), m_data(this, &JobThreadProbe::onData) {}

    bool known() const { return m_known.load(); }
    clockid_t clock() const { return m_clock; }
    int state() const { return m_state.load(); }
    long messages() const { return m_messages.load(); }

private:
    void onConnection(const Monitoring::VrexConnectionEvent& e) {
        if (!m_known.load()) {
            ::pthread_getcpuclockid(::pthread_self(), &m_clock);
            m_known = true;
        }
        m_state = e.value.state;
    }
    void onData(const Monitoring::VrexDataEvent&) { ++m_messages; }

    std::atomic<bool> m_known{false};
    clockid_t m_clock{};
    std::atomic<int> m_state{-1};
    std::atomic<long> m_messages{0};
    SwToolkit::TValueEventObserverProxy<JobThreadProbe, Monitoring::VrexConnectionEvent> m_connection;
    SwToolkit::TValueEventObserverProxy<JobThreadProbe, Monitoring::VrexDataEvent> m_data;
};

void BM_TeamReceiver(benchmark::State& state) {
    const int belts = static_cast<int>(state.range(0));
    const auto folder =
        std::filesystem::temp_directory_path() / ("zolt-antteam-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ErrorLog::setFolder(folder.string());
    Communication::PortNumberRegistry::instance().clear();

    const std::set<int> before = threadIds();
    AntReceiverSim sim(AntSimTiming::real());
    if (!sim.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const std::set<int> withSim = threadIds();
    std::set<int> simThreads;
    for (int id : withSim)
        if (!before.count(id))
            simThreads.insert(id);
    if (belts == 0)
        sim.setSilent(true);
    // A four-hour curve: warm-up, intervals, cool-down.
    for (int i = 0; i < belts; ++i) {
        sim.addBelt(static_cast<std::uint16_t>(100 + i), [i](double s) {
            const double phase = std::fmod(s, 600.0);
            return 70.0 + i + (phase < 300.0 ? phase / 3.0 : (600.0 - phase) / 3.0);
        });
    }
    ::setenv(Communication::PORTS_VARIABLE, ("Norvak Vrex Team receiver=" + sim.devicePath()).c_str(), 1);

    // The program's waits, except a shorter pause after the reset (still longer than the
    // receiver takes to restart), which is not measured.
    Monitoring::TeamVrexSettings settings;
    settings.resetWaitStep = 100ms;
    JobThreadProbe probe;
    Monitoring::DeviceTracker tracker;
    Monitoring::TeamVrexConfig config(settings);
    config.start();
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!(probe.known() && (belts == 0 || probe.state() == 2)) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    if (!probe.known() || (belts > 0 && probe.state() != 2)) {
        state.SkipWithError("the receiver was not set up");
        return;
    }
    std::this_thread::sleep_for(1s);

    double job = 0, process = 0, simCpu = 0, messages = 0, seconds = 0;
    for (auto _ : state) {
        const double job0 = threadClockSeconds(probe.clock());
        const double proc0 = processCpuSeconds();
        double sim0 = 0;
        for (int id : simThreads)
            sim0 += threadCpuSeconds(id);
        const long msg0 = probe.messages();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(WINDOW);
        const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double sim1 = 0;
        for (int id : simThreads)
            sim1 += threadCpuSeconds(id);
        job += threadClockSeconds(probe.clock()) - job0;
        simCpu += sim1 - sim0;
        process += processCpuSeconds() - proc0 - (sim1 - sim0);
        messages += static_cast<double>(probe.messages() - msg0);
        seconds += span;
        state.SetIterationTime(span);
        // Take the new belts, as the belt manager would.
        while (tracker.nextHrBelt()) {
        }
    }
    config.stop();
    sim.stop();
    ::unsetenv(Communication::PORTS_VARIABLE);
    ErrorLog::setFolder("");
    std::filesystem::remove_all(folder);

    state.counters["job_cpu_pct"] = 100.0 * job / seconds;
    state.counters["process_cpu_pct"] = 100.0 * process / seconds;
    state.counters["sim_cpu_pct"] = 100.0 * simCpu / seconds;
    state.counters["messages_per_s"] = messages / seconds;
}

BENCHMARK(BM_TeamReceiver)
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
