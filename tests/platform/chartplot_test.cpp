// What the chart relies on of QCustomPlot's inner workings (chartplot.cpp):
// these fail when the library changes under it.
#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "common/paintedlabels.h"

#include <QFont>
#include <QMargins>
#include <QRectF>
#include <QString>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Norvak::Platform::ChartPlot;
using Norvak::Platform::TChartAxis;

class ChartPlotTest : public Norvak::Test::ChartFixture {};

TEST_F(ChartPlotTest, EveryReplotTheLibraryQueuesComesToTheChartOnce) {
    int redraws = 0;
    ChartPlot plot(
        nullptr, [&redraws] { ++redraws; }, [] {});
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

// A label's picture as the plot painted it on the screen, found by its text.
QRectF paintedLabel(Norvak::Platform::TChart& chart, const QString& text) {
    for (const Norvak::Test::PaintedText& painted : Norvak::Test::paintedOnScreen(chart))
        if (painted.picture && painted.text == text)
            return painted.rect;
    ADD_FAILURE() << "no picture of \"" << text.toStdString() << "\" was painted";
    return {};
}

// What an axis knows of its labels' room, against the pictures the plot
// paints them as: the plot's edge moves by the width of the widest picture,
// and an axis measures a label as long along it as its picture is, in the
// font and box the plot paints it in (at 10.1 pt a font measures other
// than the plot paints it).
TEST_F(ChartPlotTest, AxesMeasureTheirLabelsAsThePlotPaintsThem) {
    struct Case {
        const char* name;
        double points;
        double degrees;
    };
    const Case cases[] = {{"10.1 pt, flat", 10.1, 0}, {"10.1 pt, turned", 10.1, 90}, {"13 pt, flat", 13, 0}};
    const QString narrow = "1";
    const QString texts[] = {"Thirty-one thousand metres", "Two\nlines", "g"};
    TChartAxis& axis = chart->leftAxis();
    chart->setPlotMinimumMargins(QMargins());
    axis.setMinMax(0, 1);
    QString text;
    axis.setNextLabelHook([](TChartAxis&, int index, double& value, bool& stop) {
        value = 0.5;
        stop = index > 0;
    });
    axis.setLabelTextHook([&text](TChartAxis&, double, QString& label) { label = text; });
    const auto paint = [&](const QString& label, int& leftEdge) {
        text = label;
        chart->invalidate();
        const QRectF picture = paintedLabel(*chart, label);
        leftEdge = chart->plotRect().left();
        return picture;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFont font = axis.labelFont();
        font.setPointSizeF(c.points);
        axis.setLabelFont(font);
        axis.setLabelRotation(c.degrees);
        int narrowEdge = 0;
        const QRectF narrowPicture = paint(narrow, narrowEdge);
        for (const QString& wide : texts) {
            SCOPED_TRACE(wide.toStdString());
            int wideEdge = 0;
            const QRectF widePicture = paint(wide, wideEdge);
            ASSERT_FALSE(widePicture.isEmpty());
            EXPECT_EQ(wideEdge - narrowEdge, std::lround(widePicture.width() - narrowPicture.width()));
            EXPECT_NEAR(axis.labelExtent(wide), widePicture.height(), 1e-9);
        }
        // The case tells the font given from the one painted.
        if (c.points == 10.1 && c.degrees == 0) {
            EXPECT_NE(ChartPlot::tickLabelBox(font, texts[0]).width(), paint(texts[0], narrowEdge).width());
        }
    }
}

} // namespace
