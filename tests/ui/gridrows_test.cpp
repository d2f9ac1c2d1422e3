/*
 * Checks where TGridRows puts widgets and layouts in its QGridLayout, and which rows it lets grow.
 * The tests add rows to a form and then read positions and stretch factors back from the layout
 * that grid() returns.
 */
#include "ui/main/gridrows.h"
#include "uitestapp.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <iterator>

using Norvak::Training::TGridRows;

namespace {

class GridRowsTest : public Norvak::Test::UiTest {};

// An expected position next to the item's index in the layout; indexOf gives -1 for an item that
// isn't there.
struct Place {
    const char* what;
    int index; // in the grid
    int row, column, rowSpan, columnSpan;
};

// Each call adds whole rows below those of the calls before, and each cell
// takes the columns after the cells left of it.
TEST_F(GridRowsTest, RowsFollowOneAnotherAndCellsTakeTheirColumns) {
    QWidget form;
    TGridRows rows(&form, 3);
    auto* heading = new QLabel(&form);
    rows.addWide(heading);
    auto* caption = new QLabel(&form);
    auto* choice = new QLineEdit(&form);
    auto* edit = new QLineEdit(&form);
    auto* action = new QPushButton(&form);
    // The inner braces form one cell with two widgets, so choice and edit share row 1, column 1,
    // and action still takes column 2.
    rows.addRow({caption, {choice, edit}, action});
    auto* list = new QListWidget(&form);
    auto* buttons = new QVBoxLayout;
    // The list spans columns 0 and 1, which pushes the buttons to column 2. A cell can hold a
    // layout as well as a widget.
    rows.addRow({TGridRows::Cell(list, 2), buttons});
    auto* last = new QLabel(&form);
    rows.addRow({last});

    QGridLayout* grid = rows.grid();
    ASSERT_EQ(grid->parentWidget(), &form);
    EXPECT_EQ(rows.parent(), &form);
    const Place places[] = {
        {"heading", grid->indexOf(heading), 0, 0, 1, 3}, {"caption", grid->indexOf(caption), 1, 0, 1, 1},
        {"choice", grid->indexOf(choice), 1, 1, 1, 1},   {"edit", grid->indexOf(edit), 1, 1, 1, 1},
        {"action", grid->indexOf(action), 1, 2, 1, 1},   {"list", grid->indexOf(list), 2, 0, 1, 2},
        {"buttons", grid->indexOf(buttons), 2, 2, 1, 1}, {"last", grid->indexOf(last), 3, 0, 1, 1},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        // Stops here for a missing item, because getItemPosition has no position to report for -1.
        ASSERT_GE(p.index, 0);
        int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
        grid->getItemPosition(p.index, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, p.row);
        EXPECT_EQ(column, p.column);
        EXPECT_EQ(rowSpan, p.rowSpan);
        EXPECT_EQ(columnSpan, p.columnSpan);
    }
    // Equal counts show that the grid holds these eight items and no helper items besides.
    EXPECT_EQ(grid->count(), static_cast<int>(std::size(places)));
}

// The row added last, or an empty row below all, takes the height left over.
TEST_F(GridRowsTest, StretchesTheRowAskedFor) {
    QWidget form;
    TGridRows rows(&form, 2);
    rows.addWide(new QLabel(&form));
    rows.addWide(new QLabel(&form));
    // Applies to row 1, the last one at this moment; the row added afterwards doesn't take the
    // stretch over.
    rows.stretchLastRow();
    rows.addWide(new QLabel(&form));
    rows.stretchBelow();

    QGridLayout* grid = rows.grid();
    // Three wide rows plus the empty row 3 that stretchBelow adds.
    ASSERT_EQ(grid->rowCount(), 4);
    const int stretches[] = {0, 1, 0, 1};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(grid->rowStretch(row), stretches[row]) << "row " << row;
}

} // namespace
