#pragma once
// What the benchmarks of a real window share: running the events until a
// frame has come, noting when a widget has painted it, letting the window
// manager catch up between steps, and the frame counters of the report.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QSize>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace Norvak::Bench {

constexpr double FRAME_MS = 16.0;
// A frame that has not come after this long will not come.
constexpr int FRAME_TIMEOUT_MS = 5000;

// Runs the events until `done` holds; false when it did not in time.
template <class Done> bool processUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > FRAME_TIMEOUT_MS)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Notes the next paint of a widget that comes after `armed` says so.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& widget) : m_widget(&widget) { widget.installEventFilter(this); }
    ~PaintWatch() override { m_widget->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // The next paint for which `armed` holds is awaited.
    void expect(std::function<bool()> armed) {
        m_armed = std::move(armed);
        m_painted = false;
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint && m_armed && m_armed())
            m_painted = true;
        return false;
    }

private:
    QWidget* m_widget;
    std::function<bool()> m_armed;
    bool m_painted = false;
};

// Lets the window manager catch up after a resize, untimed. It moves the
// window after the X server has answered our round trip, so a late notice of
// the size before could put the window back under the next step, and that
// step would wait for a size it never gets. Waits until the window's size
// has held for a while, and asks for `target` again when it is another;
// false when the window does not keep it.
inline bool settle(QWidget& window, const QSize& target) {
    constexpr qint64 QUIET_MS = 30;
    QElapsedTimer timer;
    timer.start();
    QSize seen = window.size();
    qint64 since = 0;
    while (timer.elapsed() < FRAME_TIMEOUT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QGuiApplication::sync();
        if (window.size() != seen) {
            seen = window.size();
            since = timer.elapsed();
        } else if (timer.elapsed() - since >= QUIET_MS) {
            if (seen == target)
                return true;
            window.resize(target);
            since = timer.elapsed();
        }
    }
    return false;
}

inline double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Whether an X server is there to hold a real window; the windows then go
// to it, whatever platform the environment names for the tests. Without
// one, says that nothing is measured and where to read why.
inline bool useRealWindows(const char* program, const char* source) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("%s: no DISPLAY, nothing measured; it runs in a real window on an X server (see the "
                    "comment at the top of %s)\n",
                    program, source);
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

// The step times against the frame's budget, and the replots per step.
inline void reportFrames(benchmark::State& state, const std::vector<double>& times, int replots) {
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p90_ms"] = percentile(times, 0.9);
    state.counters["min_ms"] = percentile(times, 0.0);
    state.counters["max_ms"] = percentile(times, 1.0);
    state.counters["budget_ms"] = FRAME_MS;
    state.counters["replots"] = times.empty() ? 0.0 : replots / static_cast<double>(times.size());
}

} // namespace Norvak::Bench
