#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Norvak::SwToolkit {

// Days since 30 December 1899 00:00; the fraction is the time of day. Before
// that day the integral part is the day and the fraction's absolute value the
// time (-1.25 is 29 December 1899, 06:00).
using TDateTime = double;

// The stored and published form of every date and time. All seven 0 is the
// value of a time field that holds no time yet.
struct time_type {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t millisecond;

    friend bool operator==(const time_type&, const time_type&) = default;
};

// 2006-01-01 11:11:11.011: what a date that cannot be built becomes; the log
// index recognises it and drops the log.
time_type FailureDate();

// A date or time that cannot be encoded, decoded or read.
class DateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Texts in day.month.year order. A failure shows "<function> -> <reason>"
// and gives 0.
TDateTime StrFiToDate(const std::string& text);
TDateTime StrFiToDateTime(const std::string& text);
TDateTime StrFiToTime(const std::string& text); // a duration in days

// Clock texts of durations in seconds.
std::string SecToStrTime(double seconds, bool withTenths, bool withSeconds);
std::string SecToStrHHMMTime(double seconds);
TDateTime SecToTime(double seconds);
double TimeToSec(TDateTime dt);

// "dd.mm.yyyy hh:mm.ss" with ",<tenths>" when the milliseconds are not 0.
std::string DateTimeToStrDateTime(TDateTime dt);

// Calendar steps. These show "<function> -> <reason>" and throw DateError
// for a value outside 1 January 0001 to 31 December 9999.
TDateTime DateToWeekMonday(TDateTime dt, bool acrossMonths);
TDateTime DateToFirstDayOfMonth(TDateTime dt);
TDateTime DateToLastDayOfMonth(TDateTime dt);
TDateTime DateToFirstDayOfYear(TDateTime dt);
TDateTime DateToLastDayOfYear(TDateTime dt);
TDateTime AddOneDay(TDateTime dt);
TDateTime AddOneWeek(TDateTime dt);
TDateTime AddOneMonth(TDateTime dt);
TDateTime AddOneYear(TDateTime dt);

// Out-of-range parts give the failure date and a "Date error: " trace line.
TDateTime TimeTypeToDateTime(const time_type& t);
// Rounded to the millisecond; a value outside the calendar gives the failure date.
time_type DateTimeToTimeType(TDateTime dt);
// -1, 0 or 1 as a is earlier than, equal to or later than b.
int CompareTimeType(const time_type& a, const time_type& b);

// The Gregorian calendar; `m` must be 1 to 12.
bool isLeapYear(int y);
int daysInMonth(int y, int m);

// The local wall-clock date and time, read through the injectable clock.
TDateTime Now();
time_type NowTimeType();

// The step in seconds of a time axis of `count` steps over `rangeHours`.
double TimeAxisStep(int count, double rangeHours);

} // namespace Norvak::SwToolkit
