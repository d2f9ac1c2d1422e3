#include "common/chartaccess.h"
#include "ui/charts/logbookcharter.h"

#include "common/paintedlabels.h"
#include "managers/analysis/linelevels.h"
#include "toolkit/datetime.h"
#include "ui/charts/logbookbase.h"
#include "ui/charts/ttfraselection.h"
#include "uitestapp.h"

#include <QDate>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QTest>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace Norvak::Training;
using Norvak::Platform::TChart;
using Norvak::Platform::TChartAxis;
using Norvak::Test::expectABlankApart;
using Norvak::Test::paintedOnScreen;
using Norvak::Test::PaintedText;
using Norvak::Test::tickLabelsOf;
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
        const int now = chart->plotRect().width();
        chart->resize(chart->width() + width - now, 300);
        chart->layoutNow();
        ASSERT_EQ(chart->plotRect().width(), width);
    }

    // The text of the label at `value` by the hook the axis keeps (the
    // charter's): its setter hands it over, and it is put back.
    QString label(TChartAxis& axis, double value) {
        const TChartAxis::LabelText hook = axis.setLabelTextHook({});
        axis.setLabelTextHook(hook);
        QString text = QString::number(value);
        if (hook)
            hook(axis, value, text);
        return text;
    }

    std::vector<double> ticks(TChartAxis& axis) {
        chart->layoutNow();
        const QVector<double> all = axis.labelValues();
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

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.days << " days, level " << c.level;
}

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

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.what;
}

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

// Labels stand on the level's units. The week or month the span begins in
// is labelled at the span's first date where its bar stands there, the span
// showing enough of it; else the first label is the next unit's.
TEST_F(CharterTest, DateLabelsStepByLevel) {
    dates().setMinMax(charterAt(2024, 2, 20), charterAt(2024, 3, 20));
    charter->setLevel(1);
    EXPECT_EQ(ticks(dates()),
              (std::vector<double>{charterAt(2024, 2, 20), charterAt(2024, 2, 26), charterAt(2024, 3, 4),
                                   charterAt(2024, 3, 11), charterAt(2024, 3, 18)}));
    // A Sunday: one day of its week.
    dates().setMinMax(charterAt(2024, 2, 25), charterAt(2024, 3, 20));
    EXPECT_EQ(ticks(dates()), (std::vector<double>{charterAt(2024, 2, 26), charterAt(2024, 3, 4),
                                                   charterAt(2024, 3, 11), charterAt(2024, 3, 18)}));
    dates().setMinMax(charterAt(2023, 11, 15), charterAt(2024, 3, 20));
    charter->setLevel(2);
    EXPECT_EQ(ticks(dates()),
              (std::vector<double>{charterAt(2023, 11, 15), charterAt(2023, 12, 1), charterAt(2024, 1, 1),
                                   charterAt(2024, 2, 1), charterAt(2024, 3, 1)}));
    dates().setMinMax(charterAt(2023, 11, 28), charterAt(2024, 3, 20));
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
    const QVector<QString> texts = durations.labelTexts();
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[1], "00:30:00,0");
    EXPECT_EQ(texts[4], "02:00:00,0");
}

// The day labels from Saturday 2 to Monday 25 November 2024 at the day
// levels, in British English with weeks called "Week": the first of them
// names its week, whose Monday lies before them.
const char* const NOVEMBER_DAYS[] = {
    "Sat\n2/11\nWeek 44",  "Sun\n3/11",           "Mon\n4/11\nWeek 45", "Tue\n5/11",
    "Wed\n6/11",           "Thu\n7/11",           "Fri\n8/11",          "Sat\n9/11",
    "Sun\n10/11",          "Mon\n11/11\nWeek 46", "Tue\n12/11",         "Wed\n13/11",
    "Thu\n14/11",          "Fri\n15/11",          "Sat\n16/11",         "Sun\n17/11",
    "Mon\n18/11\nWeek 47", "Tue\n19/11",          "Wed\n20/11",         "Thu\n21/11",
    "Fri\n22/11",          "Sat\n23/11",          "Sun\n24/11",         "Mon\n25/11\nWeek 48"};

class CharterLabelRoom : public CharterTest {
protected:
    void SetUp() override {
        CharterTest::SetUp();
        // The calendar's own font, as it draws its axes in the program, and
        // its room beside the plot, where the labels at the plot's ends
        // reach: a label that would be cut at the chart's border is not
        // drawn at all.
        for (TChartAxis* axis : {&dates(), &chart->leftAxis()}) {
            axis->setLabelFont(TTfraSelection::axisFont());
            axis->setTitleFont(TTfraSelection::axisFont());
        }
        chart->setChartMargins(QMargins(TTfraSelection::MARGIN_LEFT, 0, TTfraSelection::MARGIN_RIGHT, 0));
    }

    std::vector<PaintedText> painted(TChartAxis& axis) {
        return tickLabelsOf(paintedOnScreen(*chart), *Norvak::Test::plotAxisOf(axis));
    }

    // The pixels a day needs so that the labels of the first `days` days
    // after `start`, painted centred on their days, keep a blank from their
    // neighbours, and the charter's least room per label: measured on the
    // labels as the chart paints them on a plot that holds them all.
    double dayRoom(double start, int days) {
        plotWidth(200 * days);
        charter->setRange(start, start + days, true);
        EXPECT_EQ(static_cast<int>(charter->level()),
                  days < 8 ? TLogBookCharter::ShortDays : TLogBookCharter::Days);
        const std::vector<PaintedText> labels = painted(dates());
        EXPECT_EQ(labels.size(), static_cast<std::size_t>(days));
        double room = charter->m_minLabelPixels;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i].text.toStdString(), NOVEMBER_DAYS[i]);
            if (i > 0)
                room = std::max(room, (labels[i - 1].rect.width() + labels[i].rect.width()) / 2 +
                                          std::max(labels[i - 1].blank, labels[i].blank));
        }
        return room;
    }
};

// A span of days from 1 November 2024 on a plot of a width in pixels, and
// the label level that span and width take. A width of JUST_ROOM is just
// wide enough for every day's label as painted, A_PIXEL_SHORT a pixel less,
// TOO_LITTLE a few per cent less.
struct RoomCase {
    int days;
    int width;
    std::uint8_t level;
};
constexpr int JUST_ROOM = 0;
constexpr int A_PIXEL_SHORT = -1;
constexpr int TOO_LITTLE = -2;

void PrintTo(const RoomCase& c, std::ostream* os) {
    *os << c.days << " days on ";
    if (c.width == JUST_ROOM)
        *os << "just room";
    else if (c.width == A_PIXEL_SHORT)
        *os << "a pixel short of room";
    else if (c.width == TOO_LITTLE)
        *os << "too little room";
    else
        *os << c.width << " px";
    *os << ", level " << static_cast<int>(c.level);
}

class CharterDateLabelRoom : public CharterLabelRoom, public ::testing::WithParamInterface<RoomCase> {};

// At every span and width the date labels keep a blank between them, at
// least the room of m_minLabelPixels each, and what the chart draws below the
// plot lies inside them: nothing runs together. At the day levels every day
// is labelled exactly where every day's label has its room.
TEST_P(CharterDateLabelRoom, LabelsStayABlankApart) {
    chart->leftAxis().setVisible(false);
    const double start = charterAt(2024, 11, 1);
    const RoomCase& c = GetParam();
    const bool dayLevel = c.level == TLogBookCharter::Days || c.level == TLogBookCharter::ShortDays;
    const double room = dayLevel ? dayRoom(start, c.days) : 0.0;
    int width = c.width;
    if (width == JUST_ROOM)
        width = static_cast<int>(std::ceil(room * c.days)) + 1;
    else if (width == A_PIXEL_SHORT)
        width = static_cast<int>(std::ceil(room * c.days)) - 1;
    else if (width == TOO_LITTLE)
        width = static_cast<int>(std::floor(room * c.days * 0.97));
    plotWidth(width);
    charter->setRange(start, start + c.days, true);
    ASSERT_EQ(static_cast<int>(charter->level()), static_cast<int>(c.level));
    const std::vector<PaintedText> labels = painted(dates());
    ASSERT_GE(labels.size(), 2u);
    expectABlankApart(labels, Qt::Horizontal);
    for (std::size_t i = 1; i < labels.size(); ++i)
        EXPECT_GE(labels[i].rect.center().x() - labels[i - 1].rect.center().x(),
                  charter->m_minLabelPixels - 1e-9)
            << labels[i - 1].text.toStdString() << " | " << labels[i].text.toStdString();
    if (dayLevel) {
        const double perDay = static_cast<double>(width) / c.days;
        if (room <= perDay) {
            ASSERT_EQ(labels.size(), static_cast<std::size_t>(c.days)) << "a day without its label";
            for (std::size_t i = 0; i < labels.size(); ++i)
                EXPECT_EQ(labels[i].text.toStdString(), NOVEMBER_DAYS[i]);
        } else {
            EXPECT_LT(labels.size(), static_cast<std::size_t>(c.days)) << "labels closer than their room";
        }
    }
    // The ink under the plot: every column of it belongs to one label.
    const QImage image = chart->grab().toImage();
    const QRect plot = chart->plotRect();
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = plot.bottom() + 3; y < image.height() && !ink; ++y)
            ink = image.pixelColor(x, y).lightness() < 128;
        if (!ink)
            continue;
        const bool inLabel = std::any_of(labels.begin(), labels.end(), [x](const PaintedText& label) {
            return x >= label.rect.left() - 1.5 && x <= label.rect.right() + 1.5;
        });
        EXPECT_TRUE(inLabel) << "ink at column " << x;
    }
}

// The levels by the span's days and the plot's width: under 8 days short
// days; days while 30 px a day fit; then weeks while a week has 30 px, months
// while a month has, else years.
INSTANTIATE_TEST_SUITE_P(
    SpansAndWidths, CharterDateLabelRoom,
    ::testing::Values(
        RoomCase{14, JUST_ROOM, TLogBookCharter::Days}, RoomCase{14, A_PIXEL_SHORT, TLogBookCharter::Days},
        RoomCase{14, TOO_LITTLE, TLogBookCharter::Days}, RoomCase{24, JUST_ROOM, TLogBookCharter::Days},
        RoomCase{24, A_PIXEL_SHORT, TLogBookCharter::Days}, RoomCase{24, TOO_LITTLE, TLogBookCharter::Days},
        RoomCase{7, 150, TLogBookCharter::ShortDays}, RoomCase{10, 900, TLogBookCharter::Days},
        RoomCase{14, 400, TLogBookCharter::Weeks}, RoomCase{24, 960, TLogBookCharter::Days},
        RoomCase{24, 700, TLogBookCharter::Weeks}, RoomCase{60, 300, TLogBookCharter::Weeks},
        RoomCase{60, 900, TLogBookCharter::Weeks}, RoomCase{200, 300, TLogBookCharter::Months},
        RoomCase{400, 900, TLogBookCharter::Months}, RoomCase{1500, 300, TLogBookCharter::Years},
        RoomCase{3650, 330, TLogBookCharter::Years}, RoomCase{3650, 960, TLogBookCharter::Years}));

// Where there is room every day keeps its label, as the level chose them.
TEST_F(CharterLabelRoom, WithRoomEveryDayIsLabelled) {
    plotWidth(900);
    const double start = charterAt(2024, 11, 1);
    charter->setRange(start, start + 10, true);
    ASSERT_EQ(charter->level(), TLogBookCharter::Days);
    const std::vector<PaintedText> labels = painted(dates());
    ASSERT_EQ(labels.size(), 10u);
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i].text.toStdString(), NOVEMBER_DAYS[i]);
}

// Ten years from a day in the year before the first whole one, that year
// shown `shown` pixels: from more than 30 its bar stands at the span's
// first date, and its label does there where it keeps a blank from the next
// year's. The labels never run together.
TEST_F(CharterLabelRoom, TheFirstDatesLabelKeepsABlankFromTheNext) {
    plotWidth(600);
    const double span = 3652;
    const double nextYear = charterAt(2021, 1, 1);
    for (double shown = 28; shown <= 40; shown += 0.5) {
        SCOPED_TRACE(shown);
        const double low = nextYear - shown * span / dates().pixelLength();
        charter->setRange(low, low + span, true);
        ASSERT_EQ(charter->level(), TLogBookCharter::Years);
        const std::vector<double> at = ticks(dates());
        ASSERT_GE(at.size(), 10u);
        const std::vector<PaintedText> labels = painted(dates());
        EXPECT_EQ(labels.size(), at.size());
        expectABlankApart(labels, Qt::Horizontal);
        const bool first = at.front() == dates().minimum();
        EXPECT_EQ(labels.front().text, first ? "2020" : "2021");
        EXPECT_FALSE(first && shown <= 30);
        EXPECT_FALSE(!first && shown >= 36);
    }
}

// Every second year labelled on 25 years, a year 24 px wide, from late in
// 2020, an even year: too little of 2020 shows for its bar at the span's
// first date, so its label does not stand there either, though the next
// label, two years on, would leave it room.
TEST_F(CharterLabelRoom, AFirstPeriodTooNarrowForItsBarHasNoLabelEither) {
    plotWidth(600);
    const double span = 25 * 365.25;
    const double nextYear = charterAt(2021, 1, 1);
    for (double shown : {4.0, 10.0, 16.0, 22.0}) {
        SCOPED_TRACE(shown);
        const double low = nextYear - shown * span / dates().pixelLength();
        charter->setRange(low, low + span, true);
        ASSERT_EQ(charter->level(), TLogBookCharter::Years);
        ASSERT_EQ(dates().minimum(), low);
        EXPECT_FALSE(TLogBookBase::standsAtFirstDate(dates(), LogBook::Year, charterAt(2020, 1, 1)));
        const std::vector<double> at = ticks(dates());
        ASSERT_GE(at.size(), 2u);
        EXPECT_EQ(at[0], charterAt(2022, 1, 1));
        EXPECT_EQ(at[1], charterAt(2024, 1, 1));
        const std::vector<PaintedText> labels = painted(dates());
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front().text, "2022");
    }
}

// A span of days from a date on a plot `width` pixels wide, the days
// between its labels, and whether they pass over a Monday in view.
struct WeekCase {
    const char* what;
    int year, month, day;
    int days;
    int width;
    int step;
    bool mondayPassedOver;
};

void PrintTo(const WeekCase& c, std::ostream* os) {
    *os << c.what;
}

class CharterWeekLabels : public CharterLabelRoom, public ::testing::WithParamInterface<WeekCase> {};

// At the day levels every week in view with a label of its own names its
// number, on its first label: its Monday's, or the first day labelled when
// the step passes over the Monday or the Monday lies before the span.
// Only that label does, and the labels stay a blank apart as painted.
TEST_P(CharterWeekLabels, EveryWeekWithALabelNamesItsNumber) {
    const WeekCase& c = GetParam();
    plotWidth(c.width);
    const double start = charterAt(c.year, c.month, c.day);
    charter->setRange(start, start + c.days, true);
    ASSERT_TRUE(charter->level() == TLogBookCharter::Days || charter->level() == TLogBookCharter::ShortDays);
    const std::vector<double> at = ticks(dates());
    const QVector<QString> texts = dates().labelTexts();
    ASSERT_EQ(texts.size(), static_cast<qsizetype>(at.size()));
    ASSERT_GE(at.size(), 2u);
    EXPECT_EQ(at[1] - at[0], c.step);
    const std::vector<PaintedText> labels = painted(dates());
    std::vector<QString> paintedTexts;
    for (const PaintedText& label : labels)
        paintedTexts.push_back(label.text);
    EXPECT_EQ(paintedTexts, std::vector<QString>(texts.begin(), texts.end()));
    expectABlankApart(labels, Qt::Horizontal);

    bool passedOver = false;
    int weeks = 0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const double monday = Sw::DateToWeekMonday(at[i], true);
        const bool first = i == 0 || Sw::DateToWeekMonday(at[i - 1], true) != monday;
        const QString week =
            "\nWeek " + QString::number(QDate(1899, 12, 30).addDays(static_cast<qint64>(at[i])).weekNumber());
        EXPECT_EQ(texts[i].endsWith(week), first) << texts[i].toStdString();
        if (first) {
            ++weeks;
            passedOver = passedOver || (at[i] != monday && monday > start);
        }
    }
    EXPECT_GE(weeks, c.days / 7);
    EXPECT_EQ(passedOver, c.mondayPassedOver);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CharterWeekLabels,
    ::testing::Values(WeekCase{"22 days, every second day", 2024, 11, 27, 22, 700, 2, true},
                      WeekCase{"two weeks from a Tuesday, every second day", 2024, 11, 26, 14, 440, 2, true},
                      WeekCase{"a month, every second day", 2024, 11, 26, 30, 960, 2, true},
                      WeekCase{"ten days, every day", 2024, 11, 1, 10, 900, 1, false},
                      WeekCase{"a short span from a Wednesday", 2024, 11, 27, 7, 600, 1, false}));

// The labels of a duration axis as drawn, from 0 up in steps of `step`
// hours to `top` hours, a blank apart as painted.
void expectDurationLabels(TChartAxis& axis, const std::vector<double>& shown,
                          const std::vector<PaintedText>& painted, double step, double top) {
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(std::lround(top / step)) + 1);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], static_cast<double>(i) * step * 3600, 1e-6) << i;
    EXPECT_EQ(painted.size(), shown.size());
    expectABlankApart(painted, Qt::Vertical);
    EXPECT_DOUBLE_EQ(axis.minimum(), 0.0);
}

// The duration axis starts at 0, also under a bar below it, and labels round
// values far enough apart for their text, also for ten years of logs. The
// plot is 324 px high and a label with its blank takes 16.5 px: the steps
// are those of the most labels that keep that room.
TEST_F(CharterLabelRoom, DurationsStartAtZeroOnRoundStepsApart) {
    TChartAxis& durations = chart->leftAxis();
    charter->addTimeAxis(durations);
    auto* bars = chart->addSeries<Norvak::Platform::TBarSeries>();
    struct Case {
        double hours; // the tallest bar
        double step;  // hours between labels
        double top;   // the last label, in hours
    };
    const Case cases[] = {
        {1.9, 1.0 / 6, 2}, // 13 labels 27 px apart
        {26, 2, 28},       // 15 labels 23 px apart; hourly 12 px
        {330, 20, 340},    // 18 labels 19 px apart; every 10 h 9.5 px
        {1000, 100, 1100}, // 12 labels 29 px apart; every 50 h 15.4 px
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        bars->clear();
        bars->addXY(1, -3000);
        bars->addXY(2, c.hours * 3600);
        chart->resize(500, 360);
        const std::vector<double> shown = ticks(durations);
        ASSERT_EQ(chart->plotRect().height(), 324);
        expectDurationLabels(durations, shown, painted(durations), c.step, c.top);
    }
}

// The tallest bar of a duration axis in hours on a chart of a height in
// pixels (a plot 36 px lower), and the labels it takes: the step, the top
// label and the next finer round step with its top, 0 where there is none.
struct DurationCase {
    double hours;
    int height;
    double step;
    double top;
    double finer;
    double finerTop;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << c.hours << " h on " << c.height << " px";
}

std::string durationName(const ::testing::TestParamInfo<DurationCase>& info) {
    std::string hours = std::to_string(info.param.hours);
    hours.erase(hours.find_last_not_of('0') + 1);
    if (hours.back() == '.')
        hours.pop_back();
    std::replace(hours.begin(), hours.end(), '.', '_');
    return hours + "h_on_" + std::to_string(info.param.height) + "px";
}

class CharterDurationRoom : public CharterLabelRoom, public ::testing::WithParamInterface<DurationCase> {};

// The duration axis ends on the round label above its tallest bar, and
// labels it at the round step that gives the most labels keeping a line's
// height and a blank apart as painted.
TEST_P(CharterDurationRoom, TheMostRoundLabelsThatFitUpToALabelAboveTheTallestBar) {
    const DurationCase& c = GetParam();
    const double tallest = c.hours * 3600;
    TChartAxis& durations = chart->leftAxis();
    charter->addTimeAxis(durations);
    auto* bars = chart->addSeries<Norvak::Platform::TBarSeries>();
    bars->addXY(1, tallest / 2);
    bars->addXY(2, tallest);
    chart->resize(500, c.height);
    const std::vector<double> shown = ticks(durations);
    QCPAxis* axis = Norvak::Test::plotAxisOf(durations);
    const double plotHeight = axis->axisRect()->height();
    ASSERT_EQ(plotHeight, c.height - 36);
    const std::vector<PaintedText> labels = painted(durations);
    expectDurationLabels(durations, shown, labels, c.step, c.top);
    // The top of the plot is the label above the tallest bar.
    EXPECT_DOUBLE_EQ(durations.maximum(), c.top * 3600);
    EXPECT_NEAR(axis->coordToPixel(c.top * 3600), axis->axisRect()->top(), 1.0);
    EXPECT_GT(axis->coordToPixel(tallest), axis->axisRect()->top() + 1.0);
    // The next finer round step, up to its own label above the bar, would
    // bring its labels closer than a painted label and a blank.
    if (c.finer > 0) {
        ASSERT_FALSE(labels.empty());
        const double room = labels.front().rect.height() + labels.front().blank;
        EXPECT_LT(c.finer * plotHeight / c.finerTop, room) << c.finer << " h";
    }
}

INSTANTIATE_TEST_SUITE_P(TallestAndHeight, CharterDurationRoom,
                         ::testing::Values(
                             // 6 labels 23 px apart; every 10 h up to 90 h 12.7 px
                             DurationCase{85, 150, 20, 100, 10, 90},
                             // 19 labels 20 px apart; every 2 h up to 86 h 8.5 px
                             DurationCase{85, 400, 5, 90, 2, 86},
                             // 5 labels 28.5 px apart; every 10 min up to 1:40 11.4 px
                             DurationCase{1.55, 150, 0.5, 2, 1.0 / 6, 10.0 / 6},
                             // 11 labels 36 px apart at the finest step
                             DurationCase{1.55, 400, 1.0 / 6, 10.0 / 6, 0, 0},
                             // 14 labels 20 px apart at the finest step
                             DurationCase{2, 300, 1.0 / 6, 13.0 / 6, 0, 0},
                             // 3 labels 82 px apart at the finest step
                             DurationCase{0.2, 200, 1.0 / 6, 2.0 / 6, 0, 0},
                             // 18 labels 19 px apart; every 10 h 9.5 px
                             DurationCase{330, 360, 20, 340, 10, 340},
                             // 3 labels 22 px apart; every 500 h up to 1500 h 14.7 px
                             DurationCase{1000, 80, 1000, 2000, 500, 1500},
                             // 2 labels 24 px apart; every 20 h up to 40 h 12 px
                             DurationCase{26, 60, 50, 50, 20, 40}),
                         durationName);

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

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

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
        // A listener of the chart's own, connected before the charter came.
        charter.reset();
        QObject::connect(chart.get(), &TChart::mouseMoved,
                         [this](const Norvak::Platform::TChartMouse& m) { moves.push_back(m.x); });
        QObject::connect(chart.get(), &TChart::mouseDown,
                         [this](const Norvak::Platform::TChartMouse&) { ++downs; });
        charter = std::make_unique<TLogBookCharter>(*chart);
        charter->m_onLevelChanged = [this] { ++levelChanges; };
        chart->layoutNow();
    }
    QWidget* plot() { return &Norvak::Test::plotOf(*chart); }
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
    // The chart's other listeners hear the move whether the charter took it or not.
    EXPECT_EQ(moves.size(), 1u);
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

TEST_F(CharterMouseTest, AGoneCharterStopsListeningAndLeavesTheOtherListeners) {
    charter.reset();
    const double min = dates().minimum();
    drag(Qt::RightButton, {200, 100}, {100, 100});
    chart->resize(450, 300);
    EXPECT_EQ(dates().minimum(), min);
    EXPECT_EQ(moves, std::vector<int>{100});
    EXPECT_EQ(downs, 1);
}

} // namespace
