/*
 * Checks the conversions between day-count date values, time_type records, seconds and text, and
 * the calendar steps on top of them. A date value counts days from 30 December 1899 and its
 * fraction is the time of day, which below zero runs away from zero. Expected values come from
 * date() and at(), so the conversions are not measured against themselves. The fixture collects
 * shown messages and reaches the error log, because a returned failure value alone can look like a
 * good result. Tests that provoke several failures clear the messages in between.
 */
#include "toolkit/datetime.h"

#include "common/tempfolder.h"
#include "toolkit/errorlog.h"
#include "toolkit/messagebox.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace Norvak::SwToolkit;
namespace chr = std::chrono;

// Readable failures: gtest finds the printer next to the type.
namespace Norvak::SwToolkit {
std::ostream& operator<<(std::ostream& out, const time_type& t) {
    return out << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
               << t.second << "." << t.millisecond;
}
} // namespace Norvak::SwToolkit

namespace {

// The date value computed apart from the code under test: std::chrono's
// civil calendar, counted from 30 December 1899.
TDateTime date(int y, unsigned m, unsigned d) {
    // Dates before the epoch come out negative: 31 December 1899 is 1, 29 December 1899 is -1. The
    // count is a whole number that a double holds exactly, so the tests can compare days with
    // EXPECT_EQ.
    const auto day = chr::sys_days(chr::year(y) / chr::month(m) / chr::day(d));
    const auto epoch = chr::sys_days(chr::year(1899) / chr::December / chr::day(30));
    return static_cast<double>((day - epoch).count());
}

// Before day 0 the time of day counts away from zero.
TDateTime at(int y, unsigned m, unsigned d, int h, int mi, int s = 0, int ms = 0) {
    const TDateTime day = date(y, m, d);
    // The fields are summed as int milliseconds, at most 86,399,999 for a time within the day, and
    // divided only once, so just one rounding enters the expected value.
    const double time = (((h * 60 + mi) * 60 + s) * 1000 + ms) / 86400000.0;
    // 29 December 1899 06:00 becomes -1 - 0.25 = -1.25, not -0.75. Day 0 itself takes the plus
    // branch, so its noon is 0.5.
    return day < 0 ? day - time : day + time;
}

// Captures the message boxes and the error log of one test.
class DateTimeTest : public Norvak::Test::TempFolderTest {
protected:
    // The base fixture is set up first and torn down last. The handler captures this, so TearDown
    // has to take it out before the fixture object is destroyed; a message shown later would
    // otherwise write into a dead vector.
    void SetUp() override {
        TempFolderTest::SetUp();
        setMessageHandler([this](const std::string& text) { messages.push_back(text); });
    }
    void TearDown() override {
        setMessageHandler(nullptr);
        TempFolderTest::TearDown();
    }
    // Each search resumes one character after the last hit. The marker counted here stands once in
    // a log line, so the number of hits is the number of lines.
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    bool onlyMessageStartsWith(const std::string& prefix) const {
        // rfind from position 0 can match only at the start, which makes this a prefix test. The
        // size check comes first because it guards messages[0], and it also fails when a second
        // message was shown.
        return messages.size() == 1 && messages[0].rfind(prefix, 0) == 0;
    }

    // Texts in the order they were shown. The handler only appends, so a test clears this before
    // the next provoked failure.
    std::vector<std::string> messages;
};

} // namespace

TEST_F(DateTimeTest, StrFiToDateReadsDayMonthYear) {
    struct Case {
        const char* text;
        TDateTime expected;
    };
    const Case cases[] = {
        {"5.3.07", date(2007, 3, 5)},
        {"   ", 0},
        {"", 0},
        {"31.12.2007", date(2007, 12, 31)},
        {" 1/2/1999 ", date(1999, 2, 1)},
        {"29.2.2008", date(2008, 2, 29)},
        {"5.3.99", date(2099, 3, 5)},
        {"0.5.3.07", date(2007, 3, 5)},
        {"5.3.100", date(100, 3, 5)},
        {"5.3.2007.", 0},
        {"7.8.9.2010", date(2010, 8, 7)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrFiToDate(c.text), c.expected) << c.text;
    // One message for the whole table: it belongs to the trailing dot, which proves that the two
    // blank texts showed none. ASSERT is needed because the next line reads messages[0].
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "StrFiToDate -> '5.3.2007.' is not a valid date");
}

TEST_F(DateTimeTest, StrFiToDateShowsImpossibleDates) {
    // Covers a day the month lacks, a non-leap 29 February, month 13, a lone number, a day too
    // large for a 32-bit integer and a year above 9999. The result 0 is also the value of 30
    // December 1899, so the message is what marks the failure.
    for (const char* text : {"31.2.2007", "29.2.2007", "5.13.07", "5", "99999999999.1.2007", "1.1.10000"}) {
        messages.clear();
        EXPECT_EQ(StrFiToDate(text), 0) << text;
        EXPECT_TRUE(onlyMessageStartsWith("StrFiToDate -> ")) << text;
    }
    messages.clear();
    StrFiToDate("31.2.2007");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "StrFiToDate -> '31.2.2007' is not a valid date");
}

TEST_F(DateTimeTest, StrFiToDateTimeReadsDateAndTimeInEitherOrder) {
    struct Case {
        const char* text;
        TDateTime expected;
    };
    // Missing parts come from 1 January 2004: empty text gives that date, and "10:05" gives day 10
    // and month 5 of 2004. Seconds may follow a ':' or a '.', and the digit after the comma is
    // tenths, so ",5" is 500 ms. Unlike in StrFiToDate, a short year is not moved into the 2000s.
    const Case cases[] = {
        {"", date(2004, 1, 1)},
        {"31.12.2007 10:05:33,5", at(2007, 12, 31, 10, 5, 33, 500)},
        {"10:05:33,5 31.12.2007", at(2007, 12, 31, 10, 5, 33, 500)},
        {"10:05:33 31.12.2007", at(2007, 12, 31, 10, 5, 33)},
        {"10:05 31.12.2007", at(2007, 12, 31, 10, 5)},
        {"10:05", date(2004, 5, 10)}, // no '.' in it: read date first
        {"31.12.2007", date(2007, 12, 31)},
        {"31.12.2007 10:05.33,5", at(2007, 12, 31, 10, 5, 33, 500)},
        {"1.2.7 3:4", at(7, 2, 1, 3, 4)}, // the year as written
        {"  15.6.2008  23:59:59,9 ", at(2008, 6, 15, 23, 59, 59, 900)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrFiToDateTime(c.text), c.expected) << c.text;
    EXPECT_TRUE(messages.empty());
}

TEST_F(DateTimeTest, StrFiToDateTimeShowsImpossibleValues) {
    // One bad value per text: hour 24, 31 February, two digits after the comma, and the year 0.
    // Each must show a message of its own, hence the clearing in the loop.
    for (const char* text : {"31.12.2007 24:00", "31.2.2007", "1.1.2007 10:00:00,12", "1.1.0 10:00"}) {
        messages.clear();
        EXPECT_EQ(StrFiToDateTime(text), 0) << text;
        EXPECT_TRUE(onlyMessageStartsWith("StrFiToDateTime -> '")) << text;
    }
}

TEST_F(DateTimeTest, StrFiToTimeCarriesSecondsAndMinutes) {
    struct Case {
        const char* text;
        double seconds;
    };
    // Minutes and seconds above 59 carry over: 1:75:90 is 3600 + 4500 + 90 = 8190 seconds, the
    // same as 2:16:30. Hours may pass 24, and a lone number such as 45 is read as hours.
    const Case cases[] = {
        {"1:75:90", 2 * 3600 + 16 * 60 + 30},
        {"30:00:00", 30 * 3600},
        {"1:00:00,5", 3600.5},
        {"", 0},
        {"0:59:60", 3600},
        {"45", 45 * 3600},
        {"0:0:125", 125},
    };
    // The function returns a fraction of a day, so it is scaled to seconds; values such as 1/86400
    // have no exact binary form, which calls for a tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR(StrFiToTime(c.text) * 86400, c.seconds, 1e-6) << c.text;
    EXPECT_TRUE(messages.empty());

    // Only one digit may follow the comma. The 0 returned here equals the good result for empty
    // text, and only the message tells them apart.
    EXPECT_EQ(StrFiToTime("0:0:0,12"), 0);
    EXPECT_TRUE(onlyMessageStartsWith("StrFiToTime -> "));
}

TEST_F(DateTimeTest, SecToStrTimeFormatsDurations) {
    struct Case {
        double seconds;
        bool tenths;
        bool withSeconds;
        const char* text;
    };
    // With tenths the value is rounded and the carry runs through all fields: 3599.97 becomes
    // 01:00:00,0. Without tenths 5.96 stays at 5 seconds, yet 59.995 still becomes a full minute.
    // Hours are not wrapped at 24, and a minus sign is kept even when the whole fields are zero.
    // Values of 2e9 in size and NaN give "00:00" whatever the flags say.
    const Case cases[] = {
        {3725.25, true, true, "01:02:05,3"}, {3725.25, false, true, "01:02:05"},
        {3725.25, false, false, "01:02"},    {-61, false, true, "-00:01:01"},
        {59.995, false, true, "00:01:00"},   {59.995, true, false, "00:01:00,0"},
        {2e9, true, true, "00:00"},          {2e9, false, true, "00:00"},
        {2e9, false, false, "00:00"},        {-2e9, false, true, "00:00"},
        {5.96, true, true, "00:00:06,0"},    {5.96, false, true, "00:00:05"},
        {5.94, true, true, "00:00:05,9"},    {59.96, true, true, "00:01:00,0"},
        {3599.97, true, true, "01:00:00,0"}, {0, true, true, "00:00:00,0"},
        {360000, false, true, "100:00:00"},  {-0.5, true, true, "-00:00:00,5"},
        {std::nan(""), true, true, "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecToStrTime(c.seconds, c.tenths, c.withSeconds), c.text)
            << c.seconds << " " << c.tenths << c.withSeconds;
}

TEST_F(DateTimeTest, SecToStrHHMMTimeRoundsToMinutes) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Half a minute rounds away from zero: 3750 s is 62.5 minutes and gives 01:03, and -3750 s
    // gives -01:03. 29 s stays at 00:00 while 30 s reaches 00:01.
    const Case cases[] = {
        {3599, "01:00"},  {3750, "01:03"},   {0, "00:00"},    {29, "00:00"},      {30, "00:01"},
        {36000, "10:00"}, {7199.5, "02:00"}, {3629, "01:00"}, {360000, "100:00"}, {-3750, "-01:03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecToStrHHMMTime(c.seconds), c.text) << c.seconds;
    EXPECT_TRUE(messages.empty());

    // Here NaN and an oversized value give empty text and a message, whereas SecToStrTime answers
    // "00:00" for such input.
    EXPECT_EQ(SecToStrHHMMTime(std::nan("")), "");
    EXPECT_TRUE(onlyMessageStartsWith("SecToStrHHMMTime -> "));
    messages.clear();
    EXPECT_EQ(SecToStrHHMMTime(1e30), "");
    EXPECT_TRUE(onlyMessageStartsWith("SecToStrHHMMTime -> "));
}

// For negative values the whole days and the fraction are converted separately: -1.25 is -86400 +
// 21600 = -64800 seconds. Multiplying by 86400 would give -108000, which is a different instant.
TEST_F(DateTimeTest, SecondsAndDateTimeValuesConvert) {
    EXPECT_DOUBLE_EQ(SecToTime(43200), 0.5);
    EXPECT_DOUBLE_EQ(SecToTime(-86400), -1);
    EXPECT_DOUBLE_EQ(TimeToSec(0.5), 43200);
    EXPECT_DOUBLE_EQ(TimeToSec(1.5), 129600);
    // Subtracting the day leaves 10:05:33.5, which is 36000 + 300 + 33.5 seconds.
    EXPECT_DOUBLE_EQ(TimeToSec(at(2007, 12, 31, 10, 5, 33, 500) - date(2007, 12, 31)), 36333.5);
    EXPECT_NEAR(TimeToSec(SecToTime(3725.25)), 3725.25, 1e-9);
    // Before day 0 the fraction counts away from zero: -1.25 is the day before, 06:00.
    EXPECT_DOUBLE_EQ(TimeToSec(-1.25), -86400 + 6 * 3600);
    EXPECT_TRUE(messages.empty());

    EXPECT_EQ(SecToTime(std::nan("")), 0);
    EXPECT_TRUE(onlyMessageStartsWith("SecToTime -> "));
    messages.clear();
    EXPECT_EQ(TimeToSec(INFINITY), 0);
    EXPECT_TRUE(onlyMessageStartsWith("TimeToSec -> "));
}

TEST_F(DateTimeTest, DateTimeToStrDateTimeWritesWhatStrFiToDateTimeReads) {
    struct Case {
        TDateTime value;
        const char* text;
    };
    // The seconds follow a '.', and tenths are written only when the milliseconds are not zero.
    // They are cut, not rounded: 50 ms gives ",0" and 999 ms gives ",9", so 23:59:59.999 never
    // spills into the next day.
    const Case cases[] = {
        {at(2007, 12, 31, 10, 5, 33, 500), "31.12.2007 10:05.33,5"},
        {at(2007, 12, 31, 10, 5, 33), "31.12.2007 10:05.33"},
        {at(2008, 2, 29, 0, 0, 0, 50), "29.02.2008 00:00.00,0"},
        {at(2008, 2, 29, 23, 59, 59, 999), "29.02.2008 23:59.59,9"},
        {date(1899, 12, 29) - 0.25, "29.12.1899 06:00.00"},
        {0, "30.12.1899 00:00.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToStrDateTime(c.value), c.text);
        const TDateTime back = StrFiToDateTime(c.text);
        // Cutting to tenths loses up to 99 ms, hence the limit of 0.1 s. Both sides go through
        // TimeToSec because raw values below zero do not grow with the time of day.
        EXPECT_LT(std::fabs(TimeToSec(back) - TimeToSec(c.value)), 0.1) << c.text;
    }
    EXPECT_TRUE(messages.empty());

    EXPECT_EQ(DateTimeToStrDateTime(std::nan("")), "");
    EXPECT_TRUE(onlyMessageStartsWith("DateTimeToStrDateTime -> "));
}

TEST_F(DateTimeTest, DateToWeekMondayStopsAtTheMonthUnlessAcross) {
    // Sunday closes the week, so its Monday is 27 August, six days back. Without across the step
    // stops at the first day of the month, here Saturday 1 September. The time of day survives in
    // both cases. Below day 0 it must be put back with its sign: from 0.75 the Monday is day -5 at
    // 18:00, which is -5.75, while a plain 0.75 - 5 = -4.25 would mean 26 December 06:00.
    const TDateTime sunday = at(2007, 9, 2, 18, 30); // Sunday 2 September 2007
    EXPECT_EQ(DateToWeekMonday(sunday, true), at(2007, 8, 27, 18, 30));
    EXPECT_EQ(DateToWeekMonday(sunday, false), at(2007, 9, 1, 18, 30));
    EXPECT_EQ(DateToWeekMonday(date(2007, 8, 27), false), date(2007, 8, 27));
    EXPECT_EQ(DateToWeekMonday(date(2007, 8, 31), false), date(2007, 8, 27));
    EXPECT_EQ(DateToWeekMonday(date(2008, 1, 3), true), date(2007, 12, 31));
    EXPECT_EQ(DateToWeekMonday(date(2008, 1, 3), false), date(2008, 1, 1));
    // Across day 0 (Saturday 30 December 1899) the time of day is kept.
    EXPECT_EQ(DateToWeekMonday(0.75, true), date(1899, 12, 25) - 0.75);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DateTimeTest, FirstAndLastDaysOfMonthsAndYears) {
    struct Case {
        TDateTime value;
        TDateTime firstOfMonth, lastOfMonth, firstOfYear, lastOfYear;
    };
    // The results are whole days; the time of day is dropped. 1900 is no leap year but 2000 is, by
    // the Gregorian century rule. The last row starts below day 0 and its last of the month, 31
    // December 1899, lies above it.
    const Case cases[] = {
        {at(2008, 2, 15, 13, 0), date(2008, 2, 1), date(2008, 2, 29), date(2008, 1, 1), date(2008, 12, 31)},
        {at(2007, 2, 28, 23, 59), date(2007, 2, 1), date(2007, 2, 28), date(2007, 1, 1), date(2007, 12, 31)},
        {date(1900, 2, 10), date(1900, 2, 1), date(1900, 2, 28), date(1900, 1, 1), date(1900, 12, 31)},
        {date(2000, 2, 10), date(2000, 2, 1), date(2000, 2, 29), date(2000, 1, 1), date(2000, 12, 31)},
        {at(2007, 4, 30, 12, 0), date(2007, 4, 1), date(2007, 4, 30), date(2007, 1, 1), date(2007, 12, 31)},
        {at(1899, 12, 29, 6, 0), date(1899, 12, 1), date(1899, 12, 31), date(1899, 1, 1), date(1899, 12, 31)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateToFirstDayOfMonth(c.value), c.firstOfMonth) << c.value;
        EXPECT_EQ(DateToLastDayOfMonth(c.value), c.lastOfMonth) << c.value;
        EXPECT_EQ(DateToFirstDayOfYear(c.value), c.firstOfYear) << c.value;
        EXPECT_EQ(DateToLastDayOfYear(c.value), c.lastOfYear) << c.value;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(DateTimeTest, AddingDaysWeeksMonthsAndYears) {
    EXPECT_EQ(AddOneDay(at(2007, 12, 31, 10, 0)), at(2008, 1, 1, 10, 0));
    EXPECT_EQ(AddOneWeek(at(2008, 2, 25, 7, 30)), at(2008, 3, 3, 7, 30));
    EXPECT_EQ(AddOneDay(-0.5), 1.5); // 30 Dec 1899 12:00 is the value -0.5 as well as 0.5
    // 29 December 06:00 is -1.25, and a day later is 0.25. Plain addition would give -0.25
    // instead.
    EXPECT_EQ(AddOneDay(date(1899, 12, 29) - 0.25), 0.25);
    // Day -2 plus 7 is day 5, and noon is added to it again: 5.5, where -2.5 + 7 would give 4.5.
    EXPECT_EQ(AddOneWeek(date(1899, 12, 28) - 0.5), 5.5);

    struct Case {
        TDateTime value;
        TDateTime nextMonth, nextYear;
    };
    // A day the target month lacks is pulled back to its last day: 31 January 2008 goes to 29
    // February, and 29 February 2008 goes to 28 February 2009. Unlike the day and week steps,
    // these two drop the time of day, as the 09:00 row shows.
    const Case cases[] = {
        {date(2008, 1, 31), date(2008, 2, 29), date(2009, 1, 31)},
        {at(2007, 12, 15, 9, 0), date(2008, 1, 15), date(2008, 12, 15)},
        {date(2007, 1, 31), date(2007, 2, 28), date(2008, 1, 31)},
        {date(2008, 2, 29), date(2008, 3, 29), date(2009, 2, 28)},
        {date(2007, 3, 31), date(2007, 4, 30), date(2008, 3, 31)},
        {date(2007, 12, 31), date(2008, 1, 31), date(2008, 12, 31)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddOneMonth(c.value), c.nextMonth) << c.value;
        EXPECT_EQ(AddOneYear(c.value), c.nextYear) << c.value;
    }
    EXPECT_TRUE(messages.empty());
}

// These functions have no failure value to return: they show a message headed by their own name
// and then throw DateError. A caller has to expect both. The calendar ends on 31 December 9999, so
// each step past it fails.
TEST_F(DateTimeTest, CalendarStepsShowAndPassOnTheirFailures) {
    const TDateTime last = date(9999, 12, 31);
    EXPECT_THROW(AddOneYear(last), DateError);
    EXPECT_TRUE(onlyMessageStartsWith("AddOneYear -> "));
    messages.clear();
    EXPECT_THROW(AddOneMonth(last), DateError);
    EXPECT_TRUE(onlyMessageStartsWith("AddOneMonth -> "));
    messages.clear();
    EXPECT_THROW(AddOneDay(last), DateError);
    EXPECT_TRUE(onlyMessageStartsWith("AddOneDay -> "));
    messages.clear();
    // Three days before the end, a week leads to 4 January 10000, although the starting value
    // itself is valid.
    EXPECT_THROW(AddOneWeek(last - 3), DateError);
    EXPECT_TRUE(onlyMessageStartsWith("AddOneWeek -> "));
    messages.clear();
    EXPECT_THROW(DateToWeekMonday(std::nan(""), true), DateError);
    EXPECT_TRUE(onlyMessageStartsWith("DateToWeekMonday -> "));
    messages.clear();
    EXPECT_THROW(DateToWeekMonday(date(9999, 12, 31) + 1, false), DateError);
    EXPECT_TRUE(onlyMessageStartsWith("DateToWeekMonday -> "));
    // The four functions share one signature, so a table of pointers can run the same check on
    // them; 1e9 days lies far beyond the year 9999.
    const struct {
        TDateTime (*function)(TDateTime);
        const char* prefix;
    } dayFunctions[] = {{DateToFirstDayOfMonth, "DateToFirstDayOfMonth -> "},
                        {DateToLastDayOfMonth, "DateToLastDayOfMonth -> "},
                        {DateToFirstDayOfYear, "DateToFirstDayOfYear -> "},
                        {DateToLastDayOfYear, "DateToLastDayOfYear -> "}};
    for (const auto& f : dayFunctions) {
        messages.clear();
        EXPECT_THROW(f.function(1e9), DateError);
        EXPECT_TRUE(onlyMessageStartsWith(f.prefix));
    }
}

TEST_F(DateTimeTest, TimeTypeOutOfRangeGivesTheFailureDateAndOneTraceLine) {
    const TDateTime failure = at(2006, 1, 1, 11, 11, 11, 11);
    EXPECT_EQ(TimeTypeToDateTime(FailureDate()), failure);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(FailureDate(), (time_type{2006, 1, 1, 11, 11, 11, 11}));
    // The failure date is itself a valid time, so converting it leaves no trace line. That makes
    // the counts below start from zero.
    EXPECT_EQ(errorLog(), "");

    EXPECT_EQ(TimeTypeToDateTime(time_type{2007, 13, 1, 0, 0, 0, 0}), failure);
    const std::string log = errorLog();
    EXPECT_EQ(count(log, "Date error: "), 1);
    // The trace line gives the rejected fields as they came in: day.month.year, then
    // hour:minute,second.millisecond.
    EXPECT_NE(log.find("] Date error: 1.13.2007 0:0,0.0\n"), std::string::npos) << log;

    const time_type bad[] = {
        {0, 0, 0, 0, 0, 0, 0},     {2007, 2, 29, 0, 0, 0, 0}, {2007, 1, 1, 24, 0, 0, 0},
        {2007, 1, 1, 0, 60, 0, 0}, {2007, 1, 1, 0, 0, 60, 0}, {2007, 1, 1, 0, 0, 0, 1000},
        {2007, 1, 1, -1, 0, 0, 0}, {10000, 1, 1, 0, 0, 0, 0}, {2007, 0, 1, 0, 0, 0, 0},
    };
    for (const auto& t : bad)
        EXPECT_EQ(TimeTypeToDateTime(t), failure) << t;
    // One line per rejected record, plus the one from month 13 above. These failures go to the log
    // alone and show no message box.
    EXPECT_EQ(count(errorLog(), "Date error: "), 1 + int(std::size(bad)));
    EXPECT_TRUE(messages.empty());
}

TEST_F(DateTimeTest, EveryMillisecondOfADayRoundTrips) {
    // The last day of the calendar leaves the fewest bits for the time of day.
    time_type t{9999, 12, 31, 0, 0, 0, 0};
    // At this size neighbouring doubles lie 2^-31 day, about 0.04 ms, apart. That is fine enough
    // to recover each millisecond, but only if the conversion back rounds to the nearest one.
    const TDateTime day = date(9999, 12, 31);
    int failures = 0;
    for (int ms = 0; ms < 86400000; ++ms) {
        t.hour = int16_t(ms / 3600000);
        t.minute = int16_t(ms / 60000 % 60);
        t.second = int16_t(ms / 1000 % 60);
        t.millisecond = int16_t(ms % 1000);
        const TDateTime dt = TimeTypeToDateTime(t);
        // The floor check catches a late time such as 23:59:59.999 being rounded up to the next
        // whole day, which the comparison of fields alone would not pin on the first conversion.
        if (DateTimeToTimeType(dt) != t || std::floor(dt) != day) {
            // Only the first four mismatches are printed, since a systematic error could produce
            // millions; the total is checked after the loop.
            if (++failures < 5)
                ADD_FAILURE() << t << " came back as " << DateTimeToTimeType(dt);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(DateTimeTest, TimeTypesRoundTripAcrossYearsAndLeapDays) {
    const time_type days[] = {
        {2008, 2, 29, 0, 0, 0, 0}, {2007, 12, 31, 0, 0, 0, 0}, {2000, 2, 29, 0, 0, 0, 0},
        {1900, 2, 28, 0, 0, 0, 0}, {1899, 12, 30, 0, 0, 0, 0}, {1899, 12, 29, 0, 0, 0, 0},
        {1600, 2, 29, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0},      {2099, 12, 31, 0, 0, 0, 0},
    };
    for (time_type t : days) {
        // 997 shares no factor with 1000, so the millisecond field runs through all its values
        // while a day takes only about 86,700 steps.
        for (int ms = 0; ms < 86400000; ms += 997) {
            t.hour = int16_t(ms / 3600000);
            t.minute = int16_t(ms / 60000 % 60);
            t.second = int16_t(ms / 1000 % 60);
            t.millisecond = int16_t(ms % 1000);
            ASSERT_EQ(DateTimeToTimeType(TimeTypeToDateTime(t)), t);
        }
        // The stride does not end exactly on the last millisecond of the day, so that one is
        // tested on its own.
        t.hour = 23, t.minute = 59, t.second = 59, t.millisecond = 999;
        ASSERT_EQ(DateTimeToTimeType(TimeTypeToDateTime(t)), t);
    }
    EXPECT_DOUBLE_EQ(TimeTypeToDateTime(time_type{1899, 12, 29, 6, 0, 0, 0}), -1.25);
    EXPECT_EQ(DateTimeToTimeType(-1.25), (time_type{1899, 12, 29, 6, 0, 0, 0}));
    EXPECT_EQ(DateTimeToTimeType(0.5), (time_type{1899, 12, 30, 12, 0, 0, 0}));
    // Half a millisecond before midnight is the next day.
    EXPECT_EQ(DateTimeToTimeType(date(2007, 12, 31) + 1 - 0.4 / 86400000),
              (time_type{2008, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(errorLog(), "");
}

TEST_F(DateTimeTest, DateTimeOutsideTheCalendarBecomesTheFailureDate) {
    EXPECT_EQ(DateTimeToTimeType(std::nan("")), FailureDate());
    // One day past either end of the calendar must fail, which fixes both limits: 1 January of
    // year 1 and 31 December 9999. This direction reports through VERIFY lines.
    EXPECT_EQ(DateTimeToTimeType(date(9999, 12, 31) + 1), FailureDate());
    EXPECT_EQ(DateTimeToTimeType(date(1, 1, 1) - 1), FailureDate());
    EXPECT_NE(errorLog().find("VERIFY("), std::string::npos);
}

TEST_F(DateTimeTest, CompareTimeTypeOrdersInstants) {
    const time_type a{2007, 12, 31, 10, 5, 33, 500};
    time_type later = a;
    later.millisecond = 501;
    EXPECT_EQ(CompareTimeType(a, a), 0);
    EXPECT_EQ(CompareTimeType(later, a), 1);
    EXPECT_EQ(CompareTimeType(a, later), -1);
    EXPECT_EQ(CompareTimeType(time_type{2008, 1, 1, 0, 0, 0, 0}, a), 1);
    // Before 30 December 1899 a later time of day is still later.
    const time_type morning{1899, 12, 29, 6, 0, 0, 0};
    const time_type noon{1899, 12, 29, 12, 0, 0, 0};
    // As date values noon is -1.5 and morning -1.25, so comparing the raw numbers would put noon
    // first.
    EXPECT_EQ(CompareTimeType(noon, morning), 1);
    EXPECT_EQ(CompareTimeType(morning, noon), -1);
    EXPECT_EQ(CompareTimeType(morning, time_type{1899, 12, 30, 0, 0, 0, 0}), -1);
    // Both sides go through the conversion: a broken time equals the failure date.
    EXPECT_EQ(CompareTimeType(time_type{2007, 13, 1, 0, 0, 0, 0}, FailureDate()), 0);
}

TEST_F(DateTimeTest, TimeAxisStepTakesTheFirstStepThatCoversTheRange) {
    struct Case {
        int count;
        double rangeHours;
        double step;
    };
    // Ranges are in hours, steps in seconds. A step fits when count * step is greater than the
    // range; equality is not enough: 9 * 600 s is exactly 1.5 hours, so the answer is 900. A zero
    // range gives 500 hours, and 0 comes back when no step is large enough or the count is 0.
    const Case cases[] = {
        {9, 1.0, 600}, {9, 0, 500 * 3600}, {1, 0.01, 60},     {9, 1.5, 900},
        {9, 0.1, 60},  {9, 0.15, 120},     {9, 10, 2 * 3600}, {9, 80000, 10000 * 3600},
        {9, 90000, 0}, {1, 1e9, 0},        {0, 1, 0},         {3, 29.9, 10 * 3600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeAxisStep(c.count, c.rangeHours), c.step) << c.count << ", " << c.rangeHours;
}
