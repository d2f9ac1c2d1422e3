#pragma once
// Dated sets of horizontal levels (limits that change over time, say) and the
// choice of the set that belongs to the date at the right end of a chart. A
// date axis labels another axis at the levels of that set.
#include <string>
#include <vector>

namespace Norvak::Training {

struct LineLevel {
    double value = 0.0; // the axis value the label sits at
    int tag = 0;
    std::string label;
};

class ILevelSource;

// One dated set of levels, taking effect at x (a TDateTime).
struct LinePoint {
    double value = 0.0;
    std::string name;
    std::vector<LineLevel> levels; // in label order
    double x = 0.0;

    // Copies the row whose x is nearest to the source's reference date; of two
    // rows at the same distance the later one wins. 0 when copied, -1 without rows.
    static int nearestByX(const ILevelSource& source, LinePoint& point);
    // Copies value, name and levels (appended) of one row, not its x. -1 and
    // the point untouched for a row outside the list.
    static int byRow(const ILevelSource& source, int row, LinePoint& point);
};

// What a source of level sets offers: its rows, the date the chart shows at
// its right end, and how many labels an axis at its levels asks for at most.
class ILevelSource {
public:
    virtual ~ILevelSource() = default;
    virtual const std::vector<LinePoint>& rows() const = 0;
    virtual double referenceX() const = 0;
    virtual int levelCount() const = 0;
};

// The value of label `index` of an axis labelled at the source's levels, in
// `value`. False ends the labels: past the source's level count, or past the
// levels the chosen row has. Without rows `value` stays as proposed.
bool levelLabelValue(const ILevelSource& source, int index, double& value);

} // namespace Norvak::Training
