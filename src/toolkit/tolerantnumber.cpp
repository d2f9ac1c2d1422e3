/*
 * Reads a number in two passes: first the whole text under strict rules, then, if that fails, a
 * filtered copy holding little more than digits. Both passes go through readWholeNumber, which
 * turns the user's decimal separator into the '.' that from_chars expects.
 */
#include "toolkit/tolerantnumber.h"

#include "toolkit/localesettings.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Norvak::SwToolkit {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The whole text, blanks around it aside, as a number written with `decimal`:
// an optional sign, digits with at most one separator, an optional exponent.
// No grouping characters, no "inf" or "nan".
bool readWholeNumber(std::string text, char decimal, double& value) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (decimal != '.') {
        // A '.' must be refused before the separator is turned into one. With ',' as separator
        // "1.234" fails here and the second pass reads 1234; with replacePoint it arrives as
        // "1,234" and gives 1.234.
        if (text.find('.') != std::string::npos)
            return false;
        std::replace(text.begin(), text.end(), decimal, '.');
    }
    // from_chars would accept "inf" and "nan", so letters other than the exponent's are stopped
    // first.
    if (text.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    std::size_t start = 0;
    // from_chars takes no leading '+', so it is skipped; without the check after it, "+-5" would
    // pass as -5.
    if (text[0] == '+') {
        start = 1;
        if (text.size() < 2 || text[1] == '-' || text[1] == '+')
            return false;
    }
    const char* begin = text.data() + start;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // Reaching the end matters: in "1.2.3" from_chars succeeds but stops after "1.2".
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

double StrToDoubleTolerant(const std::string& text, bool replacePoint) {
    const char decimal = userNumberFormat().decimal;
    std::string source = text;
    if (replacePoint)
        std::replace(source.begin(), source.end(), '.', decimal);

    double value = 0;
    if (readWholeNumber(source, decimal, value))
        return value;

    std::string kept;
    bool separatorKept = false;
    // "1,2,3" becomes "1,23", since later separators are dropped while their digits stay.
    for (char c : source) {
        if (isDigit(c))
            kept += c;
        else if (c == decimal && !separatorKept) {
            kept += c;
            separatorKept = true;
        } else if (c == '-' && kept.empty())
            kept += c;
    }
    if (readWholeNumber(kept, decimal, value))
        return value;
    return 0;
}

} // namespace Norvak::SwToolkit
