/*
 * Turns numbers, flags and dates into the texts that the XML messages carry. The number forms all
 * go through real and differ only in separator and rounding.
 */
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
    return SwToolkit::GeneralNumberText(value, decimal, -5);
}

std::string realLocale(double value) {
    return real(value, SwToolkit::userNumberFormat().decimal);
}

std::string realPoint(double value) {
    return real(value, '.');
}

std::string real4Point(double value) {
    // Rounding comes before formatting: 12.34567 gives "12.3457", and 2.00001 gives plain "2".
    return real(SwToolkit::RoundToDecimals(4, value), '.');
}

std::string integer(long long value) {
    return std::to_string(value);
}

std::string flag(bool value) {
    return value ? "1" : "0";
}

std::string DateTimeText::dateTime(TDateTime value) const {
    const time_type t = SwToolkit::DateTimeToTimeType(value);
    // Tested on whole seconds after conversion, not on the fraction of the day.
    const bool midnight = t.hour == 0 && t.minute == 0 && t.second == 0;
    return m_locale.format(value, midnight ? "%x" : "%x %X");
}

std::string DateTimeText::startTime(const time_type& start) const {
    const TDateTime value = SwToolkit::TimeTypeToDateTime(start);
    // A value of 0.25 is 06:00 with no date, so only the time is written.
    return value < 1 ? m_locale.format(value, "%X") : dateTime(value);
}

} // namespace Norvak::Training::XmlForms
