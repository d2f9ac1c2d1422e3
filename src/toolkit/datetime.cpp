/*
 * Converts between date texts, clock texts, durations, time_type and the double day count. A
 * double is split into a whole day and a millisecond, dayFromCivil and civilFromDay translate that
 * day to and from year, month and day, and join builds the double again. Helpers signal failure
 * with DateError: orMessage turns it into a message and a fallback value, passedOn into a message
 * and a rethrow. The time_type conversions give the failure date instead. The current time comes
 * from clock(), and no state is kept between calls.
 */
#include "toolkit/datetime.h"

#include "toolkit/clock.h"
#include "toolkit/debugtrace.h"
#include "toolkit/mathutil.h"
#include "toolkit/messagebox.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace Norvak::SwToolkit {
namespace {

constexpr int64_t MS_PER_DAY = 86400000;
constexpr int64_t FIRST_DAY = -693593; // 1 January 0001
constexpr int64_t LAST_DAY = 2958465;  // 31 December 9999
constexpr int64_t UNIX_EPOCH_DAY = 25569;

const char* const INVALID_VALUE = "Invalid date-time value";
const char* const INVALID_OPERATION = "Invalid floating point operation";

struct Civil {
    int year;
    int month;
    int day;
};

// A date-time value taken apart: the calendar day and the millisecond of it.
struct Parts {
    // Negative before 30 December 1899.
    int64_t day;
    // Counts forward from midnight, 0 to 86399999, also on days before day 0.
    int64_t ms;
};

// The proleptic Gregorian calendar on a count of days (days-from-civil and
// its inverse), shifted so that day 0 is 30 December 1899.
int64_t dayFromCivil(int y, int m, int d) {
    // The year is taken to start in March, so January and February belong to the year before and
    // the leap day falls at the very end.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years; plain division would
    // round towards zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year. Five months from March hold 153 days, which yields the month
    // lengths without a table: 1 April gives (153 * 1 + 2) / 5 + 0 = 31, the days of March.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1 January 1970, era 4 and day 135080 of it add up
    // to 719468, which cancels and leaves 25569.
    return era * 146097 + doe - 719468 + UNIX_EPOCH_DAY;
}

Civil civilFromDay(int64_t day) {
    const int64_t z = day - UNIX_EPOCH_DAY + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365, so the last day of a leap
    // year does not spill into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 and 11 are January and February, and the return
    // below adds the year that dayFromCivil took off.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return Civil{static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

bool validDate(int64_t y, int64_t m, int64_t d) {
    // Year and month are tested before daysInMonth is called, because it uses the month as an
    // array index.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(int(y), int(m));
}

bool validTime(int64_t h, int64_t mi, int64_t s, int64_t ms) {
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

// The checked way to a day number: dayFromCivil itself would turn 31 February into some day in
// March without complaint.
int64_t encodeDate(int64_t y, int64_t m, int64_t d) {
    if (!validDate(y, m, d))
        throw DateError("Invalid argument to date encode");
    return dayFromCivil(int(y), int(m), int(d));
}

int64_t encodeTime(int64_t h, int64_t mi, int64_t s, int64_t ms) {
    if (!validTime(h, mi, s, ms))
        throw DateError("Invalid argument to time encode");
    return ((h * 60 + mi) * 60 + s) * 1000 + ms;
}

// Before day 0 the time of day counts away from zero.
TDateTime join(int64_t day, double fraction) {
    // Day -1 at 06:00 becomes -1.25, not -0.75. Day 0 takes the plus sign, so 0.25 and -0.25 both
    // split to day 0 at 06:00 but joining gives 0.25.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

TDateTime joinMs(int64_t day, int64_t ms) {
    return join(day, static_cast<double>(ms) / MS_PER_DAY);
}

// Any finite value; the millisecond is rounded and a full day carried.
bool trySplitAny(TDateTime dt, Parts& parts) {
    // The limit keeps the cast to int64_t below within range; NaN and infinity are refused for the
    // same reason.
    if (!std::isfinite(dt) || std::fabs(dt) > 1e12)
        return false;
    const double whole = std::trunc(dt);
    parts.day = static_cast<int64_t>(whole);
    parts.ms = std::llround(std::fabs(dt - whole) * MS_PER_DAY);
    // Rounding can reach a full day: -1.9999999999 rounds to 86400000 ms of day -1 and becomes day
    // 0 at midnight. Adding 1 is right for negative days too, since the time of day runs forward
    // in them.
    if (parts.ms >= MS_PER_DAY) {
        parts.ms -= MS_PER_DAY;
        parts.day += 1;
    }
    return true;
}

// Only values inside the calendar (years 1 to 9999).
bool trySplit(TDateTime dt, Parts& parts) {
    // The range is tested after the carry, so the last fraction of a millisecond of 31 December
    // 9999 is refused here, though calendarDay accepts it.
    return trySplitAny(dt, parts) && parts.day >= FIRST_DAY && parts.day <= LAST_DAY;
}

Parts split(TDateTime dt) {
    Parts parts{};
    if (!trySplit(dt, parts))
        throw DateError(INVALID_VALUE);
    return parts;
}

// The calendar day of dt, its time of day left out (not rounded up).
int64_t calendarDay(TDateTime dt) {
    if (!std::isfinite(dt) || std::fabs(dt) > 1e12)
        throw DateError(INVALID_VALUE);
    const auto day = static_cast<int64_t>(std::trunc(dt));
    if (day < FIRST_DAY || day > LAST_DAY)
        throw DateError(INVALID_VALUE);
    return day;
}

TDateTime dateOnly(int64_t day) {
    if (day < FIRST_DAY || day > LAST_DAY)
        throw DateError(INVALID_VALUE);
    return static_cast<double>(day);
}

// dt moved by n calendar days, its time of day kept exactly as it was.
TDateTime shiftDays(TDateTime dt, int64_t n) {
    const int64_t day = calendarDay(dt);
    // The fraction is taken without its sign and joined again to the new day. Moving -1.25 by 2
    // gives 1.25, still 06:00, where plain addition would give 0.75, which is 18:00.
    const double fraction = std::fabs(dt - std::trunc(dt));
    const int64_t target = day + n;
    if (target < FIRST_DAY || target > LAST_DAY)
        throw DateError(INVALID_VALUE);
    return join(target, fraction);
}

time_type timeTypeOf(const Parts& parts) {
    // The day must already lie inside the calendar, as split and trySplit ensure; the year then
    // fits an int16_t.
    const Civil c = civilFromDay(parts.day);
    const int64_t ms = parts.ms;
    return time_type{int16_t(c.year),       int16_t(c.month),         int16_t(c.day),
                     int16_t(ms / 3600000), int16_t(ms / 60000 % 60), int16_t(ms / 1000 % 60),
                     int16_t(ms % 1000)};
}

// 1 Monday to 7 Sunday; day 0 was a Saturday.
int isoWeekday(int64_t day) {
    // The first remainder may be negative in C++, so 7 is added and the remainder taken again. Day
    // 0 gives (0 + 5) % 7 + 1 = 6, Saturday.
    return static_cast<int>(((day % 7 + 7) % 7 + 5) % 7 + 1);
}

// The collected digits of a date text; empty reads as 0, too many digits fail.
int64_t numberOf(const std::string& digits) {
    if (digits.empty())
        return 0;
    int v = 0;
    // from_chars reports a number too large for int as an error instead of wrapping it.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw DateError("'" + digits + "' is not a valid integer value");
    return v;
}

// The functions that report failures: "<name> -> <reason>" in a message box,
// then the failure value or the exception passed on.
template <class F, class R> R orMessage(const char* name, R failure, F body) {
    // DateError alone becomes a message; other exceptions pass through to the caller.
    try {
        return body();
    } catch (const DateError& e) {
        showMessage(std::string(name) + " -> " + e.what());
        return failure;
    }
}

template <class F> TDateTime passedOn(const char* name, F body) {
    try {
        return body();
    } catch (const DateError& e) {
        // The message is shown before the exception travels on, so a caller that catches it need
        // not show it again.
        showMessage(std::string(name) + " -> " + e.what());
        throw;
    }
}

std::string quoted(const std::string& text, const char* what) {
    return "'" + text + "' is not a valid " + what;
}

} // namespace

time_type FailureDate() {
    return time_type{2006, 1, 1, 11, 11, 11, 11};
}

TDateTime StrFiToDate(const std::string& text) {
    return orMessage("StrFiToDate", TDateTime(0), [&]() -> TDateTime {
        const std::string t = Trim(text);
        if (t.empty())
            return 0;
        // Whatever step fails, the inner catch replaces its reason with one that quotes the text,
        // and orMessage then shows that.
        try {
            int64_t day = 0;
            int64_t month = 0;
            std::string digits;
            for (const char c : t) {
                if (c >= '0' && c <= '9') {
                    digits += c;
                    continue;
                }
                // A field still at 0 counts as not yet read, so a doubled separator does no harm:
                // "1..2.2024" is 1 February 2024. Once day and month are set, further groups are
                // dropped and the last digits become the year.
                if (day == 0)
                    day = numberOf(digits);
                else if (month == 0)
                    month = numberOf(digits);
                digits.clear();
            }
            // The year must end the text: in "1.2.2024." the final dot clears the digits and the
            // text is refused.
            if (digits.empty())
                throw DateError("no year");
            int64_t year = numberOf(digits);
            // Two-digit years belong to this century: 24 becomes 2024 and 99 becomes 2099.
            if (year < 100)
                year += 2000;
            return dateOnly(encodeDate(year, month, day));
        } catch (const DateError&) {
            throw DateError(quoted(t, "date"));
        }
    });
}

TDateTime StrFiToDateTime(const std::string& text) {
    return orMessage("StrFiToDateTime", TDateTime(0), [&]() -> TDateTime {
        std::string s = Trim(text);
        const std::string original = s;
        // The starting values are themselves a date and time that encodes, 1 January 2004 at
        // midnight.
        int day = 1, month = 1, year = 2004, hour = 0, minute = 0, second = 0, tenths = 0;
        const auto colon = s.find(':');
        const auto dot = s.find('.');
        // A colon before the first dot means the time leads, as in "12:30 1.2.2024". Texts such as
        // "1.2.2024 12:30.15", and those lacking either sign, are read date first.
        const bool timeFirst = colon != std::string::npos && dot != std::string::npos && colon < dot;
        if (timeFirst) {
            TakeLeadingInt(&hour, s);
            TakeLeadingInt(&minute, s);
            // A space left in s decides whether the next number belongs to the time or is already
            // the day, so these tests must stay between the calls.
            if (s.find(' ') != std::string::npos) {
                TakeLeadingInt(&second, s);
                if (s.find(' ') != std::string::npos)
                    TakeLeadingInt(&tenths, s);
            }
            TakeLeadingInt(&day, s);
            TakeLeadingInt(&month, s);
            TakeLeadingInt(&year, s);
        } else {
            TakeLeadingInt(&day, s);
            TakeLeadingInt(&month, s);
            TakeLeadingInt(&year, s);
            TakeLeadingInt(&hour, s);
            TakeLeadingInt(&minute, s);
            if (TakeLeadingInt(&second, s))
                TakeLeadingInt(&tenths, s);
        }
        try {
            const int64_t date = encodeDate(year, month, day);
            // Tenths become milliseconds, 5 giving 500. A value of 10 or more gives at least 1000
            // and is refused by encodeTime. The cast comes first so that a large int cannot
            // overflow in the product.
            const int64_t ms = encodeTime(hour, minute, second, int64_t(tenths) * 100);
            return joinMs(date, ms);
        } catch (const DateError&) {
            throw DateError(quoted(original, "date and time"));
        }
    });
}

TDateTime StrFiToTime(const std::string& text) {
    return orMessage("StrFiToTime", TDateTime(0), [&]() -> TDateTime {
        std::string s = Trim(text);
        const std::string original = s;
        int hours = 0, minutes = 0, seconds = 0, tenths = 0;
        TakeLeadingInt(&hours, s);
        TakeLeadingInt(&minutes, s);
        TakeLeadingInt(&seconds, s);
        TakeLeadingInt(&tenths, s);
        // Widened before the carry, so that adding the minutes and hours gained cannot overflow an
        // int.
        int64_t h = hours, m = minutes, sec = seconds;
        if (sec >= 60) {
            m += sec / 60;
            sec %= 60;
        }
        // Surplus seconds and minutes move up instead of failing: "25:70:90" becomes 26 hours, 11
        // minutes and 30 seconds.
        h += m / 60;
        m %= 60;
        try {
            // Hours are left out of the check and added separately below, because a duration may
            // last longer than a day.
            const int64_t ms = encodeTime(0, m, sec, int64_t(tenths) * 100);
            return static_cast<double>(h) / 24 + static_cast<double>(ms) / MS_PER_DAY;
        } catch (const DateError&) {
            throw DateError(quoted(original, "time"));
        }
    });
}

std::string SecToStrTime(double seconds, bool withTenths, bool withSeconds) {
    // The range test is negated because comparisons with NaN are false; the bound also keeps the
    // cast below in range.
    if (!(seconds <= 1.8e9 && seconds >= -1.8e9))
        return "00:00"; // also NaN
    double v = std::fabs(seconds);
    int64_t whole = static_cast<int64_t>(v);
    // A remainder above 0.99 counts as the next second in all three formats, so 59.995 shows as
    // one minute. Smaller remainders are cut off when tenths are not shown: 59.5 stays at 59
    // seconds.
    if (v - static_cast<double>(whole) > 0.99) {
        ++whole;
        v = static_cast<double>(whole);
    }
    auto tenths = static_cast<int64_t>((v - static_cast<double>(whole)) * 10 + 0.5);
    // 59.96 gives 10 tenths and so reads "00:01:00,0". Without tenths the same value stays
    // "00:00:59", hence the test of withTenths.
    if (withTenths && tenths >= 10) {
        // .95 and up would read as ",10": it is the next second.
        ++whole;
        tenths = 0;
    }
    const int64_t s = whole % 60;
    const int64_t m = (whole / 60) % 60;
    // Hours do not wrap at 24: 90000 seconds read "25:00:00" when seconds are shown.
    const int64_t h = whole / 3600;
    char buf[256];
    if (withTenths)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%1lld", (long long)h, (long long)m, (long long)s,
                      (long long)tenths);
    else if (withSeconds)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", (long long)h, (long long)m, (long long)s);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", (long long)h, (long long)m);
    return seconds < 0 ? std::string("-") + buf : std::string(buf);
}

std::string SecToStrHHMMTime(double seconds) {
    return orMessage("SecToStrHHMMTime", std::string(), [&]() -> std::string {
        if (!std::isfinite(seconds) || std::fabs(seconds) / 3600 >= 2147483647.0)
            throw DateError(INVALID_OPERATION);
        // A negative duration is the text of its size with "-" in front.
        const double v = std::fabs(seconds);
        auto h = static_cast<int64_t>(v / 3600);
        const double rest = v - 3600.0 * static_cast<double>(h);
        auto m = static_cast<int64_t>(rest / 60);
        const auto s = static_cast<int64_t>(rest - 60.0 * static_cast<double>(m));
        // Rounds to the nearest minute, where SecToStrTime cuts the seconds off. The carry below
        // must follow: 3599 seconds give 59 minutes, then 60, then "01:00".
        if (s >= 30)
            ++m;
        if (m >= 60) {
            h += m / 60;
            m %= 60;
        }
        const std::string hh = (h < 10 ? "0" : "") + std::to_string(h);
        const std::string mm = (m < 10 ? "0" : "") + std::to_string(m);
        return (seconds < 0 ? "-" : "") + hh + ":" + mm;
    });
}

TDateTime SecToTime(double seconds) {
    return orMessage("SecToTime", TDateTime(0), [&]() -> TDateTime {
        if (!std::isfinite(seconds))
            throw DateError(INVALID_OPERATION);
        return seconds / 86400;
    });
}

double TimeToSec(TDateTime dt) {
    return orMessage("TimeToSec", 0.0, [&]() -> double {
        Parts parts{};
        // The split without calendar limits is used, because the value may be a duration longer
        // than the calendar reaches. Negative days keep their forward time of day: -1.25 gives
        // -86400 + 21600 = -64800.
        if (!trySplitAny(dt, parts))
            throw DateError(INVALID_OPERATION);
        return static_cast<double>(parts.day) * 86400 + static_cast<double>(parts.ms / 1000) +
               static_cast<double>(parts.ms % 1000) * 0.001;
    });
}

std::string DateTimeToStrDateTime(TDateTime dt) {
    return orMessage("DateTimeToStrDateTime", std::string(), [&]() -> std::string {
        const time_type t = timeTypeOf(split(dt));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d.%02d", t.day, t.month, t.year, t.hour,
                      t.minute, t.second);
        std::string text = buf;
        // The tenths are cut, not rounded: 990 ms add ",9" and 50 ms add ",0", while exactly 0 ms
        // add nothing.
        if (t.millisecond != 0)
            text += "," + std::to_string(t.millisecond / 100);
        return text;
    });
}

// For Friday 3 May 2024 this gives Monday 29 April with acrossMonths, and Wednesday 1 May without
// it. The time of day is kept, unlike in the month and year functions below.
TDateTime DateToWeekMonday(TDateTime dt, bool acrossMonths) {
    return passedOn("DateToWeekMonday", [&]() -> TDateTime {
        const int64_t start = calendarDay(dt);
        const int startMonth = civilFromDay(start).month;
        int64_t day = start;
        // 1 January 0001 is a Monday: the walk never leaves the calendar.
        while (isoWeekday(day) != 1) {
            // The day before is looked at first, so the walk stops on the first of the month
            // instead of stepping past it.
            if (!acrossMonths && civilFromDay(day - 1).month != startMonth)
                break;
            --day;
        }
        return shiftDays(dt, day - start);
    });
}

TDateTime DateToFirstDayOfMonth(TDateTime dt) {
    return passedOn("DateToFirstDayOfMonth", [&]() -> TDateTime {
        // Going through the calendar day drops the time: the result is midnight.
        const Civil c = civilFromDay(calendarDay(dt));
        return dateOnly(encodeDate(c.year, c.month, 1));
    });
}

TDateTime DateToLastDayOfMonth(TDateTime dt) {
    return passedOn("DateToLastDayOfMonth", [&]() -> TDateTime {
        const Civil c = civilFromDay(calendarDay(dt));
        return dateOnly(encodeDate(c.year, c.month, daysInMonth(c.year, c.month)));
    });
}

TDateTime DateToFirstDayOfYear(TDateTime dt) {
    return passedOn("DateToFirstDayOfYear", [&]() -> TDateTime {
        return dateOnly(encodeDate(civilFromDay(calendarDay(dt)).year, 1, 1));
    });
}

TDateTime DateToLastDayOfYear(TDateTime dt) {
    return passedOn("DateToLastDayOfYear", [&]() -> TDateTime {
        return dateOnly(encodeDate(civilFromDay(calendarDay(dt)).year, 12, 31));
    });
}

TDateTime AddOneDay(TDateTime dt) {
    // The time of day survives here and in AddOneWeek, while AddOneMonth and AddOneYear return
    // midnight.
    return passedOn("AddOneDay", [&]() -> TDateTime { return shiftDays(dt, 1); });
}

TDateTime AddOneWeek(TDateTime dt) {
    return passedOn("AddOneWeek", [&]() -> TDateTime { return shiftDays(dt, 7); });
}

TDateTime AddOneMonth(TDateTime dt) {
    return passedOn("AddOneMonth", [&]() -> TDateTime {
        const Civil c = civilFromDay(calendarDay(dt));
        const int year = c.month == 12 ? c.year + 1 : c.year;
        const int month = c.month == 12 ? 1 : c.month + 1;
        if (year > 9999)
            throw DateError("Invalid argument to date encode");
        // The day is held to the length of the new month: 31 January 2024 gives 29 February. The
        // original day is not remembered, so a second call gives 29 March.
        return dateOnly(encodeDate(year, month, std::min(c.day, daysInMonth(year, month))));
    });
}

TDateTime AddOneYear(TDateTime dt) {
    return passedOn("AddOneYear", [&]() -> TDateTime {
        const Civil c = civilFromDay(calendarDay(dt));
        const int year = c.year + 1;
        if (year > 9999)
            throw DateError("Invalid argument to date encode");
        // Matters for 29 February, which becomes 28 February in the following year.
        return dateOnly(encodeDate(year, c.month, std::min(c.day, daysInMonth(year, c.month))));
    });
}

TDateTime TimeTypeToDateTime(const time_type& t) {
    // Both checks come before encoding, so encodeTime cannot throw here. A time_type of all zeros
    // fails them, as it has no year or month, and ends as the failure date too.
    if (validDate(t.year, t.month, t.day) && validTime(t.hour, t.minute, t.second, t.millisecond))
        return joinMs(dayFromCivil(t.year, t.month, t.day),
                      encodeTime(t.hour, t.minute, t.second, t.millisecond));
    DebugTrace() << "Date error: " << t.day << "." << t.month << "." << t.year << " " << t.hour << ":"
                 << t.minute << "," << t.second << "." << t.millisecond << "\n";
    const time_type f = FailureDate();
    return joinMs(dayFromCivil(f.year, f.month, f.day),
                  encodeTime(f.hour, f.minute, f.second, f.millisecond));
}

time_type DateTimeToTimeType(TDateTime dt) {
    Parts parts{};
    // The call inside VERIFY also fills parts, so this relies on the macro evaluating its argument
    // in every build.
    if (!VERIFY(trySplit(dt, parts)))
        return FailureDate();
    return timeTypeOf(parts);
}

// Parts out of range become the failure date first, so two invalid values compare equal.
int CompareTimeType(const time_type& a, const time_type& b) {
    // Compared as instants, so the negative values before 1900 order right too.
    const Parts pa = split(TimeTypeToDateTime(a));
    const Parts pb = split(TimeTypeToDateTime(b));
    // One count of milliseconds that grows with time: -1.25 gives -64800000 and -1.0 gives
    // -86400000, so 06:00 is later than midnight although its double is smaller.
    const int64_t ka = pa.day * MS_PER_DAY + pa.ms;
    const int64_t kb = pb.day * MS_PER_DAY + pb.ms;
    return ka == kb ? 0 : (ka > kb ? 1 : -1);
}

double TimeAxisStep(int count, double rangeHours) {
    if (rangeHours == 0)
        rangeHours = 3600;
    // The candidates in seconds: exact, so a step that just fills the range never counts as above it.
    static const double steps[] = {
        60,          120,         300,         600,         900,         1200,        1800,
        3600,        2 * 3600,    5 * 3600,    10 * 3600,   15 * 3600,   20 * 3600,   25 * 3600,
        30 * 3600,   40 * 3600,   50 * 3600,   100 * 3600,  150 * 3600,  200 * 3600,  300 * 3600,
        400 * 3600,  500 * 3600,  600 * 3600,  700 * 3600,  1000 * 3600, 1500 * 3600, 2000 * 3600,
        2500 * 3600, 3000 * 3600, 5000 * 3600, 10000 * 3600};
    // The first match wins, so the table must stay in rising order. Ten steps over 24 hours need
    // more than 8640 seconds each: 7200 is too short and 18000 is returned.
    for (const double step : steps) {
        if (count * step > rangeHours * 3600)
            return step;
    }
    // Reached when even the longest step does not exceed the range, or when count is 0 and the
    // range positive; callers must expect 0.
    return 0;
}

time_type NowTimeType() {
    const auto now = clock().wallNow();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    // The remainder is negative for a clock set before 1970; adding 1000 in the last field brings
    // it back to the range validTime accepts.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // Fills the local tm, where localtime would use a buffer shared between threads.
    localtime_r(&secs, &tm);
    return time_type{static_cast<int16_t>(tm.tm_year + 1900),
                     static_cast<int16_t>(tm.tm_mon + 1),
                     static_cast<int16_t>(tm.tm_mday),
                     static_cast<int16_t>(tm.tm_hour),
                     static_cast<int16_t>(tm.tm_min),
                     static_cast<int16_t>(tm.tm_sec),
                     static_cast<int16_t>(ms < 0 ? ms + 1000 : ms)};
}

TDateTime Now() {
    // Passing through time_type limits the result to whole milliseconds of local time.
    return TimeTypeToDateTime(NowTimeType());
}

bool isLeapYear(int y) {
    // Century years need a multiple of 400: 2000 is a leap year, 1900 is not.
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // There is no range check on m: 0 or 13 would read outside the table.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

} // namespace Norvak::SwToolkit
