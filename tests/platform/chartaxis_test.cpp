#include "charttestsupport.h"
#include "common/chartaccess.h"
#include "common/paintedlabels.h"
#include "platform/chart/chart.h"
#include "platform/chart/namefit.h"
#include "qttestapp.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace Norvak::Platform;

namespace {

using Norvak::Test::PaintedText;

class ChartAxisLabelTest : public Norvak::Test::ChartFixture {
protected:
    void SetUp() override {
        ChartFixture::SetUp();
        // Room right of the plot, as the windows leave it, for the half of
        // the last label that stands beyond the plot's end: a label that
        // would be cut at the chart's border is not drawn at all.
        chart->setChartMargins(QMargins(0, 0, 20, 0));
    }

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

    // The axis' labels as the chart paints them once it has drawn at its size.
    std::vector<PaintedText> drawn(TChartAxis& axis) {
        return Norvak::Test::tickLabelsOf(Norvak::Test::paintedOnScreen(*chart),
                                          *Norvak::Test::plotAxisOf(axis));
    }

    static void expectApart(const std::vector<PaintedText>& labels, const TChartAxis& axis) {
        Norvak::Test::expectABlankApart(labels, axis.isHorizontal() ? Qt::Horizontal : Qt::Vertical);
    }
};

// Labels taken from a series' points are drawn only where they keep a blank
// from their neighbours; the first and the last always stand, the last before
// a neighbour that would come too close to it.
TEST_F(ChartAxisLabelTest, PointLabelsKeepABlankApartWithTheFirstAndTheLast) {
    laps(24, 24.19);
    const std::vector<PaintedText> labels = drawn(chart->bottomAxis());
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front().text.toStdString(), "km");
    EXPECT_EQ(labels.back().text.toStdString(), "24.19\nkm");
    expectApart(labels, chart->bottomAxis());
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
    const std::vector<PaintedText> rows = drawn(chart->leftAxis());
    ASSERT_GE(rows.size(), 3u);
    EXPECT_LT(rows.size(), 30u);
    EXPECT_EQ(rows.front().text.toStdString(), "class 0");
    EXPECT_EQ(rows.back().text.toStdString(), "class 29");
    expectApart(rows, chart->leftAxis());

    auto* line = chart->addSeries<TLineSeries>();
    for (int i = 0; i <= 24; ++i)
        line->addXY(i, 1.0, QStringLiteral("%1:00 h").arg(i));
    chart->bottomAxis().setMinMax(0, 24);
    chart->bottomAxis().setLabelSeries(line);
    const std::size_t flat = drawn(chart->bottomAxis()).size();
    chart->bottomAxis().setLabelRotation(90);
    chart->redraw();
    const std::vector<PaintedText> turned = drawn(chart->bottomAxis());
    expectApart(turned, chart->bottomAxis());
    EXPECT_GT(turned.size(), flat);
}

// Labels chosen by their room are chosen for the size the chart has now,
// right after a resize.
TEST_F(ChartAxisLabelTest, AResizeChoosesTheLabelsForTheNewSize) {
    laps(24, 24.19);
    chart->resize(1500, 300);
    ASSERT_EQ(drawn(chart->bottomAxis()).size(), 25u);
    chart->resize(300, 300);
    const std::vector<PaintedText> labels = drawn(chart->bottomAxis());
    expectApart(labels, chart->bottomAxis());
    EXPECT_EQ(labels.back().text.toStdString(), "24.19\nkm");
}

// Lap distances keep a blank apart as painted on a chart of any width: the
// labels are thinned by the room they take when they are drawn.
TEST_F(ChartAxisLabelTest, PointLabelsKeepABlankApartAtEveryWidth) {
    laps(24, 24.19);
    for (int width = 300; width <= 800; width += 5) {
        SCOPED_TRACE(width);
        chart->resize(width, 300);
        const std::vector<PaintedText> labels = drawn(chart->bottomAxis());
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels.front().text.toStdString(), "km");
        EXPECT_EQ(labels.back().text.toStdString(), "24.19\nkm");
        expectApart(labels, chart->bottomAxis());
    }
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
    values.setFitRangeHook([&](TChartAxis&, double pixels, double& low, double& high) {
        lengths.push_back(pixels);
        EXPECT_EQ(low, 0.0);
        EXPECT_EQ(high, 37.0);
        high = std::ceil(high / 10) * 10 + (pixels > 200 ? 10 : 0);
    });
    values.setNextLabelHook([](TChartAxis&, int index, double& value, bool& stop) {
        value = index == 0 ? 0.0 : value + 10;
        stop = false;
    });
    chart->layoutNow();
    EXPECT_EQ(values.maximum(), 50.0);
    EXPECT_EQ(Norvak::Test::plotAxisOf(values)->tickVector(), QVector<double>({0, 10, 20, 30, 40, 50}));
    EXPECT_NEAR(values.valueToPixel(50), Norvak::Test::plotOf(*chart).axisRect()->top(), 1.0);
    ASSERT_FALSE(lengths.empty());
    EXPECT_NEAR(lengths.back(), Norvak::Test::plotOf(*chart).axisRect()->height(), 1.0);

    chart->resize(400, 150);
    chart->layoutNow();
    chart->redraw();
    chart->layoutNow();
    EXPECT_EQ(values.maximum(), 40.0);
    EXPECT_EQ(Norvak::Test::plotAxisOf(values)->tickVector().back(), 40.0);
    // A fixed range is the caller's: it is not asked.
    lengths.clear();
    values.setMinMax(0, 100);
    chart->layoutNow();
    EXPECT_TRUE(lengths.empty());
    EXPECT_EQ(values.maximum(), 100.0);
}

} // namespace

// Names on an axis of names: each bar or class keeps its name, whole where
// it fits, else wrapped and shortened to its room, a blank from its
// neighbours and inside the picture; the tip over a shortened name gives
// it whole.
TEST_F(ChartAxisLabelTest, EveryNameIsDrawnWrappedOrShortenedToItsRoom) {
    const QStringList longNames = {"Herzfrequenz unterhalb der Zonen", "Herzfrequenzzone 1",
                                   "Herzfrequenzzone 2", "Herzfrequenzzone 3",
                                   "Herzfrequenz oberhalb der Zonen"};
    const QStringList shortNames = {"HR Below", "Zone 1", "Zone 2", "Zone 3", "HR Above"};
    struct Case {
        const char* name;
        bool underBars; // else class names beside the plot
        QStringList names;
        int width;
        bool someShortened;
    };
    const Case cases[] = {
        {"long names under bars", true, longNames, 400, true},
        {"long names under narrow bars", true, longNames, 260, true},
        {"short names stand as they are", true, shortNames, 400, false},
        {"long class names beside the plot", false, longNames, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart = std::make_unique<TChart>();
        chart->resize(c.width, 200);
        // No room beyond the plot: the first and last names reach the picture's edges.
        chart->setChartMargins(QMargins());
        auto* bars = chart->addSeries<TBarSeries>();
        bars->setHorizontal(!c.underBars);
        TChartAxis& names = c.underBars ? chart->bottomAxis() : chart->leftAxis();
        for (int i = 0; i < 5; ++i) {
            if (c.underBars)
                bars->addXY(i, 10 + i, c.names[i]);
            else
                bars->addXY(10 + i, i + 1, QString());
        }
        if (c.underBars) {
            names.setMinMax(-0.5, 4.5);
            names.setLabelSeries(bars);
        } else {
            // 100 pixels of margin hold the names, as the report's classes have.
            chart->setPlotMinimumMargins(QMargins(100, 0, 0, 0));
            names.setMinMax(0.5, 5.5);
            names.setNextLabelHook([](TChartAxis&, int index, double& value, bool& stop) {
                value = index + 1;
                stop = index >= 5;
            });
            names.setLabelTextHook([list = c.names](TChartAxis&, double value, QString& text) {
                text = list.value(static_cast<int>(value) - 1, text);
            });
        }
        names.setNamesAxis(true);
        const std::vector<PaintedText> labels = drawn(names);
        if (const char* out = std::getenv("ZOLT_CHART_PNG"))
            chart->grab().save(QStringLiteral("%1-%2.png").arg(out, c.name));
        ASSERT_EQ(labels.size(), 5u) << "a name was left out";
        const double first = c.underBars ? 0.0 : 1.0;
        EXPECT_EQ(Norvak::Test::plotAxisOf(names)->tickVector(),
                  QVector<double>({first, first + 1, first + 2, first + 3, first + 4}));
        expectApart(labels, names);
        const QRect plot = Norvak::Test::plotOf(*chart).axisRect()->rect();
        bool anyShortened = false;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(labels[i].text.toStdString());
            const QString whole = c.names[static_cast<int>(i)];
            EXPECT_TRUE(QRectF(chart->rect()).contains(labels[i].rect)) << "cut at the picture's edge";
            if (c.underBars)
                EXPECT_LE(labels[i].text.count(QLatin1Char('\n')), 1);
            else
                EXPECT_LE(labels[i].rect.right(), plot.left()) << "beyond the margin";
            bool shortened = false;
            EXPECT_TRUE(Norvak::Test::showsName(labels[i].text, whole, &shortened))
                << "not the name " << whole.toStdString();
            anyShortened = anyShortened || shortened;
            // A shortened name is whole in the tip over it; a whole one has none.
            QHelpEvent help(QEvent::ToolTip, labels[i].rect.center().toPoint(),
                            Norvak::Test::plotOf(*chart).mapToGlobal(labels[i].rect.center().toPoint()));
            QToolTip::hideText();
            QCoreApplication::sendEvent(&Norvak::Test::plotOf(*chart), &help);
            QTextDocument tip;
            tip.setHtml(QToolTip::isVisible() ? QToolTip::text() : QString());
            EXPECT_EQ(tip.toPlainText().toStdString(), shortened ? whole.toStdString() : std::string());
        }
        EXPECT_EQ(anyShortened, c.someShortened);
        QToolTip::hideText();
    }
}

// A name fitted to a width and a number of lines.
using FitNameTest = Norvak::Test::QtAppTest;

TEST_F(FitNameTest, WrapsAtBlanksAndShortensWhatDoesNotFit) {
    QFont font;
    font.setPixelSize(12);
    const auto width = [&](const char* text) { return nameBox(QString::fromUtf8(text), font).width(); };
    struct Case {
        const char* name;
        int width;
        int lines;
        const char* fitted; // nullptr: shortened, checked by its start
        const char* start = "";
    };
    const Case cases[] = {
        {"Zone 1", width("Zone 1"), 1, "Zone 1"},
        {"Heart rate below", width("Heart rate"), 2, "Heart rate\nbelow"},
        {"Heart rate below the zones", width("Heart rate"), 2, nullptr, "Heart rate\nbelow"},
        {"Heart rate below", width("Heart rate"), 1, nullptr, "Heart r"},
        {"Heart rate below", width("Heart rate \u2026"), 1, nullptr, "Heart rate"},
        {"Herzfrequenzzonen", width("Herzfreq"), 2, nullptr, "Herz"},
        {"24.19\nkm", 200, 2, "24.19\nkm"},
        {"24.19\nkm", 200, 1, "24.19 km"},
        {"Zone", 1, 1, "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.width));
        const FittedName fitted = fitName(QString::fromUtf8(c.name), font, c.width, c.lines);
        for (const QString& line : fitted.text.split(QLatin1Char('\n')))
            EXPECT_LE(nameBox(line, font).width(), std::max(c.width, width("\u2026"))) << line.toStdString();
        EXPECT_LE(fitted.text.count(QLatin1Char('\n')) + 1, c.lines);
        if (c.fitted) {
            EXPECT_EQ(fitted.text.toStdString(), c.fitted);
            EXPECT_EQ(fitted.shortened, std::string(c.fitted) == "\u2026");
            continue;
        }
        EXPECT_TRUE(fitted.shortened);
        EXPECT_TRUE(fitted.text.startsWith(QString::fromUtf8(c.start))) << fitted.text.toStdString();
        EXPECT_TRUE(fitted.text.endsWith(QChar(0x2026))) << fitted.text.toStdString();
        EXPECT_FALSE(fitted.text.contains(QStringLiteral(" \u2026"))) << "a blank before the ellipsis";
    }
}

// Names that share their beginning keep, when shortened, the end that tells
// them apart; names that share none are shortened at their end as before.
TEST_F(FitNameTest, ShortenedNamesThatShareTheirBeginningKeepWhatTellsThemApart) {
    struct Case {
        const char* what;
        QStringList names;
        QStringList ends;
    };
    const Case cases[] = {
        {"zones of one kind",
         {"Training intensity zone number 1", "Training intensity zone number 2", "Below the lowest zone"},
         {"1", "2", ""}},
        {"one word in the middle",
         {"Zone one of three", "Zone two of three", "Zone three of three"},
         {"one of three", "two of three", "three of three"}},
        {"nothing shared", {"Below", "Above"}, {"", ""}},
        {"a name the beginning of another", {"Zone", "Zone 1"}, {"", "1"}},
        {"blanks and lines between the words",
         {"Heart  rate\nbelow", "Heart rate above"},
         {"below", "above"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(distinctEnds(c.names), c.ends);
    }

    QFont font;
    font.setPixelSize(12);
    const QStringList zones = {"Training intensity zone number 1", "Training intensity zone number 2",
                               "Training intensity zone number 3"};
    const QStringList ends = distinctEnds(zones);
    for (const int lines : {1, 2}) {
        for (const int width :
             {nameBox("Training\u2026 1", font).width(), nameBox("Training intens", font).width()}) {
            SCOPED_TRACE(testing::Message() << lines << " lines of " << width << " px");
            QStringList shown;
            for (qsizetype i = 0; i < zones.size(); ++i) {
                const FittedName fitted = fitName(zones[i], font, width, lines, ends[i]);
                EXPECT_TRUE(fitted.shortened);
                EXPECT_TRUE(fitted.text.endsWith(QStringLiteral("\u2026") + ends[i]))
                    << fitted.text.toStdString();
                for (const QString& line : fitted.text.split(QLatin1Char('\n')))
                    EXPECT_LE(nameBox(line, font).width(), width) << line.toStdString();
                shown.push_back(fitted.text);
            }
            EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), zones.size());
        }
    }
    // With room for its end alone, the ellipsis and the end; without, an ellipsis.
    const FittedName little = fitName(zones[0], font, nameBox("\u20261", font).width(), 1, ends[0]);
    EXPECT_TRUE(little.shortened);
    EXPECT_EQ(little.text, QStringLiteral("\u20261"));
    EXPECT_EQ(fitName(zones[0], font, nameBox("\u2026", font).width(), 1, ends[0]).text,
              QStringLiteral("\u2026"));
    // A name that fits stands whole, its end or not.
    EXPECT_EQ(fitName(zones[0], font, 1000, 1, ends[0]).text, zones[0]);
}
