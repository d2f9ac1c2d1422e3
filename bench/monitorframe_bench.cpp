// The live-monitoring view against the 16 ms frame budget, on the offscreen
// platform at 900 x 588: one tick of the monitor controller (the belt read,
// 25 models told) and the repaint it causes, with a curve of the given
// minutes already drawn and the zone bands shown.
//
// Arguments: minutes of curve preloaded (240: a four-hour run).
// Counters: median_ms and p99_ms of tick plus repaint; budget_ms 16.
//
// With ZOLT_MONITOR_PNG=<path> set, the view is also saved as
// <path>-<minutes>min.png after the preload, for a look.
#include "benchapp.h"
#include "managers/usermanager/usermanager.h"
#include "monitoring/controller/monitorcontroller.h"
#include "toolkit/clock.h"
#include "toolkit/valueevent.h"
#include "ui/monitoring/ttframonitoring.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using namespace std::chrono_literals;

QApplication& app() {
    return Bench::application("bench_monitorframe");
}

// Both clocks move one tick at a time.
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

class FixedUser final : public IGetMonitorUserData {
public:
    bool getMonitorUserData(MonitorUserData& data) override {
        data = MonitorUserData{60, 70, 80, 90, 110, 165, 4711, 195};
        return true;
    }
};

// The user's belt with a scripted curve: slow waves of effort, a faster
// ripple, and a short drop-out every twenty minutes.
class ScriptedBelt final : public IBeltHeartRate {
public:
    explicit ScriptedBelt(ICheckBelt& check) : m_check(check) {}
    int getHeartRate() override {
        if (!m_accepted)
            m_accepted = m_check.checkBelt(4711, 0);
        const int t = m_second++;
        if (!m_accepted || t % 1200 > 1185)
            return 255;
        return static_cast<int>(138 + 28 * std::sin(t / 240.0) + 6 * std::sin(t / 23.0));
    }
    std::vector<int> getBeatIntervals() override { return {}; }

private:
    ICheckBelt& m_check;
    bool m_accepted = false;
    int m_second = 0;
};

void BM_MonitorTickAndRepaint(benchmark::State& state) {
    app();
    TickClock clock;
    SwToolkit::setClock(&clock);
    {
        FixedUser user;
        MonitorControllerImp controller(MonitorSettings{0ms, 10});
        ScriptedBelt belt(controller);
        controller.setUserManager(&user, nullptr);
        controller.setBeltSource(&belt);
        TTfraMonitoring frame(controller);
        frame.resize(900, 588);
        frame.show();
        { SwToolkit::TValueEvent<int> enter(1); }
        controller.tick();
        frame.findChild<QComboBox*>(QStringLiteral("cmbBack"))->setCurrentIndex(1);
        const int preload = static_cast<int>(state.range(0)) * 60;
        for (int i = 0; i < preload; ++i) {
            clock.advance();
            controller.tick();
        }
        QCoreApplication::processEvents();
        frame.repaint();
        if (const QByteArray png = qgetenv("ZOLT_MONITOR_PNG"); !png.isEmpty())
            frame.grab().save(QString::fromLocal8Bit(png) + QStringLiteral("-%1min.png").arg(state.range(0)));

        std::vector<double> times;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            clock.advance();
            controller.tick();
            QCoreApplication::processEvents();
            frame.repaint();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        if (!times.empty()) {
            state.counters["median_ms"] = times[times.size() / 2];
            state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
            state.counters["budget_ms"] = 16;
        }
        { SwToolkit::TValueEvent<int> leave(0); }
    }
    SwToolkit::setClock(nullptr);
}
BENCHMARK(BM_MonitorTickAndRepaint)->Arg(12)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
