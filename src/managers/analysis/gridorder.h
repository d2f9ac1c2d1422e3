#pragma once
// The order of the grid's rows by one column: dates (a summary row next to
// the logs of its period), names byte by byte, everything else by the number
// its shown text reads as.
#include "managers/analysis/gridrows.h"

#include <string>
#include <vector>

namespace Norvak::Training::Grid {

// What a row is compared by in one column, read once per sort.
struct SortKey {
    SwToolkit::TDateTime date = 0.0;
    std::int32_t kind = LogRow;
    std::string text;    // Name and Activity
    double number = 0.0; // every other column but Date
};

SortKey sortKey(const GridNode& row, int column);

// Negative when a goes above b, positive when below, 0 when the column does
// not tell them apart. Direction up lists the newest and the largest first
// and the names in byte order; down reverses each.
int treeCompare(const SortKey& a, const SortKey& b, int column, bool down);

// Whether the column in that direction lists the smallest value (the oldest
// date, the first name in byte order) first.
bool listsAscending(int column, bool down);

// The shown rows (indexes into `nodes`) in the order of `column`; rows the
// column does not tell apart keep the order they have in `nodes`.
void sortRows(std::vector<int>& rows, const std::vector<GridNode>& nodes, int column, bool down);

} // namespace Norvak::Training::Grid
