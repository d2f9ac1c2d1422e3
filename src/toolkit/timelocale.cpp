/*
 * Formats a date value with a locale object of its own, loaded at construction and freed at
 * destruction, so format passes that handle to strftime_l instead of relying on the process's
 * locale.
 */
#include "toolkit/timelocale.h"

#include <ctime>

namespace Norvak::SwToolkit {

TimeLocale::TimeLocale() : m_locale(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
    if (m_locale == static_cast<locale_t>(0))
        m_locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
}

TimeLocale::~TimeLocale() {
    if (m_locale != static_cast<locale_t>(0))
        freelocale(m_locale);
}

std::string TimeLocale::format(TDateTime value, const char* pattern) const {
    const time_type t = DateTimeToTimeType(value);
    std::tm tm{};
    // A tm counts years from 1900 and months from 0.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // A negative flag leaves it open whether daylight saving applies.
    tm.tm_isdst = -1;
    char buffer[256];
    const std::size_t n = strftime_l(buffer, sizeof buffer, pattern, &tm, m_locale);
    // strftime_l returns 0 when the text does not fit, with the buffer's content then unspecified;
    // the length n makes that an empty string.
    return std::string(buffer, n);
}

} // namespace Norvak::SwToolkit
