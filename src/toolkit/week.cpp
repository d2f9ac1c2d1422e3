/*
 * Computes the ISO weekday and week number of a date by plain arithmetic on the day of the year.
 * setDate checks a date and stores it with its results; addDays works out a new date and hands it
 * back to setDate, so the fields change together. A refused date leaves the previous one in place.
 */
#include "toolkit/week.h"

#include "toolkit/verify.h"

#include <cstdlib>

namespace Norvak::SwToolkit {
namespace {

// Days before each month in a common year; the helpers add the leap day themselves.
const int MONTH_OFFSET[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool isLeap(int year) {
    return year % 4 == 0;
}
int yearLength(int year) {
    return isLeap(year) ? 366 : 365;
}

// Day 1 to 366 of the year.
int dayOfYear(int year, int month, int day) {
    return MONTH_OFFSET[month - 1] + day + (isLeap(year) && month > 2 ? 1 : 0);
}

int monthLength(int year, int month) {
    const int next = month == 12 ? 365 : MONTH_OFFSET[month];
    return next - MONTH_OFFSET[month - 1] + (isLeap(year) && month == 2 ? 1 : 0);
}

} // namespace

CWeek::CWeek(int year, int month, int day) {
    setDate(year, month, day);
}

int CWeek::setDate(int year, int month, int day) {
    // Offsets are looked up by month: a date that cannot exist is refused.
    if (!VERIFY(year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= monthLength(year, month)))
        return 0;
    const bool leap = isLeap(year);
    const bool previousLeap = isLeap(year - 1);
    const int doy = dayOfYear(year, month, day);
    const int yy = (year - 1) % 100;
    const int century = ((year - 1) - yy) / 100;
    // Weekday of 1 January, 1 for Monday. For 2024, yy is 23 and century 20, so 1 + (0 + 23 + 5) %
    // 7 = 1.
    const int jan1 = 1 + ((century % 4) * 5 + yy + yy / 4) % 7;
    const int weekday = 1 + (doy + jan1 - 2) % 7;

    int week = 0;
    if (doy <= 8 - jan1 && jan1 > 4) {
        // Days before the first Monday belong to the old year's last week when 1 January falls
        // after Thursday. 1 January 2021 was a Friday, hence week 53; 1 January 2022, a Saturday
        // after a common year, gets 52.
        week = (jan1 == 5 || (jan1 == 6 && previousLeap)) ? 53 : 52;
    } else if ((leap ? 366 : 365) - doy < 4 - weekday) {
        // The last days of December fall in week 1 when their week's Thursday lies in the next
        // year: 31 December 2024 is a Tuesday with 0 days left, and 0 < 2.
        week = 1;
    } else {
        week = (doy + (7 - weekday) + (jan1 - 1)) / 7;
        if (jan1 > 4)
            --week;
    }

    m_year = year;
    m_month = month;
    m_day = day;
    m_week = week;
    m_weekday = weekday;
    m_valid = true;
    return weekday;
}

void CWeek::addDays(int n) {
    if (n == 0 || !VERIFY(m_valid))
        return;
    const int sign = n > 0 ? 1 : -1;
    const int length = yearLength(m_year);
    // Widened first, because the absolute value of the smallest int does not fit an int.
    const long long distance = std::llabs(static_cast<long long>(n));
    const int k = distance > length ? length : static_cast<int>(distance);

    int year = m_year;
    int e = dayOfYear(m_year, m_month, m_day) + sign * k;
    // A loop, not a single step: a full leap year's move from 31 December
    // (or back from 1 January) crosses one year boundary and a bit.
    while (e > yearLength(year)) {
        e -= yearLength(year);
        ++year;
    }
    while (e < 1) {
        --year;
        e += yearLength(year);
    }

    int month = 1;
    for (int m = 12; m >= 1; --m) {
        const int offset = MONTH_OFFSET[m - 1] + (isLeap(year) && m > 2 ? 1 : 0);
        // Searching down from December finds the month holding day e: day 60 is 29 February in a
        // leap year (60 - 31), otherwise 1 March (60 - 59).
        if (offset < e) {
            month = m;
            e -= offset;
            break;
        }
    }
    setDate(year, month, e);
}

void CWeek::toMonday() {
    // Sunday, weekday 7, moves back 6 days; Monday asks for 0 and addDays returns at once.
    addDays(1 - m_weekday);
}

} // namespace Norvak::SwToolkit
