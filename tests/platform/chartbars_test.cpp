#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "platform/chart/chart.h"
#include "platform/chart/densebars.h"
#include "platform/chart/numberformat.h"
#include "platform/wincolour.h"
#include "qttestapp.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace Norvak::Platform;

namespace {

using namespace Norvak::Test;

class ChartBarsTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        chart->leftAxis().setGridVisible(false);
        chart->bottomAxis().setGridVisible(false);
    }
    void TearDown() override {
        chart.reset();
        QtAppTest::TearDown();
    }
    QPoint pixel(double x, double y) { return Norvak::Test::chartPixel(*chart, x, y); }

    std::unique_ptr<TChart> chart;
};

TEST_F(ChartBarsTest, HorizontalBarsRunAlongTheHorizontalAxis) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setHorizontal(true);
    bars->setColour(RED);
    bars->addXY(30, 1);
    bars->addXY(10, 2, {}, GREEN);
    chart->layoutNow();
    // Automatic scaling: the lengths on the horizontal axis, the places on the vertical one.
    EXPECT_DOUBLE_EQ(chart->bottomAxis().maximum(), 30.0);
    EXPECT_LT(chart->leftAxis().minimum(), 1.0);
    EXPECT_GT(chart->leftAxis().maximum(), 2.0);
    EXPECT_LT(chart->leftAxis().maximum(), 2.5);

    struct Case {
        double x, y;
        std::uint32_t colour;
        int index; // hit test
    };
    const Case cases[] = {
        {15, 1, RED, 0}, {29, 1, RED, 0}, {15, 1.45, WHITE, -1}, {5, 2, GREEN, 1}, {15, 2, WHITE, -1}};
    const QImage image = chart->grab().toImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const QPoint at = pixel(c.x, c.y);
        EXPECT_EQ(image.pixelColor(at), fromWinColour(c.colour));
        int index = -1;
        EXPECT_EQ(chart->seriesAt(at, &index) != nullptr, c.index >= 0);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(ChartBarsTest, StackedHorizontalBarsFollowEachOther) {
    chart->setMultiBar(TChart::MultiBar::Stacked);
    auto* first = chart->addSeries<TBarSeries>();
    first->setHorizontal(true);
    first->setColour(RED);
    first->addXY(10, 1);
    auto* second = chart->addSeries<TBarSeries>();
    second->setHorizontal(true);
    second->setColour(GREEN);
    second->addXY(20, 1);
    chart->layoutNow();
    EXPECT_DOUBLE_EQ(chart->bottomAxis().maximum(), 30.0);
    const QImage image = chart->grab().toImage();
    EXPECT_EQ(image.pixelColor(pixel(5, 1)), fromWinColour(RED));
    EXPECT_EQ(image.pixelColor(pixel(25, 1)), fromWinColour(GREEN));
}

// Bars standing closer than their width, as a calendar of years draws them:
// every pixel well inside a bar shows the colour of the last bar drawn over
// it, for bars side by side on the axis and for two series stacked.
TEST_F(ChartBarsTest, CrowdedBarsShowTheLastBarDrawnOverEachPixel) {
    for (const bool stacked : {false, true}) {
        SCOPED_TRACE(stacked ? "stacked" : "one series");
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        chart->leftAxis().setGridVisible(false);
        chart->bottomAxis().setGridVisible(false);
        chart->setMultiBar(stacked ? TChart::MultiBar::Stacked : TChart::MultiBar::None);
        constexpr int BARS = 150;
        constexpr double WIDTH = 9.0;
        const std::uint32_t colours[] = {RED, GREEN, BLUE, YELLOW};
        struct Bar {
            double left, right, top, bottom; // pixels
            QColor colour;
        };
        std::vector<Bar> drawn; // in drawing order
        std::vector<TBarSeries*> series;
        for (int s = 0; s < (stacked ? 2 : 1); ++s) {
            auto* bars = chart->addSeries<TBarSeries>();
            bars->setBarWidth(WIDTH, TBarSeries::WidthUnit::Pixels);
            bars->setPenColour(GREY);
            for (int i = 0; i < BARS; ++i)
                bars->addXY(i, 5 + (i * 37 + s * 11) % 40, {}, colours[(i + s) % 4]);
            series.push_back(bars);
        }
        chart->bottomAxis().setMinMax(-1, BARS);
        chart->leftAxis().setMinMax(0, 100);
        const QImage image = chart->grab().toImage();
        for (std::size_t s = 0; s < series.size(); ++s)
            for (int i = 0; i < BARS; ++i) {
                const double base = s == 0 ? 0.0 : series[0]->point(i).y;
                const double centre = chart->bottomAxis().valueToPixel(i);
                drawn.push_back({centre - WIDTH / 2, centre + WIDTH / 2,
                                 chart->leftAxis().valueToPixel(base + series[s]->point(i).y),
                                 chart->leftAxis().valueToPixel(base),
                                 fromWinColour(colours[(static_cast<std::size_t>(i) + s) % 4])});
            }

        // Pixels farther than MARGIN from every edge of the bars that could
        // matter: the last bar over the pixel, and every bar drawn after it.
        constexpr double MARGIN = 2.0;
        // Inside the plot, clear of the axis lines and ticks drawn over its edges.
        const QRect plot = Norvak::Test::plotOf(*chart).axisRect()->rect().adjusted(8, 8, -8, -8);
        int checked = 0;
        for (int px = plot.left(); px <= plot.right(); ++px)
            for (int py = plot.top(); py <= plot.bottom(); py += 3) {
                int last = -1;
                bool clear = true;
                for (std::size_t j = 0; j < drawn.size() && clear; ++j) {
                    const Bar& b = drawn[j];
                    const bool inside = px > b.left + MARGIN && px < b.right - MARGIN &&
                                        py > b.top + MARGIN && py < b.bottom - MARGIN;
                    const bool outside = px < b.left - MARGIN || px > b.right + MARGIN ||
                                         py < b.top - MARGIN || py > b.bottom + MARGIN;
                    if (inside)
                        last = static_cast<int>(j);
                    else if (!outside && last >= 0)
                        clear = false; // a later bar's edge runs close by
                    else if (!outside)
                        last = -2; // close to an edge before any bar covers it
                }
                if (!clear || last < 0)
                    continue;
                ++checked;
                ASSERT_EQ(image.pixelColor(px, py), drawn[static_cast<std::size_t>(last)].colour)
                    << "pixel " << px << "," << py << " of bar " << last;
            }
        EXPECT_GT(checked, 500);
    }
}

TEST_F(ChartBarsTest, CrowdedBevelledBarsKeepTheirLitAndShadedEdges) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setBarWidth(16, TBarSeries::WidthUnit::Pixels);
    bars->setColour(GREY);
    bars->setBarStyle(TBarSeries::BAR_STYLE_BEVEL);
    for (int i = 0; i < 100; ++i)
        bars->addXY(i, 30 + i % 3);
    chart->bottomAxis().setMinMax(-2, 101);
    chart->leftAxis().setMinMax(0, 40);
    const QImage image = chart->grab().toImage();
    const QColor grey = fromWinColour(GREY);
    const auto lightness = [](const QColor& c) { return c.red() + c.green() + c.blue(); };
    // The last bar is drawn whole: lit inside its left edge, shaded inside its right.
    const QPoint middle = pixel(99, 15);
    ASSERT_EQ(image.pixelColor(middle), grey);
    QPoint at = middle;
    while (image.pixelColor(at) == grey)
        at.rx() -= 1;
    EXPECT_GT(lightness(image.pixelColor(at)), lightness(grey));
    at = middle;
    while (image.pixelColor(at) == grey)
        at.rx() += 1;
    EXPECT_LT(lightness(image.pixelColor(at)), lightness(grey));
    EXPECT_GT(lightness(image.pixelColor(at)), 0) << "the shade lies inside the outline";
}

// Bars drawn pixel by pixel: each pixel of the clip shows the last bar over
// it, its outline on the bar's border pixels and its fill inside, and the
// pixels that no bar covers, or that lie outside the clip, keep what was
// there. Bars of every kind of overlap, some upside down, some running
// beyond the clip and some covering its whole height, against that rule.
TEST(DenseBars, EachPixelShowsTheLastBarOverItWithItsOutline) {
    const QRect clip(3, 2, 40, 30);
    const QColor pen(10, 20, 30);
    const QColor back(200, 200, 200);
    struct Box {
        int left, top, right, bottom; // inclusive pixels
        QColor fill;
    };
    std::vector<Box> boxes;
    std::vector<DenseBar> bars;
    std::uint32_t state = 12345;
    const auto next = [&state](int below) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(below));
    };
    for (int i = 0; i < 80; ++i) {
        const int left = next(50) - 5;
        const int width = 1 + next(12);
        const bool tall = i % 10 == 9;
        const int top = tall ? clip.top() - 3 : next(40) - 5;
        const int height = tall ? clip.height() + 6 : 1 + next(25);
        const QColor fill(next(256), next(256), next(256));
        // Every other bar from its foot up, as a negative value's bar is given.
        const QRectF rect =
            i % 2 == 0 ? QRectF(left, top, width, height) : QRectF(left, top + height, width, -height);
        bars.push_back({rect, fill});
        boxes.push_back({left, top, left + width, top + height, fill});
    }
    QImage image(50, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(back);
    {
        QPainter painter(&image);
        ASSERT_TRUE(drawDenseBars(painter, bars, clip, pen, 0));
    }
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor want = back;
            for (const Box& b : boxes) {
                if (!clip.contains(x, y) || x < b.left || x > b.right || y < b.top || y > b.bottom)
                    continue;
                const bool border = x == b.left || x == b.right || y == b.top || y == b.bottom;
                want = border ? pen : b.fill;
            }
            covered += want != back ? 1 : 0;
            ASSERT_EQ(image.pixelColor(x, y), want) << "pixel " << x << "," << y;
        }
    EXPECT_GT(covered, clip.width() * clip.height() / 2);
}

} // namespace

namespace {

TEST_F(ChartBarsTest, AxisPrintsASeriesPointLabelsAtTheirPlace) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(3, 10, "third");
    bars->addXY(1, 20, "first");
    bars->addNullXY(2, 5, "null"); // not drawn, not labelled
    bars->addXY(9, 30, "outside");
    chart->bottomAxis().setMinMax(0, 5);
    chart->bottomAxis().setLabelSeries(bars);
    chart->bottomAxis().setLabelTextHook(
        [](TChartAxis&, double value, QString& text) { text += "@" + QString::number(value); });
    chart->layoutNow();
    QCPAxis* axis = Norvak::Test::plotAxisOf(chart->bottomAxis());
    EXPECT_EQ(axis->tickVector(), QVector<double>({1, 3}));
    EXPECT_EQ(axis->tickVectorLabels(), QVector<QString>({"first@1", "third@3"}));

    // Horizontal bars label the vertical axis at their y.
    bars->setHorizontal(true);
    chart->leftAxis().setMinMax(0, 25);
    chart->leftAxis().setLabelSeries(bars);
    chart->layoutNow();
    EXPECT_EQ(Norvak::Test::plotAxisOf(chart->leftAxis())->tickVector(), QVector<double>({10, 20}));
    EXPECT_EQ(Norvak::Test::plotAxisOf(chart->leftAxis())->tickVectorLabels(),
              QVector<QString>({"third", "first"}));

    chart->bottomAxis().setLabelSeries(nullptr);
    chart->layoutNow();
    EXPECT_GT(axis->tickVector().size(), 2);
}

// Bars and points of periods ten long: the period that began before the
// shown range and reaches into it stands at the range's start, bar and
// point alike; one that ended before stays out. Clicks there name the
// point, which keeps its own x.
TEST_F(ChartBarsTest, APeriodBegunBeforeTheShownRangeStandsAtItsStart) {
    chart->bottomAxis().setMinMax(100, 200);
    chart->leftAxis().setMinMax(0, 10);
    const auto tenLong = [](double start) { return start + 10; };
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(RED);
    bars->setBarWidth(10, TBarSeries::WidthUnit::Pixels);
    bars->setPeriodEnd(tenLong);
    // Taller and green: at the range's start it would stand out above the
    // red bar there.
    bars->addXY(85, 7.5, {}, GREEN); // ended at 95
    bars->addXY(95, 6);              // runs to 105
    bars->addXY(150, 6);             // shown whole
    auto* line = chart->addSeries<TLineSeries>();
    line->setColour(BLUE);
    line->setLineWidth(3);
    line->setPeriodEnd(tenLong);
    line->addXY(85, 9.5); // ended at 95
    line->addXY(95, 8.5);
    line->addXY(150, 6.5);
    chart->layoutNow();
    const QImage image = chart->grab().toImage();

    // The periods that ended before the range: no bar above the red one at
    // its start, and nothing to click where the ended point would stand.
    const QPoint aboveEdge = pixel(100, 7) + QPoint(3, 0);
    EXPECT_EQ(image.pixelColor(aboveEdge).name(), fromWinColour(WHITE).name());
    EXPECT_EQ(chart->seriesAt(aboveEdge), nullptr);
    EXPECT_EQ(chart->seriesAt(pixel(100, 9.5)), nullptr);

    // Clear of the axis' ticks at whole values.
    const QPoint edge = pixel(100, 2.5) + QPoint(3, 0);
    EXPECT_EQ(image.pixelColor(edge).name(), fromWinColour(RED).name());
    EXPECT_EQ(image.pixelColor(pixel(150, 2.5)).name(), fromWinColour(RED).name());
    int index = -1;
    EXPECT_EQ(chart->seriesAt(edge, &index), bars);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(bars->point(1).x, 95);
    // The line starts at the left edge at its first point's height: its
    // bluest pixel there, of a smoothed line.
    const QPoint start = pixel(100, 8.5) + QPoint(3, 0);
    int bluest = -1;
    int blueness = 0;
    for (int y = pixel(100, 10).y(); y <= pixel(100, 0).y(); ++y) {
        const QColor c = image.pixelColor(start.x(), y);
        if (c.blue() - c.red() > blueness) {
            blueness = c.blue() - c.red();
            bluest = y;
        }
    }
    EXPECT_NEAR(bluest, start.y(), 1);
    // A click there names the line's point of the period begun before.
    EXPECT_EQ(chart->seriesAt(pixel(100, 8.5), &index), line);
    EXPECT_EQ(index, 1);
}

} // namespace

namespace {

using namespace Norvak::Test;

class ChartBarStyleTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        m_locale = QLocale();
        QLocale::setDefault(QLocale::c());
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        chart->leftAxis().setGridVisible(false);
        chart->bottomAxis().setGridVisible(false);
    }
    void TearDown() override {
        chart.reset();
        QLocale::setDefault(m_locale);
        QtAppTest::TearDown();
    }
    QPoint pixel(double x, double y) { return Norvak::Test::chartPixel(*chart, x, y); }
    static int lightness(const QColor& c) { return c.red() + c.green() + c.blue(); }

    std::unique_ptr<TChart> chart;
    QLocale m_locale;
};

TEST_F(ChartBarStyleTest, BevelledBarsAreLitAtTheTopLeftAndShadedAtTheBottomRight) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(GREY);
    bars->setBarWidth(40, TBarSeries::WidthUnit::Pixels);
    bars->addXY(1, 10);
    // The bar's base stands clear of the axis line.
    chart->bottomAxis().setMinMax(0, 2);
    chart->leftAxis().setMinMax(-4, 14);
    const QColor grey = fromWinColour(GREY);
    struct Edge {
        QColor first; // the first pixel out of the bar's colour
        int dark = 0; // pixels darker than the bar from there to the back wall
    };
    // Walks from the bar's middle across its edge.
    auto edge = [&](const QImage& image, int dx, int dy) {
        QPoint at = pixel(1, 5);
        while (image.pixelColor(at) == grey)
            at += QPoint(dx, dy);
        Edge found{image.pixelColor(at)};
        for (; image.pixelColor(at) != Qt::white && image.rect().contains(at); at += QPoint(dx, dy))
            found.dark += lightness(image.pixelColor(at)) < lightness(grey) ? 1 : 0;
        return found;
    };
    const std::pair<int, int> litSides[] = {{-1, 0}, {0, -1}};
    const std::pair<int, int> shadedSides[] = {{1, 0}, {0, 1}};

    const QImage flat = chart->grab().toImage();
    EXPECT_EQ(flat.pixelColor(pixel(1, 5)), grey);
    bars->setBarStyle(TBarSeries::BAR_STYLE_BEVEL);
    const QImage bevel = chart->grab().toImage();
    EXPECT_EQ(bevel.pixelColor(pixel(1, 5)), grey);
    for (auto [dx, dy] : litSides) {
        SCOPED_TRACE(testing::Message() << "lit " << dx << "," << dy);
        EXPECT_LT(lightness(edge(flat, dx, dy).first), lightness(grey)); // the outline
        EXPECT_GT(lightness(edge(bevel, dx, dy).first), lightness(grey));
    }
    for (auto [dx, dy] : shadedSides) {
        SCOPED_TRACE(testing::Message() << "shaded " << dx << "," << dy);
        const Edge plain = edge(flat, dx, dy);
        const Edge shaded = edge(bevel, dx, dy);
        EXPECT_LT(lightness(shaded.first), lightness(grey));
        EXPECT_GT(lightness(shaded.first), 0);
        // The shade lies inside the outline, as wide as the bevel.
        EXPECT_EQ(shaded.dark, plain.dark + TBarSeries::BEVEL_PIXELS);
    }
}

TEST_F(ChartBarStyleTest, TheOutlineTakesThePenColour) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(GREY);
    bars->setBarWidth(40, TBarSeries::WidthUnit::Pixels);
    bars->addXY(1, 10);
    chart->bottomAxis().setMinMax(0, 2);
    chart->leftAxis().setMinMax(-4, 14);
    const QColor grey = fromWinColour(GREY);
    // The first pixel left of the bar's middle that is not the bar's colour.
    auto outline = [&] {
        const QImage image = chart->grab().toImage();
        QPoint at = pixel(1, 5);
        while (image.pixelColor(at) == grey)
            at.rx() -= 1;
        return image.pixelColor(at);
    };
    // The outline is a thin line blended with the bar's grey.
    const QColor black = outline();
    EXPECT_LT(black.lightness(), grey.lightness());
    EXPECT_EQ(black.blue(), black.red());
    bars->setPenColour(BLUE);
    const QColor blue = outline();
    EXPECT_GT(blue.blue(), grey.blue());
    EXPECT_LT(blue.red(), grey.red());
}

TEST_F(ChartBarStyleTest, MarksAreDrawnOverTheBars) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setColour(RED);
    bars->addXY(1, 10);
    bars->addXY(2, 30);
    chart->bottomAxis().setMinMax(0, 3);
    chart->leftAxis().setMinMax(0, 60);
    bars->setMarkStyle(TChartSeries::MarkStyle::Percent);
    bars->setPercentFormat("##0 %");
    EXPECT_EQ(bars->markText(0), "25 %");
    EXPECT_EQ(bars->markText(1), "75 %");
    EXPECT_EQ(bars->markText(0, TChartSeries::MarkStyle::Value), "10");

    // What is drawn in a box just above the first bar (up to 30 pixels).
    struct Seen {
        bool text = false; // dark pixels
        bool box = false;  // the marks' colour
    };
    auto above = [&] {
        const QImage image = chart->grab().toImage();
        const QPoint top = pixel(1, 10);
        Seen seen;
        for (int y = top.y() - 30; y < top.y() - 1; ++y)
            for (int x = top.x() - 25; x <= top.x() + 25; ++x) {
                const QColor c = image.pixelColor(x, y);
                seen.text = seen.text || lightness(c) < 200;
                seen.box = seen.box || c == fromWinColour(TChartSeries::MARKS_COLOUR);
            }
        return seen;
    };
    Seen seen = above();
    EXPECT_FALSE(seen.text || seen.box) << "marks are hidden by default";

    bars->setMarksVisible(true);
    seen = above();
    EXPECT_TRUE(seen.text);
    EXPECT_TRUE(seen.box);

    bars->setMarksTransparent(true);
    seen = above();
    EXPECT_TRUE(seen.text);
    EXPECT_FALSE(seen.box);

    // The mark-text event writes the text; an empty one draws nothing.
    bars->setMarkTextHook([](TChartSeries&, int index, QString& text) {
        if (index == 0)
            text.clear();
    });
    bars->setMarksTransparent(false);
    seen = above();
    EXPECT_FALSE(seen.text || seen.box);
}

// The marks of the longest bars stay inside the plot on screen and on a
// print of another size, standing or lying bars alike.
TEST_F(ChartBarStyleTest, TheAutomaticAxisLeavesRoomForTheMarksOfTheLongestBars) {
    struct Case {
        const char* name;
        bool horizontal;
        QSize print;
    };
    const Case cases[] = {{"standing", false, {700, 260}}, {"lying", true, {300, 500}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart = std::make_unique<TChart>();
        chart->resize(400, 300);
        auto* bars = chart->addSeries<TBarSeries>();
        bars->setHorizontal(c.horizontal);
        bars->setMarksVisible(true);
        bars->setMarksTransparent(true);
        bars->setMarkStyle(TChartSeries::MarkStyle::Percent);
        bars->setPercentFormat("##0 %");
        // Two lines, as a share over a time.
        bars->setMarkTextHook([](TChartSeries&, int, QString& text) { text += "\n01:30"; });
        // The two longest nearly equal, one short, one of nothing.
        const double values[] = {5400, 36000, 35400, 0};
        for (int i = 0; i < 4; ++i)
            c.horizontal ? bars->addXY(values[i], i + 1) : bars->addXY(i + 1, values[i]);
        chart->leftAxis().setMinimum(0);
        chart->leftAxis().setAutomatic(!c.horizontal);
        chart->bottomAxis().setMinimum(0);
        chart->bottomAxis().setAutomatic(c.horizontal);
        if (c.horizontal)
            chart->leftAxis().setMinMax(0.5, 4.5);
        else
            chart->bottomAxis().setMinMax(0.5, 4.5);

        auto allInside = [&](const char* where) {
            const QRect plot = Norvak::Test::plotOf(*chart).axisRect()->rect();
            for (int i = 0; i < 4; ++i) {
                const QRectF mark = bars->markRect(i);
                EXPECT_FALSE(mark.isEmpty()) << where << " " << i;
                EXPECT_TRUE(QRectF(plot).contains(mark)) << where << " " << i;
            }
        };
        chart->grab();
        allInside("screen");
        QImage print(c.print, QImage::Format_RGB32);
        print.fill(Qt::white);
        QPainter painter(&print);
        chart->paintOn(painter, QRectF(QPointF(0, 0), QSizeF(c.print)));
        painter.end();
        allInside("print");
        // The axis still names the values themselves.
        EXPECT_DOUBLE_EQ(c.horizontal ? chart->bottomAxis().maximum() : chart->leftAxis().maximum(), 36000);
    }
}

TEST_F(ChartBarStyleTest, NumbersAreWrittenByTheirFormat) {
    struct Case {
        double value;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {45.67, "##0 %", "46 %"},
        {45.67, "##0.## %", "45.67 %"},
        {45.6, "##0.00 %", "45.60 %"},
        {0.3, "##0 %", "0 %"},
        {100, "##0 %", "100 %"},
        {1234.5, "#,##0.###", "1,234.5"},
        {1234567, "#,##0", "1,234,567"},
        {-12.26, "0.0", "-12.3"},
        {-0.01, "0.0", "0.0"},
        {7, "#.##", "7"},
        {3.5, "x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.format);
        EXPECT_EQ(formatFloat(c.value, c.format), c.text);
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatFloat(1234.5, "#,##0.00"), "1.234,50");
}

} // namespace
