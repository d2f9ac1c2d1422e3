#include "common/chartaccess.h"
#include "ui/charts/ttfrahistory.h"

#include "calendarlogfixture.h"
#include "common/localclock.h"
#include "mainwindowfixture.h"
#include "managers/selectionmanager.h"
#include "platform/wincolour.h"
#include "toolkit/clock.h"
#include "ui/charts/logbookbase.h"
#include "ui/charts/logbookcharter.h"
#include "ui/main/mainform.h"

#include <QDate>
#include <QImage>
#include <QLabel>
#include <QRegion>
#include <QScopeGuard>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
namespace Sw = Norvak::SwToolkit;
using Sw::time_type;
using Sw::TSingleton;

time_type stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return time_type{static_cast<int16_t>(y),
                     static_cast<int16_t>(mo),
                     static_cast<int16_t>(d),
                     static_cast<int16_t>(h),
                     static_cast<int16_t>(mi),
                     static_cast<int16_t>(s),
                     0};
}

Sw::TDateTime date(int y, int mo, int d) {
    return Sw::TimeTypeToDateTime(stamp(y, mo, d));
}

QString shortDate(Sw::TDateTime day) {
    const time_type t = Sw::DateTimeToTimeType(day);
    return QLocale().toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat);
}

// "Today" is 15 June 2024, 10:00 for every test.
const Sw::TDateTime TODAY = date(2024, 6, 15);

class HistoryTest : public Norvak::Test::CalendarLogTest {
protected:
    void SetUp() override {
        CalendarLogTest::SetUp();
        Sw::setClock(&m_clock);
        selection = TSingleton<SelectionManager>::instance();
        ASSERT_NE(selection, nullptr);
        openUser();
    }

    void TearDown() override {
        frame.reset();
        Sw::setClock(nullptr);
        CalendarLogTest::TearDown();
    }

    // The frame as the main window makes it, shown at a known width.
    void makeFrame() {
        frame = std::make_unique<TTfraHistory>();
        frame->resize(800, TTfraHistory::FRAME_HEIGHT);
        frame->InitChart();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
        frame->ChartHistory->layoutNow();
    }

    std::shared_ptr<TrainingLog> createLog(const time_type& start, double trainingEffect = 0.0) {
        NewLogHeader header;
        header.startTime = start;
        header.trainingEffect = trainingEffect;
        auto log = users->createLog(header);
        EXPECT_NE(log, nullptr);
        return log;
    }

    Platform::TChartAxis& dates() const { return frame->ChartHistory->bottomAxis(); }
    QWidget* plot() const { return &Norvak::Test::plotOf(*frame->ChartHistory); }
    int pixelOf(double day) const { return static_cast<int>(std::lround(dates().valueToPixel(day))); }
    // The plot's middle row, where the lines can be gripped.
    int row() const { return plot()->height() / 2; }
    Platform::TChartSeries& perLog() const { return *frame->descriptorBar()->element().series(4); }

    // Grips a line at its pixel and drops it at `to`, as a person drags.
    void drag(const Platform::TColorLineTool& line, int to) {
        const QPoint from(pixelOf(line.value()), row());
        QTest::mousePress(plot(), Qt::LeftButton, {}, from);
        QTest::mouseMove(plot(), QPoint((from.x() + to) / 2, row()));
        QTest::mouseMove(plot(), QPoint(to, row()));
        QTest::mouseRelease(plot(), Qt::LeftButton, {}, QPoint(to, row()));
    }
    // The pixel whose value lies nearest to 15:00 of the day.
    int pixelAtThree(double day) const { return pixelOf(day + 15.0 / 24.0); }

    int publications() const { return m_windows; }

    Norvak::Test::LocalClock m_clock{stamp(2024, 6, 15, 10)};
    SelectionManager* selection = nullptr;
    std::unique_ptr<TTfraHistory> frame;

private:
    void onWindow(const TimeWindowEvent&) { ++m_windows; }
    int m_windows = 0;

protected:
    Sw::TValueEventObserverProxy<HistoryTest, TimeWindowEvent> windowSpy{this, &HistoryTest::onWindow};
};

TEST_F(HistoryTest, InitChartShowsTheLastFourteenDaysInOnePublication) {
    makeFrame();
    EXPECT_EQ(publications(), 1);
    EXPECT_EQ(selection->getStartTime()->get(), stamp(2024, 6, 1));
    EXPECT_EQ(selection->getEndTime()->get(), stamp(2024, 6, 16));
    EXPECT_EQ(frame->toolStart->value(), TODAY - 14);
    EXPECT_EQ(frame->toolEnd->value(), TODAY + 1);
    EXPECT_EQ(frame->charter()->m_dragScroll, false);
    EXPECT_EQ(frame->charter()->m_dragZoom, false);
    EXPECT_EQ(frame->height(), 128);
    // No logs: a month back and a day on.
    EXPECT_EQ(dates().minimum(), TODAY - 30);
    EXPECT_EQ(dates().maximum(), TODAY + 1);
    EXPECT_EQ(perLog().count(), 0);
}

TEST_F(HistoryTest, LogsWidenTheAxisAndStandAsBarsOfTheirTrainingEffect) {
    makeFrame();
    // A log 100 days old widens the axis to four days before its date; one
    // made with training effect 0 has a bar of height 0.
    createLog(stamp(2024, 3, 7, 18, 30), 3.5);
    createLog(stamp(2024, 6, 10, 7), 0.0);
    EXPECT_EQ(dates().minimum(), date(2024, 3, 7) - 4);
    EXPECT_EQ(dates().maximum(), TODAY + 1);
    ASSERT_EQ(perLog().count(), 2);
    EXPECT_DOUBLE_EQ(perLog().point(0).x, Sw::TimeTypeToDateTime(stamp(2024, 3, 7, 18, 30)));
    EXPECT_EQ(perLog().point(0).y, 3.5);
    EXPECT_EQ(perLog().point(1).y, 0.0);
    EXPECT_EQ(frame->ChartHistory->leftAxis().minimum(), 0.0);
    EXPECT_EQ(frame->ChartHistory->leftAxis().maximum(), 5.0);
    // A log after today widens the other end.
    createLog(stamp(2024, 7, 1, 9), 1.0);
    EXPECT_EQ(dates().maximum(), date(2024, 7, 1) + 4);
    // The band right of the window reaches the new axis end.
    EXPECT_EQ(frame->ToolBandRight->startValue(), date(2024, 7, 1) + 4);
}

TEST_F(HistoryTest, RecycledLogsHaveNoBarUntilRestored) {
    makeFrame();
    auto kept = createLog(stamp(2024, 6, 3, 8), 2.0);
    auto binned = createLog(stamp(2024, 6, 5, 8), 4.0);
    ASSERT_EQ(perLog().count(), 2);
    const int binnedId = binned->logId()->get();
    { Sw::TValueEvent<LogsRecycled> recycled(LogsRecycled{{binnedId}}); }
    ASSERT_EQ(perLog().count(), 1);
    EXPECT_EQ(perLog().point(0).y, 2.0);
    { Sw::TValueEvent<LogsRestored> restored(LogsRestored{{binnedId}}); }
    ASSERT_EQ(perLog().count(), 2);
    EXPECT_EQ(perLog().point(1).y, 4.0);
}

// While another view hides the strip in a shown window, new logs wait: the
// bars are drawn again once, when the strip shows.
TEST_F(HistoryTest, AHiddenStripDrawsTheLogsWhenItShows) {
    QWidget window;
    frame = std::make_unique<TTfraHistory>(&window);
    // The window frees the frame.
    const auto owned = qScopeGuard([&] { (void)frame.release(); });
    frame->resize(800, TTfraHistory::FRAME_HEIGHT);
    frame->InitChart();
    window.resize(800, TTfraHistory::FRAME_HEIGHT);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Norvak::Test::WAIT_LIMIT_MS));
    createLog(stamp(2024, 6, 3, 8), 2.0);
    ASSERT_EQ(perLog().count(), 1);
    frame->hide();
    createLog(stamp(2024, 6, 5, 8), 4.0);
    createLog(stamp(2024, 6, 7, 8), 3.0);
    EXPECT_EQ(perLog().count(), 1);
    frame->show();
    ASSERT_EQ(perLog().count(), 3);
    EXPECT_EQ(perLog().point(2).y, 3.0);
}

TEST_F(HistoryTest, StartsThatCannotBeDrawnAreSkipped) {
    makeFrame();
    createLog(stamp(2024, 6, 3, 8), 2.0);
    std::vector<LogDescriptor> list = users->getLogDescriptors().get();
    ASSERT_EQ(list.size(), 1u);
    struct Case {
        const char* name;
        time_type start;
    };
    const Case cases[] = {{"failure date", Sw::FailureDate()},
                          {"month 13", stamp(2024, 13, 1)},
                          {"31 February", stamp(2023, 2, 31)},
                          {"hour 24", stamp(2024, 5, 5, 24)},
                          {"all zero", time_type{}}};
    int id = 100;
    for (const Case& c : cases) {
        LogDescriptor d;
        d.logId = id++;
        d.trainingEffect = 3.0;
        d.startTime = c.start;
        list.push_back(d);
        EXPECT_FALSE(GADescriptorBar::isDrawable(c.start)) << c.name;
    }
    users->getLogDescriptors().set(list);
    // Only the real log has a bar, and the axis did not reach back to 2006.
    ASSERT_EQ(perLog().count(), 1);
    EXPECT_EQ(frame->descriptorBar()->element().items().size(), 1u);
    EXPECT_EQ(dates().minimum(), TODAY - 30);
    EXPECT_TRUE(GADescriptorBar::isDrawable(stamp(2024, 2, 29, 23, 59, 59)));
}

// A zoom or scroll of the calendar publishes [first day - 1 s, end].
TEST_F(HistoryTest, AWindowFromOutsideMovesTheLinesBandsAndLabels) {
    makeFrame();
    const time_type start = stamp(2024, 5, 31, 23, 59, 59);
    const time_type end = stamp(2024, 6, 8);
    selection->setWindow(start, end);
    EXPECT_DOUBLE_EQ(frame->toolStart->value(), Sw::TimeTypeToDateTime(start));
    EXPECT_EQ(frame->toolEnd->value(), date(2024, 6, 8));
    const double s = date(2024, 5, 31);
    const double e = date(2024, 6, 8);
    EXPECT_EQ(frame->toolBandLeft->startValue(), dates().minimum());
    EXPECT_EQ(frame->toolBandLeft->endValue(), s);
    EXPECT_EQ(frame->ToolBandRight->startValue(), dates().maximum());
    EXPECT_EQ(frame->ToolBandRight->endValue(), e);
    EXPECT_EQ(frame->lblStart->text(), shortDate(s));
    EXPECT_EQ(frame->lblEnd->text(), shortDate(e));
    // Inside the window: the start label's left edge at its line, the end
    // label's right edge at its line.
    EXPECT_EQ(frame->lblStart->x(), pixelOf(s));
    EXPECT_EQ(frame->lblEnd->geometry().right() + 1, pixelOf(e));

    // One bound moved through its own model moves its line too.
    selection->getEndTime()->set(stamp(2024, 6, 12));
    EXPECT_EQ(frame->toolEnd->value(), date(2024, 6, 12));
    EXPECT_EQ(frame->ToolBandRight->endValue(), date(2024, 6, 12));
    EXPECT_EQ(frame->lblEnd->text(), shortDate(date(2024, 6, 12)));

    // A start line past the end line: the bands take the earlier and the
    // later, the labels turn outwards.
    frame->toolStart->setValue(date(2024, 6, 13));
    frame->toolEnd->setValue(date(2024, 6, 4));
    frame->LineDragged();
    EXPECT_EQ(frame->toolBandLeft->endValue(), date(2024, 6, 4));
    EXPECT_EQ(frame->ToolBandRight->endValue(), date(2024, 6, 13));
    EXPECT_EQ(frame->lblStart->geometry().right() + 1, pixelOf(date(2024, 6, 13)));
    EXPECT_EQ(frame->lblEnd->x(), pixelOf(date(2024, 6, 4)));
}

// Too narrow a window for both labels between its lines: they stand outside,
// beside their lines, neither cut off at the chart's edge nor covering the other.
TEST_F(HistoryTest, LabelsOfANarrowWindowNeitherOverlapNorLeaveTheChart) {
    makeFrame();
    struct Case {
        const char* name;
        time_type start, end;
    };
    const Case cases[] = {{"two days in the middle", stamp(2024, 5, 30), stamp(2024, 6, 1)},
                          {"at the right end", stamp(2024, 6, 14), stamp(2024, 6, 16)},
                          {"at the left end", stamp(2024, 5, 16), stamp(2024, 5, 18)}};
    const int width = frame->ChartHistory->width();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection->setWindow(c.start, c.end);
        const QRect start = frame->lblStart->geometry();
        const QRect end = frame->lblEnd->geometry();
        EXPECT_FALSE(start.intersects(end));
        EXPECT_LT(start.right(), end.left());
        for (const QRect& label : {start, end}) {
            EXPECT_GE(label.left(), 0);
            EXPECT_LE(label.right(), width - 1);
        }
        EXPECT_EQ(frame->lblStart->text(), shortDate(Sw::TimeTypeToDateTime(c.start)));
        EXPECT_EQ(frame->lblEnd->text(), shortDate(Sw::TimeTypeToDateTime(c.end)));
    }
    // In the middle the start label ends at its line and the end label starts at its.
    selection->setWindow(stamp(2024, 5, 30), stamp(2024, 6, 1));
    EXPECT_EQ(frame->lblStart->geometry().right() + 1, pixelOf(date(2024, 5, 30)));
    EXPECT_EQ(frame->lblEnd->x(), pixelOf(date(2024, 6, 1)));
}

// At any width, with the window at either end of a long diary or across
// all of it, both dates stand clear of the chart's rounded corners: each
// label, with two pixels around it, lies inside the chart's rounded border.
TEST_F(HistoryTest, TheDatesStayClearOfTheRoundedCorners) {
    createLog(stamp(2021, 3, 10, 12), 3.0);
    makeFrame();
    struct Window {
        const char* name;
        time_type start, end;
    };
    const Window windows[] = {{"at the right end", stamp(2024, 6, 1), stamp(2024, 6, 16)},
                              {"at the left end", stamp(2021, 3, 6), stamp(2021, 3, 20)},
                              {"across the diary", stamp(2021, 3, 6), stamp(2024, 6, 16)}};
    for (int width : {700, 1000, 1366, 1920}) {
        frame->resize(width, TTfraHistory::FRAME_HEIGHT);
        for (const Window& w : windows) {
            SCOPED_TRACE(std::to_string(width) + " px, " + w.name);
            selection->setWindow(w.start, w.end);
            frame->ChartHistory->layoutNow();
            const QRegion border = frame->ChartHistory->mask();
            ASSERT_FALSE(border.isEmpty());
            for (const QLabel* label : {frame->lblStart, frame->lblEnd}) {
                const QRect around = label->geometry().adjusted(-2, -2, 2, 2);
                EXPECT_TRUE((QRegion(around) - border).isEmpty())
                    << label->objectName().toStdString() << " at " << label->x() << ".." << around.right()
                    << " of " << frame->ChartHistory->width();
            }
            EXPECT_FALSE(frame->lblStart->geometry().intersects(frame->lblEnd->geometry()));
        }
    }
}

TEST_F(HistoryTest, TheStripsLook) {
    makeFrame();
    createLog(stamp(2024, 5, 20, 12), 5.0); // outside the window, under the left band
    createLog(stamp(2024, 6, 5, 12), 5.0);  // inside
    selection->setWindow(stamp(2024, 6, 3), stamp(2024, 6, 10));
    const QImage image = frame->ChartHistory->grab().toImage();
    const QCPAxisRect* area = Norvak::Test::plotOf(*frame->ChartHistory).axisRect();
    const int y = area->top() + area->height() / 2;
    auto colourAt = [&](double day) { return QColor(image.pixel(pixelOf(day), y)); };
    // The bar inside the window is black; the shading in front of the one
    // outside lightens it, though not to the band's silver.
    EXPECT_EQ(colourAt(Sw::TimeTypeToDateTime(stamp(2024, 6, 5, 12))), QColor(Qt::black));
    const QColor shaded = colourAt(Sw::TimeTypeToDateTime(stamp(2024, 5, 20, 12)));
    EXPECT_GT(shaded.red(), 60);
    EXPECT_LT(shaded.red(), 0xC0);
    // The lines are 4 and 5 pixels wide.
    const QColor line = Platform::fromWinColour(TTfraHistory::LINE_COLOUR);
    auto width = [&](double day) {
        int n = 0;
        for (int x = pixelOf(day) - 6; x <= pixelOf(day) + 6; ++x)
            n += QColor(image.pixel(x, y)) == line ? 1 : 0;
        return n;
    };
    EXPECT_EQ(width(frame->toolStart->value()), 4);
    EXPECT_EQ(width(frame->toolEnd->value()), 5);
    // The plot shades from white at the top to silver at the bottom, in the
    // window where no band lies over it.
    const int x = pixelOf(date(2024, 6, 8));
    const QColor top(image.pixel(x, area->top() + 1));
    const QColor bottom(image.pixel(x, area->bottom() - 1));
    EXPECT_GT(top.lightness(), bottom.lightness());
    EXPECT_GE(bottom.lightness(), QColor(0xC0, 0xC0, 0xC0).lightness());
}

TEST_F(HistoryTest, LinesOnOneDayPushTheEndLineADayOn) {
    makeFrame();
    frame->toolStart->setValue(date(2024, 6, 9) + 0.25);
    frame->toolEnd->setValue(date(2024, 6, 9) + 0.75);
    const QString before = frame->lblEnd->text();
    frame->LineDragged();
    EXPECT_EQ(frame->toolEnd->value(), date(2024, 6, 10) + 0.75);
    EXPECT_EQ(frame->lblEnd->text(), before); // nothing else happened
}

// A line dropped inside a day, and the window it leaves.
struct DropCase {
    const char* name;
    bool dragEnd;
    double dropDay;
    time_type start, end; // the window after the drop
};

// Dropping a line rounds it to a whole day, up when it is the later line;
// the earlier line is rounded down, and the window takes both.
TEST_F(HistoryTest, DroppedLinesCommitBothRoundedDays) {
    makeFrame();
    const DropCase cases[] = {
        {"end line at 15:00", true, date(2024, 6, 11), stamp(2024, 5, 31), stamp(2024, 6, 12)},
        {"start line at 15:00", false, date(2024, 6, 3), stamp(2024, 6, 3), stamp(2024, 6, 8)},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The calendar's window: the start a second before its first day.
        selection->setWindow(stamp(2024, 5, 31, 23, 59, 59), stamp(2024, 6, 8));
        const int before = publications();
        Platform::TColorLineTool& line = c.dragEnd ? *frame->toolEnd : *frame->toolStart;
        const int to = pixelAtThree(c.dropDay);
        // The drop lands inside the day, not on a midnight.
        const double dropped = dates().pixelToValue(to);
        ASSERT_GT(dropped, c.dropDay + 0.1);
        ASSERT_LT(dropped, c.dropDay + 0.9);
        drag(line, to);
        EXPECT_EQ(selection->getStartTime()->get(), c.start);
        EXPECT_EQ(selection->getEndTime()->get(), c.end);
        EXPECT_EQ(frame->toolStart->value(), Sw::TimeTypeToDateTime(c.start));
        EXPECT_EQ(frame->toolEnd->value(), Sw::TimeTypeToDateTime(c.end));
        // Both bounds moved, in one publication.
        EXPECT_EQ(publications(), before + 1);
        EXPECT_EQ(frame->lblStart->text(), shortDate(Sw::TimeTypeToDateTime(c.start)));
        EXPECT_EQ(frame->lblEnd->text(), shortDate(Sw::TimeTypeToDateTime(c.end)));
        EXPECT_EQ(frame->toolBandLeft->endValue(), Sw::TimeTypeToDateTime(c.start));
    }
}

// The calendar's zooms leave the window's ends inside days. Dropping one line
// never moves the day the other line's label shows.
TEST_F(HistoryTest, DroppingOneLineKeepsTheOtherLinesDay) {
    makeFrame();
    const DropCase cases[] = {
        {"start line dropped", false, date(2024, 6, 3), stamp(2024, 6, 3), stamp(2024, 6, 10, 14)},
        {"end line dropped", true, date(2024, 6, 12), stamp(2024, 5, 31), stamp(2024, 6, 13)},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        selection->setWindow(stamp(2024, 5, 31, 9), stamp(2024, 6, 10, 14));
        ASSERT_EQ(frame->lblStart->text(), shortDate(date(2024, 5, 31)));
        ASSERT_EQ(frame->lblEnd->text(), shortDate(date(2024, 6, 10)));
        const int before = publications();
        drag(c.dragEnd ? *frame->toolEnd : *frame->toolStart, pixelAtThree(c.dropDay));
        EXPECT_EQ(selection->getStartTime()->get(), c.start);
        EXPECT_EQ(selection->getEndTime()->get(), c.end);
        EXPECT_EQ(publications(), before + 1);
        // The line left alone still shows its day.
        if (c.dragEnd)
            EXPECT_EQ(frame->lblStart->text().toStdString(), shortDate(date(2024, 5, 31)).toStdString());
        else
            EXPECT_EQ(frame->lblEnd->text().toStdString(), shortDate(date(2024, 6, 10)).toStdString());
    }
}

TEST_F(HistoryTest, ALineDroppedOnItsOwnMidnightWritesNothing) {
    makeFrame();
    const int before = publications();
    // Dropped exactly where the models already stand.
    frame->toolEnd->setValue(TODAY + 1);
    frame->toolEndEndDragLine();
    frame->toolStart->setValue(TODAY - 14);
    frame->toolStartEndDragLine();
    EXPECT_EQ(publications(), before);
    EXPECT_EQ(frame->toolEnd->value(), TODAY + 1);
    // On another midnight only that bound is written.
    frame->toolEnd->setValue(TODAY - 2);
    frame->toolEndEndDragLine();
    EXPECT_EQ(publications(), before + 1);
    EXPECT_EQ(selection->getEndTime()->get(), stamp(2024, 6, 13));
    EXPECT_EQ(selection->getStartTime()->get(), stamp(2024, 6, 1));
}

TEST_F(HistoryTest, DraggingMovesBandsAndLabelsBeforeTheDrop) {
    makeFrame();
    const Sw::TDateTime target = date(2024, 6, 5);
    const QPoint from(pixelOf(frame->toolStart->value()), row());
    QTest::mousePress(plot(), Qt::LeftButton, {}, from);
    QTest::mouseMove(plot(), QPoint(pixelOf(target + 0.5), row()));
    EXPECT_EQ(frame->toolBandLeft->endValue(), target);
    EXPECT_EQ(frame->lblStart->text(), shortDate(target));
    // Nothing is written until the drop.
    EXPECT_EQ(selection->getStartTime()->get(), stamp(2024, 6, 1));
    QTest::mouseRelease(plot(), Qt::LeftButton, {}, QPoint(pixelOf(target + 0.5), row()));
    EXPECT_EQ(selection->getStartTime()->get(), stamp(2024, 6, 5));
}

// The main window puts the strip under the calendar and frees it with its frames.
class HistoryInMainWindowTest : public Norvak::Test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Sw::setClock(&m_clock);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        Sw::setClock(nullptr);
    }
    Norvak::Test::LocalClock m_clock{stamp(2024, 6, 15, 10)};
};

TEST_F(HistoryInMainWindowTest, TheWindowShowsTheStripInPnlHistoryAndFreesIt) {
    auto window = std::make_unique<TTfrmZoltMain>(dataFolder());
    // Built when the calendar view first shows.
    TSingleton<PresentationManager>::instance()->getMainView()->set(PresentationManager::Training);
    QWidget* panel = window->findChild<QWidget*>(QStringLiteral("pnlHistory"));
    ASSERT_NE(panel, nullptr);
    QPointer<QWidget> frame = panel->findChild<QWidget*>(QStringLiteral("TTfraHistory"));
    auto* strip = dynamic_cast<TTfraHistory*>(frame.data());
    ASSERT_NE(strip, nullptr);
    // Its first window: the last fourteen days.
    SelectionManager* selection = TSingleton<SelectionManager>::instance();
    EXPECT_EQ(selection->getStartTime()->get(), stamp(2024, 6, 1));
    EXPECT_EQ(selection->getEndTime()->get(), stamp(2024, 6, 16));
    EXPECT_EQ(strip->toolStart->value(), TODAY - 14);
    EXPECT_NE(strip->charter(), nullptr);
    window.reset();
    EXPECT_TRUE(frame.isNull());
    // Gone with its bindings: the models and the window event reach nobody freed.
    selection->setWindow(stamp(2024, 5, 1), stamp(2024, 5, 20));
}

} // namespace
