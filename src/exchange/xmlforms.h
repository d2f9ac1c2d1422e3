#pragma once
// The texts of the values in the XML messages of the web-service exchange.
#include "toolkit/datetime.h"
#include "toolkit/timelocale.h"

#include <string>

namespace Norvak::Training::XmlForms {

// Up to 15 significant digits, no trailing zeros, no grouping, no decimal
// separator for whole values; "1E15" style only from 1E15 up or below 1E-5.
std::string real(double value, char decimal);
// With the user's decimal separator.
std::string realLocale(double value);
// With a point.
std::string realPoint(double value);
// Rounded to 4 decimals, with a point.
std::string real4Point(double value);
std::string integer(long long value);
std::string flag(bool value);

// Dates and times under the user's LC_TIME, read when the object is made.
class DateTimeText {
public:
    // The short date, a blank and the long time; the date alone at 00:00:00.
    std::string dateTime(SwToolkit::TDateTime value) const;
    // A log's start: as dateTime, but the long time alone for a value
    // without a date part (below 1).
    std::string startTime(const SwToolkit::time_type& start) const;

private:
    SwToolkit::TimeLocale m_locale;
};

} // namespace Norvak::Training::XmlForms
