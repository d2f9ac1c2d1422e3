#pragma once
#include <string>
#include <string_view>

// Small text helpers of the data exchange: trimming, line breaks, numbers in
// the classic form and the 8-bit code page of the files other installations
// read.
namespace Norvak::Training::NdfText {

// Without leading and trailing blanks and control characters.
std::string_view trim(std::string_view text);

// UTF-8 to Windows-1252; a character the code page lacks becomes '?'.
std::string toCp1252(std::string_view utf8);

// At most `count` characters of a UTF-8 text, never cutting one in two.
std::string cutCharacters(std::string_view utf8, std::size_t count);

// The integer in the whole text (decimal, optional '-'); false when the text
// is anything else or does not fit an int.
bool parseInt(std::string_view text, int& out);

// A real written with '.' in any locale; false for NaN, infinities, values
// beyond the double range and texts that hold no number. A text that is not
// a number as a whole is read as the tolerant reader of typed numbers reads it.
bool parseReal(std::string_view text, double& out);

// A real truncated toward zero into an int; false when it is not finite or
// does not fit.
bool realToInt(double value, int& out);

} // namespace Norvak::Training::NdfText
