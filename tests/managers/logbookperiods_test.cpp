/*
 * Pins down how log values are gathered by day, week, month or year. periodStart and periodEnd
 * give a period's bounds, combine merges a new value into an old one by rule, and
 * LogBookPeriodBars keeps one bar and one count per period start. The bars depend on the order of
 * calls, because each add builds on the value and count left by the earlier ones.
 */
#include "managers/analysis/logbookperiods.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Norvak::Training;
namespace Sw = Norvak::SwToolkit;

// The casts are needed because narrowing a non-constant int to int16_t inside braces does not
// compile.
Sw::TDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Sw::TimeTypeToDateTime({static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d),
                                   static_cast<int16_t>(h), static_cast<int16_t>(mi), static_cast<int16_t>(s),
                                   static_cast<int16_t>(ms)});
}

struct StartCase {
    const char* what;
    int type;
    Sw::TDateTime date;
    Sw::TDateTime start;
};

class PeriodStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(PeriodStart, IsTheFirstDayOfThePeriod) {
    const StartCase& c = GetParam();
    EXPECT_EQ(LogBook::periodStart(c.type, c.date), c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, PeriodStart,
    ::testing::Values(StartCase{"day", LogBook::Day, at(2024, 3, 5, 17, 30), at(2024, 3, 5)},
                      StartCase{"monday", LogBook::Week, at(2024, 3, 4, 9), at(2024, 3, 4)},
                      StartCase{"sunday", LogBook::Week, at(2024, 3, 10, 23, 59), at(2024, 3, 4)},
                      // a Sunday whose Monday lies in the month before
                      StartCase{"sunday across months", LogBook::Week, at(2024, 3, 3, 8), at(2024, 2, 26)},
                      // and in the year before
                      StartCase{"sunday across years", LogBook::Week, at(2023, 1, 1, 8), at(2022, 12, 26)},
                      StartCase{"month", LogBook::Month, at(2024, 2, 29, 23), at(2024, 2, 1)},
                      StartCase{"year", LogBook::Year, at(2024, 12, 31, 23), at(2024, 1, 1)}));

TEST(LogBookPeriods, MonthsAndYearsEndAtTheLastMomentOfTheirLastDay) {
    // Dates count in days, so this is the fraction of a day at its last millisecond, 86399999 /
    // 86400000.
    const Sw::TDateTime lastMs = (86400000.0 - 1.0) / 86400000.0;
    // Days and weeks end exactly at the start of the next period, unlike months and years. A date
    // equal to such an end therefore already belongs to the next day or week.
    EXPECT_EQ(LogBook::periodEnd(LogBook::Day, at(2024, 3, 5)), at(2024, 3, 6));
    EXPECT_EQ(LogBook::periodEnd(LogBook::Week, at(2024, 2, 26)), at(2024, 3, 4));
    EXPECT_EQ(LogBook::periodEnd(LogBook::Month, at(2024, 2, 1)), at(2024, 2, 29) + lastMs);
    EXPECT_EQ(LogBook::periodEnd(LogBook::Year, at(2024, 1, 1)), at(2024, 12, 31) + lastMs);
    // A log late on the last day lies inside its month and year.
    const Sw::TDateTime late = at(2024, 2, 29, 23, 59, 59, 500);
    EXPECT_LE(late, LogBook::periodEnd(LogBook::Month, at(2024, 2, 1)));
    EXPECT_LE(at(2024, 12, 31, 18), LogBook::periodEnd(LogBook::Year, at(2024, 1, 1)));
    EXPECT_LT(LogBook::periodEnd(LogBook::Month, at(2024, 2, 1)), at(2024, 3, 1));
}

// The count is how many values the old one already stands for, which matters for the mean of rule
// 1: old 3 over 2 values with a new 9 gives (3 * 2 + 9) / 3 = 5. Rule 0 adds, rule 2 keeps the
// larger and rule 3 the smaller.
struct CombineCase {
    int rule;
    double value, old;
    int count;
    double expected;
};

class Combine : public ::testing::TestWithParam<CombineCase> {};

TEST_P(Combine, ByRule) {
    const CombineCase& c = GetParam();
    EXPECT_DOUBLE_EQ(LogBook::combine(static_cast<std::uint8_t>(c.rule), c.value, c.old, c.count),
                     c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, Combine,
                         ::testing::Values(CombineCase{0, 600, 900, 1, 1500}, CombineCase{1, 6, 4, 1, 5},
                                           CombineCase{1, 9, 3, 2, 5}, CombineCase{2, 3, 7, 1, 7},
                                           CombineCase{2, 8, 7, 1, 8}, CombineCase{3, 3, 7, 1, 3},
                                           CombineCase{3, 8, 7, 1, 7},
                                           // an unknown rule sums
                                           CombineCase{9, 2, 5, 1, 7}));

TEST(LogBookPeriods, ShownValueSkipsMissingAndShortItems) {
    LogBookItem item;
    // Index 1 exists but holds NoValue, while 2 and -1 lie outside the list; all three are refused
    // in the same way.
    item.values = {5.0, LogBook::NoValue};
    double v = -1.0;
    EXPECT_TRUE(LogBook::shownValue(item, 0, v));
    EXPECT_EQ(v, 5.0);
    EXPECT_FALSE(LogBook::shownValue(item, 1, v));
    EXPECT_FALSE(LogBook::shownValue(item, 2, v));
    EXPECT_FALSE(LogBook::shownValue(item, -1, v));
}

struct BarsCase {
    const char* what;
    std::vector<double> values; // all into one period
    bool zeroNotCounted;
    int rule;
    double bar;
    int count;
};

class PeriodBars : public ::testing::TestWithParam<BarsCase> {};

TEST_P(PeriodBars, OneBarPerPeriodWithItsCount) {
    const BarsCase& c = GetParam();
    LogBookPeriodBars bars;
    const Sw::TDateTime start = at(2024, 3, 4);
    // This puts the tested period at index 1, so a wrong index or a value landing in the wrong bar
    // is noticed.
    bars.add(at(2024, 2, 26), 1.0, false, 0); // another period first
    for (double v : c.values)
        EXPECT_EQ(bars.add(start, v, c.zeroNotCounted, static_cast<std::uint8_t>(c.rule)), 1);
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars.indexOf(start), 1);
    EXPECT_EQ(bars.bar(1).start, start);
    EXPECT_DOUBLE_EQ(bars.bar(1).value, c.bar);
    EXPECT_EQ(bars.count(start), c.count);
    EXPECT_EQ(bars.bar(0).value, 1.0);
}

// With rule 1 and zeros left out, {0, 4, 6} gives (4 + 6) / 2 = 5. With zeros counted the mean
// runs 0, 2, then (2 * 2 + 6) / 3 = 10 / 3. A lone uncounted zero still creates a bar, with value
// 0 and count 0.
INSTANTIATE_TEST_SUITE_P(Values, PeriodBars,
                         ::testing::Values(BarsCase{"two logs summed", {600, 900}, false, 0, 1500, 2},
                                           BarsCase{"zeros not counted", {0, 4, 6}, true, 1, 5, 2},
                                           BarsCase{"zeros counted", {0, 4, 6}, false, 1, 10.0 / 3, 3},
                                           BarsCase{"only zero", {0}, true, 1, 0, 0},
                                           BarsCase{"maximum", {3, 9, 4}, false, 2, 9, 3}));

TEST(LogBookPeriods, ClearingKeepsCountsUntilTheFirstNewValue) {
    LogBookPeriodBars bars;
    const Sw::TDateTime start = at(2024, 3, 4);
    bars.add(start, 2.0, false, 0);
    bars.add(start, 3.0, false, 0);
    // Clearing drops the bars at once, but the count of 2 stays readable. The next add starts
    // afresh at index 0 with value 7, not 12, and count 1.
    bars.clearBars();
    EXPECT_EQ(bars.size(), 0);
    EXPECT_EQ(bars.indexOf(start), -1);
    EXPECT_EQ(bars.count(start), 2);
    EXPECT_EQ(bars.add(start, 7.0, false, 0), 0);
    EXPECT_EQ(bars.count(start), 1);
    EXPECT_EQ(bars.bar(0).value, 7.0);
    // A period that never received a value has count 0.
    EXPECT_EQ(bars.count(at(2020, 1, 1)), 0);
}

} // namespace
