#include "ui/charts/logbookcharter.h"

#include "managers/analysis/linelevels.h"
#include "toolkit/datetime.h"
#include "ui/charts/ttfraselection.h"
#include "uitestapp.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <qcustomplot.h>
#include <vector>

namespace {

using namespace Norvak::Training;
using Norvak::Platform::TChart;
using Norvak::Platform::TChartAxis;
namespace Sw = Norvak::SwToolkit;

Sw::TDateTime charterAt(int y, int m, int d) {
    return Sw::TimeTypeToDateTime(
        {static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d), 0, 0, 0, 0});
}

class CharterTest : public Norvak::Test::UiTest {
protected:
    void SetUp() override {
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        chart = std::make_unique<TChart>();
        chart->resize(500, 300);
        charter = std::make_unique<TLogBookCharter>(*chart);
        charter->m_weekText = "Week";
        charter->m_onLevelChanged = [this] { ++levelChanges; };
        charter->m_onScrollEnd = [this] { ++scrollEnds; };
    }
    void TearDown() override {
        charter.reset();
        chart.reset();
        QLocale::setDefault(m_locale);
    }

    // Sizes the chart so that its plot is `width` pixels wide.
    void plotWidth(int width) {
        chart->layoutNow();
        const int now = chart->plot().axisRect()->width();
        chart->resize(chart->width() + width - now, 300);
        chart->layoutNow();
        ASSERT_EQ(chart->plot().axisRect()->width(), width);
    }

    QString label(TChartAxis& axis, double value) {
        QString text = QString::number(value);
        axis.onLabelText(axis, value, text);
        return text;
    }

    std::vector<double> ticks(TChartAxis& axis) {
        chart->layoutNow();
        const QVector<double> all = axis.plotAxis()->tickVector();
        return {all.begin(), all.end()};
    }

    TChartAxis& dates() { return chart->bottomAxis(); }
    double centre() { return (dates().minimum() + dates().maximum()) / 2; }

    std::unique_ptr<TChart> chart;
    std::unique_ptr<TLogBookCharter> charter;
    int levelChanges = 0;
    int scrollEnds = 0;
    QLocale m_locale;
};

struct LevelCase {
    double days;
    int level;
};

class CharterLevels : public CharterTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(CharterLevels, FromTheSpanAndThePlotWidth) {
    plotWidth(300);
    const double start = charterAt(2024, 1, 1);
    charter->setRange(start, start + GetParam().days, true);
    EXPECT_EQ(charter->level(), GetParam().level);
    EXPECT_EQ(levelChanges, 1);
    charter->autoLevel(); // no change, no call
    EXPECT_EQ(levelChanges, 1);
}

INSTANTIATE_TEST_SUITE_P(Spans, CharterLevels,
                         ::testing::Values(LevelCase{7, 4}, LevelCase{8, 0}, LevelCase{60, 1},
                                           LevelCase{200, 2}, LevelCase{400, 3}));

TEST_F(CharterTest, LevelsSetFromOutsideRaiseNothing) {
    charter->setLevel(2);
    EXPECT_EQ(charter->level(), 2);
    EXPECT_EQ(levelChanges, 0);
    // A span under one day leaves the level as it is.
    charter->setRange(charterAt(2024, 1, 1), charterAt(2024, 1, 1) + 0.5, true);
    EXPECT_EQ(charter->level(), TLogBookCharter::Unset);
    EXPECT_EQ(levelChanges, 0);
}

struct LabelCase {
    const char* what;
    int level;
    Sw::TDateTime value;
    const char* text;
};

class CharterLabels : public CharterTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(CharterLabels, ByLevel) {
    const LabelCase& c = GetParam();
    charter->setLevel(static_cast<std::uint8_t>(c.level));
    EXPECT_EQ(label(dates(), c.value), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Dates, CharterLabels,
    ::testing::Values(LabelCase{"monday", 0, charterAt(2024, 3, 4), "Mon\n4/3\nWeek 10"},
                      LabelCase{"tuesday", 0, charterAt(2024, 3, 5), "Tue\n5/3"},
                      LabelCase{"short span monday", 4, charterAt(2024, 1, 1), "Mon\n1/1\nWeek 1"},
                      LabelCase{"first monday of january", 1, charterAt(2024, 1, 1), "1\nJan\n2024"},
                      LabelCase{"first monday of a month", 1, charterAt(2024, 3, 4), "10\nMar"},
                      LabelCase{"other week", 1, charterAt(2024, 3, 11), "11"},
                      LabelCase{"january", 2, charterAt(2024, 1, 1), "Jan\n2024"},
                      LabelCase{"march", 2, charterAt(2024, 3, 1), "Mar"},
                      LabelCase{"year", 3, charterAt(2024, 1, 1), "2024"},
                      LabelCase{"no labels", 5, charterAt(2024, 1, 1), ""},
                      LabelCase{"far future", 0, Sw::Now() + 36501, ""}, LabelCase{"negative", 0, -1, ""}));

TEST_F(CharterTest, DayLabelsTakeTheLocaleSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    charter->setLevel(0);
    EXPECT_EQ(label(dates(), charterAt(2024, 3, 5)), "Di.\n5.3");
}

TEST_F(CharterTest, DateLabelsStepByLevel) {
    dates().setMinMax(charterAt(2024, 2, 20), charterAt(2024, 3, 20));
    charter->setLevel(1);
    EXPECT_EQ(ticks(dates()), (std::vector<double>{charterAt(2024, 2, 26), charterAt(2024, 3, 4),
                                                   charterAt(2024, 3, 11), charterAt(2024, 3, 18)}));
    dates().setMinMax(charterAt(2023, 11, 15), charterAt(2024, 3, 20));
    charter->setLevel(2);
    EXPECT_EQ(ticks(dates()), (std::vector<double>{charterAt(2023, 12, 1), charterAt(2024, 1, 1),
                                                   charterAt(2024, 2, 1), charterAt(2024, 3, 1)}));
}

// On a low chart two hours take labels every half hour: every ten minutes
// they would run together.
TEST_F(CharterTest, DurationAxisEveryHalfHour) {
    TChartAxis& durations = chart->leftAxis();
    charter->addTimeAxis(durations);
    chart->resize(500, 130);
    durations.setMinMax(0, 7200);
    EXPECT_EQ(ticks(durations), (std::vector<double>{0, 1800, 3600, 5400, 7200}));
    const QVector<QString> texts = durations.plotAxis()->tickVectorLabels();
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[1], "00:30:00,0");
    EXPECT_EQ(texts[4], "02:00:00,0");
}

// A drawn label: the columns of its widest line, centred on its value.
struct LabelBox {
    double value;
    double left;
    double right;
    QString text;
};

class CharterLabelRoom : public CharterTest {
protected:
    void SetUp() override {
        CharterTest::SetUp();
        // The calendar's own font, as it draws its axes in the program.
        for (TChartAxis* axis : {&dates(), &chart->leftAxis()}) {
            axis->plotAxis()->setTickLabelFont(TTfraSelection::axisFont());
            axis->plotAxis()->setLabelFont(TTfraSelection::axisFont());
        }
    }

    // The widest line of a label in the font the date axis draws: its ink,
    // or the width its letters take when it is written.
    double labelWidth(const QString& text, bool written = false) {
        const QFontMetricsF metrics(dates().plotAxis()->tickLabelFont());
        double widest = 0.0;
        for (const QString& line : text.split(u'\n'))
            widest = std::max(widest,
                              written ? metrics.horizontalAdvance(line) : metrics.boundingRect(line).width());
        return widest;
    }

    // The pixels a day needs so that the label of every day of the span,
    // centred on its day as written, keeps a blank from its neighbours.
    double dayRoom(double start, double days) {
        const double blank = QFontMetricsF(dates().plotAxis()->tickLabelFont()).horizontalAdvance(u' ');
        double room = charter->m_minLabelPixels;
        for (double day = start + 1; day + 1 <= start + days; ++day)
            room = std::max(
                room,
                (labelWidth(label(dates(), day), true) + labelWidth(label(dates(), day + 1), true)) / 2 +
                    blank);
        return room;
    }

    // The date labels as the axis drew them at its font.
    std::vector<LabelBox> dateLabels() {
        chart->layoutNow();
        QCPAxis* axis = dates().plotAxis();
        const QVector<double> ticks = axis->tickVector();
        const QVector<QString> texts = axis->tickVectorLabels();
        std::vector<LabelBox> boxes;
        for (int i = 0; i < ticks.size(); ++i) {
            if (texts.value(i).isEmpty())
                continue;
            const double widest = labelWidth(texts[i]);
            const double x = axis->coordToPixel(ticks[i]);
            boxes.push_back({ticks[i], x - widest / 2, x + widest / 2, texts[i]});
        }
        return boxes;
    }
};

// A span of days on a plot of a width in pixels; a width of JUST_ROOM is
// just wide enough for every day's label in the font drawn, TOO_LITTLE a
// few per cent less.
struct RoomCase {
    double days;
    int width;
};
constexpr int JUST_ROOM = 0;
constexpr int TOO_LITTLE = -1;

class CharterDateLabelRoom : public CharterLabelRoom, public ::testing::WithParamInterface<RoomCase> {};

// At every span and width the date labels keep a blank between them, at
// least the room of m_minLabelPixels each, and what the chart draws below the
// plot lies inside them: nothing runs together. Where every day's label has
// that room, every day is labelled.
TEST_P(CharterDateLabelRoom, LabelsStayABlankApart) {
    chart->leftAxis().setVisible(false);
    const double start = charterAt(2024, 11, 1);
    const double days = GetParam().days;
    int width = GetParam().width;
    if (width <= 0) {
        charter->setLevel(TLogBookCharter::Days);
        const double room = dayRoom(start, days) * days;
        width = static_cast<int>(width == JUST_ROOM ? std::ceil(room) + 1 : std::floor(room * 0.97));
    }
    plotWidth(width);
    charter->setRange(start, start + days, true);
    const std::vector<LabelBox> boxes = dateLabels();
    ASSERT_GE(boxes.size(), 2u);
    const int level = charter->level();
    if ((level == TLogBookCharter::Days || level == TLogBookCharter::ShortDays) &&
        dayRoom(start, days) <=
            dates().plotAxis()->coordToPixel(start + 1) - dates().plotAxis()->coordToPixel(start)) {
        EXPECT_EQ(boxes.size(), static_cast<std::size_t>(days)) << "a day without its label";
    }
    const QFontMetricsF metrics(dates().plotAxis()->tickLabelFont());
    const double blank = metrics.horizontalAdvance(u' ');
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        const LabelBox& a = boxes[i - 1];
        const LabelBox& b = boxes[i];
        EXPECT_GE(b.left - a.right, blank - 0.5) << a.text.toStdString() << " | " << b.text.toStdString();
        EXPECT_GE(dates().plotAxis()->coordToPixel(b.value) - dates().plotAxis()->coordToPixel(a.value),
                  charter->m_minLabelPixels - 1e-9);
    }
    // The ink under the plot: every column of it belongs to one label.
    const QImage image = chart->grab().toImage();
    const QRect plot = chart->plot().axisRect()->rect();
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = plot.bottom() + 3; y < image.height() && !ink; ++y)
            ink = image.pixelColor(x, y).lightness() < 128;
        if (!ink)
            continue;
        const bool inLabel = std::any_of(boxes.begin(), boxes.end(), [x](const LabelBox& box) {
            return x >= box.left - 1.5 && x <= box.right + 1.5;
        });
        EXPECT_TRUE(inLabel) << "ink at column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(SpansAndWidths, CharterDateLabelRoom,
                         ::testing::Values(RoomCase{14, JUST_ROOM}, RoomCase{14, TOO_LITTLE},
                                           RoomCase{24, JUST_ROOM}, RoomCase{24, TOO_LITTLE},
                                           RoomCase{7, 150}, RoomCase{10, 900}, RoomCase{14, 400},
                                           RoomCase{24, 960}, RoomCase{24, 700}, RoomCase{60, 300},
                                           RoomCase{60, 900}, RoomCase{200, 300}, RoomCase{400, 900},
                                           RoomCase{1500, 300}, RoomCase{3650, 330}, RoomCase{3650, 960}));

// Where there is room every day keeps its label, as the level chose them.
TEST_F(CharterLabelRoom, WithRoomEveryDayIsLabelled) {
    plotWidth(900);
    const double start = charterAt(2024, 11, 1);
    charter->setRange(start, start + 10, true);
    ASSERT_EQ(charter->level(), TLogBookCharter::Days);
    const std::vector<LabelBox> boxes = dateLabels();
    ASSERT_EQ(boxes.size(), 10u);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i].value, start + 1 + static_cast<double>(i));
}

// The duration axis starts at 0, also under a bar below it, and labels round
// values (whole hours, tens, fifties, hundreds of hours ...) far enough apart
// for their text, also for ten years of logs on a low plot.
TEST_F(CharterLabelRoom, DurationsStartAtZeroOnRoundStepsApart) {
    TChartAxis& durations = chart->leftAxis();
    charter->addTimeAxis(durations);
    auto* bars = chart->addSeries<Norvak::Platform::TBarSeries>();
    const QFontMetricsF metrics(durations.plotAxis()->tickLabelFont());
    const double room = metrics.height() + metrics.horizontalAdvance(u' ');
    const std::vector<double> roundHours{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    for (const double hours : {1.9, 26.0, 330.0, 1000.0}) {
        SCOPED_TRACE(hours);
        bars->clear();
        bars->addXY(1, -3000);
        bars->addXY(2, hours * 3600);
        chart->resize(500, 360);
        chart->layoutNow();
        EXPECT_EQ(durations.minimum(), 0.0);
        const std::vector<double> shown = ticks(durations);
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.front(), 0.0);
        const double step = shown[1] - shown[0];
        EXPECT_TRUE(step < 3600 ||
                    std::find(roundHours.begin(), roundHours.end(), step / 3600) != roundHours.end())
            << step / 3600 << " h";
        for (std::size_t i = 1; i < shown.size(); ++i) {
            EXPECT_DOUBLE_EQ(shown[i] - shown[i - 1], step);
            EXPECT_GE(durations.plotAxis()->coordToPixel(shown[i - 1]) -
                          durations.plotAxis()->coordToPixel(shown[i]),
                      room);
        }
    }
}

// The tallest bar of a duration axis in hours, on a chart of a height in pixels.
struct DurationCase {
    double hours;
    int height;
};

class CharterDurationRoom : public CharterLabelRoom, public ::testing::WithParamInterface<DurationCase> {};

// The duration axis ends on the round label above its tallest bar, and
// labels it at the round step that gives the most labels keeping a line's
// height and a blank apart: at least three where the plot has that room.
TEST_P(CharterDurationRoom, TheMostRoundLabelsThatFitUpToALabelAboveTheTallestBar) {
    const double tallest = GetParam().hours * 3600;
    TChartAxis& durations = chart->leftAxis();
    charter->addTimeAxis(durations);
    auto* bars = chart->addSeries<Norvak::Platform::TBarSeries>();
    bars->addXY(1, tallest / 2);
    bars->addXY(2, tallest);
    chart->resize(500, GetParam().height);
    const std::vector<double> shown = ticks(durations);
    QCPAxis* axis = durations.plotAxis();
    const double plotHeight = axis->axisRect()->height();
    const QFontMetricsF metrics(axis->tickLabelFont());
    const double room = metrics.height() + metrics.horizontalAdvance(u' ');
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), 0.0);
    const double step = shown[1] - shown[0];
    const std::vector<double> roundSteps{600,   1800,   3600,   7200,   18000,   36000,
                                         72000, 180000, 360000, 720000, 1800000, 3600000};
    const auto round = std::find(roundSteps.begin(), roundSteps.end(), step);
    ASSERT_NE(round, roundSteps.end()) << step / 3600 << " h";
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_DOUBLE_EQ(shown[i] - shown[i - 1], step);
        EXPECT_GE(axis->coordToPixel(shown[i - 1]) - axis->coordToPixel(shown[i]), room - 1e-9);
    }
    // The top of the plot is the first label above the tallest bar.
    EXPECT_DOUBLE_EQ(durations.maximum(), shown.back());
    EXPECT_GT(shown.back(), tallest);
    EXPECT_LE(shown.back() - step, tallest);
    EXPECT_NEAR(axis->coordToPixel(shown.back()), axis->axisRect()->top(), 1.0);
    EXPECT_GT(axis->coordToPixel(tallest), axis->axisRect()->top() + 1.0);
    // The next finer round step, up to its own label above the bar, would
    // bring its labels closer than that.
    if (round != roundSteps.begin()) {
        const double finer = *std::prev(round);
        const double top = (std::floor(tallest / finer) + 1) * finer;
        EXPECT_LT(finer * plotHeight / top, room) << finer / 3600 << " h";
    }
    if (plotHeight >= 4 * room) {
        EXPECT_GE(shown.size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(TallestAndHeight, CharterDurationRoom,
                         ::testing::Values(DurationCase{85, 150}, DurationCase{85, 400},
                                           DurationCase{1.55, 150}, DurationCase{1.55, 400},
                                           DurationCase{2, 300}, DurationCase{0.2, 200},
                                           DurationCase{330, 360}, DurationCase{1000, 80},
                                           DurationCase{26, 60}));

class Levels : public ILevelSource {
public:
    std::vector<LinePoint> list;
    double reference = 0.0;
    const std::vector<LinePoint>& rows() const override { return list; }
    double referenceX() const override { return reference; }
    int levelCount() const override { return 5; }
};

TEST_F(CharterTest, LevelAxisLabelsEndWithTheChosenRow) {
    Levels source;
    LinePoint row;
    row.x = 10;
    row.levels = {{20, 0, ""}, {50, 1, ""}, {80, 2, ""}};
    source.list = {row};
    TChartAxis* axis = chart->addAxis(TChartAxis::Side::Right);
    axis->setMinMax(0, 100);
    charter->setLevelAxis(*axis, &source);
    EXPECT_EQ(ticks(*axis), (std::vector<double>{20, 50, 80}));
}

TEST_F(CharterTest, ScrollEndsAtTheTarget) {
    const double now = std::trunc(Sw::Now());
    dates().setMinMax(now - 20, now);
    charter->scrollTo(now - 40);
    EXPECT_TRUE(charter->scrolling());
    EXPECT_TRUE(Norvak::Test::processUntil([&] { return !charter->scrolling(); }));
    EXPECT_EQ(scrollEnds, 1);
    EXPECT_NEAR(centre(), now - 40, 0.3);
}

TEST_F(CharterTest, ScrollOutOfRangeStopsARunningScroll) {
    const double now = std::trunc(Sw::Now());
    dates().setMinMax(now - 20, now);
    charter->scrollTo(now - 40);
    charter->scrollTo(charterAt(1989, 12, 31));
    EXPECT_FALSE(charter->scrolling());
    EXPECT_EQ(scrollEnds, 1);
    charter->scrollTo(charterAt(1989, 12, 31)); // nothing running: nothing raised
    EXPECT_EQ(scrollEnds, 1);
}

TEST_F(CharterTest, ScrollToTheCentreEndsAtOnce) {
    dates().setMinMax(charterAt(2024, 1, 1), charterAt(2024, 1, 21));
    charter->scrollTo(charterAt(2024, 1, 11));
    EXPECT_FALSE(charter->scrolling());
    EXPECT_EQ(scrollEnds, 1);
    QTest::qWait(250);
    EXPECT_EQ(dates().minimum(), charterAt(2024, 1, 1));
    EXPECT_EQ(dates().maximum(), charterAt(2024, 1, 21));
}

TEST_F(CharterTest, RightDragScrollsAndZooms) {
    const double now = std::trunc(Sw::Now());
    dates().setMinMax(now - 100, now);
    charter->onMouseDown(200, 100);
    // 100 px to the left: later dates, by 100 x 100 days x 0.0001 x 10.
    EXPECT_TRUE(charter->onMouseMove(100, 100, true));
    EXPECT_DOUBLE_EQ(dates().minimum(), now - 90);
    EXPECT_DOUBLE_EQ(dates().maximum(), now + 10);
    // 10 px down widens by 1 day each side.
    EXPECT_TRUE(charter->onMouseMove(100, 110, true));
    EXPECT_DOUBLE_EQ(dates().minimum(), now - 91);
    EXPECT_DOUBLE_EQ(dates().maximum(), now + 11);
    // Without the right button nothing moves, but the position is not taken.
    EXPECT_TRUE(charter->onMouseMove(0, 0, false));
    EXPECT_DOUBLE_EQ(dates().minimum(), now - 91);
}

struct RefusalCase {
    const char* what;
    double min, max; // days from now, or absolute dates when absolute
    bool absolute;
    double dx, dy; // mouse step in pixels
    bool zoom;
};

class CharterDragRefusals : public CharterTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CharterDragRefusals, LeaveTheAxis) {
    const RefusalCase& c = GetParam();
    const double base = c.absolute ? 0.0 : std::trunc(Sw::Now());
    dates().setMinMax(base + c.min, base + c.max);
    charter->m_dragZoom = c.zoom;
    charter->onMouseDown(200, 100);
    charter->onMouseMove(200 + c.dx, 100 + c.dy, true);
    EXPECT_EQ(dates().minimum(), base + c.min);
    EXPECT_EQ(dates().maximum(), base + c.max);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CharterDragRefusals,
    ::testing::Values(RefusalCase{"narrower than 3 days", -2, 2, false, 0, -300, true},
                      RefusalCase{"wider than 5475 days", -2700, 2700, false, 0, 100, true},
                      RefusalCase{"later past the limit", 7200, 7265, false, -10, 0, true},
                      RefusalCase{"earlier before 1990", charterAt(1990, 1, 1), charterAt(1990, 3, 1), true,
                                  10, 0, true},
                      RefusalCase{"no zoom", -30, 0, false, 0, 50, false}));

// The right button dragged over the shown chart, as a person drags.
class CharterMouseTest : public CharterTest {
protected:
    void SetUp() override {
        CharterTest::SetUp();
        chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), Norvak::Test::WAIT_LIMIT_MS));
        // A handler set before the charter came is called after its own.
        charter.reset();
        chart->onMouseMove = [this](TChart&, const Norvak::Platform::TChartMouse& m) {
            moves.push_back(m.x);
        };
        chart->onMouseDown = [this](TChart&, const Norvak::Platform::TChartMouse&) { ++downs; };
        charter = std::make_unique<TLogBookCharter>(*chart);
        charter->m_onLevelChanged = [this] { ++levelChanges; };
        chart->layoutNow();
    }
    QWidget* plot() { return &chart->plot(); }
    void drag(Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(plot(), button, {}, from);
        QTest::mouseMove(plot(), to);
        QTest::mouseRelease(plot(), button, {}, to);
    }

    std::vector<int> moves;
    int downs = 0;
};

TEST_F(CharterMouseTest, RightDragScrollsAndZoomsTheDates) {
    const double now = std::trunc(Sw::Now());
    dates().setMinMax(now - 100, now);
    // 100 px to the left: later dates, by 100 x 100 days x 0.0001 x 10.
    drag(Qt::RightButton, {200, 100}, {100, 100});
    EXPECT_NEAR(dates().minimum(), now - 90, 1e-9);
    EXPECT_NEAR(dates().maximum(), now + 10, 1e-9);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(moves, std::vector<int>{100});
    // 10 px down widens by 1 day each side and picks the level anew.
    charter->setLevel(TLogBookCharter::Years);
    const int changes = levelChanges;
    drag(Qt::RightButton, {100, 100}, {100, 110});
    EXPECT_NEAR(dates().minimum(), now - 91, 1e-9);
    EXPECT_NEAR(dates().maximum(), now + 11, 1e-9);
    EXPECT_EQ(levelChanges, changes + 1);
    EXPECT_NE(charter->level(), TLogBookCharter::Years); // weeks or months, by the plot width
    // The left button and a plain move leave the dates.
    drag(Qt::LeftButton, {100, 100}, {10, 150});
    QTest::mouseMove(plot(), {20, 20});
    EXPECT_NEAR(dates().minimum(), now - 91, 1e-9);
    EXPECT_NEAR(dates().maximum(), now + 11, 1e-9);
    EXPECT_EQ(moves.size(), 4u);
}

class CharterMouseRefusals : public CharterMouseTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CharterMouseRefusals, LeaveTheAxisAndStopTheMove) {
    const RefusalCase& c = GetParam();
    const double base = c.absolute ? 0.0 : std::trunc(Sw::Now());
    dates().setMinMax(base + c.min, base + c.max);
    charter->m_dragZoom = c.zoom;
    drag(Qt::RightButton, {200, 100}, QPoint(200 + static_cast<int>(c.dx), 100 + static_cast<int>(c.dy)));
    EXPECT_EQ(dates().minimum(), base + c.min);
    EXPECT_EQ(dates().maximum(), base + c.max);
    // A refused step goes no further; one that did nothing does.
    EXPECT_EQ(moves.size(), c.zoom ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, CharterMouseRefusals,
    ::testing::Values(RefusalCase{"narrower than 3 days", -2, 2, false, 0, -300, true},
                      RefusalCase{"wider than 5475 days", -2700, 2700, false, 0, 100, true},
                      RefusalCase{"later past the limit", 7200, 7265, false, -10, 0, true},
                      RefusalCase{"earlier before 1990", charterAt(1990, 1, 1), charterAt(1990, 3, 1), true,
                                  10, 0, true},
                      RefusalCase{"no zoom", -30, 0, false, 0, 50, false}));

TEST_F(CharterMouseTest, ResizeAndZoomPickTheLevel) {
    TChartAxis& durations = chart->leftAxis();
    charter->addTimeAxis(durations);
    durations.setMinMax(0, 7200);
    dates().setMinMax(charterAt(2024, 1, 1), charterAt(2024, 1, 9));
    charter->setLevel(TLogBookCharter::Years);
    const int changes = levelChanges;
    chart->resize(520, 300); // 8 days fit as days
    EXPECT_EQ(charter->level(), TLogBookCharter::Days);
    EXPECT_EQ(levelChanges, changes + 1);
    charter->setLevel(TLogBookCharter::NoLabels);
    chart->resize(540, 300); // no labels stay
    EXPECT_EQ(charter->level(), TLogBookCharter::NoLabels);
    // A zoom frees the duration axis and levels the dates.
    chart->zoomTo(QRect(chart->bottomAxis().valueToPixel(charterAt(2024, 1, 2)), 50,
                        chart->bottomAxis().valueToPixel(charterAt(2024, 1, 5)) -
                            chart->bottomAxis().valueToPixel(charterAt(2024, 1, 2)),
                        100));
    EXPECT_EQ(charter->level(), TLogBookCharter::ShortDays);
    EXPECT_TRUE(durations.automatic());
    charter->setLevel(TLogBookCharter::Years);
    chart->undoZoom();
    EXPECT_NE(charter->level(), TLogBookCharter::Years);
}

TEST_F(CharterMouseTest, AGoneCharterGivesTheChartItsHandlersBack) {
    charter.reset();
    const double min = dates().minimum();
    drag(Qt::RightButton, {200, 100}, {100, 100});
    chart->resize(450, 300);
    EXPECT_EQ(dates().minimum(), min);
    EXPECT_EQ(moves, std::vector<int>{100});
    EXPECT_EQ(downs, 1);
}

} // namespace
