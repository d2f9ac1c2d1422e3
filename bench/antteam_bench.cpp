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
//
// BM_LiveMonitoring is the whole live view on top: the belt manager, the
// monitor controller ticking once a second and the view rendered offscreen at
// 900 x 588 with a four-hour curve already drawn and the zone bands shown.
// The user's belt is among the receiver's belts (0: a silent receiver, no
// belt). Counters: median_ms and p99_ms of one tick plus the repaint it
// causes against budget_ms 16, and the CPU counters above.
// Before any Qt header, whose emit keyword would clash with the simulator's member.
#include "sim/antreceiver.h"

#include "devices/serial/portenumeration.h"
#include "managers/usermanager/usermanager.h"
#include "monitoring/controller/beltmanager.h"
#include "monitoring/controller/monitorcontroller.h"
#include "monitoring/sdk/devicetracker.h"
#include "monitoring/sdk/teamvrexconfig.h"
#include "os/functormgr.h"
#include "platform/guijobreceiver.h"
#include "toolkit/clock.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/monitoring/ttframonitoring.h"

#include "benchapp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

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

QApplication& app() {
    return Bench::application("bench_antteam");
}

constexpr std::uint16_t OWN_BELT = 4711;
constexpr int PRELOAD_TICKS = 4 * 3600;
constexpr int MEASURED_TICKS = 30;

// Both clocks move one tick at a time while the curve is preloaded.
class TickClock final : public SwToolkit::IClock {
public:
    std::chrono::steady_clock::time_point monotonicNow() const override { return mono; }
    std::chrono::system_clock::time_point wallNow() const override { return wall; }
    void advance() {
        mono += 1s;
        wall += 1s;
    }
    std::chrono::steady_clock::time_point mono{std::chrono::hours(1)};
    std::chrono::system_clock::time_point wall{std::chrono::system_clock::from_time_t(1700038800)};
};

class FixedUser final : public Training::IGetMonitorUserData {
public:
    bool getMonitorUserData(Training::MonitorUserData& data) override {
        data = Training::MonitorUserData{60, 70, 80, 90, 110, 165, OWN_BELT, 195};
        return true;
    }
};

// The four hours before the measurement: slow waves of effort and a ripple.
class PreloadBelt final : public Training::IBeltHeartRate {
public:
    explicit PreloadBelt(Training::ICheckBelt& check) : m_check(check) {}
    int getHeartRate() override {
        if (!m_accepted)
            m_accepted = m_check.checkBelt(OWN_BELT, 0);
        const int t = m_second++;
        return static_cast<int>(138 + 28 * std::sin(t / 240.0) + 6 * std::sin(t / 23.0));
    }
    std::vector<int> getBeatIntervals() override { return {}; }

private:
    Training::ICheckBelt& m_check;
    bool m_accepted = false;
    int m_second = 0;
};

// Runs the GUI thread's event loop as the program does, idle until something comes.
void runEventLoopUntil(std::chrono::steady_clock::time_point at) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left.count()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_LiveMonitoring(benchmark::State& state) {
    using namespace Training;
    const int belts = static_cast<int>(state.range(0));
    app();
    Platform::GuiJobReceiver jobs;
    Os::FunctorMgr* functors = SwToolkit::TSingleton<Os::FunctorMgr>::instance();
    functors->setReceiver(&jobs, Os::FunctorMgr::JOB_MESSAGE);
    const auto folder = std::filesystem::temp_directory_path() / ("zolt-live-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ErrorLog::setFolder(folder.string());
    Communication::PortNumberRegistry::instance().clear();

    const std::set<int> before = threadIds();
    AntReceiverSim sim(AntSimTiming::real());
    if (!sim.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::set<int> simThreads;
    for (int id : threadIds())
        if (!before.count(id))
            simThreads.insert(id);
    if (belts == 0)
        sim.setSilent(true);
    for (int i = 0; i < belts; ++i) {
        const auto number = static_cast<std::uint16_t>(OWN_BELT - belts / 2 + i);
        sim.addBelt(number, [i](double s) { return 75.0 + i + 40.0 * (1.0 + std::sin(s / 300.0)); });
    }
    ::setenv(Communication::PORTS_VARIABLE, ("Norvak Vrex Team receiver=" + sim.devicePath()).c_str(), 1);

    std::vector<double> times;
    double job = 0, process = 0, seconds = 0;
    {
        Monitoring::TeamVrexSettings settings;
        settings.resetWaitStep = 100ms;
        JobThreadProbe probe;
        Monitoring::TeamVrexConfig config(settings);
        BeltManager beltManager(&config);
        FixedUser user;
        MonitorControllerImp controller(MonitorSettings{0ms, 10});
        beltManager.setCheckBelt(&controller);
        controller.setUserManager(&user, nullptr);
        TTfraMonitoring frame(controller);
        frame.resize(TTfraMonitoring::MIN_WIDTH, TTfraMonitoring::MIN_HEIGHT);
        frame.show();

        // The four hours already on the chart, on a clock of their own.
        {
            TickClock clock;
            SwToolkit::setClock(&clock);
            PreloadBelt preload(controller);
            controller.setBeltSource(&preload);
            { SwToolkit::TValueEvent<int> enter(1); }
            frame.findChild<QComboBox*>(QStringLiteral("cmbBack"))->setCurrentIndex(1);
            for (int i = 0; i < PRELOAD_TICKS; ++i) {
                clock.advance();
                controller.tick();
            }
            SwToolkit::setClock(nullptr);
            controller.setBeltSource(&beltManager);
        }
        QCoreApplication::processEvents();
        frame.repaint();

        beltManager.acquire();
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (!(probe.known() && (belts == 0 || beltManager.isListening())) &&
               std::chrono::steady_clock::now() < giveUp)
            runEventLoopUntil(std::chrono::steady_clock::now() + 10ms);
        if (!probe.known() || (belts > 0 && !beltManager.isListening())) {
            state.SkipWithError("the receiver was not set up");
        } else {
            // Settle, and let the belt be taken.
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; i < 3; ++i) {
                next += 1s;
                runEventLoopUntil(next);
                controller.tick();
            }
            for (auto _ : state) {
                const double job0 = threadClockSeconds(probe.clock());
                const double proc0 = processCpuSeconds();
                double sim0 = 0;
                for (int id : simThreads)
                    sim0 += threadCpuSeconds(id);
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < MEASURED_TICKS; ++i) {
                    next += 1s;
                    runEventLoopUntil(next);
                    const auto t0 = std::chrono::steady_clock::now();
                    controller.tick();
                    QCoreApplication::processEvents();
                    frame.repaint();
                    times.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                            .count());
                }
                const double span =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                double sim1 = 0;
                for (int id : simThreads)
                    sim1 += threadCpuSeconds(id);
                job += threadClockSeconds(probe.clock()) - job0;
                process += processCpuSeconds() - proc0 - (sim1 - sim0);
                seconds += span;
                state.SetIterationTime(span);
            }
            if (belts > 0 && !controller.recording().get())
                state.SkipWithError("the user's belt was not taken");
        }
        { SwToolkit::TValueEvent<int> leave(0); }
        beltManager.release();
    }
    functors->clearReceiver(&jobs);
    sim.stop();
    ::unsetenv(Communication::PORTS_VARIABLE);
    ErrorLog::setFolder("");
    std::filesystem::remove_all(folder);

    std::sort(times.begin(), times.end());
    if (!times.empty() && seconds > 0) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        state.counters["budget_ms"] = 16;
        state.counters["job_cpu_pct"] = 100.0 * job / seconds;
        state.counters["process_cpu_pct"] = 100.0 * process / seconds;
    }
}

BENCHMARK(BM_LiveMonitoring)
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_TeamReceiver)
    ->Arg(0)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
