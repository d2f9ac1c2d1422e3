#include "managers/analysis/gridorder.h"

#include "toolkit/tolerantnumber.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Norvak::Training::Grid {

SortKey sortKey(const GridNode& row, int column) {
    SortKey key;
    key.date = row.date;
    key.kind = row.kind;
    if (column == COL_NAME || column == COL_ACTIVITY)
        key.text = row.cellText(column);
    else if (column != COL_DATE)
        key.number = SwToolkit::StrToDoubleTolerant(row.cellText(column), false);
    return key;
}

int treeCompare(const SortKey& a, const SortKey& b, int column, bool down) {
    int r = 0;
    if (column == COL_DATE) {
        if (a.date != b.date)
            r = a.date < b.date ? 1 : -1;
        else if (a.kind != b.kind)
            r = a.kind < b.kind ? 1 : -1;
    } else if (column == COL_NAME || column == COL_ACTIVITY) {
        // Byte order: std::string compares as unsigned char.
        const int c = a.text.compare(b.text);
        r = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else if (a.number != b.number) {
        // Equal numbers are a tie, so the order stays a strict weak one.
        r = a.number < b.number ? 1 : -1;
    }
    return down ? -r : r;
}

bool listsAscending(int column, bool down) {
    const bool namesUp = column == COL_NAME || column == COL_ACTIVITY;
    return namesUp != down;
}

namespace {

// Sorts the rows by a key read once per row, kept beside the row's index so
// that the comparisons touch one small array; ties keep the order of `nodes`.
template <class Key, class Make, class Above>
void sortByKey(std::vector<int>& rows, const std::vector<GridNode>& nodes, Make make, Above above) {
    struct Item {
        Key key;
        int row;
    };
    std::vector<Item> items;
    items.reserve(rows.size());
    for (const int i : rows)
        items.push_back({make(nodes[static_cast<std::size_t>(i)]), i});
    std::sort(items.begin(), items.end(), [&above](const Item& a, const Item& b) {
        if (above(a.key, b.key))
            return true;
        if (above(b.key, a.key))
            return false;
        return a.row < b.row;
    });
    for (std::size_t i = 0; i < items.size(); ++i)
        rows[i] = items[i].row;
}

struct DateKey {
    SwToolkit::TDateTime date;
    std::int32_t kind;
};

} // namespace

void sortRows(std::vector<int>& rows, const std::vector<GridNode>& nodes, int column, bool down) {
    // Each order is treeCompare's for its column, written out so the
    // comparisons need not ask which column they sort.
    if (column == COL_DATE) {
        sortByKey<DateKey>(
            rows, nodes,
            [](const GridNode& row) {
                return DateKey{row.date, row.kind};
            },
            [down](const DateKey& a, const DateKey& b) {
                if (a.date != b.date)
                    return down ? a.date < b.date : a.date > b.date;
                return down ? a.kind < b.kind : a.kind > b.kind;
            });
    } else if (column == COL_NAME || column == COL_ACTIVITY) {
        // Views into the rows' own texts: the items stay small to move.
        sortByKey<std::string_view>(
            rows, nodes,
            [column](const GridNode& row) {
                const auto at = static_cast<std::size_t>(column);
                return at < row.texts.size() ? std::string_view(row.texts[at]) : std::string_view();
            },
            [down](std::string_view a, std::string_view b) { return down ? b < a : a < b; });
    } else {
        sortByKey<double>(
            rows, nodes,
            [column](const GridNode& row) {
                return SwToolkit::StrToDoubleTolerant(row.cellText(column), false);
            },
            [down](double a, double b) { return down ? a < b : a > b; });
    }
}

} // namespace Norvak::Training::Grid
