// The training calendar in the real main window on a real X server: the
// program's main window over a user of 10,000 logs (see benchdiary.h),
// showing the calendar, resized by 10 pixels, narrower and wider in turn.
// Unlike the offscreen benchmarks, each frame goes through the window system:
// the window manager, the expose events and the copy of the window to the
// X server are in the time.
//
// Runs on the xcb platform only; without DISPLAY it says so and measures
// nothing. On a virtual screen of 1366 x 768 with openbox, as measured:
//
//   Xvfb :91 -screen 0 1366x768x24 &
//   DISPLAY=:91 openbox &
//   DISPLAY=:91 build-plain/bench/bench_calendarwindow_bench --benchmark_repetitions=5
//
// - WindowResize: one resize of the main window, timed from the request until
//   the calendar's chart has been painted at the new size and the X server
//   has answered a round trip (so it holds the frame, and the events it sent
//   back meanwhile are handled). Arguments: "years", the window shown, 1 (2024)
//   or 10 (2015 to 2024); "view", the training view, 0 training effect or 1
//   time.
//
// Counters: median_ms, p90_ms, min_ms and max_ms of one resize against
// budget_ms 16 (a frame); replots, the calendar charts' replots per resize
// (the calendar, the history strip and the cumulative bars when the view
// shows them: 2 or 3 when each is drawn once). With ZOLT_CALENDAR_PNG=<path> set, the window is also saved
// as <path>-<years>y<view>v.png before the resizes, for a look.
#include "benchapp.h"
#include "benchdiary.h"
#include "benchmain.h"
#include "benchwindow.h"
#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "platform/chart/chart.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/ttfrahistory.h"
#include "ui/charts/ttfraselection.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <qcustomplot.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TSingleton;
using Clock = std::chrono::steady_clock;
using namespace Norvak::Bench;

const TimeWindow YEAR_2024{{2024, 1, 1, 0, 0, 0, 0}, {2024, 12, 31, 23, 59, 59, 999}};
const TimeWindow TEN_YEARS{{2015, 1, 1, 0, 0, 0, 0}, {2024, 12, 31, 23, 59, 59, 999}};

// The main window over the diary's user, built once per process. The data
// folder is made as the program makes one; then the program starts over in
// this process and opens it.
class Program {
public:
    Program() {
        Bench::application("bench_calendarwindow");
        ErrorLog::setFolder(folder.dir.string());
        {
            TTfrmZoltMain first(folder.dir.string());
            (*TSingleton<AppManager>::instance()->getCreateUser())("Bench", folder.dir.string());
            Bench::writeDiary(TSingleton<UserManager>::instance()->getUserFolder(), Bench::DIARY_LOGS);
            first.close();
        }
        AppConfigurer::closeLogWindows();
        AppConfigurer::reset();
        window = std::make_unique<TTfrmZoltMain>(folder.dir.string());
        // As a user works with it: the whole screen, less the window manager's frame.
        window->showMaximized();
        const int screenWidth = window->screen()->availableGeometry().width();
        processUntil([this, screenWidth] { return window->width() == screenWidth; });
        QGuiApplication::sync();
    }
    ~Program() {
        if (window)
            window->close();
        window.reset();
        AppConfigurer::closeLogWindows();
        AppConfigurer::shutdown();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Bench::DiaryFolder folder{"calendarwindow"};
    std::unique_ptr<TTfrmZoltMain> window;
};

std::string sizeText(const QSize& size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

void BM_WindowResize(benchmark::State& state) {
    TTfrmZoltMain& window = *Bench::once<Program>().window;
    // The frames the main window shows once it has come to the calendar
    // (without Q_OBJECT, so not by findChild's cast).
    TTfraSelection* calendar = nullptr;
    TTfraHistory* history = nullptr;
    const bool found = processUntil([&] {
        for (QWidget* child : window.findChildren<QWidget*>()) {
            calendar = calendar ? calendar : dynamic_cast<TTfraSelection*>(child);
            history = history ? history : dynamic_cast<TTfraHistory*>(child);
        }
        return calendar && history && calendar->isVisible();
    });
    if (!found) {
        state.SkipWithError("the main window shows no calendar");
        return;
    }
    const TimeWindow shown = state.range(0) == 1 ? YEAR_2024 : TEN_YEARS;
    TSingleton<SelectionManager>::instance()->setWindow(shown.start, shown.end);
    TSingleton<PresentationManager>::instance()->getTrainingView()->set(
        state.range(1) == 0 ? PresentationManager::TrainingEffect : PresentationManager::TimeView);
    QGuiApplication::sync();
    if (const char* png = std::getenv("ZOLT_CALENDAR_PNG"))
        window.grab().save(QString::fromLocal8Bit(png) + "-" + QString::number(state.range(0)) + "y" +
                           QString::number(state.range(1)) + "v.png");

    QWidget& plot = *calendar->chart().findChild<QCustomPlot*>();
    PaintWatch watch(plot);
    // The calendar, its cumulative bars and the history strip.
    const std::vector<const Platform::TChart*> charts = {&calendar->chart(), &calendar->cumulatorChart(),
                                                         history->ChartHistory};
    const auto replotsNow = [&charts] {
        int sum = 0;
        for (const Platform::TChart* chart : charts)
            sum += chart->replots();
        return sum;
    };
    const int replotsBefore = replotsNow();

    if (!settle(window, window.size())) {
        state.SkipWithError("the window did not keep its size");
        return;
    }
    const QSize wide = window.size();
    const QSize narrow = wide - QSize(10, 0);
    std::vector<double> times;
    bool shrink = true;
    for (auto _ : state) {
        const QSize target = shrink ? narrow : wide;
        shrink = !shrink;
        // The chart's paint at its new size ends the frame.
        watch.expect([&plot, old = plot.size()] { return plot.size() != old; });
        const auto start = Clock::now();
        window.resize(target);
        const bool painted = processUntil([&] { return window.size() == target && watch.painted(); });
        QGuiApplication::sync();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!painted) {
            const std::string why = "the resized window was not painted in time: window " +
                                    sizeText(window.size()) + " for " + sizeText(target) + ", chart " +
                                    sizeText(plot.size()) +
                                    (watch.painted() ? ", painted" : ", not painted") + " (iteration " +
                                    std::to_string(times.size() + 1) + ")";
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        if (!settle(window, target)) {
            const std::string why = "the window did not keep its size: window " + sizeText(window.size()) +
                                    " for " + sizeText(target);
            state.SkipWithError(why.c_str());
            break;
        }
    }
    const int replots = replotsNow() - replotsBefore;
    window.resize(wide);
    QGuiApplication::sync();

    reportFrames(state, times, replots);
}
BENCHMARK(BM_WindowResize)
    ->ArgNames({"years", "view"})
    ->ArgsProduct({{1, 10}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

} // namespace

int main(int argc, char** argv) {
    if (!Norvak::Bench::useRealWindows("bench_calendarwindow", "calendarwindow_bench.cpp"))
        return 0;
    return Norvak::Bench::runBenchmarks(argc, argv);
}
