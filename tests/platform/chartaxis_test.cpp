#include "charttestsupport.h"
#include "platform/chart/chart.h"
#include "qttestapp.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <qcustomplot.h>
#include <vector>

using namespace Norvak::Platform;

namespace {

// A label as the axis drew it: its text, where its tick stands and the room
// it takes along the axis, measured in the font the axis draws.
struct DrawnAxisLabel {
    double at;
    double pixel;
    double extent;
    QString text;
};

class ChartAxisLabelTest : public Norvak::Test::ChartFixture {
protected:
    // Lap distances as a log window labels them: the unit at the start, a
    // running distance at each lap, the total and its unit at the end.
    TLineSeries* laps(int count, double total) {
        auto* line = chart->addSeries<TLineSeries>();
        for (int i = 0; i <= count; ++i)
            line->addXY(i, 1.0, i == 0 ? QStringLiteral("km") : QString::number(i));
        line->addXY(total, 1.0, QString::number(total) + QStringLiteral("\nkm"));
        chart->bottomAxis().setMinMax(0, total);
        chart->bottomAxis().setLabelSeries(line);
        return line;
    }

    std::vector<DrawnAxisLabel> drawn(TChartAxis& axis) {
        chart->layoutNow();
        QCPAxis* plotAxis = axis.plotAxis();
        const QFontMetricsF metrics(plotAxis->tickLabelFont());
        const bool across = axis.isHorizontal() == (std::abs(plotAxis->tickLabelRotation()) < 45);
        std::vector<DrawnAxisLabel> out;
        const QVector<double> ticks = plotAxis->tickVector();
        const QVector<QString> texts = plotAxis->tickVectorLabels();
        for (int i = 0; i < ticks.size(); ++i) {
            const QStringList lines = texts.value(i).split(u'\n');
            double widest = 0.0;
            for (const QString& line : lines)
                widest = std::max(widest, metrics.boundingRect(line).width());
            const double high = metrics.height() * static_cast<double>(lines.size());
            out.push_back(
                {ticks[i], plotAxis->coordToPixel(ticks[i]), across ? widest : high, texts.value(i)});
        }
        return out;
    }

    static void expectApart(const std::vector<DrawnAxisLabel>& labels, double blank) {
        for (std::size_t i = 1; i < labels.size(); ++i) {
            const DrawnAxisLabel& a = labels[i - 1];
            const DrawnAxisLabel& b = labels[i];
            EXPECT_GE(std::abs(b.pixel - a.pixel) - (a.extent + b.extent) / 2, blank - 0.5)
                << a.text.toStdString() << " | " << b.text.toStdString();
        }
    }

    double blankOf(TChartAxis& axis) {
        return QFontMetricsF(axis.plotAxis()->tickLabelFont()).horizontalAdvance(u' ');
    }
};

// Labels taken from a series' points are drawn only where they keep a blank
// from their neighbours; the first and the last always stand, the last before
// a neighbour that would come too close to it.
TEST_F(ChartAxisLabelTest, PointLabelsKeepABlankApartWithTheFirstAndTheLast) {
    laps(24, 24.19);
    const std::vector<DrawnAxisLabel> labels = drawn(chart->bottomAxis());
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front().text, "km");
    EXPECT_EQ(labels.back().text, "24.19\nkm");
    expectApart(labels, blankOf(chart->bottomAxis()));
    // Thinned, not emptied: every other lap or so still has its distance.
    EXPECT_GE(labels.size(), 8u);

    EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](const auto& l) { return l.text == "24"; }));

    // With room for all, all are drawn but the last lap's, right beside the total.
    chart->resize(1500, 300);
    EXPECT_EQ(drawn(chart->bottomAxis()).size(), 25u);
}

// The same on a vertical axis, where a label takes its lines' height, and on
// turned labels, which take their height along a horizontal axis.
TEST_F(ChartAxisLabelTest, PointLabelsTakeTheirHeightWhereTheyStandOnTop) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->setHorizontal(true);
    for (int i = 0; i < 30; ++i)
        bars->addXY(5, i, QStringLiteral("class %1").arg(i));
    chart->leftAxis().setMinMax(0, 29);
    chart->leftAxis().setLabelSeries(bars);
    const std::vector<DrawnAxisLabel> rows = drawn(chart->leftAxis());
    ASSERT_GE(rows.size(), 3u);
    EXPECT_LT(rows.size(), 30u);
    EXPECT_EQ(rows.front().text, "class 0");
    EXPECT_EQ(rows.back().text, "class 29");
    expectApart(rows, blankOf(chart->leftAxis()));

    auto* line = chart->addSeries<TLineSeries>();
    for (int i = 0; i <= 24; ++i)
        line->addXY(i, 1.0, QStringLiteral("%1:00 h").arg(i));
    chart->bottomAxis().setMinMax(0, 24);
    chart->bottomAxis().setLabelSeries(line);
    const std::size_t flat = drawn(chart->bottomAxis()).size();
    chart->bottomAxis().plotAxis()->setTickLabelRotation(90);
    chart->redraw();
    const std::vector<DrawnAxisLabel> turned = drawn(chart->bottomAxis());
    expectApart(turned, blankOf(chart->bottomAxis()));
    EXPECT_GT(turned.size(), flat);
}

// Labels chosen by their room are chosen for the size the chart has now,
// right after a resize.
TEST_F(ChartAxisLabelTest, AResizeChoosesTheLabelsForTheNewSize) {
    laps(24, 24.19);
    chart->resize(1500, 300);
    ASSERT_EQ(drawn(chart->bottomAxis()).size(), 25u);
    chart->resize(300, 300);
    const std::vector<DrawnAxisLabel> labels = drawn(chart->bottomAxis());
    expectApart(labels, blankOf(chart->bottomAxis()));
    EXPECT_EQ(labels.back().text, "24.19\nkm");
}

// An automatic axis may widen the range its series span once its length is
// known; the labels follow the wider range, and each layout starts again
// from the series' range, so the range does not grow from layout to layout.
TEST_F(ChartAxisLabelTest, AnAutomaticAxisFitsItsRangeToItsLength) {
    auto* bars = chart->addSeries<TBarSeries>();
    bars->addXY(1, 37);
    bars->addXY(2, 12);
    TChartAxis& values = chart->leftAxis();
    values.setAutomaticMaximum(0.0);
    std::vector<double> lengths;
    values.onFitRange = [&](TChartAxis&, double pixels, double& low, double& high) {
        lengths.push_back(pixels);
        EXPECT_EQ(low, 0.0);
        EXPECT_EQ(high, 37.0);
        high = std::ceil(high / 10) * 10 + (pixels > 200 ? 10 : 0);
    };
    values.onNextLabel = [](TChartAxis&, int index, double& value, bool& stop) {
        value = index == 0 ? 0.0 : value + 10;
        stop = false;
    };
    chart->layoutNow();
    EXPECT_EQ(values.maximum(), 50.0);
    EXPECT_EQ(values.plotAxis()->tickVector(), QVector<double>({0, 10, 20, 30, 40, 50}));
    EXPECT_NEAR(values.valueToPixel(50), chart->plot().axisRect()->top(), 1.0);
    ASSERT_FALSE(lengths.empty());
    EXPECT_NEAR(lengths.back(), chart->plot().axisRect()->height(), 1.0);

    chart->resize(400, 150);
    chart->layoutNow();
    chart->redraw();
    chart->layoutNow();
    EXPECT_EQ(values.maximum(), 40.0);
    EXPECT_EQ(values.plotAxis()->tickVector().back(), 40.0);
    // A fixed range is the caller's: it is not asked.
    lengths.clear();
    values.setMinMax(0, 100);
    chart->layoutNow();
    EXPECT_TRUE(lengths.empty());
    EXPECT_EQ(values.maximum(), 100.0);
}

} // namespace
