#include "managers/analysis/gridorder.h"

#include "toolkit/tolerantnumber.h"

#include <algorithm>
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

namespace {

struct DateKey {
    SwToolkit::TDateTime date;
    std::int32_t kind;
};

// Whether a goes above b in its column: up lists the newest and the largest
// first and the names in byte order; down reverses each. Equal values are a
// tie, so each order stays a strict weak one. Inline: the sort asks for
// every comparison.
inline bool dateAbove(const DateKey& a, const DateKey& b, bool down) {
    if (a.date != b.date)
        return down ? a.date < b.date : a.date > b.date;
    return down ? a.kind < b.kind : a.kind > b.kind;
}

inline bool textAbove(std::string_view a, std::string_view b, bool down) {
    // Byte order: std::string_view compares as unsigned char.
    return down ? b < a : a < b;
}

inline bool numberAbove(double a, double b, bool down) {
    return down ? a < b : a > b;
}

// -1 when a goes above b, 1 when below, 0 for a tie.
template <class Key, class Above> int compareBy(Above above, const Key& a, const Key& b, bool down) {
    return above(a, b, down) ? -1 : (above(b, a, down) ? 1 : 0);
}

} // namespace

int treeCompare(const SortKey& a, const SortKey& b, int column, bool down) {
    if (column == COL_DATE)
        return compareBy(dateAbove, DateKey{a.date, a.kind}, DateKey{b.date, b.kind}, down);
    if (column == COL_NAME || column == COL_ACTIVITY)
        return compareBy(textAbove, std::string_view(a.text), std::string_view(b.text), down);
    return compareBy(numberAbove, a.number, b.number, down);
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

} // namespace

void sortRows(std::vector<int>& rows, const std::vector<GridNode>& nodes, int column, bool down) {
    // The orders of treeCompare, each with the key of its column alone, so
    // the comparisons need not ask which column they sort.
    if (column == COL_DATE) {
        sortByKey<DateKey>(
            rows, nodes,
            [](const GridNode& row) {
                return DateKey{row.date, row.kind};
            },
            [down](const DateKey& a, const DateKey& b) { return dateAbove(a, b, down); });
    } else if (column == COL_NAME || column == COL_ACTIVITY) {
        // Views into the rows' own texts: the items stay small to move.
        sortByKey<std::string_view>(
            rows, nodes,
            [column](const GridNode& row) {
                const auto at = static_cast<std::size_t>(column);
                return at < row.texts.size() ? std::string_view(row.texts[at]) : std::string_view();
            },
            [down](std::string_view a, std::string_view b) { return textAbove(a, b, down); });
    } else {
        sortByKey<double>(
            rows, nodes,
            [column](const GridNode& row) {
                return SwToolkit::StrToDoubleTolerant(row.cellText(column), false);
            },
            [down](double a, double b) { return numberAbove(a, b, down); });
    }
}

} // namespace Norvak::Training::Grid
