/*
 * Turns dates into period starts and folds the values sharing a start into one bar. The start from
 * periodStart serves as the key: add looks it up in m_index, which holds positions in m_bars, and
 * either appends a bar or merges the value through combine. The counts sit in a map of their own
 * and weight the running average.
 */
#include "managers/analysis/logbookperiods.h"

#include <cmath>

namespace Norvak::Training::LogBook {

namespace Sw = SwToolkit;

bool shownValue(const LogBookItem& item, int valueIndex, double& value) {
    if (valueIndex < 0 || static_cast<std::size_t>(valueIndex) >= item.values.size())
        return false;
    value = item.values[static_cast<std::size_t>(valueIndex)];
    return value != NoValue;
}

Sw::TDateTime periodStart(int type, Sw::TDateTime date) {
    switch (type) {
    case Day:
        return std::trunc(date);
    case Week:
        return Sw::DateToWeekMonday(std::trunc(date), true);
    case Month:
        return Sw::DateToFirstDayOfMonth(date);
    case Year:
        return Sw::DateToFirstDayOfYear(date);
    default:
        return date;
    }
}

Sw::TDateTime endOfDay(Sw::TDateTime date) {
    return std::trunc(date) + (86400000.0 - 1.0) / 86400000.0;
}

Sw::TDateTime periodEnd(int type, Sw::TDateTime start) {
    switch (type) {
    case Day:
        return start + 1.0;
    case Week:
        return start + 7.0;
    case Month:
        return endOfDay(Sw::DateToLastDayOfMonth(start));
    case Year:
        return endOfDay(Sw::DateToLastDayOfYear(start));
    default:
        return start;
    }
}

// The count must exclude the new value: with old 10 from 2 values and a new 16, RunningAverage
// gives (16 + 2 * 10) / 3 = 12. At count 0 the old value drops out and the new one stands alone.
double combine(std::uint8_t rule, double value, double old, int count) {
    switch (rule) {
    case RunningAverage:
        return (value + count * old) / (count + 1);
    case Maximum:
        return value >= old ? value : old;
    case Minimum:
        return value <= old ? value : old;
    default:
        return value + old;
    }
}

} // namespace Norvak::Training::LogBook

namespace Norvak::Training {

// An uncounted zero still makes a bar, with count 0, so the period keeps its place in the order.
// In an existing bar it changes neither value nor count.
int LogBookPeriodBars::add(SwToolkit::TDateTime start, double value, bool zeroNotCounted, std::uint8_t rule) {
    const bool counted = !(zeroNotCounted && value == 0.0);
    auto found = m_index.find(start);
    if (found == m_index.end()) {
        const int index = size();
        m_bars.push_back({start, value});
        m_index.emplace(start, index);
        // Assigned rather than emplaced, because a count kept by clearBars may still stand under
        // this key.
        m_counts[start] = counted ? 1 : 0;
        return index;
    }
    if (counted) {
        int& count = m_counts[start];
        Bar& bar = m_bars[static_cast<std::size_t>(found->second)];
        bar.value = LogBook::combine(rule, value, bar.value, count);
        ++count;
    }
    return found->second;
}

void LogBookPeriodBars::clearBars() {
    m_bars.clear();
    m_index.clear();
}

int LogBookPeriodBars::indexOf(SwToolkit::TDateTime start) const {
    auto found = m_index.find(start);
    return found == m_index.end() ? -1 : found->second;
}

int LogBookPeriodBars::count(SwToolkit::TDateTime start) const {
    auto found = m_counts.find(start);
    return found == m_counts.end() ? 0 : found->second;
}

} // namespace Norvak::Training
