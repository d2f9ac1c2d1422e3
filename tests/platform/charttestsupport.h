#pragma once
// What the chart tests share: where a value lands on screen, and a wait for
// the chart's queued turns.
#include "platform/chart/chart.h"
#include "qttestapp.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPoint>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace Norvak::Test {

// A chart of 400 x 300 made anew for each test.
class ChartFixture : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        chart = std::make_unique<Platform::TChart>();
        chart->resize(400, 300);
    }
    void TearDown() override {
        chart.reset();
        QtAppTest::TearDown();
    }

    std::unique_ptr<Platform::TChart> chart;
};

// Colours as the chart takes them, 0x00BBGGRR.
constexpr std::uint32_t RED = 0x000000FF;
constexpr std::uint32_t GREEN = 0x0000FF00;
constexpr std::uint32_t BLUE = 0x00FF0000;
constexpr std::uint32_t YELLOW = 0x0000FFFF;
constexpr std::uint32_t GREY = 0x00808080;
constexpr std::uint32_t WHITE = 0x00FFFFFF;

// The mark tip's wait of half a second, less the few per cent a coarse timer
// may fire early: a tip seen sooner did not wait.
inline constexpr std::optional<std::chrono::milliseconds> MOST_OF_THE_TIP_DELAY{
    std::chrono::milliseconds(450)};

// Runs the event loop until a call posted behind everything queued now has
// run, `rounds` times over: each round also runs what the calls of the
// round before posted in turn, one hop further down a chain of queued calls.
// Checks that something did not happen wait for this, not for a while: it
// proves the queue got that far however slow the machine.
inline bool runPostedCalls(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        bool ran = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
        if (!processUntil([&ran] { return ran; }))
            return false;
    }
    return true;
}

// The pixel of (x, y) on the chart's bottom and left axes, rounded.
inline QPoint chartPixel(Platform::TChart& chart, double x, double y) {
    return QPoint(static_cast<int>(std::lround(chart.bottomAxis().valueToPixel(x))),
                  static_cast<int>(std::lround(chart.leftAxis().valueToPixel(y))));
}

// Walks from `from` by `step` while the pixels keep the colour they start
// with: the colour that ends the run, or an invalid colour when the run
// reaches the picture's edge (what lies beyond was cut).
inline QColor runEnd(const QImage& image, QPoint from, QPoint step) {
    const QColor fill = image.pixelColor(from);
    for (QPoint p = from + step; image.rect().contains(p); p += step)
        if (image.pixelColor(p) != fill)
            return image.pixelColor(p);
    return {};
}

} // namespace Norvak::Test
