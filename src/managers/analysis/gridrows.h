#pragma once
// The rows of the log-analysis grid: one per log with its cell texts and lap
// texts, and the week, month and year summaries over the logs that pass the
// activity and test-log filters. The grid frame only shows what these hold.
#include "toolkit/datetime.h"
#include "toolkit/timelocale.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Norvak::Training {

class TrainingLog;

namespace Grid {

// Columns 0 to 13 hold the general values; from 14 on, six columns per lap.
inline constexpr int COL_NAME = 0;
inline constexpr int COL_DATE = 1;
inline constexpr int COL_ACTIVITY = 5;
inline constexpr int TEXT_COLUMNS = 14;
inline constexpr int LAP_COLUMNS = 6;
inline constexpr int LAP_GROUPS = 50;
inline constexpr int COLUMN_COUNT = TEXT_COLUMNS + LAP_COLUMNS * LAP_GROUPS;
// The activity filter's entry for every activity.
inline constexpr int ALL_ACTIVITIES = 123456;

enum Kind : std::int32_t { LogRow = -1, WeekRow = 1, MonthRow = 2, YearRow = 3 };

// value rounded to `decimals` decimals, an exact half to the even neighbour.
double RoundHalfEven(int decimals, double value);

// A log's date as the grid shows it: the date in the locale's form, and its
// time of day unless that is midnight.
std::string dateText(const SwToolkit::TimeLocale& locale, SwToolkit::TDateTime date);

// The period ends that key the summaries: Sunday, the month's last day and
// 31 December of `date`, each at 23:59:59.999.
SwToolkit::TDateTime weekEnd(SwToolkit::TDateTime date);
SwToolkit::TDateTime monthEnd(SwToolkit::TDateTime date);
SwToolkit::TDateTime yearEnd(SwToolkit::TDateTime date);

} // namespace Grid

// The values of one lap, made into the texts of its cells when they are
// shown: a grid of thousands of logs shows few of them.
struct GridLap {
    double split = 0.0;   // seconds from the start
    double lapTime = 0.0; // seconds
    double speed = 0.0;   // metres per second
    std::int32_t hr = 0;
    std::int32_t distance = 0; // whole metres
};

// One grid row: a log, or a summary whose date is the end of its period.
struct GridNode {
    SwToolkit::TDateTime date = 0.0;
    std::int32_t logId = -1;
    bool testLog = false;
    std::int32_t activityId = 0; // merged by activity name
    std::int32_t kind = Grid::LogRow;
    std::vector<std::string> texts; // columns 0 to 13
    std::vector<GridLap> laps;
    // The recycle bin shows distances unrounded and the speed of every lap.
    bool recycleBin = false;

    // The shown text of any column: a general value, a lap cell, or empty
    // (a lap the row does not have, or past the 50 lap groups).
    std::string cellText(int column) const;
};

// The totals of one log or of one period.
struct FakeNode {
    std::int32_t count = 0;
    std::int32_t hrCount = 0;
    std::int32_t distanceCount = 0;
    std::int32_t teCount = 0;
    std::string label;
    double trainingEffect = 0.0;
    double duration = 0.0;
    std::int32_t distance = 0; // whole metres
    double avgSpeed = 0.0;
    double maxSpeed = 0.0;
    std::int32_t energy = 0;
    std::int32_t avgHr = 0;
    std::int32_t maxHr = 0;
    std::int32_t hrBelowTime = 0;
    std::int32_t hrInTime = 0;
    std::int32_t hrAboveTime = 0;
};

// The activity and test-log filters of the grid.
struct GridFilter {
    std::int32_t activityId = Grid::ALL_ACTIVITIES;
    bool testLogsOnly = false;

    bool passes(const GridNode& row) const;
};

// The rows of one build of the grid with their totals, index for index, and
// the running period totals. The names of activities come from the caller
// (the user's activity list), so logs whose activities share a name merge.
class GridRows {
public:
    using ActivityName = std::function<std::string(int)>;

    explicit GridRows(ActivityName activityName);
    ~GridRows();
    GridRows(const GridRows&) = delete;
    GridRows& operator=(const GridRows&) = delete;

    // The row and totals of one log. The recycle bin shows distances
    // unrounded and the speed of every lap.
    GridNode makeGridNode(TrainingLog& log, bool recycleBin = false);
    static FakeNode makeFakeNode(TrainingLog& log);
    // Adds one log's totals to a period's; answers the result.
    static FakeNode addToFakeNode(FakeNode& period, const FakeNode& log);

    // Stores the pair and, when the row passes the filter, counts it into its
    // week, month and year (the first log of a period names it).
    void addLogRow(GridNode row, FakeNode totals, const GridFilter& filter);
    // Appends the week, then month, then year rows in period order.
    void addSummaryRows();
    GridNode makeSummaryNode(SwToolkit::TDateTime key, const FakeNode& totals, std::int32_t kind) const;

    // Builds all rows anew from a list of logs; logs in the recycle bin are
    // left out unless the list is the recycle bin's own.
    void rebuild(const std::vector<TrainingLog*>& logs, const GridFilter& filter, bool recycleBin = false);
    // Counts the stored log rows again under a changed filter.
    void refilter(const GridFilter& filter);
    void clear();

    // Indexes into nodes() of the rows the grid shows, in stored order.
    std::vector<int> shownRows(const GridFilter& filter, bool summariesOnly, bool weeks, bool months,
                               bool years) const;

    const std::vector<GridNode>& nodes() const { return m_gridNodes; }
    const std::vector<FakeNode>& totals() const { return m_fakeNodes; }
    // Activity names met, in byte order, with the first id met for each.
    const std::map<std::string, int>& activityIds() const { return m_activityIds; }

private:
    std::string weekLabel(SwToolkit::TDateTime key) const;
    std::string monthLabel(SwToolkit::TDateTime key) const;

    ActivityName m_activityName;
    SwToolkit::TimeLocale m_locale; // date texts and month names
    std::vector<GridNode> m_gridNodes;
    std::vector<FakeNode> m_fakeNodes;
    std::map<SwToolkit::TDateTime, FakeNode> m_weeks;
    std::map<SwToolkit::TDateTime, FakeNode> m_months;
    std::map<SwToolkit::TDateTime, FakeNode> m_years;
    std::map<std::string, int> m_activityIds;
};

} // namespace Norvak::Training
