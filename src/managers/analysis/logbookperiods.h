#pragma once
// The figures of a log-book chart: dated items, the period each falls into,
// and the bars of one period kind, each combining the values of its period by
// a rule. The chart classes only show what these compute.
#include "toolkit/datetime.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvak::Training {

struct LogBookItem {
    SwToolkit::TDateTime date = 0.0; // place on the date axis
    double position = 0.0;           // x in the per-item grouping
    std::vector<double> values;      // one per value kind
    std::string label;
    int activityId = -1;
    int logId = -1;
};

namespace LogBook {

// A value entry holding this exactly means the item has no value of that kind.
inline constexpr double NoValue = -1234.56789;

// The groupings, by period type.
enum PeriodType : int { Day = 0, Week = 1, Month = 2, Year = 3, EachLog = 4, EachItem = 5 };

// How the values of one period combine; any other number sums.
enum LogBookCalcs : std::uint8_t { Sum = 0, RunningAverage = 1, Maximum = 2, Minimum = 3 };

// The value an item shows at `valueIndex`; false when it has none there (too
// few values, or NoValue), and then it is drawn in no grouping.
bool shownValue(const LogBookItem& item, int valueIndex, double& value);

// The start of the period of `type` (Day to Year) holding `date`: the day, the
// Monday on or before it (across months and years), the first of its month or year.
SwToolkit::TDateTime periodStart(int type, SwToolkit::TDateTime date);

// The last moment of a day: 23:59:59.999 of the day of `date`. Periods that
// end on a day end here, so that day's logs stay inside.
SwToolkit::TDateTime endOfDay(SwToolkit::TDateTime date);

// The end of the period of `type` starting at `start`: the next day, seven
// days on, or the last moment of the month or year.
SwToolkit::TDateTime periodEnd(int type, SwToolkit::TDateTime start);

// `value` combined with the bar so far, of `count` values counted before.
double combine(std::uint8_t rule, double value, double old, int count);

} // namespace LogBook

// The bars of one period kind in the order their periods first appeared, with
// the number of values counted into each. A bar is found by its period start
// through a map, not by a search of the x values.
class LogBookPeriodBars {
public:
    struct Bar {
        SwToolkit::TDateTime start = 0.0;
        double value = 0.0;
    };

    // Adds `value` to the bar of the period starting at `start`, making the bar
    // when the period has none; returns the bar's index.
    int add(SwToolkit::TDateTime start, double value, bool zeroNotCounted, std::uint8_t rule);
    // Empties the bars. The counts stay: the first value of a new bar resets its count.
    void clearBars();

    int size() const { return static_cast<int>(m_bars.size()); }
    const Bar& bar(int index) const { return m_bars.at(static_cast<std::size_t>(index)); }
    // -1 when the period has no bar.
    int indexOf(SwToolkit::TDateTime start) const;
    // Values counted into the period's bar, 0 for a period never seen.
    int count(SwToolkit::TDateTime start) const;

private:
    std::vector<Bar> m_bars;
    std::map<SwToolkit::TDateTime, int> m_index;
    std::map<SwToolkit::TDateTime, int> m_counts;
};

} // namespace Norvak::Training
