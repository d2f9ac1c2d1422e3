// What the chart relies on of QCustomPlot's inner workings (chartplot.cpp):
// these fail when the library changes under it.
#include "charttestsupport.h"
#include "common/chartaccess.h"

#include <QFont>
#include <QFontMetrics>
#include <QMargins>
#include <QString>
#include <gtest/gtest.h>

namespace {

using Norvak::Platform::ChartPlot;
using Norvak::Platform::TChartAxis;

class ChartPlotTest : public Norvak::Test::ChartFixture {};

TEST_F(ChartPlotTest, EveryReplotTheLibraryQueuesComesToTheChartOnce) {
    int redraws = 0;
    ChartPlot plot(nullptr, [&redraws] { ++redraws; });
    // The replot queued while the plot was made is dropped: the chart draws when it can.
    ASSERT_TRUE(Norvak::Test::runPostedCalls(3));
    EXPECT_EQ(redraws, 0);
    QCustomPlot& library = plot;
    for (int expected : {1, 2, 3}) {
        // Two requests before the queue runs make one replot.
        library.replot(QCustomPlot::rpQueuedReplot);
        library.replot(QCustomPlot::rpQueuedReplot);
        ASSERT_TRUE(Norvak::Test::runPostedCalls(3));
        EXPECT_EQ(redraws, expected);
    }
}

int labelWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, text).width();
}

TEST_F(ChartPlotTest, AxesMeasureTheirLabelsInTheFontThePlotPaintsThem) {
    // The plot's left edge stands the widest label's width, as the plot
    // measures it, right of the labels' start.
    TChartAxis& axis = chart->leftAxis();
    chart->setPlotMinimumMargins(QMargins());
    axis.setMinMax(0, 1);
    QFont font = axis.labelFont();
    font.setPointSizeF(10.1);
    axis.setLabelFont(font);
    QString text;
    axis.setNextLabelHook([](TChartAxis&, int index, double& value, bool& stop) {
        value = 0.5;
        stop = index > 0;
    });
    axis.setLabelTextHook([&text](TChartAxis&, double, QString& label) { label = text; });
    const auto leftEdge = [&](const QString& label) {
        text = label;
        chart->invalidate();
        chart->layoutNow();
        return chart->plotRect().left();
    };
    const QString narrow = "1";
    const QString wide = "Thirty-one thousand four hundred and fifteen metres";
    const int grown = leftEdge(wide) - leftEdge(narrow);
    const QFont painted = ChartPlot::paintedTickLabelFont(font);
    EXPECT_EQ(grown, labelWidth(painted, wide) - labelWidth(painted, narrow));
    // Not as the font given measures them: at this size the two differ.
    EXPECT_NE(grown, labelWidth(font, wide) - labelWidth(font, narrow));
    // The axis measures in the same font: a label turned along a vertical
    // axis takes its width there.
    axis.setLabelRotation(90);
    EXPECT_NEAR(axis.labelExtent(wide), labelWidth(painted, wide), 1e-9);
}

} // namespace
