// The analysis frame's rows: the rebuild from the logs of the time window,
// the date range, the filters, the summary boxes, sorting by header clicks
// and one rebuild for many lists.
#include "gridfixture.h"

#include "managers/eventspy.h"
#include "platform/widgets/elidingcombo.h"
#include "ui/main/tfracombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace Norvak::Test {
namespace {

using Training::TimeWindow;
namespace G = Training::Grid;

// Fixture for the analysis grid's rows. Tests make logs, call letGo() and then show a time window,
// after which they compare whole columns of the model instead of single cells, so a missing, extra
// or misplaced row fails too.
class GridFrameTest : public GridTest {
protected:
    // Four logs of May 2007 (one recycled) and one of April; the May logs
    // share a week but two.
    void makeMay() {
        // Activities 1 and 3 are both named "Running" and 2 is "Cycling", which is what the filter
        // tests rely on. Alpha and Bravo fall in week 19, Charlie in week 21.
        a = makeLog({when(2007, 5, 7, 9), "Alpha", 5000, 1, 140});
        b = makeLog({when(2007, 5, 8, 18), "Bravo", 12000, 2, 150});
        c = makeLog({when(2007, 5, 21, 7), "Charlie", 8000, 3, 0});
        makeLog({when(2007, 5, 9, 7), "Recycled", 1000, 1, 0, false, 1});
        makeLog({when(2007, 4, 2, 7), "April", 1000});
        letGo();
    }
    // The entries in the order of the box, so an index into this list is also the position to give
    // to pick().
    std::vector<std::string> activityItems() const {
        std::vector<std::string> out;
        for (int i = 0; i < grid->cmbActivities->cmb->count(); ++i)
            out.push_back(grid->cmbActivities->cmb->itemText(i).toStdString());
        return out;
    }
    // Log ids, -1 until makeMay() has run.
    int a = -1, b = -1, c = -1;
};

TEST_F(GridFrameTest, TheLogsOfTheWindowWithTheirMonthAndTheActivitiesMet) {
    makeMay();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    // Date down: the oldest first, the month after its logs.
    EXPECT_EQ(column(0), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "May 2007"}));
    // The count leaves out the recycled log of 9 May, although it lies inside the window.
    EXPECT_EQ(cell(3, 1), "3 Logs");
    EXPECT_EQ(cell(0, 1), "05/07/07 09:00:00");
    // The role holds the node's index plus one, hence the subtraction.
    EXPECT_EQ(model().data(model().index(3, 0), Training::GridTableModel::NodeValueRole).toInt() - 1,
              model().nodeIndex(3));
    // The two activities named "Running" are one entry.
    EXPECT_EQ(activityItems(), (std::vector<std::string>{"All activities", "Cycling", "Running"}));
    EXPECT_EQ(grid->cmbActivities->selectedId(), G::ALL_ACTIVITIES);
    EXPECT_EQ(grid->dateFrom->date(), QDate(2007, 5, 1));
    EXPECT_EQ(grid->dateTo->date(), QDate(2007, 5, 31));
    // Nothing was focused before: the first row is.
    EXPECT_EQ(tree()->currentIndex().row(), 0);

    // "Running" lists the logs of both activities of that name; the month counts them.
    pick(grid->cmbActivities, 2);
    EXPECT_EQ(column(0), (std::vector<std::string>{"Alpha", "Charlie", "May 2007"}));
    EXPECT_EQ(cell(2, 1), "2 Logs");
}

TEST_F(GridFrameTest, AnEmptyWindowGivesAnEmptyGridAndAllActivitiesOnly) {
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    // No logs means no summary rows either: a month appears only with logs to sum up.
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(activityItems(), (std::vector<std::string>{"All activities"}));
}

// Downloaded logs carry no activity (-1): they are "Undefined Activity" and
// nothing else, never every activity.
TEST_F(GridFrameTest, LogsWithoutAnActivityAreUndefinedActivityOnly) {
    makeLog({when(2007, 5, 7, 9), "Download 1", 5000, -1});
    makeLog({when(2007, 5, 8, 9), "Ride", 12000, 2});
    makeLog({when(2007, 5, 9, 9), "Download 2", 7000, -1});
    letGo();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    ASSERT_EQ(activityItems(), (std::vector<std::string>{"All activities", "Cycling", "Undefined Activity"}));
    // Each case picks an entry by its position. The month row is rebuilt with the filter and
    // counts only the logs listed, and a count of one still reads "1 Logs".
    const struct {
        int item;
        std::vector<std::string> names;
        std::string count;
    } cases[] = {
        {2, {"Download 1", "Download 2", "May 2007"}, "2 Logs"},
        {1, {"Ride", "May 2007"}, "1 Logs"},
        {0, {"Download 1", "Ride", "Download 2", "May 2007"}, "3 Logs"},
    };
    // The unfiltered list comes last, which also shows that a filter can be lifted again after
    // others were set.
    for (const auto& c : cases) {
        SCOPED_TRACE(activityItems()[static_cast<std::size_t>(c.item)]);
        pick(grid->cmbActivities, c.item);
        EXPECT_EQ(column(0), c.names);
        EXPECT_EQ(cell(model().rowCount() - 1, 1), c.count);
    }
}

TEST_F(GridFrameTest, TheActivityFilterShowsEachNameWholeBesideTheOtherBoxes) {
    makeLog({when(2007, 5, 7, 9), "Download", 5000, -1});
    makeLog({when(2007, 5, 8, 9), "Ride", 12000, 2});
    letGo();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    ASSERT_EQ(activityItems(), (std::vector<std::string>{"All activities", "Cycling", "Undefined Activity"}));
    // The box has to be the eliding kind, since only that one can say whether its text was cut.
    auto* box = dynamic_cast<Platform::ElidingComboBox*>(grid->cmbActivities->cmb);
    ASSERT_NE(box, nullptr);
    // Each entry has to fit when chosen, and a text that fits gets no tool tip. The loop ends on
    // "Undefined Activity", so the geometry below is measured with that entry shown.
    for (int item = 0; item < 3; ++item) {
        pick(grid->cmbActivities, item);
        EXPECT_TRUE(box->showsWholeText()) << activityItems()[static_cast<std::size_t>(item)];
        EXPECT_TRUE(box->toolTip().isEmpty()) << activityItems()[static_cast<std::size_t>(item)];
    }
    // Grown, it still shares its row with the other boxes of the bar.
    const QRect filter = grid->cmbActivities->geometry();
    EXPECT_GT(filter.width(), Training::TtfraCombo::WIDTH);
    // Only direct children are compared, because geometry() is relative to the parent and
    // rectangles of deeper widgets would lie in other coordinates.
    for (const QWidget* other : grid->pnlGridTools->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != grid->cmbActivities && other->isVisible()) {
            EXPECT_FALSE(filter.intersects(other->geometry())) << other->objectName().toStdString();
        }
    }
}

TEST_F(GridFrameTest, FromAfterToGivesTheOrderedRangeInOneRebuildAndKeepsTheFocusedLog) {
    makeMay();
    // The number of model resets stands for the number of rebuilds. One rebuild is measured first,
    // so the test does not depend on how many resets it takes.
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 8, 23));
    const int resetsOfOneRebuild = static_cast<int>(resets.count());
    clickHeader(G::COL_DATE); // the newest first
    // Entry 1 is "Cycling", which leaves Bravo alone under its month.
    pick(grid->cmbActivities, 1);
    ASSERT_EQ(column(0), (std::vector<std::string>{"May 2007", "Bravo"}));
    selectRows({1});

    // Created after the first window was shown, so it sees only what the date picker causes.
    EventSpy<TimeWindow> windows;
    resets.clear();
    // The person picks a "from" after "to".
    grid->dateFrom->setDate(QDate(2007, 5, 31));
    settle();
    ASSERT_EQ(windows.count, 1);
    // The two days are swapped: from 31 May to 8 May becomes 8 May 00:00:00 to 31 May 23:59:59, so
    // both days count in full.
    EXPECT_EQ(windows.values.back().start, when(2007, 5, 8, 0));
    SwToolkit::time_type end = when(2007, 5, 31, 23, 59);
    // The seconds are set by hand, as the time built above goes down to minutes only.
    end.second = 59;
    EXPECT_EQ(windows.values.back().end, end);
    // Swapping rewrites both pickers, and neither write may start a rebuild of its own.
    EXPECT_EQ(resets.count(), resetsOfOneRebuild);
    EXPECT_EQ(grid->dateFrom->date(), QDate(2007, 5, 8));
    EXPECT_EQ(grid->dateTo->date(), QDate(2007, 5, 31));
    // The filter is back to every activity, and Bravo is still the focused log.
    EXPECT_EQ(grid->cmbActivities->selectedId(), G::ALL_ACTIVITIES);
    EXPECT_EQ(column(0), (std::vector<std::string>{"May 2007", "Charlie", "Bravo"}));
    // Bravo moves from row 1 to row 2 because Charlie, the newer log, now stands above it. The
    // focus follows the log and not the row number.
    EXPECT_EQ(tree()->currentIndex().row(), 2);
    EXPECT_TRUE(tree()->selectionModel()->isRowSelected(2, QModelIndex()));
}

TEST_F(GridFrameTest, DatesSetByTheFrameAreNoChange) {
    makeMay();
    // The spy is in place before the window is set, so a window published by the rebuild itself
    // would raise the count to 2.
    EventSpy<TimeWindow> windows;
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    // The rebuild wrote both pickers; only the window set above was published.
    EXPECT_EQ(windows.count, 1);
}

TEST_F(GridFrameTest, SummaryBoxesShowAndHideTheirRowsInTheirSortedPlaces) {
    makeMay();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    grid->chbSumWeeks->setChecked(true);
    // A week's row comes after the last log of that week, and the month after its last week.
    const std::vector<std::string> withWeeks{"Alpha",   "Bravo",          "Week 19 / 2007",
                                             "Charlie", "Week 21 / 2007", "May 2007"};
    EXPECT_EQ(column(0), withWeeks);
    grid->chbSumWeeks->setChecked(false);
    EXPECT_EQ(column(0), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "May 2007"}));
    // Switched on again, the weeks return to the same places instead of being added at the end.
    grid->chbSumWeeks->setChecked(true);
    EXPECT_EQ(column(0), withWeeks);

    grid->chbSumYears->setChecked(true);
    grid->chbOnlySummary->setChecked(true);
    // Only the summaries stay: the logs go, and the year follows its month.
    EXPECT_EQ(column(0), (std::vector<std::string>{"Week 19 / 2007", "Week 21 / 2007", "May 2007", "2007"}));
    // With the logs already hidden, removing each kind of summary leaves nothing to show.
    for (QCheckBox* box : {grid->chbSumYears, grid->chbSumMonth, grid->chbSumWeeks})
        box->setChecked(false);
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(GridFrameTest, TestLogsOnlyFollowsTheSharedFilterAndCountsTestLogsOnly) {
    makeLog({when(2007, 5, 7, 9), "Test", 5000, 1, 140, true});
    makeLog({when(2007, 5, 8, 9), "Real", 5000, 1, 140});
    letGo();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    // The check box and the shared filter follow each other: the box sets the filter here, and the
    // filter clears the box further down.
    grid->chbTestLogs->setChecked(true);
    EXPECT_TRUE(presentation->getTestLogFilter()->get());
    EXPECT_EQ(column(0), (std::vector<std::string>{"Test", "May 2007"}));
    // The summary counts what passes the filter, so the real log is missing from the month too.
    EXPECT_EQ(cell(1, 1), "1 Logs");
    presentation->getTestLogFilter()->set(false);
    EXPECT_FALSE(grid->chbTestLogs->isChecked());
    EXPECT_EQ(column(0), (std::vector<std::string>{"Test", "Real", "May 2007"}));
}

TEST_F(GridFrameTest, HeaderClicksSortAndFlip) {
    // The names differ in case to show the byte order, and two distances are equal to show what
    // happens to ties.
    makeLog({when(2007, 5, 7, 9), "b", 5000});
    makeLog({when(2007, 5, 8, 9), "B", 12000});
    makeLog({when(2007, 5, 9, 9), "a", 5000});
    letGo();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    EXPECT_EQ(grid->sortColumn(), G::COL_DATE);
    EXPECT_TRUE(grid->sortDown());

    // Date is already the sort column, so a click on it flips the direction.
    clickHeader(G::COL_DATE);
    // Up on Date: the newest first, the month before the logs of its instant.
    EXPECT_EQ(column(0), (std::vector<std::string>{"May 2007", "a", "B", "b"}));
    EXPECT_EQ(tree()->horizontalHeader()->sortIndicatorSection(), G::COL_DATE);

    // A new column starts up: the largest distance first; equal distances keep
    // the order they were built in.
    clickHeader(4);
    EXPECT_EQ(column(0), (std::vector<std::string>{"May 2007", "B", "b", "a"}));
    // The flip is no plain reversal: "b" still stands before "a", because equal distances keep
    // their built order both ways. The month, with the sum of 22000 m, moves to the end.
    clickHeader(4);
    EXPECT_EQ(column(0), (std::vector<std::string>{"b", "a", "B", "May 2007"}));
    EXPECT_EQ(tree()->horizontalHeader()->sortIndicatorSection(), 4);

    // Names byte by byte, capitals first; the click may land on the standing names.
    clickNamesHeader();
    EXPECT_EQ(grid->sortColumn(), G::COL_NAME);
    // A summary row sorts by its name like a log, so "May 2007" falls between the capital B and
    // the small letters.
    EXPECT_EQ(column(0), (std::vector<std::string>{"B", "May 2007", "a", "b"}));
}

TEST_F(GridFrameTest, TheSortArrowPointsTheWayTheRowsRun) {
    // Date, distance and name give the orders bca, cab and abc. Together with their reversals
    // these are all six orders of three names, so sorting by the wrong column or in the wrong
    // direction cannot pass by chance.
    makeLog({when(2007, 5, 7, 9), "b", 12000});
    makeLog({when(2007, 5, 8, 9), "c", 5000});
    makeLog({when(2007, 5, 9, 9), "a", 8000});
    letGo();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    // The logs in each column's ascending order: the oldest date, the
    // shortest distance, the first name first.
    struct Case {
        int column;
        std::vector<std::string> ascending;
    };
    const Case cases[] = {
        {G::COL_DATE, {"b", "c", "a"}}, {4, {"c", "a", "b"}}, {G::COL_NAME, {"a", "b", "c"}}};
    for (const Case& c : cases) {
        // Both ways: the first click on a column and the flip of the second.
        for (int click = 0; click < 2; ++click) {
            if (c.column == G::COL_NAME)
                clickNamesHeader();
            else
                clickHeader(c.column);
            std::vector<std::string> logs;
            for (const std::string& name : column(0))
                if (name.size() == 1)
                    logs.push_back(name);
            std::vector<std::string> expected = c.ascending;
            const Qt::SortOrder arrow = tree()->horizontalHeader()->sortIndicatorOrder();
            // The arrow decides which order is expected, so the check holds whichever direction a
            // column starts with.
            if (arrow == Qt::DescendingOrder)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(logs, expected) << "column " << c.column << ", click " << click + 1;
            EXPECT_EQ(tree()->horizontalHeader()->sortIndicatorSection(), c.column);
            // The names have a header of their own, and its arrow has to agree with the main one.
            EXPECT_EQ(grid->treeNames->horizontalHeader()->sortIndicatorOrder(), arrow);
        }
    }
}

TEST_F(GridFrameTest, SeveralListsGiveOneRebuildAndAHiddenGridWaitsForTheNewest) {
    makeMay();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    // The same window again, to count the resets of one rebuild over a grid that already has rows.
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    const int one = static_cast<int>(resets.count());
    ASSERT_GT(one, 0);
    resets.clear();
    auto* selection = SwToolkit::TSingleton<Training::SelectionManager>::instance();
    // Three windows are set before settle() gives the grid a chance to rebuild. Only the last one,
    // up to 9 May, may show, in a single rebuild.
    selection->setWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    selection->setWindow(when(2007, 4, 1, 0), when(2007, 5, 31, 23));
    selection->setWindow(when(2007, 5, 1, 0), when(2007, 5, 9, 23));
    settle();
    EXPECT_EQ(resets.count(), one);
    EXPECT_EQ(column(0), (std::vector<std::string>{"Alpha", "Bravo", "May 2007"}));

    host->hide();
    resets.clear();
    // A hidden grid takes note of the new window but does not rebuild until it is shown again.
    selection->setWindow(when(2007, 4, 1, 0), when(2007, 4, 30, 23));
    settle();
    EXPECT_EQ(resets.count(), 0);
    host->show();
    settle();
    EXPECT_EQ(column(0), (std::vector<std::string>{"April", "April 2007"}));
}

TEST_F(GridFrameTest, TheLapsViewShowsTheLapBandsAndKeepsRowsAndSelection) {
    makeMay();
    showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    // The selection is made before the view changes, since it has to come through the switch.
    selectRows({1});
    pick(grid->cmbViewMode, 1);
    EXPECT_TRUE(grid->lapsView());
    // Columns 0 to 2 serve both views. The log view adds 3 to 13 and the laps view 14 onwards, so
    // the checks sit on the edges of these ranges.
    EXPECT_TRUE(tree()->isColumnHidden(3));
    EXPECT_TRUE(tree()->isColumnHidden(13));
    EXPECT_FALSE(tree()->isColumnHidden(14));
    EXPECT_FALSE(tree()->isColumnHidden(G::COLUMN_COUNT - 1));
    EXPECT_FALSE(tree()->isColumnHidden(2));
    EXPECT_TRUE(grid->btnPrint->isHidden());
    EXPECT_EQ(column(0), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "May 2007"}));
    EXPECT_EQ(tree()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(tree()->selectionModel()->selectedRows().front().row(), 1);
    // Back in the log view the column ranges swap again and the print button returns.
    pick(grid->cmbViewMode, 0);
    EXPECT_FALSE(tree()->isColumnHidden(3));
    EXPECT_TRUE(tree()->isColumnHidden(14));
    EXPECT_FALSE(grid->btnPrint->isHidden());
}

} // namespace
} // namespace Norvak::Test
