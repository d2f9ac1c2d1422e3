/*
 * Converts calendar fields, read in the process's time zone, to one system_clock instant that
 * wallNow() returns until set() is called again. at() builds those fields from plain ints, and
 * GoogleTest finds PrintTo by argument-dependent lookup when a comparison fails.
 */
#pragma once
// A wall clock that stands still at a local date and time the test chooses.
#include "toolkit/clock.h"
#include "toolkit/datetime.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <ostream>

namespace Norvak::SwToolkit {
// Readable failures: "2007-05-10 00:00:00.000".
inline void PrintTo(const time_type& t, std::ostream* os) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    *os << text;
}
} // namespace Norvak::SwToolkit

namespace Norvak::Test {

inline SwToolkit::time_type at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    // The casts are needed because brace initialisation rejects narrowing from int.
    return SwToolkit::time_type{static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
                                static_cast<int16_t>(h), static_cast<int16_t>(mi), static_cast<int16_t>(s),
                                static_cast<int16_t>(ms)};
}

// The monotonic clock keeps running, so timers still measure real time.
class LocalClock : public SwToolkit::IClock {
public:
    // Without a set() the wall clock stands at the system_clock epoch.
    LocalClock() = default;
    explicit LocalClock(const SwToolkit::time_type& t) { set(t); }

    void set(const SwToolkit::time_type& t) {
        std::tm tm{};
        // tm counts years from 1900 and months from 0, so 2007-05 is stored as 107 and 4.
        tm.tm_year = t.year - 1900;
        tm.tm_mon = t.month - 1;
        tm.tm_mday = t.day;
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
        // Negative makes mktime work out daylight saving for that date; 0 would shift summer times
        // by an hour.
        tm.tm_isdst = -1;
        // mktime yields whole seconds, so the milliseconds are added afterwards.
        m_wall = std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
                 std::chrono::milliseconds(t.millisecond);
    }
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point wallNow() const override { return m_wall; }

private:
    std::chrono::system_clock::time_point m_wall;
};

} // namespace Norvak::Test
