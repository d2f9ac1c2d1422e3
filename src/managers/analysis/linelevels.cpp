#include "managers/analysis/linelevels.h"

#include <cmath>

namespace Norvak::Training {

int LinePoint::nearestByX(const ILevelSource& source, LinePoint& point) {
    const std::vector<LinePoint>& rows = source.rows();
    const double reference = source.referenceX();
    double best = 2147483647.0;
    int row = -1;
    // Walking back with a strict comparison lets the later of two equal rows win.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        const double d = std::fabs(reference - rows[static_cast<std::size_t>(i)].x);
        if (d < best) {
            best = d;
            row = i;
        }
    }
    return byRow(source, row, point);
}

int LinePoint::byRow(const ILevelSource& source, int row, LinePoint& point) {
    const std::vector<LinePoint>& rows = source.rows();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return -1;
    const LinePoint& from = rows[static_cast<std::size_t>(row)];
    point.value = from.value;
    point.name = from.name;
    point.levels.insert(point.levels.end(), from.levels.begin(), from.levels.end());
    return 0;
}

bool levelLabelValue(const ILevelSource& source, int index, double& value) {
    if (index > source.levelCount())
        return false;
    LinePoint point;
    if (LinePoint::nearestByX(source, point) != 0)
        return true;
    // A row may carry fewer levels than the source's count: its labels end there.
    if (index < 0 || index >= static_cast<int>(point.levels.size()))
        return false;
    value = point.levels[static_cast<std::size_t>(index)].value;
    return true;
}

} // namespace Norvak::Training
