#include "managers/analysis/gridorder.h"

#include "toolkit/tolerantnumber.h"

#include <algorithm>
#include <cstring>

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

void sortRows(std::vector<int>& rows, const std::vector<GridNode>& nodes, int column, bool down) {
    std::vector<SortKey> keys(nodes.size());
    for (const int i : rows)
        keys[static_cast<std::size_t>(i)] = sortKey(nodes[static_cast<std::size_t>(i)], column);
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int r =
            treeCompare(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)], column, down);
        return r != 0 ? r < 0 : a < b;
    });
}

} // namespace Norvak::Training::Grid
