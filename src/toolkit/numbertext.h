#pragma once
#include <limits>
#include <string>

// Numbers shown and typed by the user. They go through string streams in the
// process-wide locale (the classic one until the locale settings install the
// user's), always without thousands grouping: 1234.5 shows as "1234,5" under
// a comma locale, never as "1.234,5".
namespace Norvak::ModelToolkit {

// The precision value that means "none set": doubles then show 6 decimals.
inline constexpr int NO_PRECISION = std::numeric_limits<int>::max();

std::string formatInt(int value, int precision = NO_PRECISION);
// Fixed notation with `precision` decimals (6 when none is set).
std::string formatDouble(double value, int precision = NO_PRECISION);

// Read the longest number at the start of the text after leading blanks and
// ignore the rest; a text that starts with no number gives 0.
int stringToInt(const std::string& text);
double StreamToDouble(const std::string& text);

} // namespace Norvak::ModelToolkit
