#pragma once
// Numbers written by a format pattern, as the chart's marks and legends write them.
#include <QString>

namespace Norvak::Platform {

// Writes a number by a format such as "##0 %" or "#,##0.###": '0' is a digit
// always written, '#' a digit written when it is significant, ',' anywhere
// among the integer digits groups the thousands, '.' the decimal point (the
// locale's separators are written); other characters before or after the
// digits stand as they are. The value is rounded to the decimals given and
// is not scaled ('%' is plain text).
QString formatFloat(double value, const QString& format);

} // namespace Norvak::Platform
