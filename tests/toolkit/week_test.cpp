/*
 * Checks CWeek's calendar arithmetic: weekday, ISO week number, the step back to Monday and moves
 * by days. Known dates and moves come from tables; then each day from 1901 to 2099 is compared
 * with isoWeekOf, a second calculation built on std::chrono. Weekdays run from 1 for Monday to 7
 * for Sunday.
 */
#include "toolkit/week.h"

#include "common/tempfolder.h"
#include "toolkit/errorlog.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Norvak::SwToolkit;
namespace chr = std::chrono;

namespace {

struct IsoWeek {
    int week;
    int weekday;
};

// ISO 8601 from std::chrono: the week belongs to the year of its Thursday.
IsoWeek isoWeekOf(chr::sys_days day) {
    const int weekday = static_cast<int>(chr::weekday(day).iso_encoding());
    // Thursday is weekday 4, so this finds the Thursday of the same Monday-to-Sunday week. 1
    // January 2005 is a Saturday, 6, and moves by -2 to 30 December 2004, which makes the ISO year
    // 2004.
    const chr::sys_days thursday = day + chr::days(4 - weekday);
    const chr::year isoYear = chr::year_month_day(thursday).year();
    const auto first = chr::sys_days(isoYear / chr::January / 1);
    // Whole weeks since 1 January, counted from 1: 30 December 2004 lies 364 days after it, and
    // 364 / 7 + 1 gives week 53.
    return IsoWeek{static_cast<int>((thursday - first).count() / 7 + 1), weekday};
}

// Numbers are not padded with zeros, so expected texts read "2009-1-5".
std::string dateText(const CWeek& w) {
    return std::to_string(w.year()) + "-" + std::to_string(w.month()) + "-" + std::to_string(w.day());
}

} // namespace

TEST(CWeek, WeekdayAndWeekOfKnownDates) {
    struct Case {
        int year, month, day;
        int weekday, week;
    };
    // All rows but the leap day of 2000 sit around New Year, where the ISO week may belong to the
    // neighbouring year: 31 December 2007 is already in week 1 of 2008.
    const Case cases[] = {
        {2008, 1, 1, 2, 1},   {2005, 1, 1, 6, 53},   {2007, 12, 31, 1, 1},  {2005, 1, 2, 7, 53},
        {2005, 1, 3, 1, 1},   {2006, 1, 1, 7, 52},   {2009, 12, 31, 4, 53}, {2010, 1, 3, 7, 53},
        {2008, 12, 29, 1, 1}, {2004, 12, 31, 5, 53}, {2000, 2, 29, 2, 9},   {2012, 1, 1, 7, 52},
    };
    for (const auto& c : cases) {
        const CWeek w(c.year, c.month, c.day);
        EXPECT_TRUE(w.valid());
        EXPECT_EQ(w.weekday(), c.weekday) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(w.week(), c.week) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(dateText(w),
                  std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    }
}

TEST(CWeek, ToMondayAndAddDays) {
    CWeek w(2008, 1, 1);
    w.toMonday();
    EXPECT_EQ(dateText(w), "2007-12-31");
    EXPECT_EQ(w.weekday(), 1);
    EXPECT_EQ(w.week(), 1);

    CWeek christmas(2007, 12, 24);
    christmas.addDays(7);
    EXPECT_EQ(dateText(christmas), "2007-12-31");

    CWeek turn(2008, 12, 29);
    turn.addDays(7);
    EXPECT_EQ(dateText(turn), "2009-1-5");
    EXPECT_EQ(turn.week(), 2);

    struct Move {
        int year, month, day, n;
        const char* result;
    };
    // The rows with 1000 show that a step is cut to the length of the starting year: from 2007 it
    // moves 365 days either way. From the leap year 2008, a step of 366 goes through whole.
    const Move moves[] = {
        {2008, 3, 1, -1, "2008-2-29"},     {2007, 3, 1, -1, "2007-2-28"},   {2008, 1, 1, -1, "2007-12-31"},
        {2008, 1, 5, 0, "2008-1-5"},       {2007, 12, 31, 1, "2008-1-1"},   {2007, 1, 1, 1000, "2008-1-1"},
        {2007, 6, 15, -1000, "2006-6-15"}, {2008, 12, 31, 366, "2010-1-1"}, {2008, 1, 1, -366, "2006-12-31"},
        {2008, 12, 31, 365, "2009-12-31"}, {2009, 1, 1, -365, "2008-1-2"},
    };
    for (const auto& m : moves) {
        CWeek x(m.year, m.month, m.day);
        x.addDays(m.n);
        EXPECT_EQ(dateText(x), m.result) << m.year << "-" << m.month << "-" << m.day << " + " << m.n;
        EXPECT_TRUE(x.valid());
    }
}

TEST(CWeek, TheYearlyReportWalkOf2009) {
    CWeek w(2009, 1, 1);
    w.toMonday();
    // If that Monday still counted as week 52 or 53 of the old year, the walk would end after one
    // entry, since week 1 is not above it. For 2009 the Monday is 29 December 2008, already week
    // 1, so nothing is skipped.
    if (w.week() > 50)
        w.addDays(7);
    std::vector<std::string> entries;
    int previous = 0;
    // The walk goes on while the week number rises. After week 53 on 28 December comes 4 January
    // 2010 in week 1, which ends it.
    while (w.week() > previous) {
        char text[32];
        std::snprintf(text, sizeof text, "W%02d %02d.%02d", w.week(), w.day(), w.month());
        entries.push_back(text);
        previous = w.week();
        w.addDays(7);
    }
    ASSERT_EQ(entries.size(), 53u);
    EXPECT_EQ(entries.front(), "W01 29.12");
    EXPECT_EQ(entries[1], "W02 05.01");
    EXPECT_EQ(entries.back(), "W53 28.12");
}

TEST(CWeek, EveryDayFrom1901To2099MatchesIso8601) {
    const auto first = chr::sys_days(chr::year(1901) / chr::January / 1);
    const auto last = chr::sys_days(chr::year(2099) / chr::December / 31);
    // walker moves on by addDays alone, while w is built anew from each date, so an error that
    // piles up over many steps would show.
    CWeek walker(1901, 1, 1);
    int mismatches = 0;
    for (auto day = first; day <= last; day += chr::days(1)) {
        const chr::year_month_day ymd(day);
        const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
        const IsoWeek expected = isoWeekOf(day);
        const CWeek w(y, m, d);
        const bool ok = w.week() == expected.week && w.weekday() == expected.weekday && walker.year() == y &&
                        walker.month() == m && walker.day() == d && walker.week() == expected.week &&
                        walker.weekday() == expected.weekday;
        // Each bad day is counted, but only the first four are printed, so a general error does
        // not flood the log.
        if (!ok && ++mismatches < 5)
            ADD_FAILURE() << y << "-" << m << "-" << d << ": week " << w.week() << " weekday " << w.weekday()
                          << ", walked to " << dateText(walker) << ", ISO " << expected.week << "/"
                          << expected.weekday;
        walker.addDays(1);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CWeek, ImpossibleDateLeavesTheObjectInvalid) {
    // The failed checks go to a log of the test's own.
    const Norvak::Test::TempFolder folder;

    const CWeek bad(2007, 13, 1);
    EXPECT_FALSE(bad.valid());
    EXPECT_EQ(bad.year() + bad.month() + bad.day() + bad.week() + bad.weekday(), 0);
    CWeek w(2007, 2, 28);
    // setDate answers 0 for a refused date. For 29 February 2008, a Friday, it answers 5.
    EXPECT_EQ(w.setDate(2007, 2, 29), 0);
    EXPECT_EQ(dateText(w), "2007-2-28"); // the last good date stays
    EXPECT_EQ(w.setDate(2008, 2, 29), 5);
    EXPECT_TRUE(w.valid());
}
