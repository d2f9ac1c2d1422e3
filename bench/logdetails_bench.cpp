// The log details window against the 16 ms frame budget, on the offscreen
// platform in a temporary data folder with one user.
//
// - OpenDetailsWindow: building the window of a log with 50 laps, showing it
//   and painting it once; its destruction is not timed.
//
// Counter: budget_ratio, the mean time over 16 ms; below 1 fits one frame.
#include "benchmain.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/logs/tlogdetailsform.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Clock = std::chrono::steady_clock;

constexpr double FRAME_BUDGET_S = 0.016;
constexpr int LAPS = 50;

// The application object, a user and one log of 50 laps, built once.
struct Program {
    Program() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        const std::string base = folder.path().toStdString() + "/";
        ErrorLog::setFolder(base);
        SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Bench", base});
        users = SwToolkit::TSingleton<UserManager>::instance();
        users->openUser(base + "Bench/", true);
        ICreateLog& creator = *users;
        log = creator.createLog(NewLogHeader{3.0, 0, 0, 0, SwToolkit::time_type{2024, 5, 6, 8, 0, 0, 0}});
        std::vector<TrainingLapData> laps(LAPS);
        for (int i = 0; i < LAPS; ++i) {
            laps[i].splitTime = 300.0 * (i + 1);
            laps[i].lapTime = 300.0;
            laps[i].avgHr = 140 + i % 20;
            laps[i].distance = 1000;
            laps[i].avgSpeed = 1000.0 / 300.0;
            laps[i].setNotes("lap " + std::to_string(i + 1));
        }
        log->laps()->set(laps);
        log->avgHr()->set(150);
        log->maxHr()->set(181);
        log->duration()->set(300.0 * LAPS);
        log->distance()->set(1000.0 * LAPS);
    }
    ~Program() {
        log.reset();
        if (auto* cache = SwToolkit::TSingleton<LogManager>::instance())
            cache->clear();
        // The user's record is written while the file helpers still exist.
        SwToolkit::TSingleton<UserManager>::reset();
        app.reset();
        ErrorLog::setFolder("");
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int argc = 1;
    char name[24] = "bench_logdetails";
    char* argv[2] = {name, nullptr};
    QTemporaryDir folder;
    std::unique_ptr<QApplication> app;
    UserManager* users = nullptr;
    std::shared_ptr<TrainingLog> log;
};

void OpenDetailsWindow(benchmark::State& state) {
    Program& program = Bench::once<Program>();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = std::make_unique<TLogDetailsForm>(program.log);
        window->show();
        window->repaint();
        const auto end = Clock::now();
        seconds += std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        window.reset();
        QCoreApplication::processEvents();
    }
    const double mean = state.iterations() ? seconds / static_cast<double>(state.iterations()) : 0.0;
    state.counters["budget_ratio"] = mean / FRAME_BUDGET_S;
}
BENCHMARK(OpenDetailsWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
