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
    // The row being sorted, in the room the two above leave, so an item of
    // the date sort takes 16 bytes; never compared.
    std::int32_t row = 0;
};

// The key of another column beside its row.
template <class Key> struct Keyed {
    Key key;
    std::int32_t row;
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
        return compareBy(dateAbove, DateKey{a.date, a.kind, 0}, DateKey{b.date, b.kind, 0}, down);
    if (column == COL_NAME || column == COL_ACTIVITY)
        return compareBy(textAbove, std::string_view(a.text), std::string_view(b.text), down);
    return compareBy(numberAbove, a.number, b.number, down);
}

bool listsAscending(int column, bool down) {
    const bool namesUp = column == COL_NAME || column == COL_ACTIVITY;
    return namesUp != down;
}

namespace {

// Sorts stably by `above` and takes the runs already in order as they
// stand: the grid's rows come as a few runs in date order (the logs, then the
// weeks, months and years), or in reverse order, which a run reversed whole
// gives when no two of its items are equal. Many short runs are left to
// std::stable_sort.
template <class Item, class Above> void sortStable(std::vector<Item>& items, Above above) {
    const std::size_t n = items.size();
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 1; i < n;) {
        std::size_t end = i;
        if (above(items[i], items[i - 1])) {
            while (end < n && above(items[end], items[end - 1]))
                ++end;
            std::reverse(items.begin() + static_cast<std::ptrdiff_t>(runs.back()),
                         items.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            while (end < n && !above(items[end], items[end - 1]))
                ++end;
        }
        runs.push_back(end);
        if (runs.size() > 8 + n / 16) {
            std::stable_sort(items.begin(), items.end(), above);
            return;
        }
        i = end + 1;
    }
    if (runs.back() != n)
        runs.push_back(n);
    // Neighbouring runs merged pairwise until one is left; a merge takes the
    // earlier run's item first on a tie.
    std::vector<Item> merged(n);
    while (runs.size() > 2) {
        std::vector<std::size_t> next{0};
        for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
            const std::size_t end = r + 2 < runs.size() ? runs[r + 2] : runs[r + 1];
            std::merge(items.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                       items.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                       items.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                       items.begin() + static_cast<std::ptrdiff_t>(end),
                       merged.begin() + static_cast<std::ptrdiff_t>(runs[r]), above);
            next.push_back(end);
        }
        items.swap(merged);
        runs.swap(next);
    }
}

// Puts `rows` in the order of `items`, their keys made in the order of
// `rows`; ties keep the order of the rows in `nodes`.
template <class Item, class Above>
void sortItems(std::vector<int>& rows, std::vector<Item>& items, Above above) {
    // Rows mostly come in stored order already; else that order is the one ties keep.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.row < b.row; });
    sortStable(items, above);
    for (std::size_t i = 0; i < items.size(); ++i)
        rows[i] = items[i].row;
}

} // namespace

void sortRows(std::vector<int>& rows, const std::vector<GridNode>& nodes, int column, bool down) {
    // The orders of treeCompare, each with the key of its column read once
    // per row and kept beside the row, so that the comparisons touch one
    // small array and need not ask which column they sort.
    const auto node = [&nodes](int row) -> const GridNode& { return nodes[static_cast<std::size_t>(row)]; };
    if (column == COL_DATE) {
        std::vector<DateKey> items;
        items.reserve(rows.size());
        for (const int row : rows)
            items.push_back({node(row).date, node(row).kind, row});
        sortItems(rows, items, [down](const DateKey& a, const DateKey& b) { return dateAbove(a, b, down); });
    } else if (column == COL_NAME || column == COL_ACTIVITY) {
        // Views into the rows' own texts: the items stay small to move.
        const auto at = static_cast<std::size_t>(column);
        std::vector<Keyed<std::string_view>> items;
        items.reserve(rows.size());
        for (const int row : rows)
            items.push_back(
                {at < node(row).texts.size() ? std::string_view(node(row).texts[at]) : std::string_view(),
                 row});
        sortItems(rows, items,
                  [down](const auto& a, const auto& b) { return textAbove(a.key, b.key, down); });
    } else {
        std::vector<Keyed<double>> items;
        items.reserve(rows.size());
        for (const int row : rows)
            items.push_back({SwToolkit::StrToDoubleTolerant(node(row).cellText(column), false), row});
        sortItems(rows, items,
                  [down](const auto& a, const auto& b) { return numberAbove(a.key, b.key, down); });
    }
}

} // namespace Norvak::Training::Grid
