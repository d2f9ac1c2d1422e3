// Print in the preview against a real CUPS scheduler of its own (the print
// tests' fixture), on the offscreen platform, with the program's own wait
// for the printing system (10 s).
//
// - PrintToAnAnsweringScheduler: from the press on Print to the preview's
//   answer (the print-out taken by the scheduler) for a one-page grid.
// - PrintToAStoppedScheduler: the scheduler stops answering (SIGSTOP) before
//   the press; the time until the preview tells that it does not answer.
// - PrintToASchedulerThatIsNotRunning: the scheduler was killed; likewise.
//
// Counters: "longest_stall_ms", the longest time the window's event loop did
// not turn between the press and the answer (a timer of 1 ms on the
// window's thread): how long the window waits at most. Aim: the window
// never waits for the scheduler (a stall of a few milliseconds, the time to
// copy the pages), a stopped scheduler is told after the program's wait.
#include "benchapp.h"
#include "common/cupsprinters.h"
#include "platform/report/printerservice.h"
#include "ui/reports/tfrmprintanalyzegrid.h"
#include "ui/reports/ttfraprintreport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak::Training;
using Norvak::Test::CupsScheduler;

QApplication& app() {
    return Norvak::Bench::application("bench_printwait");
}

// The longest time between two turns of the window's event loop while it
// is watched.
class StallWatch {
public:
    StallWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
        m_clock.start();
        m_timer.start(1);
    }
    double longestMs() const { return m_longest; }
    void turn() {
        const double now = m_clock.nsecsElapsed() / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0.0;
    double m_longest = 0.0;
};

// The preview of a one-page grid on the office printer, shown.
struct Preview {
    Preview() {
        std::vector<std::vector<std::string>> rows(
            2, std::vector<std::string>(TfrmPrintAnalyzeGrid::COLUMNS, "x"));
        grid.SetData(rows, "Log Analyze");
        host.resize(1000, 700);
        frame = new TTfraPrintReport(&host);
        frame->resize(1000, 700);
        host.show();
        Norvak::SwToolkit::TValueEvent<PrintPreviewReport> show(PrintPreviewReport{&grid.QRep()});
        settle();
    }
    // Turns the event loop as the program does, asleep until something
    // comes, until the preview has its answer; the preview's own wait ends
    // it at the latest.
    bool settle() {
        QElapsedTimer limit;
        limit.start();
        while (frame->waiting() && limit.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return !frame->waiting();
    }
    // Seconds from the press on Print to the preview's answer, and the
    // longest stall of the loop meanwhile; false when no answer came.
    bool print(double& seconds, double& stallMs) {
        StallWatch watch;
        QElapsedTimer clock;
        clock.start();
        frame->btnPrintClick();
        watch.turn();
        const bool answered = settle();
        seconds = clock.nsecsElapsed() / 1e9;
        stallMs = watch.longestMs();
        return answered;
    }

    TfrmPrintAnalyzeGrid grid;
    QWidget host;
    TTfraPrintReport* frame = nullptr;
};

enum class Scheduler { Answering, Stopped, NotRunning };

void runPrints(benchmark::State& state, Scheduler kind) {
    app();
    // The program's own wait, not the longer one of the tests' scheduler.
    Norvak::Platform::setPrinterAnswerWait(Norvak::Platform::DEFAULT_PRINTER_ANSWER_WAIT);
    CupsScheduler* cups = CupsScheduler::started();
    if (!cups) {
        state.SkipWithError("the test print scheduler does not run");
        return;
    }
    Preview preview;
    if (preview.frame->cmbPrinter()->currentText() != CupsScheduler::OFFICE_A4) {
        state.SkipWithError("the preview shows no printer");
        return;
    }
    double stallTotal = 0.0;
    double stallMost = 0.0;
    for (auto _ : state) {
        double seconds = 0.0;
        double stall = 0.0;
        bool answered = false;
        if (kind == Scheduler::Stopped) {
            const Norvak::Test::ScopedFrozenScheduler frozen(*cups, std::chrono::seconds(60));
            answered = preview.print(seconds, stall);
        } else if (kind == Scheduler::NotRunning) {
            const Norvak::Test::ScopedKilledScheduler killed(*cups);
            answered = preview.print(seconds, stall);
        } else {
            answered = preview.print(seconds, stall);
        }
        if (!answered) {
            state.SkipWithError("the preview got no answer");
            break;
        }
        state.SetIterationTime(seconds);
        stallTotal += stall;
        stallMost = std::max(stallMost, stall);
    }
    if (state.iterations() > 0)
        state.counters["mean_stall_ms"] = stallTotal / static_cast<double>(state.iterations());
    state.counters["longest_stall_ms"] = stallMost;
}

void PrintToAnAnsweringScheduler(benchmark::State& state) {
    runPrints(state, Scheduler::Answering);
}
BENCHMARK(PrintToAnAnsweringScheduler)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void PrintToAStoppedScheduler(benchmark::State& state) {
    runPrints(state, Scheduler::Stopped);
}
BENCHMARK(PrintToAStoppedScheduler)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void PrintToASchedulerThatIsNotRunning(benchmark::State& state) {
    runPrints(state, Scheduler::NotRunning);
}
BENCHMARK(PrintToASchedulerThatIsNotRunning)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
