#pragma once

namespace Norvak::SwToolkit {

// A date with its ISO 8601 weekday and week number (weeks start on Monday;
// week 1 holds the year's first Thursday). Its leap rule, every fourth year,
// holds for 1901 to 2099.
class CWeek {
public:
    CWeek(int year, int month, int day);

    // Computes weekday and week number and stores the date; returns the
    // weekday (1 Monday to 7 Sunday), or 0 for a date that does not exist.
    int setDate(int year, int month, int day);
    // Moves the date by n days, at most one year's length either way.
    void addDays(int n);
    // To the Monday of the date's week.
    void toMonday();

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    int week() const { return m_week; }
    int weekday() const { return m_weekday; }
    bool valid() const { return m_valid; }

private:
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_week = 0;
    int m_weekday = 0;
    bool m_valid = false;
};

} // namespace Norvak::SwToolkit
