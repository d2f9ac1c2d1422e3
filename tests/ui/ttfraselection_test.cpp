#include "calendarlogfixture.h"
#include "common/boxanswer.h"
#include "common/chartaccess.h"
#include "common/paintedlabels.h"
#include "languagefile.h"
#include "managers/eventspy.h"
#include "managers/selectionmanager.h"
#include "platform/wincolour.h"
#include "toolkit/stringmanager.h"
#include "ui/charts/gaactivitybar.h"
#include "ui/charts/gahrbars.h"
#include "ui/charts/gasecondaryviewpoint.h"
#include "ui/charts/logbookcharter.h"
#include "ui/charts/ttfraselection.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::calendarAt;
using Norvak::Test::dayOf;
using Norvak::Test::EventSpy;
using Norvak::Test::LogFields;
using Platform::TChartAxis;
namespace Sw = Norvak::SwToolkit;
using Sw::TSingleton;

constexpr double ONE_SECOND = 1.0 / 86400.0;

QString dateText(double value) {
    const Sw::time_type t = Sw::DateTimeToTimeType(value);
    return QLocale().toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat);
}

bool sameTime(const Sw::time_type& a, const Sw::time_type& b) {
    return Sw::CompareTimeType(a, b) == 0;
}

// The pixels of `colour` within `reach` of `at`: how much of a mark was
// drawn. The marks are smoothed, so one drawn whole elsewhere may differ by
// a row of MARK_ROW pixels; a cut one lacks several rows.
int pixelsOf(const QImage& image, QPoint at, const QColor& colour, int reach) {
    int n = 0;
    for (int y = at.y() - reach; y <= at.y() + reach; ++y)
        for (int x = at.x() - reach; x <= at.x() + reach; ++x)
            n += image.rect().contains(x, y) && image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

constexpr int MARK_ROW = 2 * GASecondaryViewPoint::POINTER_SIZE + 1;
// How far a point's marker reaches from its centre: its half width and its frame.
constexpr int MARK_EXTENT = GASecondaryViewPoint::POINTER_SIZE + 1;

// The width of the run of `at`'s colour along its row.
int runWidth(const QImage& image, QPoint at) {
    const QColor colour = image.pixelColor(at);
    int left = at.x();
    while (left > 0 && image.pixelColor(left - 1, at.y()) == colour)
        --left;
    int right = at.x();
    while (right + 1 < image.width() && image.pixelColor(right + 1, at.y()) == colour)
        ++right;
    return right - left + 1;
}

class SelectionFrameTest : public Norvak::Test::CalendarLogTest {
protected:
    void SetUp() override {
        CalendarLogTest::SetUp();
        selection = TSingleton<SelectionManager>::instance();
        ASSERT_NE(selection, nullptr);
        presentation->getTrainingView()->set(PresentationManager::TrainingEffect);
        presentation->getSecondaryView()->select(0);
        users->getConfirmDeletions().set(true);
    }

    void TearDown() override {
        closePopup();
        frame.reset();
        presentation->getTrainingView()->set(PresentationManager::TrainingEffect);
        CalendarLogTest::TearDown();
    }

    // The frame as the main window makes it, shown in the time view.
    void makeFrame(bool timeView = true) {
        frame = std::make_unique<TTfraSelection>();
        frame->resize(900, 500);
        frame->InitCharts();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
        if (timeView)
            presentation->getTrainingView()->set(PresentationManager::TimeView);
        frame->chart().layoutNow();
    }
    // The frame inside an outside window, as the main window holds it, shown
    // in the time view. The window frees the frame: the caller lets go of it
    // before the window goes.
    void makeFrameIn(QWidget& window) {
        frame = std::make_unique<TTfraSelection>(&window);
        frame->resize(900, 500);
        frame->InitCharts();
        window.resize(900, 500);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Norvak::Test::WAIT_LIMIT_MS));
        presentation->getTrainingView()->set(PresentationManager::TimeView);
    }

    // A log as a download leaves it: stored, so the log cache hands it on
    // with the logs of the window.
    std::shared_ptr<TrainingLog> storedLog(const LogFields& fields) {
        auto log = makeLog(fields);
        EXPECT_TRUE(log && log->save());
        return log;
    }

    QWidget* framePlot() { return &Norvak::Test::plotOf(frame->chart()); }
    TChartAxis& secondaryAxis() { return *frame->customAxis(2); }
    // Where point `index` of `points` is drawn.
    QPoint pointPixel(const Platform::TChartSeries& points, int index) {
        frame->chart().layoutNow();
        return QPoint(static_cast<int>(std::lround(dates().valueToPixel(points.drawnX(index)))),
                      static_cast<int>(std::lround(secondaryAxis().valueToPixel(points.point(index).y))));
    }
    // The index of the point of `points` whose x lies in `year`.
    static int pointOfYear(const Platform::TChartSeries& points, int year) {
        for (int i = 0; i < points.count(); ++i)
            if (Sw::DateTimeToTimeType(points.point(i).x).year == year)
                return i;
        return -1;
    }
    // Eleven years from June 2016, grouped by years, in the time view with
    // the distances: the year 2016 began before the window, which shows
    // enough of it for its bar.
    void showTenYearsOfDistances() {
        openUser();
        storedLog({.start = calendarAt(2016, 12, 10), .duration = 3600, .distance = 10000});
        storedLog({.start = calendarAt(2026, 12, 1), .duration = 3000, .distance = 8000});
        makeFrame();
        presentation->getSecondaryView()->select(1); // distance
        showWindow(dayOf(2016, 6, 1), dayOf(2027, 6, 10));
    }
    TChartAxis& dates() { return frame->chart().bottomAxis(); }
    TChartAxis& durations() { return *frame->customAxis(3); }

    static QMenu* activeMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static void closePopup() {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    QMenu* menu(const char* name) { return frame->findChild<QMenu*>(QLatin1String(name)); }
    QAction* action(const char* name) { return frame->findChild<QAction*>(QLatin1String(name)); }

    void click(Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(framePlot(), button, {}, from);
        if (to != from)
            QTest::mouseMove(framePlot(), to);
        QTest::mouseRelease(framePlot(), button, {}, to);
    }
    void rightClick(QPoint p) { click(Qt::RightButton, p, p); }

    // The pixel of a bar of `seconds` standing at `date`, halfway up.
    QPoint barPixel(double date, double seconds) {
        frame->chart().layoutNow();
        return QPoint(static_cast<int>(std::lround(dates().valueToPixel(date))),
                      static_cast<int>(std::lround(durations().valueToPixel(seconds / 2))));
    }

    // A zoom command taken as a user takes it: a right click on the chart
    // at `at`, then the command's item in its submenu, each clicked. The
    // window shown first is short, so that the click's pixel lies within
    // minutes of `at`.
    void zoomWithTheMenu(double at, const char* submenu, const char* item) {
        showWindow(at - 7, at + 7);
        rightClick(QPoint(static_cast<int>(std::lround(dates().valueToPixel(at))), 150));
        QMenu* chartMenu = menu("popChart");
        ASSERT_EQ(activeMenu(), chartMenu);
        QMenu* sub = menu(submenu);
        QTest::mouseClick(chartMenu, Qt::LeftButton, {},
                          chartMenu->actionGeometry(sub->menuAction()).center());
        ASSERT_TRUE(Norvak::Test::processUntil([&] { return activeMenu() == sub; }));
        QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(action(item)).center());
        ASSERT_TRUE(Norvak::Test::processUntil([] { return activeMenu() == nullptr; }));
        frame->chart().layoutNow();
    }

    // Shows an outside window, as the history strip would.
    void showWindow(double start, double end) {
        selection->setWindow(Sw::DateTimeToTimeType(start), Sw::DateTimeToTimeType(end));
        frame->chart().layoutNow();
    }

    // The end of an animated scroll: the window the chart came to is published.
    bool waitForScrollEnd(const EventSpy<TimeWindow>& windows, int count) {
        return Norvak::Test::processUntil(
            [&] { return !frame->charter()->scrolling() && windows.count >= count; });
    }

    // What the chart shows is what was published.
    void expectShownWindow(const EventSpy<TimeWindow>& windows) {
        ASSERT_FALSE(windows.values.empty());
        expectWindow(windows.values.back(), dates().minimum(), dates().maximum());
    }

    void expectWindow(const TimeWindow& w, double start, double end) {
        EXPECT_TRUE(sameTime(w.start, Sw::DateTimeToTimeType(start)))
            << Sw::TimeTypeToDateTime(w.start) << " vs " << start;
        EXPECT_TRUE(sameTime(w.end, Sw::DateTimeToTimeType(end)))
            << Sw::TimeTypeToDateTime(w.end) << " vs " << end;
    }

    SelectionManager* selection = nullptr;
    std::unique_ptr<TTfraSelection> frame;
};

// --- building ---

TEST_F(SelectionFrameTest, MenusHoldEveryCommand) {
    makeFrame();
    const std::vector<std::pair<const char*, const char*>> items{
        {"mnuWeek", "One week"},         {"mnuTwoWeeks", "Two weeks"},
        {"mnuMonth", "One month"},       {"mnTwoMonths", "Two months"},
        {"mnuSixMonths", "Six months"},  {"mnuYear", "One Year"},
        {"mnuTwoYears", "Two years"},    {"mnuFourYears", "Four years"},
        {"mnuAddNewLog", "Add new log"}, {"mnuCloseWindows", "Close Windows"},
        {"mnuGoTo", "Go to..."},         {"mnuOpen", "Open log"},
        {"mnuDeleteLog", "Recyle log"},  {"mnuGoToTimeRange", "Open"}};
    for (const auto& [name, text] : items) {
        SCOPED_TRACE(name);
        ASSERT_NE(action(name), nullptr);
        EXPECT_EQ(action(name)->text(), QString::fromUtf8(text));
    }
    QAction* group = action("mnuGroupTimeBars");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(), "Group time bars automaticly");
    EXPECT_TRUE(group->isChecked());
    EXPECT_FALSE(group->isVisible());
    EXPECT_FALSE(action("mnuSendToWebvo")->isVisible());
    for (const char* name : {"btnScrollLeft", "btnScrollRight"})
        EXPECT_TRUE(frame->findChild<QPushButton*>(QLatin1String(name))->isHidden()) << name;
    EXPECT_EQ(frame->findChild<QPushButton*>("btnScrollLeft")->text(), "< < < < < < < < < < < <");

    // The main window's actions take the places of two items.
    QAction createLog(QStringLiteral("C&reate log"));
    QAction closeAll(QStringLiteral("&Close All Windows"));
    frame->bindActions(&createLog, &closeAll);
    const QList<QAction*> shown = menu("popChart")->actions();
    ASSERT_EQ(shown.size(), 7);
    EXPECT_EQ(shown[3], &createLog);
    EXPECT_EQ(shown[5], &closeAll);
    EXPECT_EQ(action("mnuAddNewLog"), nullptr);
}

TEST_F(SelectionFrameTest, StartsOnTheLastThreeWeeksAndLabelsTheClasses) {
    EventSpy<TimeWindow> windows;
    makeFrame();
    const double now = Sw::Now();
    EXPECT_NEAR(frame->rangeEnd(), now, 1e-3);
    EXPECT_DOUBLE_EQ(frame->rangeEnd() - frame->rangeStart(), 21.0);
    EXPECT_DOUBLE_EQ(dates().minimum(), frame->rangeStart());
    ASSERT_EQ(windows.count, 1); // one publication of both bounds
    expectWindow(windows.values.back(), frame->rangeStart(), frame->rangeEnd());
    EXPECT_EQ(frame->periodLevel(), 0);
    EXPECT_EQ(frame->zoneBars()->periodType(), LogBook::EachLog);
    EXPECT_EQ(frame->charter()->m_weekText, "Week");

    Platform::TBarSeries& cum = frame->cumulatorSeries();
    ASSERT_EQ(cum.count(), 5);
    const QStringList labels{"Minor", "Maintaining", "Improving", "Highly Improving", "Overreaching"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cum.point(i).label, labels[i]);
        EXPECT_EQ(cum.point(i).y, i + 1);
        EXPECT_EQ(cum.point(i).colour, TTfraSelection::CLASS_COLOURS[static_cast<std::size_t>(i)]);
    }
}

TEST_F(SelectionFrameTest, TrainingEffectAxisShowsWithItsView) {
    makeFrame(false);
    EXPECT_TRUE(frame->customAxis(0)->isVisible());
    presentation->getTrainingView()->set(PresentationManager::TimeView);
    EXPECT_FALSE(frame->customAxis(0)->isVisible());
    EXPECT_TRUE(frame->customAxis(3)->isVisible());
    presentation->getTrainingView()->set(PresentationManager::TrainingEffect);
    EXPECT_TRUE(frame->customAxis(0)->isVisible());
}

// Each view shows the axes of the series it shows, and nothing of the other:
// no empty distance scale and no zero duration in the training-effect view.
// Its own axis reads its scale in numbers.
TEST_F(SelectionFrameTest, EachViewShowsTheAxesOfItsOwnSeries) {
    openUser();
    storedLog({.start = calendarAt(2024, 5, 6),
               .duration = 3000,
               .distance = 9000,
               .trainingEffect = 3.2,
               .activityClass = 6.5,
               .peakEpoc = 100});
    makeFrame(true);
    presentation->getDurationView()->set(PresentationManager::ByActivity);
    presentation->getSecondaryView()->select(1); // distance
    showWindow(dayOf(2024, 5, 1), dayOf(2024, 5, 20));
    struct Step {
        PresentationManager::TrainVStat view;
        std::array<bool, 4> shown; // effect, activity class, secondary value, duration
    };
    const Step steps[] = {{PresentationManager::TimeView, {false, false, true, true}},
                          {PresentationManager::TrainingEffect, {true, true, false, false}},
                          {PresentationManager::TimeView, {false, false, true, true}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.view));
        presentation->getTrainingView()->set(step.view);
        frame->chart().layoutNow();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(frame->customAxis(i)->isVisible(), step.shown[static_cast<std::size_t>(i)])
                << "axis " << i;
            EXPECT_EQ(Norvak::Test::plotAxisOf(*frame->customAxis(i))->visible(),
                      step.shown[static_cast<std::size_t>(i)])
                << "axis " << i;
        }
        if (step.view != PresentationManager::TrainingEffect)
            continue;
        const QCPAxis* effect = Norvak::Test::plotAxisOf(*frame->customAxis(0));
        EXPECT_TRUE(effect->tickLabels());
        QStringList labels;
        for (const QString& label : effect->tickVectorLabels())
            if (!label.isEmpty())
                labels << label;
        ASSERT_GE(labels.size(), 3) << effect->tickVectorLabels().join(u'|').toStdString();
        // Round numbers from the bars' base up.
        for (const QString& label : labels) {
            bool isNumber = false;
            const int value = label.toInt(&isNumber);
            EXPECT_TRUE(isNumber && value >= 0 && value % 10 == 0) << label.toStdString();
        }
    }
    presentation->getSecondaryView()->select(0);
}

TEST_F(SelectionFrameTest, LayoutFollowsTheSize) {
    makeFrame();
    frame->resize(900, 500);
    frame->chart().layoutNow();
    QWidget& cum = frame->cumulatorChart();
    EXPECT_EQ(cum.y(), 500 - 55);
    // Plot height 413; the effect axis starts at 45 %: p1 185, p2 413.
    const QRect left = frame->findChild<QPushButton*>("btnScrollLeft")->geometry();
    const QRect right = frame->findChild<QPushButton*>("btnScrollRight")->geometry();
    EXPECT_EQ(left.top(), 180);
    EXPECT_EQ(left.height(), 226);
    EXPECT_EQ(left.left(), 70);
    EXPECT_EQ(right.top(), 180);
    EXPECT_EQ(right.left(), 900 - 70 - left.width());
    // The legend stands right of the small chart, 13 px below its top unless
    // that would put its frame's lower line off the chart.
    const auto expectLegendPlaced = [&](int height) {
        const QRect legend = frame->chart().legendRect();
        EXPECT_EQ(legend.left(), cum.x() + cum.width() + 3);
        EXPECT_EQ(legend.top(), std::min(cum.y() + 13, height - legend.height() - 2));
        EXPECT_GT(legend.top(), cum.y());
        // The frame is drawn whole: its lower line, one pixel below the
        // rectangle, is on the picture (whose last row the plot never draws).
        Norvak::Test::plotOf(frame->chart()).replot(QCustomPlot::rpImmediateRefresh);
        const QImage picture = frame->chart().grab().toImage();
        const int lower = legend.top() + legend.height();
        ASSERT_LT(lower, picture.height());
        EXPECT_EQ(picture.pixelColor(legend.center().x(), lower), QColor(Qt::black));
    };
    expectLegendPlaced(500);

    frame->resize(800, 300);
    frame->chart().layoutNow();
    EXPECT_EQ(cum.y(), 300 - 55);
    expectLegendPlaced(300);
}

// A language whose zone names are long: in the time view with time as HR
// zones the legend keeps its box whole on the chart, its lines shortened to
// the room (the three zones still told apart) with the whole name in a tip
// over each shortened one; where the chart has the room, the names stand whole.
TEST_F(SelectionFrameTest, ALegendOfLongZoneNamesKeepsItsBoxOnTheChart) {
    ASSERT_TRUE(Norvak::Test::loadLanguageFile(dir / "program", "xx",
                                               {{1905, "Training intensity zone number %d"},
                                                {1760, "Below the lowest training intensity zone"},
                                                {1758, "Above the highest training intensity zone"},
                                                {1934, "No heart rate data recorded in this log"}}));
    struct English {
        ~English() { Sw::StringManager::resetLanguage(); }
    } english;
    const QStringList wholes = {
        "No heart rate data recorded in this log", "Below the lowest training intensity zone",
        "Training intensity zone number 1",        "Training intensity zone number 2",
        "Training intensity zone number 3",        "Above the highest training intensity zone"};
    makeFrame();
    Platform::TChart& chart = frame->chart();
    struct Case {
        int width;
        bool shortened;
    };
    for (const Case& c : {Case{700, true}, Case{900, true}, Case{1900, false}}) {
        SCOPED_TRACE(c.width);
        frame->resize(c.width, 500);
        const std::vector<Norvak::Test::PaintedText> painted = Norvak::Test::paintedOnScreen(chart);
        const QStringList shown = chart.legendTexts();
        ASSERT_EQ(shown.size(), wholes.size());
        EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), wholes.size())
            << "two lines read the same";
        // The frame's right line, a pixel right of the rectangle, is on the
        // chart (whose last column the plot never draws).
        const QRect legend = chart.legendRect();
        const int right = legend.left() + legend.width();
        ASSERT_LT(right, chart.width() - 1);
        EXPECT_EQ(chart.grab().toImage().pixelColor(right, legend.center().y()), QColor(Qt::black));
        // What the legend paints, letter by letter.
        QString letters;
        for (const Norvak::Test::PaintedText& text : painted)
            if (!text.picture && legend.contains(text.rect.center().toPoint()))
                letters += text.text;
        QCustomPlot& plot = Norvak::Test::plotOf(chart);
        for (qsizetype i = 0; i < wholes.size(); ++i) {
            SCOPED_TRACE(shown[i].toStdString());
            EXPECT_TRUE(letters.contains(shown[i])) << "not painted in the legend";
            bool shortened = false;
            EXPECT_TRUE(Norvak::Test::showsName(shown[i], wholes[i], &shortened));
            // Each line of this legend is longer than its share of the room.
            EXPECT_EQ(shortened, c.shortened);
            // The tip over the line gives a shortened name whole; over a
            // whole one, the tip shown before stays.
            const QPoint at = plot.legend->item(static_cast<int>(i))->outerRect().center();
            QToolTip::showText(plot.mapToGlobal(QPoint()), QStringLiteral("before"), &plot);
            QHelpEvent help(QEvent::ToolTip, at, plot.mapToGlobal(at));
            QCoreApplication::sendEvent(&plot, &help);
            QTextDocument tip;
            tip.setHtml(QToolTip::text());
            EXPECT_EQ(tip.toPlainText(), shortened ? wholes[i] : QStringLiteral("before"));
        }
    }
}

// A resize draws each chart of the calendar once: the calendar chart at its
// new size, the small chart, which keeps its size, not at all.
TEST_F(SelectionFrameTest, AResizeDrawsEachChartOnce) {
    makeFrame();
    Norvak::Test::processFor(std::chrono::milliseconds(100));
    int calendarReplots = 0;
    int smallReplots = 0;
    QObject::connect(&Norvak::Test::plotOf(frame->chart()), &QCustomPlot::afterReplot,
                     [&] { ++calendarReplots; });
    QObject::connect(&Norvak::Test::plotOf(frame->cumulatorChart()), &QCustomPlot::afterReplot,
                     [&] { ++smallReplots; });
    for (int width : {910, 900}) {
        calendarReplots = smallReplots = 0;
        frame->resize(width, 500);
        ASSERT_TRUE(Norvak::Test::processUntil([&] { return calendarReplots > 0; }));
        Norvak::Test::processFor(std::chrono::milliseconds(100));
        EXPECT_EQ(calendarReplots, 1) << width;
        EXPECT_EQ(smallReplots, 0) << width;
        EXPECT_EQ(Norvak::Test::plotOf(frame->chart()).viewport().width(), width);
    }
}

// While another view hides the calendar in a shown window, the logs of the
// window wait: no chart adapter draws them until the calendar shows, and a
// clear in between drops them, as the window is asked for again after it.
TEST_F(SelectionFrameTest, AHiddenCalendarDrawsTheLogsWhenItShows) {
    openUser();
    storedLog({.start = calendarAt(2024, 5, 6),
               .duration = 3000,
               .zones = {300, 600, 900, 600, 300},
               .trainingEffect = 3.2,
               .peakEpoc = 100});
    storedLog({.start = calendarAt(2024, 5, 8), .duration = 2400, .trainingEffect = 2.0});
    QWidget window;
    // The window frees the frame.
    const auto owned = qScopeGuard([&] { (void)frame.release(); });
    makeFrameIn(window);
    frame->hide();
    EventSpy<TECumulatorContent> totals;
    showWindow(dayOf(2024, 5, 1), dayOf(2024, 5, 20));
    EXPECT_TRUE(frame->zoneBars()->samples().empty());
    EXPECT_TRUE(frame->activityBars()->samples().empty());
    EXPECT_TRUE(frame->trainingGraph()->samples().empty());
    EXPECT_TRUE(frame->secondaryPoints()->samples().empty());
    EXPECT_EQ(totals.count, 0);
    frame->show();
    EXPECT_EQ(frame->zoneBars()->samples().size(), 2u);
    EXPECT_EQ(frame->limitBars()->samples().size(), 2u);
    EXPECT_EQ(frame->activityBars()->samples().size(), 2u);
    EXPECT_EQ(frame->trainingGraph()->samples().size(), 2u);
    EXPECT_EQ(frame->secondaryPoints()->samples().size(), 2u);
    EXPECT_GE(totals.count, 1);

    frame->hide();
    { Sw::TValueEvent<ClearLogViews> cleared(ClearLogViews{}); }
    showWindow(dayOf(2024, 4, 1), dayOf(2024, 4, 20));
    showWindow(dayOf(2024, 5, 1), dayOf(2024, 5, 20));
    { Sw::TValueEvent<ClearLogViews> cleared(ClearLogViews{}); }
    frame->show();
    EXPECT_TRUE(frame->zoneBars()->samples().empty());
    EXPECT_TRUE(frame->trainingGraph()->samples().empty());
}

// A download publishes the whole window again for every log it stores. A
// hidden calendar waits only with the last of them, and not as a holder of
// its logs: a log deleted meanwhile goes at once, its user manager being its
// only holder, and the calendar that shows again draws the window as it is.
TEST_F(SelectionFrameTest, AHiddenCalendarLetsADeletedLogGo) {
    openUser();
    storedLog({.start = calendarAt(2024, 5, 6), .duration = 3000, .trainingEffect = 3.2});
    const std::weak_ptr<TrainingLog> deleted =
        storedLog({.start = calendarAt(2024, 5, 8), .duration = 2400, .trainingEffect = 2.0});
    storedLog({.start = calendarAt(2024, 5, 10), .duration = 1800, .trainingEffect = 1.0});
    const int id = deleted.lock()->logId()->get();
    QWidget window;
    // The window frees the frame.
    const auto owned = qScopeGuard([&] { (void)frame.release(); });
    makeFrameIn(window);
    showWindow(dayOf(2024, 5, 1), dayOf(2024, 5, 20));
    { Sw::TValueEvent<ClearLogViews> cleared(ClearLogViews{}); }
    frame->hide();
    for (int stored = 0; stored < 3; ++stored)
        Sw::TValueEvent<RefreshTimeWindow> again(RefreshTimeWindow{});
    std::erase_if(made, [&](const auto& log) { return log->logId()->get() == id; });
    { Sw::TValueEvent<LogsDeleted> gone(LogsDeleted{{id}}); }
    EXPECT_TRUE(deleted.expired());
    EXPECT_EQ(errorLog().find("use_count"), std::string::npos) << errorLog();

    frame->show();
    frame->chart().layoutNow();
    for (const auto& samples :
         {frame->zoneBars()->samples(), frame->limitBars()->samples(), frame->activityBars()->samples()}) {
        EXPECT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples.count(id), 0u);
    }
    EXPECT_EQ(frame->trainingGraph()->samples().size(), 2u);
    EXPECT_EQ(frame->trainingGraph()->samples().count(id), 0u);
    EXPECT_EQ(frame->secondaryPoints()->samples().size(), 2u);
    EXPECT_EQ(frame->secondaryPoints()->samples().count(id), 0u);
}

// --- zoom, pan and scroll ---

TEST_F(SelectionFrameTest, ZoomCommandsCentreOnTheRightClick) {
    struct Row {
        const char* item;
        double before, after;
        int level, periodType;
    };
    const std::vector<Row> rows{
        {"mnuWeek", 3.5, 3.5, 0, LogBook::EachLog},   {"mnuTwoWeeks", 7, 7, 0, LogBook::EachLog},
        {"mnuMonth", 15, 15, 1, LogBook::Week},       {"mnTwoMonths", 30, 30, 1, LogBook::Week},
        {"mnuSixMonths", 90, 90, 1, LogBook::Week},   {"mnuYear", 182, 183, 2, LogBook::Month},
        {"mnuTwoYears", 365, 365, 2, LogBook::Month}, {"mnuFourYears", 730, 730, 3, LogBook::Year},
    };
    makeFrame();
    EventSpy<TimeWindow> windows;
    int pixel = 300;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        pixel += 20;
        const double x = dates().pixelToValue(pixel);
        rightClick(QPoint(pixel, 150));
        ASSERT_EQ(activeMenu(), menu("popChart"));
        const int before = windows.count;
        action(row.item)->trigger();
        closePopup();
        EXPECT_DOUBLE_EQ(dates().minimum(), x - row.before);
        EXPECT_DOUBLE_EQ(dates().maximum(), x + row.after);
        ASSERT_EQ(windows.count, before + 1);
        expectWindow(windows.values.back(), x - row.before, x + row.after);
        EXPECT_EQ(frame->periodLevel(), row.level);
        for (GABars* bars :
             std::initializer_list<GABars*>{frame->zoneBars(), frame->limitBars(), frame->activityBars()})
            EXPECT_EQ(bars->periodType(), row.periodType);
    }
}

TEST_F(SelectionFrameTest, ARightClickMovingThreePixelsPansInsteadOfOpeningTheMenu) {
    makeFrame();
    EventSpy<TimeWindow> windows;
    for (int move : {2, 3}) {
        SCOPED_TRACE(move);
        const double min = dates().minimum();
        const int before = windows.count;
        click(Qt::RightButton, QPoint(400, 150), QPoint(400 + move, 150));
        if (move < 3) {
            EXPECT_EQ(activeMenu(), menu("popChart"));
            closePopup();
            continue;
        }
        EXPECT_EQ(activeMenu(), nullptr);
        EXPECT_LT(dates().minimum(), min); // dragged right: earlier dates
        ASSERT_EQ(windows.count, before + 1);
        expectWindow(windows.values.back(), dates().minimum(), dates().maximum());
        EXPECT_DOUBLE_EQ(frame->rangeStart(), dates().minimum());
    }
}

TEST_F(SelectionFrameTest, ALeftDragOfMoreThanThirtyPixelsScrollsHalfAWindow) {
    struct Row {
        int drag;
        double shift; // in windows
    };
    makeFrame();
    EventSpy<TimeWindow> windows;
    for (const Row row : {Row{30, 0.0}, Row{-30, 0.0}, Row{31, -0.5}, Row{-31, 0.5}}) {
        SCOPED_TRACE(row.drag);
        const double min = dates().minimum();
        const double max = dates().maximum();
        const int before = windows.count;
        click(Qt::LeftButton, QPoint(400, 150), QPoint(400 + row.drag, 150));
        if (row.shift == 0.0) {
            EXPECT_FALSE(frame->charter()->scrolling());
            EXPECT_EQ(windows.count, before);
            EXPECT_EQ(dates().minimum(), min);
            continue;
        }
        EXPECT_TRUE(frame->charter()->scrolling());
        ASSERT_TRUE(waitForScrollEnd(windows, before + 1));
        ASSERT_EQ(windows.count, before + 1);
        expectShownWindow(windows);
        const double span = max - min;
        const TimeWindow& w = windows.values.back();
        EXPECT_NEAR(Sw::TimeTypeToDateTime(w.start), min + row.shift * span, span * 0.01);
        EXPECT_NEAR(Sw::TimeTypeToDateTime(w.end), max + row.shift * span, span * 0.01);
        EXPECT_NEAR(frame->rangeStart(), Sw::TimeTypeToDateTime(w.start), 1e-6);
    }
}

TEST_F(SelectionFrameTest, HiddenScrollButtonsScrollThreeQuartersOfAWindow) {
    makeFrame();
    EventSpy<TimeWindow> windows;
    for (auto [name, direction] : {std::pair{"btnScrollLeft", -1.0}, std::pair{"btnScrollRight", 1.0}}) {
        SCOPED_TRACE(name);
        const double min = dates().minimum();
        const double max = dates().maximum();
        const int before = windows.count;
        frame->findChild<QPushButton*>(QLatin1String(name))->click();
        ASSERT_TRUE(waitForScrollEnd(windows, before + 1));
        expectShownWindow(windows);
        const double centre = (Sw::TimeTypeToDateTime(windows.values.back().start) +
                               Sw::TimeTypeToDateTime(windows.values.back().end)) /
                              2;
        const double target = direction < 0 ? min - 0.25 * (max - min) : max + 0.25 * (max - min);
        EXPECT_NEAR(centre, target, (max - min) * 0.01);
    }
}

// --- the time window ---

TEST_F(SelectionFrameTest, OwnEchoIsIgnoredAndAnOutsideWindowShowsOneSecondEarlier) {
    makeFrame();
    const double start = dayOf(2024, 3, 4) + 0.25;
    const double end = dayOf(2024, 3, 20);
    frame->SetTimeRange(start, end);
    EXPECT_DOUBLE_EQ(frame->rangeStart(), start);
    EXPECT_DOUBLE_EQ(dates().minimum(), start);

    selection->setWindow(calendarAt(2024, 5, 1, 0), calendarAt(2024, 5, 15, 0));
    const double shownStart = dayOf(2024, 5, 1) - ONE_SECOND;
    EXPECT_DOUBLE_EQ(frame->rangeStart(), shownStart);
    EXPECT_DOUBLE_EQ(frame->rangeEnd(), dayOf(2024, 5, 15));
    EXPECT_DOUBLE_EQ(dates().minimum(), shownStart);
    EXPECT_DOUBLE_EQ(dates().maximum(), dayOf(2024, 5, 15));
    EXPECT_EQ(frame->charter()->level(), TLogBookCharter::Days);
}

TEST_F(SelectionFrameTest, ALeftDoubleClickOnAWeekBarShowsThatWeek) {
    openUser();
    // Wednesday 2024-05-15; its week starts on Monday the 13th.
    storedLog({.start = calendarAt(2024, 5, 15), .duration = 3600});
    storedLog({.start = calendarAt(2024, 4, 2), .duration = 1800});
    makeFrame();
    showWindow(dayOf(2024, 3, 1), dayOf(2024, 6, 30));
    // Weekly bars.
    rightClick(QPoint(static_cast<int>(std::lround(dates().valueToPixel(dayOf(2024, 5, 1)))), 150));
    action("mnTwoMonths")->trigger();
    closePopup();
    ASSERT_EQ(frame->zoneBars()->periodType(), LogBook::Week);
    EventSpy<TimeWindow> windows;
    const double monday = dayOf(2024, 5, 13);
    QTest::mouseDClick(framePlot(), Qt::LeftButton, {}, barPixel(monday, 3600));
    closePopup();
    EXPECT_DOUBLE_EQ(dates().minimum(), monday - ONE_SECOND);
    EXPECT_DOUBLE_EQ(dates().maximum(), monday + 7);
    ASSERT_GE(windows.count, 1);
    expectWindow(windows.values.back(), monday - ONE_SECOND, monday + 7);
    // The charter's own grouping for a week; the zoom level stays.
    EXPECT_EQ(frame->charter()->level(), TLogBookCharter::ShortDays);
    EXPECT_EQ(frame->zoneBars()->periodType(), LogBook::EachLog);
    EXPECT_EQ(frame->periodLevel(), 1);
}

TEST_F(SelectionFrameTest, ARightDoubleClickOnAMonthBarShowsWhatTheBarsHold) {
    openUser();
    storedLog({.start = calendarAt(2024, 1, 10), .duration = 3600});
    storedLog({.start = calendarAt(2024, 3, 20), .duration = 3600});
    makeFrame();
    showWindow(dayOf(2023, 12, 1), dayOf(2024, 5, 1));
    rightClick(QPoint(static_cast<int>(std::lround(dates().valueToPixel(dayOf(2024, 2, 15)))), 150));
    action("mnuYear")->trigger();
    closePopup();
    ASSERT_EQ(frame->zoneBars()->periodType(), LogBook::Month);
    EventSpy<TimeWindow> windows;
    QTest::mouseDClick(framePlot(), Qt::RightButton, {}, barPixel(dayOf(2024, 3, 1), 3600));
    closePopup();
    ASSERT_GE(windows.count, 1);
    const TimeWindow& w = windows.values.back();
    // The month bars stand at the first days of January and March.
    EXPECT_EQ(w.start.year, 2024);
    EXPECT_EQ(w.start.month, 1);
    EXPECT_EQ(w.end.year, 2024);
    EXPECT_EQ(w.end.month, 3);
    EXPECT_FALSE(dates().automatic());
    expectWindow(w, dates().minimum(), dates().maximum());
    EXPECT_DOUBLE_EQ(frame->rangeStart(), dates().minimum());
}

TEST_F(SelectionFrameTest, OpenFromThePeriodMenuGoesOneGroupingFiner) {
    struct Row {
        const char* zoom;
        double barDate;
        int level;
    };
    openUser();
    storedLog({.start = calendarAt(2024, 5, 15), .duration = 3600});
    const std::vector<Row> rows{{"mnuFourYears", dayOf(2024, 1, 1), 2},
                                {"mnuSixMonths", dayOf(2024, 5, 13), 0}};
    makeFrame();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zoom);
        showWindow(dayOf(2024, 4, 1), dayOf(2024, 6, 30));
        rightClick(QPoint(static_cast<int>(std::lround(dates().valueToPixel(dayOf(2024, 5, 15)))), 150));
        action(row.zoom)->trigger();
        closePopup();
        QTest::mousePress(framePlot(), Qt::RightButton, {}, barPixel(row.barDate, 3600));
        ASSERT_EQ(activeMenu(), menu("popTimeRange"));
        QTest::mouseRelease(framePlot(), Qt::RightButton, {}, barPixel(row.barDate, 3600));
        const double start = frame->rangeStart();
        const double end = frame->rangeEnd();
        EXPECT_DOUBLE_EQ(start, row.barDate);
        EXPECT_EQ(action("mnuGoToTimeRange")->text(), dateText(start) + " - " + dateText(end));
        action("mnuGoToTimeRange")->trigger();
        closePopup();
        EXPECT_DOUBLE_EQ(dates().minimum(), start);
        EXPECT_DOUBLE_EQ(dates().maximum(), end);
        EXPECT_EQ(frame->periodLevel(), row.level);
        EXPECT_EQ(frame->zoneBars()->periodType(), row.level == 0 ? LogBook::EachLog : row.level);
    }
    // After a week zoom there are no period bars; the menu opened by hand keeps level 0.
    rightClick(QPoint(400, 150));
    action("mnuWeek")->trigger();
    closePopup();
    frame->ShowTimeRangeMenu(dayOf(2024, 5, 13), dayOf(2024, 5, 20));
    action("mnuGoToTimeRange")->trigger();
    closePopup();
    EXPECT_EQ(frame->periodLevel(), 0);
}

// --- one log ---

TEST_F(SelectionFrameTest, OpenLogAsksForItsDetails) {
    openUser();
    const auto log = storedLog({.start = calendarAt(2024, 5, 15), .duration = 3600});
    makeFrame();
    showWindow(dayOf(2024, 5, 10), dayOf(2024, 5, 20));
    EventSpy<LogDetailsData> details;
    QTest::mousePress(framePlot(), Qt::RightButton, {}, barPixel(dayOf(2024, 5, 15) + 8.0 / 24, 3600));
    ASSERT_EQ(activeMenu(), menu("popOneLog"));
    QTest::mouseRelease(framePlot(), Qt::RightButton, {}, barPixel(dayOf(2024, 5, 15) + 8.0 / 24, 3600));
    EXPECT_EQ(frame->menuLogId(), log->logId()->get());
    action("mnuOpen")->trigger();
    closePopup();
    ASSERT_EQ(details.count, 1);
    EXPECT_EQ(details.values[0].logId, log->logId()->get());
}

TEST_F(SelectionFrameTest, RecyleLogAsksWhenDeletionsAreConfirmed) {
    struct Row {
        const char* what;
        bool confirm;
        QMessageBox::StandardButton answer;
        bool recycled;
    };
    const std::vector<Row> rows{{"confirmed", true, QMessageBox::Ok, true},
                                {"cancelled", true, QMessageBox::Cancel, false},
                                {"not asked", false, QMessageBox::NoButton, true}};
    // What the program-state controller does on a refresh of the log views.
    EventSpy<RefreshLogViews> refresh([](const RefreshLogViews&) {
        SwToolkit::TValueEvent<ClearLogViews> cleared(ClearLogViews{});
        SwToolkit::TValueEvent<RefreshTimeWindow> again(RefreshTimeWindow{});
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        openUser();
        users->getConfirmDeletions().set(row.confirm);
        const auto log = storedLog({.start = calendarAt(2024, 5, 15), .duration = 3600});
        const int id = log->logId()->get();
        makeFrame();
        showWindow(dayOf(2024, 5, 10), dayOf(2024, 5, 20));
        const QPoint bar = barPixel(dayOf(2024, 5, 15) + 8.0 / 24, 3600);
        ASSERT_EQ(frame->zoneBars()->samples().count(id), 1u);
        EventSpy<LogsRecycled> recycled;
        QTest::mousePress(framePlot(), Qt::RightButton, {}, bar);
        ASSERT_EQ(activeMenu(), menu("popOneLog"));
        QTest::mouseRelease(framePlot(), Qt::RightButton, {}, bar);
        Norvak::Test::Answer answer;
        answer.button = row.answer;
        if (row.confirm)
            answer.arm();
        action("mnuDeleteLog")->trigger();
        closePopup();
        EXPECT_EQ(answer.answered, row.confirm);
        if (row.confirm) {
            EXPECT_EQ(answer.caption, "Confirm delete");
            EXPECT_EQ(answer.text, "Are you sure you want to send log to the recycle bin?");
            // Over the window that asked.
            EXPECT_EQ(answer.owner, frame->window());
        }
        EXPECT_EQ(recycled.count, row.recycled ? 1 : 0);
        EXPECT_EQ(log->recycledState()->get(), row.recycled ? 1 : 0);
        EXPECT_EQ(frame->zoneBars()->samples().count(id), row.recycled ? 0u : 1u);
        frame->chart().layoutNow();
        EXPECT_EQ(frame->chart().seriesAt(bar) != nullptr, !row.recycled);
        frame.reset();
    }
}

// --- the date picker ---

TEST_F(SelectionFrameTest, DatePickerTakesEnterAndLetsEscapeAndFocusLossGo) {
    enum class How { Enter, Escape, FocusLoss, Pick };
    makeFrame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
    auto* other = new QLineEdit(frame.get());
    other->setGeometry(0, 0, 50, 20);
    other->show();
    auto* panel = frame->findChild<QWidget*>("pnlDatePic");
    auto* picker = frame->findChild<QDateEdit*>("dateFrom");
    ASSERT_TRUE(panel && picker);
    EXPECT_TRUE(picker->calendarPopup());
    EXPECT_TRUE(panel->isHidden());
    EventSpy<TimeWindow> windows;
    for (How how : {How::Enter, How::Escape, How::FocusLoss, How::Pick}) {
        SCOPED_TRACE(static_cast<int>(how));
        rightClick(QPoint(500, 200));
        ASSERT_EQ(activeMenu(), menu("popChart"));
        action("mnuGoTo")->trigger();
        closePopup();
        ASSERT_FALSE(panel->isHidden());
        EXPECT_EQ(picker->date(), QDate::currentDate());
        const int before = windows.count;
        const double centre = (dates().minimum() + dates().maximum()) / 2;
        switch (how) {
        case How::Enter:
            QTest::keyClick(picker, Qt::Key_Return);
            break;
        case How::Escape:
            QTest::keyClick(picker, Qt::Key_Escape);
            break;
        case How::FocusLoss:
            // The closed menu may have taken the window's activation along.
            QApplication::setActiveWindow(frame.get());
            picker->setFocus();
            ASSERT_TRUE(Norvak::Test::processUntil([&] { return picker->hasFocus(); }));
            other->setFocus();
            break;
        case How::Pick:
            picker->setDate(QDate(2023, 6, 15));
            break;
        }
        EXPECT_TRUE(panel->isHidden());
        const bool scrolls = how == How::Enter || how == How::Pick;
        EXPECT_EQ(frame->charter()->scrolling(), scrolls);
        if (!scrolls)
            continue;
        const double target = how == How::Enter ? Sw::Now() : dayOf(2023, 6, 15);
        EXPECT_NEAR(frame->goToDate(), target, 1.0);
        ASSERT_TRUE(waitForScrollEnd(windows, before + 1));
        ASSERT_EQ(windows.count, before + 1);
        expectShownWindow(windows);
        // The animation stops within a hundredth of the way.
        const TimeWindow& w = windows.values.back();
        EXPECT_NEAR((Sw::TimeTypeToDateTime(w.start) + Sw::TimeTypeToDateTime(w.end)) / 2, frame->goToDate(),
                    std::abs(frame->goToDate() - centre) * 0.01 + 1e-3);
    }
}

// --- the training-effect shares ---

// Ten years from late November of a log's year, grouped by years: the year
// that began before the window still shows its bar and its distance point,
// at the window's start, where the training-effect view shows the log too.
TEST_F(SelectionFrameTest, AYearBegunBeforeTheWindowShowsItsBarAndPointAtTheStart) {
    showTenYearsOfDistances();
    ASSERT_EQ(frame->zoneBars()->periodType(), LogBook::Year);
    frame->chart().layoutNow();
    const QImage image = frame->chart().grab().toImage();
    const int left = static_cast<int>(std::lround(dates().valueToPixel(dates().minimum())));

    // The bar of 2016: all of its hour without heart-rate data.
    const QColor noHrData = Platform::fromWinColour(15124660);
    const int barMiddle = static_cast<int>(std::lround(durations().valueToPixel(1800)));
    EXPECT_EQ(image.pixelColor(left + 3, barMiddle).name(), noHrData.name());
    int index = -1;
    Platform::TChartSeries* bar = frame->chart().seriesAt(QPoint(left + 3, barMiddle), &index);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Sw::DateTimeToTimeType(bar->point(index).x).year, 2016);

    // Its point of 10 km on the distance axis, at the same place.
    Platform::TChartSeries& points = *frame->secondaryPoints()->element().series(LogBook::Year);
    ASSERT_TRUE(points.isActive());
    int year2016 = -1;
    for (int i = 0; i < points.count(); ++i)
        if (Sw::DateTimeToTimeType(points.point(i).x).year == 2016)
            year2016 = i;
    ASSERT_GE(year2016, 0);
    const int pointY =
        static_cast<int>(std::lround(frame->customAxis(2)->valueToPixel(points.point(year2016).y)));
    EXPECT_EQ(image.pixelColor(left + 2, pointY).name(), Platform::fromWinColour(0x00D5D5).name());

    // Bar and point stand whole at the window's first day, as wide as those
    // of 2026, the point clear of the axis lines at the plot's edge.
    const double year2026 = dayOf(2026, 1, 1);
    const int right = static_cast<int>(std::lround(dates().valueToPixel(year2026)));
    // Smoothed edges: a pixel either way.
    EXPECT_NEAR(runWidth(image, QPoint(left, barMiddle)), runWidth(image, QPoint(right, barMiddle)), 1);
    EXPECT_EQ(image.pixelColor(right, barMiddle).name(), noHrData.name());
    const QColor pointColour = Platform::fromWinColour(GASecondaryViewPoint::POINT_COLOUR);
    const int reach = GASecondaryViewPoint::POINTER_SIZE + 3;
    const int later = pointOfYear(points, 2026);
    ASSERT_GE(later, 0);
    const int whole = pixelsOf(image, pointPixel(points, later), pointColour, reach);
    EXPECT_GT(whole, 0);
    EXPECT_NEAR(pixelsOf(image, QPoint(left, pointY), pointColour, reach), whole, MARK_ROW);
    const QRect plot = frame->chart().plotRect();
    EXPECT_GT(left - MARK_EXTENT, plot.left());
}

// A year begun before the window stands at its first day when the window
// shows enough of it. Four years from 5 December 2026 showed so little of
// 2026 that its bar stood right over the label of 2027 (and on the bar of
// 2027 where that year had logs); from 1 January 2027 (as the history strip
// and a year's double click ask for it, a second before that day) the year
// before showed nothing of its own, yet its bar stood on the bar of 2027.
// Each bar stands over the label of the year it counts, and only that one.
TEST_F(SelectionFrameTest, AYearsBarStandsOverItsOwnYearsLabel) {
    struct Case {
        const char* what;
        double start;
        std::vector<SwToolkit::time_type> logs;
        std::vector<int> drawn;
    };
    const std::vector<SwToolkit::time_type> logs = {calendarAt(2026, 12, 10), calendarAt(2027, 1, 2),
                                                    calendarAt(2028, 6, 15)};
    const Case cases[] = {
        {"from 1 October", dayOf(2026, 10, 1), logs, {2026, 2027, 2028}},
        {"from 5 December", dayOf(2026, 12, 5), {calendarAt(2026, 12, 10), calendarAt(2028, 6, 15)}, {2028}},
        {"from 5 December with logs in 2027", dayOf(2026, 12, 5), logs, {2027, 2028}},
        {"from 1 January", dayOf(2027, 1, 1), logs, {2027, 2028}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openUser();
        for (const SwToolkit::time_type& start : c.logs)
            storedLog({.start = start, .duration = 3600});
        makeFrame();
        // As wide as the main window gives it on a laptop's screen.
        frame->resize(1200, 500);
        showWindow(c.start, c.start + 4 * 365);
        ASSERT_EQ(frame->zoneBars()->periodType(), LogBook::Year);
        frame->chart().layoutNow();
        const QRect plot = frame->chart().plotRect();
        // The year labels below the plot.
        std::vector<Norvak::Test::PaintedText> years;
        for (const Norvak::Test::PaintedText& text : Norvak::Test::paintedOnScreen(frame->chart())) {
            bool number = false;
            text.text.toInt(&number);
            if (number && text.text.size() == 4 && text.rect.top() >= plot.bottom() - 1)
                years.push_back(text);
        }
        ASSERT_FALSE(years.empty());
        std::vector<int> drawn;
        for (int e = 0; e < frame->zoneBars()->elementCount(); ++e) {
            const Platform::TChartSeries& bars = *frame->zoneBars()->element(e)->series(LogBook::Year);
            ASSERT_TRUE(bars.isActive());
            for (int i = 0; i < bars.count(); ++i) {
                const double at = bars.drawnX(i);
                if (bars.point(i).y <= 0 || at < dates().minimum() || at > dates().maximum())
                    continue;
                const int year = Sw::DateTimeToTimeType(bars.point(i).x).year;
                SCOPED_TRACE(year);
                drawn.push_back(year);
                const double middle = dates().valueToPixel(at);
                const double half = TLogBookBarElement::PERIOD_BAR_WIDTH / 2.0;
                int under = 0;
                for (const Norvak::Test::PaintedText& label : years) {
                    if (label.rect.right() < middle - half || label.rect.left() > middle + half)
                        continue;
                    EXPECT_EQ(label.text, QString::number(year));
                    ++under;
                }
                EXPECT_EQ(under, 1);
            }
        }
        std::sort(drawn.begin(), drawn.end());
        drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
        EXPECT_EQ(drawn, c.drawn);
        frame.reset();
    }
}

// The first line of the label that names the period of `type` begun at `start`.
QString periodLabel(int type, double start) {
    const Sw::time_type t = Sw::DateTimeToTimeType(start);
    const QDate date(t.year, t.month, t.day);
    switch (type) {
    case LogBook::Week:
        return QString::number(date.weekNumber());
    case LogBook::Month:
        return QLocale().toString(date, QStringLiteral("MMM"));
    default:
        return QString::number(date.year());
    }
}

// Each bar drawn stands over the label of the period it counts, also the
// bar of a period begun before the window, drawn at its first day: four
// years from noon on 1 January (as a right click at noon on 1 January two
// years later gives them), a year from 2 January, two months from a
// Monday in December. Such a bar once stood at the window's edge with no
// label under it.
TEST_F(SelectionFrameTest, EachBarDrawnStandsOverItsLabel) {
    struct Case {
        const char* what;
        double rightClickAt;
        const char* submenu;
        const char* item;
        int periodType;
        double expectedStart;
        std::vector<SwToolkit::time_type> logs;
    };
    const double noon = 0.5;
    const Case cases[] = {
        {"four years from 1 January",
         dayOf(2027, 1, 1) + noon,
         "mnuYears",
         "mnuFourYears",
         LogBook::Year,
         dayOf(2025, 1, 1) + noon,
         {calendarAt(2025, 3, 10), calendarAt(2026, 6, 1), calendarAt(2028, 6, 15)}},
        {"a year from 2 January",
         dayOf(2026, 7, 3) + noon,
         "mnuYears",
         "mnuYear",
         LogBook::Month,
         dayOf(2026, 1, 2) + noon,
         {calendarAt(2026, 1, 20), calendarAt(2026, 3, 5), calendarAt(2026, 12, 1)}},
        {"two months from Monday 8 December",
         dayOf(2026, 1, 7) + noon,
         "mnuMonths",
         "mnTwoMonths",
         LogBook::Week,
         dayOf(2025, 12, 8) + noon,
         {calendarAt(2025, 12, 10), calendarAt(2025, 12, 20), calendarAt(2026, 1, 5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openUser();
        for (const SwToolkit::time_type& start : c.logs)
            storedLog({.start = start, .duration = 3600});
        makeFrame();
        // As wide as the main window gives it on a laptop's screen.
        frame->resize(1200, 500);
        frame->chart().layoutNow();
        zoomWithTheMenu(c.rightClickAt, c.submenu, c.item);
        ASSERT_EQ(frame->zoneBars()->periodType(), c.periodType);
        // The click's pixel lies within half an hour of noon.
        ASSERT_NEAR(dates().minimum(), c.expectedStart, 1.0 / 48);

        const std::vector<Norvak::Test::PaintedText> labels = Norvak::Test::tickLabelsOf(
            Norvak::Test::paintedOnScreen(frame->chart()), *Norvak::Test::plotAxisOf(dates()));
        Norvak::Test::expectABlankApart(labels, Qt::Horizontal);
        int atTheStart = 0;
        for (int e = 0; e < frame->zoneBars()->elementCount(); ++e) {
            const Platform::TChartSeries& bars = *frame->zoneBars()->element(e)->series(c.periodType);
            ASSERT_TRUE(bars.isActive());
            for (int i = 0; i < bars.count(); ++i) {
                const double at = bars.drawnX(i);
                if (bars.point(i).y <= 0 || at < dates().minimum() || at > dates().maximum())
                    continue;
                const QString name = periodLabel(c.periodType, bars.point(i).x);
                SCOPED_TRACE(name.toStdString());
                atTheStart += at == dates().minimum() ? 1 : 0;
                const double middle = dates().valueToPixel(at);
                const double half = TLogBookBarElement::PERIOD_BAR_WIDTH / 2.0;
                std::vector<QString> under;
                for (const Norvak::Test::PaintedText& label : labels)
                    if (label.rect.right() >= middle - half && label.rect.left() <= middle + half)
                        under.push_back(label.text.section(QLatin1Char('\n'), 0, 0));
                EXPECT_EQ(under, std::vector<QString>{name});
            }
        }
        // The period begun before the window is drawn at its start.
        EXPECT_EQ(atTheStart, 1);
        frame.reset();
    }
}

// A click on the distance point at the window's first day, where the year
// begun before the window draws it, reaches that point; resting there shows
// its tip.
TEST_F(SelectionFrameTest, TheDistancePointAtTheWindowsFirstDayAnswersTheMouse) {
    showTenYearsOfDistances();
    Platform::TChartSeries& points = *frame->secondaryPoints()->element().series(LogBook::Year);
    ASSERT_TRUE(points.isActive());
    const int year2016 = pointOfYear(points, 2016);
    ASSERT_GE(year2016, 0);
    const QPoint at = pointPixel(points, year2016);
    ASSERT_EQ(at.x(), static_cast<int>(std::lround(dates().valueToPixel(dates().minimum()))));

    int clicked = -1;
    int clicks = 0;
    const QMetaObject::Connection listening = QObject::connect(&points, &Platform::TChartSeries::pointClicked,
                                                               [&](int index, const Platform::TChartMouse&) {
                                                                   clicked = index;
                                                                   ++clicks;
                                                               });
    QTest::mouseClick(framePlot(), Qt::LeftButton, {}, at);
    QObject::disconnect(listening);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clicked, year2016);

    QTest::mouseMove(framePlot(), at);
    ASSERT_TRUE(
        Norvak::Test::processUntil([&] { return !frame->charter()->marksTip()->shownText().isEmpty(); }));
    const QString tip = frame->charter()->marksTip()->shownText();
    EXPECT_TRUE(tip.startsWith("2016\n")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("10 km")) << tip.toStdString();
}

// The greatest distance of the window and a distance of 0 stand whole at
// the ends of the distance axis, as a point between them does.
TEST_F(SelectionFrameTest, DistancePointsAtTheEndsOfTheirAxisStandWhole) {
    openUser();
    storedLog({.start = calendarAt(2024, 5, 3), .distance = 12000});
    storedLog({.start = calendarAt(2024, 5, 6), .distance = 6000});
    storedLog({.start = calendarAt(2024, 5, 9), .distance = 0});
    makeFrame();
    presentation->getSecondaryView()->select(1); // distance
    showWindow(dayOf(2024, 5, 1), dayOf(2024, 5, 12));
    Platform::TChartSeries& points = *frame->secondaryPoints()->element().current();
    ASSERT_TRUE(points.isActive());
    ASSERT_EQ(points.count(), 3);
    ASSERT_EQ(secondaryAxis().maximum(), points.point(0).y);
    const QImage image = frame->chart().grab().toImage();
    const QColor pointColour = Platform::fromWinColour(GASecondaryViewPoint::POINT_COLOUR);
    const int reach = GASecondaryViewPoint::POINTER_SIZE + 3;
    const int middle = pixelsOf(image, pointPixel(points, 1), pointColour, reach);
    EXPECT_GT(middle, 0);
    const QRect plot = frame->chart().plotRect();
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        const QPoint at = pointPixel(points, i);
        EXPECT_NEAR(pixelsOf(image, at, pointColour, reach), middle, MARK_ROW);
        const QPoint extent(MARK_EXTENT, MARK_EXTENT);
        EXPECT_TRUE(plot.contains(QRect(at - extent, at + extent)));
    }
}

TEST_F(SelectionFrameTest, ClassSharesFollowTheWindowMovedElsewhere) {
    openUser();
    const std::vector<std::pair<double, double>> logs{{1.5, 600},  {2.5, 1200}, {3.2, 1800},
                                                      {4.1, 2400}, {5.0, 3000}, {2.0, 900}};
    int day = 1;
    for (auto [effect, seconds] : logs)
        storedLog({.start = calendarAt(2024, 5, day++ * 3),
                   .duration = seconds,
                   .trainingEffect = effect,
                   .activityClass = 5});
    makeFrame(false);
    Platform::TBarSeries& cum = frame->cumulatorSeries();
    const std::vector<std::pair<double, double>> windows{{dayOf(2024, 5, 1), dayOf(2024, 5, 20)},
                                                         {dayOf(2024, 5, 8), dayOf(2024, 5, 20)},
                                                         {dayOf(2024, 5, 1), dayOf(2024, 5, 10)}};
    for (auto [start, end] : windows) {
        showWindow(start, end);
        const TECumulatorContent totals = frame->trainingGraph()->totals();
        double sum = 0;
        for (int i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(cum.point(i).x, totals.seconds[i]) << i;
            sum += totals.seconds[i];
        }
        EXPECT_GT(sum, 0.0);
    }
    // From the 8th: the logs of the 9th, 12th, 15th and 18th.
    showWindow(dayOf(2024, 5, 8), dayOf(2024, 5, 20));
    const std::vector<double> expected{0, 900, 1800, 2400, 3000};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cum.point(i).x, expected[static_cast<std::size_t>(i)]) << i;
    // The tip names the class and its share.
    EXPECT_EQ(cum.markText(2, Platform::TChartSeries::MarkStyle::Label),
              "Improving " + Platform::formatFloat(1800.0 / 8100.0 * 100, "##0 %"));
}

} // namespace
