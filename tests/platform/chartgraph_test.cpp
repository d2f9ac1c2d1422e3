// Long lines drawn strip by strip, compared pixel for pixel with the same
// lines drawn whole; and a line's points, kept between drawings, follow
// every change.
#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "platform/chart/chart.h"
#include "platform/wincolour.h"
#include "qttestapp.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QTest>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace Norvak::Platform;
using Norvak::Test::RED;

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 240;

// A heart rate of `count` samples across `from`..`to`: a slow wave with a
// quick one and noise on it, so that the line zigzags at every pixel.
std::vector<QPointF> wavyLine(int count, double from, double to) {
    std::vector<QPointF> points;
    std::uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const double x = from + (to - from) * i / (count - 1);
        const double y = 120.0 + 70.0 * std::sin(i / 150.0) + 20.0 * std::sin(i / 7.0) + (state >> 16) % 9;
        points.emplace_back(x, y);
    }
    return points;
}

// Few points far apart, with steep jumps: segments that cross whole strips.
std::vector<QPointF> jumpyLine() {
    std::vector<QPointF> points;
    for (int i = 0; i <= 80; ++i)
        points.emplace_back(i * 8.1, i % 3 == 0 ? 10.0 : (i % 3 == 1 ? 230.0 : 115.0));
    return points;
}

// Steps: each value held, then a vertical jump at the same x.
std::vector<QPointF> stairs() {
    std::vector<QPointF> points;
    for (int i = 0; i < 100; ++i) {
        const double y = 40.0 + (i * 37 % 160);
        points.emplace_back(i * 6.3, y);
        points.emplace_back((i + 1) * 6.3, y);
    }
    return points;
}

struct StripCase {
    const char* name;
    std::function<std::vector<QPointF>()> points;
    QPen pen;
    // The plot shifts antialiased drawing by half a pixel.
    QPointF shift;
    // A clip the painter already holds; empty for none.
    QRect clip;
};

QPen pen(double width, Qt::PenJoinStyle join = Qt::BevelJoin, Qt::PenCapStyle cap = Qt::SquareCap) {
    QPen p(QColor(200, 0, 0), width);
    p.setJoinStyle(join);
    p.setCapStyle(cap);
    return p;
}

QImage blank() {
    QImage image(WIDTH, HEIGHT, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The line drawn whole, or in strips with `strips` set to how many it took.
QImage drawn(const StripCase& c, int* strips = nullptr) {
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(c.pen);
    painter.translate(c.shift);
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    const std::vector<QPointF> points = c.points();
    if (strips)
        *strips = drawPolylineInStrips(painter, points.data(), static_cast<int>(points.size()));
    else
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    painter.end();
    return image;
}

// The pixels where two images differ.
int differing(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

TEST(ChartGraphStrips, ALineDrawnInStripsIsTheWholeLinePixelForPixel) {
    const StripCase cases[] = {
        {"heart rate, 2 px", [] { return wavyLine(3000, 0.0, WIDTH); }, pen(2), {0.5, 0.5}, {}},
        {"heart rate, 3 px", [] { return wavyLine(3000, 0.0, WIDTH); }, pen(3), {0.5, 0.5}, {}},
        {"heart rate, 5 px, mitred",
         [] { return wavyLine(1500, 0.0, WIDTH); },
         pen(5, Qt::MiterJoin),
         {0.5, 0.5},
         {}},
        {"heart rate, 4 px, round",
         [] { return wavyLine(1500, 0.0, WIDTH); },
         pen(4, Qt::RoundJoin, Qt::RoundCap),
         {},
         {}},
        {"beyond both sides", [] { return wavyLine(4000, -150.0, WIDTH + 150.0); }, pen(3), {0.5, 0.5}, {}},
        {"clipped to a plot",
         [] { return wavyLine(3000, 0.0, WIDTH); },
         pen(3),
         {0.5, 0.5},
         QRect(90, 30, 470, 180)},
        {"shifted by whole pixels",
         [] { return wavyLine(2000, 0.0, WIDTH - 40.0); },
         pen(3),
         {37.0, 4.0},
         {}},
        {"long jumps", jumpyLine, pen(3), {0.5, 0.5}, {}},
        {"stairs", stairs, pen(3, Qt::MiterJoin), {0.5, 0.5}, QRect(10, 10, 600, 220)},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = drawn(c);
        int count = 0;
        const QImage strips = drawn(c, &count);
        // The case draws a line at all, and in strips.
        EXPECT_GT(differing(whole, blank()), 1000);
        EXPECT_GT(count, 1);
        EXPECT_EQ(differing(whole, strips), 0);
    }
}

// The plot's own graph and ours, in the same plot over the same data: line
// and steps, a gap where a value is missing, a thin and a wide pen.
TEST(ChartGraphStrips, ThePlotsGraphDrawsAsTheLibrarysOwn) {
    Norvak::Test::ensureApplication();
    QCustomPlot plot;
    plot.resize(WIDTH, HEIGHT);
    plot.xAxis->setRange(0, 3000);
    plot.yAxis->setRange(0, 250);
    QVector<QCPGraphData> data;
    for (const QPointF& p : wavyLine(3000, 0.0, 3000.0))
        data.push_back({p.x(), p.y()});
    for (int i = 1000; i < 1020; ++i)
        data[i].value = std::numeric_limits<double>::quiet_NaN();
    auto drawnBy = [&](QCPGraph* graph, QCPGraph::LineStyle style, int width) {
        graph->data()->set(data, true);
        graph->setPen(QPen(QColor(200, 0, 0), width));
        graph->setLineStyle(style);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        QImage image = plot.grab().toImage();
        plot.removeGraph(graph);
        return image;
    };
    for (const auto style : {QCPGraph::lsLine, QCPGraph::lsStepLeft}) {
        for (const int width : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "style " << style << ", width " << width);
            const QImage own = drawnBy(plot.addGraph(), style, width);
            const QImage ours = drawnBy(new ChartGraph(plot.xAxis, plot.yAxis), style, width);
            const QImage none = [&] {
                plot.replot(QCustomPlot::rpImmediateRefresh);
                return plot.grab().toImage();
            }();
            EXPECT_GT(differing(own, none), 1000);
            EXPECT_EQ(differing(own, ours), 0);
        }
    }
}

// The chart keeps a line's points between drawings when they have not
// changed: new points of the same count, or one value changed, still show.
class ChartLinePointsTest : public Norvak::Test::ChartFixture {
protected:
    void SetUp() override {
        ChartFixture::SetUp();
        chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), Norvak::Test::WAIT_LIMIT_MS));
        chart->leftAxis().setMinMax(0, 100);
        chart->bottomAxis().setMinMax(0, 100);
        line = chart->addSeries<TLineSeries>();
        line->setColour(RED);
        line->setLineWidth(3);
    }
    bool redAt(double x, double y) {
        const QImage image = chart->grab().toImage();
        return QColor(image.pixel(Norvak::Test::chartPixel(*chart, x, y))) == fromWinColour(RED);
    }

    TLineSeries* line = nullptr;
};

TEST_F(ChartLinePointsTest, NewPointsOfTheSameCountAreDrawn) {
    for (int x = 0; x <= 100; ++x)
        line->addXY(x, 20);
    ASSERT_TRUE(redAt(50, 20));
    line->clear();
    for (int x = 0; x <= 100; ++x)
        line->addXY(x, 70);
    EXPECT_TRUE(redAt(50, 70));
    EXPECT_FALSE(redAt(50, 20));
    // One value of many.
    line->setY(50, 30);
    EXPECT_TRUE(redAt(50, 30));
    EXPECT_FALSE(redAt(50, 70));
    // Unchanged points, drawn again after another change of the chart.
    chart->bottomAxis().setMinMax(0, 200);
    EXPECT_TRUE(redAt(50, 30));
    EXPECT_TRUE(redAt(20, 70));
}

} // namespace
