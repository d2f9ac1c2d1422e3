#pragma once
#include <string>

namespace Norvak::SwToolkit {

// x rounded to an integer (halves upwards: 2.5 -> 3, -2.5 -> -2), then to a
// multiple of `multiple` (1 or more); ties of the second step go away from
// zero. A result beyond the int range is clamped and logged.
int RoundToMultiple(int multiple, double value);

// value rounded to `decimals` decimals (halves upwards); a negative count
// rounds to a multiple of 10, 100, ... At most 9 either way: a larger count
// throws std::out_of_range.
double RoundToDecimals(int decimals, double value);

// Reads a number that a person or a foreign file wrote with any decimal and
// grouping characters; unreadable text gives 0. With pointIsDecimal the first
// '.' is read as the user's decimal separator.
double MakeDouble(const std::string& text, bool pointIsDecimal);

// The text of value (up to 15 significant digits) with `separator` in place
// of the user's decimal separator, e.g. '.' for files and XML.
std::string FloatToStrSep(char separator, double value);

// When the trimmed text starts with a digit: reads the leading digits into
// *target, removes them and the one character after them, and returns true.
// Otherwise false, and only the trimming has changed the text.
bool TakeLeadingInt(int* target, std::string& text);

// The user-locale number conversions the functions above build on.
// TryStrToFloat: the whole trimmed text must be a number with the user's
// decimal separator (no grouping), an optional sign and exponent.
bool TryStrToFloat(const std::string& text, double& value);
// Up to 15 significant digits, fixed or "1.5E-6" style, user's separator.
std::string FloatToStr(double value);
// The same with this separator, and fixed from 10^smallestPlainExponent up
// to below 10^15; NaN and infinities give "NAN", "INF", "-INF".
std::string GeneralNumberText(double value, char decimal, int smallestPlainExponent);

// Removes leading and trailing blanks and control characters.
std::string Trim(const std::string& text);

} // namespace Norvak::SwToolkit
