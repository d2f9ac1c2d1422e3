/*
 * Turns training logs into grid rows: one row of finished texts per log, then summary rows for
 * weeks, months and years. rebuild() reads each log into a row and a set of totals; addLogRow()
 * stores both and, when the row passes the filter, adds the totals to its three periods, from
 * which addSummaryRows() makes the last rows. The vectors of rows and totals run parallel, index
 * by index, so refilter() can count the periods anew without reading a log. Each period is keyed
 * by its last moment, which is also the date of its summary row.
 */
#include "managers/analysis/gridrows.h"

#include "storage/traininglog.h"
#include "toolkit/mathutil.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/units.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <langinfo.h>

namespace Norvak::Training {

using SwToolkit::TDateTime;
using SwToolkit::time_type;

namespace {

// The name buffer of a row holds 49 bytes and its terminating zero.
constexpr int NAME_BUFFER = 50;

time_type dayAt(const time_type& day, int h, int mi, int s, int ms) {
    return time_type{day.year,
                     day.month,
                     day.day,
                     static_cast<int16_t>(h),
                     static_cast<int16_t>(mi),
                     static_cast<int16_t>(s),
                     static_cast<int16_t>(ms)};
}

// The last moment of the day of `day`: the logs of that day stay inside.
TDateTime lastMoment(TDateTime day) {
    // Dropping the time of day first gives all logs of a period the identical key: 08:00 and 18:30
    // of one day both become 23:59:59.999. The period maps rely on that, as they compare the keys
    // as floating-point numbers.
    return SwToolkit::TimeTypeToDateTime(
        dayAt(SwToolkit::DateTimeToTimeType(std::trunc(day)), 23, 59, 59, 999));
}

// A name cut at the buffer must not end inside a UTF-8 sequence.
std::string withoutBrokenTail(std::string text) {
    // Steps back over at most three continuation bytes to the byte that should lead them, and
    // drops the sequence when the lead asks for another number. An "é" (C3 A9) cut after C3 has no
    // continuation byte where one is needed, so C3 goes; a whole one stays.
    std::size_t i = text.size();
    std::size_t continuation = 0;
    while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80 && continuation < 3) {
        --i;
        ++continuation;
    }
    if (i > 0) {
        const auto lead = static_cast<unsigned char>(text[i - 1]);
        const std::size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (lead >= 0xC0 && need != continuation)
            text.resize(i - 1);
    }
    return text;
}

std::string readName(TrainingLog& log) {
    char buffer[NAME_BUFFER] = {};
    log.descriptiveLogName()->getText(buffer, NAME_BUFFER);
    return withoutBrokenTail(buffer);
}

std::string distanceText(double metres, bool rounded) {
    const double shown = Units::ConvertDistance(metres);
    // Rounding comes after the conversion, so the two decimals are those of the unit shown, not of
    // metres.
    return SwToolkit::FloatToStr(rounded ? Grid::RoundHalfEven(2, shown) : shown) + " " +
           Units::DistanceUnitLabel();
}

std::string speedText(double metresPerSecond) {
    return Units::FormatSpeed(metresPerSecond, 2) + " " + Units::SpeedUnitLabel();
}

std::string durationText(double seconds) {
    return SwToolkit::SecToStrTime(seconds, true, true);
}

std::string bpm(int value) {
    return std::to_string(value) + " bpm";
}

std::string kcal(int value) {
    return std::to_string(value) + " kcal";
}

// The average of `sum` over `count` values, 0 when nothing was counted.
double averageOf(double sum, int count) {
    return count != 0 ? sum / count : 0.0;
}

} // namespace

namespace Grid {

// Rounds to the given number of decimals, an exact half going to the even neighbour. With two
// decimals 0.125 scales to 12.5 and becomes 0.12, while 0.375 scales to 37.5 and becomes 0.38. NaN
// and infinity come back unchanged.
double RoundHalfEven(int decimals, double value) {
    if (!std::isfinite(value))
        return value;
    double power = 1;
    for (int i = 0; i < decimals; ++i)
        power *= 10;
    const double scaled = value * power;
    const double below = std::floor(scaled);
    const double rest = scaled - below;
    double whole = below;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0))
        whole = below + 1;
    return whole / power + 0.0; // no "-0"
}

// Exactly midnight counts as a date without a time, so a log that starts at 00:00:00.000 shows the
// date alone; one millisecond later the time is shown too.
std::string dateText(const SwToolkit::TimeLocale& locale, TDateTime date) {
    const time_type t = SwToolkit::DateTimeToTimeType(date);
    const bool midnight = t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0;
    return locale.format(date, midnight ? "%x" : "%x %X");
}

TDateTime weekEnd(TDateTime date) {
    return lastMoment(SwToolkit::DateToWeekMonday(std::trunc(date), true) + 6);
}

TDateTime monthEnd(TDateTime date) {
    return lastMoment(SwToolkit::DateToLastDayOfMonth(date));
}

TDateTime yearEnd(TDateTime date) {
    return lastMoment(SwToolkit::DateToLastDayOfYear(date));
}

} // namespace Grid

std::string GridNode::cellText(int column) const {
    if (column < 0)
        return std::string();
    if (column < Grid::TEXT_COLUMNS)
        return static_cast<std::size_t>(column) < texts.size() ? texts[static_cast<std::size_t>(column)]
                                                               : std::string();
    // Behind the text columns each lap has a group of LAP_COLUMNS columns: the quotient is the
    // lap, counted from 0, and the remainder its field. TEXT_COLUMNS + LAP_COLUMNS + 2 is thus the
    // lap time of the second lap. A row with fewer laps, and so every summary row, gives empty
    // cells here.
    const int lap = (column - Grid::TEXT_COLUMNS) / Grid::LAP_COLUMNS;
    if (lap >= Grid::LAP_GROUPS || static_cast<std::size_t>(lap) >= laps.size())
        return std::string();
    const GridLap& l = laps[static_cast<std::size_t>(lap)];
    switch ((column - Grid::TEXT_COLUMNS) % Grid::LAP_COLUMNS) {
    case 0:
        return std::to_string(lap + 1);
    case 1:
        return durationText(l.split);
    case 2:
        return durationText(l.lapTime);
    case 3:
        return bpm(l.hr);
    case 4:
        return distanceText(l.distance, !recycleBin);
    default:
        // Below 1 m/s a lap is a pause; the recycle bin still shows its speed.
        return recycleBin || l.speed >= 1.0 ? speedText(l.speed) : std::string();
    }
}

// Compares the activity id as makeGridNode() left it, so for activities that share a name the
// filter must carry the id of the first one read.
bool GridFilter::passes(const GridNode& row) const {
    return (activityId == Grid::ALL_ACTIVITIES || activityId == row.activityId) &&
           (!testLogsOnly || row.testLog);
}

GridRows::GridRows(ActivityName activityName) : m_activityName(std::move(activityName)) {}

GridRows::~GridRows() = default;

std::string GridRows::weekLabel(TDateTime key) const {
    // The week belongs to the year of its Thursday (ISO 8601), so the days
    // around New Year carry the number and the year of one and the same week.
    const TDateTime thursday = std::trunc(key) - 3;
    const int weekYear = SwToolkit::DateTimeToTimeType(thursday).year;
    const TDateTime firstDay =
        SwToolkit::TimeTypeToDateTime(time_type{static_cast<int16_t>(weekYear), 1, 1, 0, 0, 0, 0});
    // Thursday's distance from 1 January in whole weeks, plus one. For the week ending on Sunday 3
    // January 2021, Thursday is 31 December 2020, 365 days after 1 January: 365 / 7 + 1 gives week
    // 53 of 2020.
    const int week = static_cast<int>(thursday - firstDay) / 7 + 1;
    return SwToolkit::StringManager::getString(TEXT_WEEK) + " " + std::to_string(week) + " / " +
           std::to_string(weekYear);
}

std::string GridRows::monthLabel(TDateTime key) const {
    const time_type t = SwToolkit::DateTimeToTimeType(key);
    // Counts on the month names having consecutive item numbers from MON_1 on, with months from 1
    // to 12. The name comes from the grid's own locale, not from the one set for the process.
    const char* name = nl_langinfo_l(static_cast<nl_item>(MON_1 + t.month - 1), m_locale.handle());
    return std::string(name ? name : "") + " " + std::to_string(t.year);
}

GridNode GridRows::makeGridNode(TrainingLog& log, bool recycleBin) {
    GridNode row;
    row.date = SwToolkit::TimeTypeToDateTime(log.startTime()->get());
    row.logId = log.logId()->get();
    row.testLog = log.isTestLog()->get();
    row.activityId = log.activityId()->get();
    row.kind = Grid::LogRow;

    const std::string activity = m_activityName ? m_activityName(row.activityId) : std::string();
    // Activities of the same name are merged under the id met first. If ids 3 and 7 are both
    // called "Running" and 3 comes first, the rows of both carry 3, and one filter choice finds
    // them all.
    const auto [entry, added] = m_activityIds.emplace(activity, row.activityId);
    if (!added)
        row.activityId = entry->second;

    // The position in this list is the column number cellText() looks up, and makeSummaryNode()
    // fills the same columns in the same order. A new column has to go into both lists at the same
    // place.
    row.texts = {readName(log),
                 Grid::dateText(m_locale, row.date),
                 SwToolkit::FloatToStr(log.trainingEffect()->get()),
                 durationText(log.duration()->get()),
                 distanceText(log.distance()->get(), !recycleBin),
                 activity,
                 speedText(log.avgSpeed()->get()),
                 speedText(log.maxSpeed()->get()),
                 kcal(log.totalEnergyConsumption()->get()),
                 bpm(log.avgHr()->get()),
                 bpm(log.maxHr()->get()),
                 SwToolkit::SecToStrHHMMTime(log.hrLimitBelowTime()->get()),
                 SwToolkit::SecToStrHHMMTime(log.hrLimitInTime()->get()),
                 SwToolkit::SecToStrHHMMTime(log.hrLimitAboveTime()->get())};

    // Kept in the row because the lap cells are formatted only when cellText() is called, and the
    // recycle bin shows them by other rules.
    row.recycleBin = recycleBin;
    const std::vector<TrainingLapData> laps = log.laps()->get();
    row.laps.reserve(laps.size());
    for (const TrainingLapData& lap : laps)
        row.laps.push_back({lap.splitTime, lap.lapTime, lap.avgSpeed, lap.avgHr, lap.distance});
    return row;
}

FakeNode GridRows::makeFakeNode(TrainingLog& log) {
    FakeNode totals;
    totals.count = 1;
    totals.trainingEffect = log.trainingEffect()->get();
    totals.duration = log.duration()->get();
    // The cast drops any fraction of a metre, so a distance below 1 m becomes 0 and is not counted
    // in distanceCount.
    totals.distance = static_cast<std::int32_t>(log.distance()->get());
    totals.avgSpeed = log.avgSpeed()->get();
    totals.maxSpeed = log.maxSpeed()->get();
    totals.energy = log.totalEnergyConsumption()->get();
    totals.avgHr = log.avgHr()->get();
    totals.maxHr = log.maxHr()->get();
    totals.hrBelowTime = log.hrLimitBelowTime()->get();
    totals.hrInTime = log.hrLimitInTime()->get();
    totals.hrAboveTime = log.hrLimitAboveTime()->get();
    // The same rules as for every further log of a period: the averages
    // divide by the logs that hold the averaged value.
    totals.hrCount = totals.avgHr != 0 ? 1 : 0;
    totals.distanceCount = totals.distance != 0 ? 1 : 0;
    totals.teCount = totals.trainingEffect != 0 ? 1 : 0;
    return totals;
}

FakeNode GridRows::addToFakeNode(FakeNode& period, const FakeNode& log) {
    period.count += 1;
    period.hrCount += log.avgHr != 0 ? 1 : 0;
    period.distanceCount += log.distance != 0 ? 1 : 0;
    period.teCount += log.trainingEffect != 0 ? 1 : 0;
    period.trainingEffect += log.trainingEffect;
    period.duration += log.duration;
    period.distance += log.distance;
    period.avgSpeed += log.avgSpeed;
    period.maxSpeed += log.maxSpeed;
    period.energy += log.energy;
    period.avgHr += log.avgHr;
    period.maxHr = std::max(period.maxHr, log.maxHr);
    period.hrBelowTime += log.hrBelowTime;
    period.hrInTime += log.hrInTime;
    period.hrAboveTime += log.hrAboveTime;
    return period;
}

void GridRows::addLogRow(GridNode row, FakeNode totals, const GridFilter& filter) {
    const bool passes = filter.passes(row);
    const TDateTime date = row.date;
    // Stored even when the filter rejects the row: refilter() can then bring it back, and the two
    // vectors stay the same length. The filter and the date were read above because the row is
    // moved from here.
    m_gridNodes.push_back(std::move(row));
    m_fakeNodes.push_back(totals);
    if (!passes)
        return;
    // The label is made only for the first log of a period, which names it.
    const auto count = [&](std::map<TDateTime, FakeNode>& periods, TDateTime key, const auto& label) {
        const auto found = periods.find(key);
        if (found == periods.end()) {
            // Sets the label on the local copy only; the totals stored in m_fakeNodes above were
            // copied before and keep none.
            totals.label = label(key);
            periods.emplace(key, totals);
        } else {
            addToFakeNode(found->second, totals);
        }
    };
    count(m_weeks, Grid::weekEnd(date), [this](TDateTime key) { return weekLabel(key); });
    count(m_months, Grid::monthEnd(date), [this](TDateTime key) { return monthLabel(key); });
    count(m_years, Grid::yearEnd(date),
          [](TDateTime key) { return std::to_string(SwToolkit::DateTimeToTimeType(key).year); });
}

GridNode GridRows::makeSummaryNode(TDateTime key, const FakeNode& totals, std::int32_t kind) const {
    GridNode row;
    row.date = key;
    row.logId = -1;
    row.kind = kind;
    const double te = Grid::RoundHalfEven(1, averageOf(totals.trainingEffect, totals.teCount));
    // The speeds are divided by the logs that have a distance, so logs without one do not pull the
    // average down.
    const double avgSpeed = Grid::RoundHalfEven(4, averageOf(totals.avgSpeed, totals.distanceCount));
    const double maxSpeed = Grid::RoundHalfEven(4, averageOf(totals.maxSpeed, totals.distanceCount));
    // Logs without a heart rate do not count, and the fraction is dropped: 140, 0 and 145 add up
    // to 285 over two logs, which gives 142.
    const int avgHr = totals.hrCount != 0 ? totals.avgHr / totals.hrCount : 0;
    row.texts = {totals.label,
                 std::to_string(totals.count) + " " + SwToolkit::StringManager::getString(TEXT_LOGS),
                 SwToolkit::FloatToStr(te),
                 durationText(totals.duration),
                 distanceText(totals.distance, true),
                 std::string(),
                 speedText(avgSpeed),
                 speedText(maxSpeed),
                 kcal(totals.energy),
                 bpm(avgHr),
                 bpm(totals.maxHr),
                 SwToolkit::SecToStrHHMMTime(totals.hrBelowTime),
                 SwToolkit::SecToStrHHMMTime(totals.hrInTime),
                 SwToolkit::SecToStrHHMMTime(totals.hrAboveTime)};
    return row;
}

// Must run after the last log row is in, since refilter() strips the summary rows from the end.
// The maps yield their keys in ascending order, so each kind is listed oldest first, in runs that
// the date sort can take as they stand.
void GridRows::addSummaryRows() {
    const std::pair<const std::map<TDateTime, FakeNode>*, std::int32_t> periods[] = {
        {&m_weeks, Grid::WeekRow}, {&m_months, Grid::MonthRow}, {&m_years, Grid::YearRow}};
    for (const auto& [map, kind] : periods) {
        for (const auto& [key, totals] : *map) {
            m_gridNodes.push_back(makeSummaryNode(key, totals, kind));
            m_fakeNodes.push_back(totals);
        }
    }
}

void GridRows::clear() {
    m_gridNodes.clear();
    m_fakeNodes.clear();
    m_weeks.clear();
    m_months.clear();
    m_years.clear();
    m_activityIds.clear();
}

void GridRows::rebuild(const std::vector<TrainingLog*>& logs, const GridFilter& filter, bool recycleBin) {
    clear();
    m_gridNodes.reserve(logs.size());
    m_fakeNodes.reserve(logs.size());
    for (TrainingLog* log : logs) {
        // Null entries are skipped, and so are recycled logs unless the bin is shown. For the bin
        // no state is checked: the caller decides which logs to pass.
        if (!log || (!recycleBin && log->recycledState()->get() == 1))
            continue;
        GridNode row = makeGridNode(*log, recycleBin);
        addLogRow(std::move(row), makeFakeNode(*log), filter);
    }
    addSummaryRows();
}

void GridRows::refilter(const GridFilter& filter) {
    if (m_gridNodes.empty())
        return;
    std::vector<GridNode> rows;
    std::vector<FakeNode> totals;
    // Swapping leaves the members empty, so that addLogRow() can append every row again in its old
    // order. m_activityIds is not needed here, as the rows already carry their merged ids.
    rows.swap(m_gridNodes);
    totals.swap(m_fakeNodes);
    // Summary rows always follow the log rows.
    while (!rows.empty() && rows.back().kind != Grid::LogRow) {
        rows.pop_back();
        // Both lists shrink together; otherwise totals[i] below would no longer belong to rows[i].
        totals.pop_back();
    }
    m_weeks.clear();
    m_months.clear();
    m_years.clear();
    for (std::size_t i = 0; i < rows.size(); ++i)
        addLogRow(std::move(rows[i]), totals[i], filter);
    addSummaryRows();
}

// Returns indexes into m_gridNodes in ascending order, valid until the rows are next rebuilt,
// refiltered or cleared. The filter should be the one last given to rebuild() or refilter(), or
// the summaries count other logs than those listed.
std::vector<int> GridRows::shownRows(const GridFilter& filter, bool summariesOnly, bool weeks, bool months,
                                     bool years) const {
    std::vector<int> shown;
    for (std::size_t i = 0; i < m_gridNodes.size(); ++i) {
        const GridNode& row = m_gridNodes[i];
        bool show = false;
        switch (row.kind) {
        case Grid::WeekRow:
            show = weeks;
            break;
        case Grid::MonthRow:
            show = months;
            break;
        case Grid::YearRow:
            show = years;
            break;
        default:
            // Summary rows already hold only the logs that passed the filter.
            show = !summariesOnly && filter.passes(row);
        }
        if (show)
            shown.push_back(static_cast<int>(i));
    }
    return shown;
}

} // namespace Norvak::Training
