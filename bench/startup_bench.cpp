// The program's start with an empty data folder, as a user meets it: a new
// process per round that builds the application object, the splash window
// and the main window the way the program entry does, on the offscreen
// platform, until the main window has painted for the first time.
//
// - StartToFirstPaint: from starting the process to its report of the main
//   window's first paint (process creation, loading the libraries, the
//   managers, the frames). Counters, means of the rounds: "splash_ms", from
//   the start to the splash window's first paint, the first window a user
//   sees; "peak_mib", the process' peak resident memory (VmHWM) and "cpu_ms",
//   the processor time the process used, which a busy machine stretches less
//   than the wall time, both at the main window's first paint.
//   Aim: at most 100 ms and 40 MiB.
//
// The process is this program run again with ZOLT_STARTUP_CHILD set to the
// data folder; its settings go to a configuration folder of its own.
#include "benchchild.h"
#include "benchmain.h"
#include "platform/languagechoice.h"
#include "platform/messageboxhandler.h"
#include "platform/messageboxpresenter.h"
#include "toolkit/errorlog.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"
#include "ui/main/ttfrasplash.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* CHILD = "ZOLT_STARTUP_CHILD";

// Sees the first paint of anything in one window.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QWidget* window) : m_window(window) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    const QWidget* m_window;
};

// The peak resident memory of this process, in KiB.
long peakResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The processor time this process used so far, in milliseconds.
double cpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The program entry's start, up to the first paint of the main window; then
// the report on stdout and the ordinary shut-down.
int runChild(const char* dataFolder) {
    int argc = 1;
    char name[] = "kelvadozolt";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvadozolt"));
    Norvak::ErrorLog::setFolder(dataFolder);
    Norvak::Platform::loadLanguageAtStart(QCoreApplication::applicationDirPath());
    Norvak::Platform::installMessageBoxHandler();
    Norvak::Platform::installPopupPresenter();

    auto splash = std::make_unique<Norvak::Training::TTfrmSplash>();
    PaintWatch splashWatch(splash.get());
    app.installEventFilter(&splashWatch);
    splash->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    app.removeEventFilter(&splashWatch);
    std::printf("%d\n", splashWatch.painted ? 1 : 0);
    std::fflush(stdout);
    auto window = std::make_unique<Norvak::Training::TTfrmZoltMain>(dataFolder);
    PaintWatch watch(window.get());
    app.installEventFilter(&watch);
    window->show();
    splash->hide();
    splash.reset();
    QElapsedTimer ceiling;
    ceiling.start();
    while (!watch.painted && ceiling.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("%d %ld %.1f\n", watch.painted ? 1 : 0, peakResidentKib(), cpuMilliseconds());
    std::fflush(stdout);

    app.removeEventFilter(&watch);
    window->close();
    Norvak::Training::AppConfigurer::closeLogWindows();
    window.reset();
    Norvak::Training::AppConfigurer::shutdown();
    Norvak::ErrorLog::setFolder("");
    return watch.painted ? 0 : 1;
}

// One start in a fresh empty data folder: the seconds to the splash's and to
// the main window's report, and the reported peak memory and processor time.
// False when the child failed.
bool startOnce(const fs::path& base, int round, double& splashSeconds, double& seconds, long& peakKib,
               double& cpuMs) {
    const fs::path data = base / ("data-" + std::to_string(round));
    const fs::path config = base / ("config-" + std::to_string(round));
    fs::create_directories(data);
    fs::create_directories(config);
    const auto start = Clock::now();
    pid_t pid = 0;
    int output = -1;
    if (!Norvak::Bench::spawnSelf({std::string(CHILD) + "=" + data.string(),
                                   "XDG_CONFIG_HOME=" + config.string(), "QT_QPA_PLATFORM=offscreen"},
                                  pid, output))
        return false;
    // Two lines: the splash's first paint, then the main window's.
    std::string reply;
    char buffer[128];
    const auto readLine = [&] {
        while (reply.find('\n') == std::string::npos) {
            const ssize_t n = ::read(output, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    };
    const bool splashLine = readLine();
    splashSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    int splashPainted = 0;
    if (splashLine) {
        splashPainted = std::atoi(reply.c_str());
        reply.erase(0, reply.find('\n') + 1);
    }
    readLine();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The rest of the output (none expected) and the child's end.
    while (::read(output, buffer, sizeof buffer) > 0) {
    }
    ::close(output);
    int status = 0;
    ::waitpid(pid, &status, 0);
    int painted = 0;
    if (std::sscanf(reply.c_str(), "%d %ld %lf", &painted, &peakKib, &cpuMs) != 3)
        return false;
    return splashPainted == 1 && painted == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartToFirstPaint(benchmark::State& state) {
    char tmpl[] = "/tmp/zolt-startbench-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path base = tmpl;
    double splashTotal = 0.0;
    double peakTotal = 0.0;
    double cpuTotal = 0.0;
    int round = 0;
    for (auto _ : state) {
        double splashSeconds = 0.0;
        double seconds = 0.0;
        long peakKib = 0;
        double cpuMs = 0.0;
        if (!startOnce(base, round++, splashSeconds, seconds, peakKib, cpuMs)) {
            state.SkipWithError("the program did not reach its first paint");
            break;
        }
        state.SetIterationTime(seconds);
        splashTotal += splashSeconds * 1000.0;
        peakTotal += static_cast<double>(peakKib) / 1024.0;
        cpuTotal += cpuMs;
    }
    state.counters["splash_ms"] = round > 0 ? splashTotal / round : 0.0;
    state.counters["peak_mib"] = round > 0 ? peakTotal / round : 0.0;
    state.counters["cpu_ms"] = round > 0 ? cpuTotal / round : 0.0;
    std::error_code ec;
    fs::remove_all(base, ec);
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (const char* folder = std::getenv(CHILD))
        return runChild(folder);
    return Norvak::Bench::runBenchmarks(argc, argv);
}
