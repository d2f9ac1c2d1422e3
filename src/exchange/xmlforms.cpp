#include "exchange/xmlforms.h"

#include "toolkit/localesettings.h"
#include "toolkit/mathutil.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace Norvak::Training::XmlForms {

using SwToolkit::TDateTime;
using SwToolkit::time_type;

std::string real(double value, char decimal) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    if (ec != std::errc())
        return "0";
    // "d.dddddddddddddde[+-]xx": 15 significant digits, rounded, and the exponent.
    char* e = buffer;
    while (e != end && *e != 'e')
        ++e;
    std::string digits(1, buffer[0]);
    digits.append(buffer + 2, e);
    // The digits end where to_chars stopped: the buffer holds no terminator.
    int exponent = 0;
    std::from_chars(e + 1 + (e + 1 != end && e[1] == '+'), end, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            out += '0';
            out += decimal;
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits;
                out.append(whole - digits.size(), '0');
            } else {
                out.append(digits, 0, whole);
                out += decimal;
                out.append(digits, whole);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimal;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

std::string realLocale(double value) {
    return real(value, SwToolkit::userNumberFormat().decimal);
}

std::string realPoint(double value) {
    return real(value, '.');
}

std::string real4Point(double value) {
    return real(SwToolkit::RoundToDecimals(4, value), '.');
}

std::string integer(long long value) {
    return std::to_string(value);
}

std::string flag(bool value) {
    return value ? "1" : "0";
}

DateTimeText::DateTimeText() : m_locale(newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
    // A user locale that is not installed leaves the classic texts.
    if (m_locale == static_cast<locale_t>(0))
        m_locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
}

DateTimeText::~DateTimeText() {
    if (m_locale != static_cast<locale_t>(0))
        freelocale(m_locale);
}

std::string DateTimeText::format(TDateTime value, const char* pattern) const {
    const time_type t = SwToolkit::DateTimeToTimeType(value);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    char buffer[256];
    const std::size_t n = strftime_l(buffer, sizeof buffer, pattern, &tm, m_locale);
    return std::string(buffer, n);
}

std::string DateTimeText::dateTime(TDateTime value) const {
    const time_type t = SwToolkit::DateTimeToTimeType(value);
    const bool midnight = t.hour == 0 && t.minute == 0 && t.second == 0;
    return format(value, midnight ? "%x" : "%x %X");
}

std::string DateTimeText::startTime(const time_type& start) const {
    const TDateTime value = SwToolkit::TimeTypeToDateTime(start);
    return value < 1 ? format(value, "%X") : dateTime(value);
}

} // namespace Norvak::Training::XmlForms
