/*
 * Reads, rounds and writes numbers, with text following the separators of userNumberFormat().
 * TryStrToFloat is the strict reader: it rewrites the text for from_chars, and MakeDouble calls it
 * up to three times on ever more heavily cleaned text. GeneralNumberText does the writing;
 * FloatToStr and FloatToStrSep only settle its separator and range. Both public rounding functions
 * share roundToMultipleExact, which stays in double so that the int limits are checked before the
 * cast.
 */
#include "toolkit/mathutil.h"

#include "toolkit/localesettings.h"
#include "toolkit/messagebox.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace Norvak::SwToolkit {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The rounding rule of RoundToMultiple on doubles: exact for every integer a
// double holds, so values beyond the int range round right as well.
double roundToMultipleExact(double multiple, double x) {
    // fmod of an infinity is NaN, so infinities leave here unchanged and RoundToMultiple can still
    // clamp them by sign.
    if (!std::isfinite(x))
        return x;
    const double sign = x > 0 ? 1.0 : -1.0;
    const double fraction = x - std::trunc(x);
    // Halves go up for either sign: 2.5 has fraction 0.5 and takes ceil to 3; -2.5 has -0.5, which
    // still meets its limit, and takes ceil to -2.
    const double n = fraction >= sign * 0.5 ? std::ceil(x) : std::floor(x);
    const double r = std::fabs(std::fmod(n, multiple));
    // With multiple 10, n = -14 gives r = 4 and moves back to -10; n = -15 gives r = 5, not below
    // half, and moves away from zero to -20.
    const double result = r < multiple / 2 ? n - sign * r : n + sign * (multiple - r);
    return result + 0.0; // no "-0"
}

// A run of digits with an optional sign, nothing else; false on overflow.
bool tryStrToInt(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a minus sign but no plus.
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    int v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last)
        return false;
    value = v;
    return true;
}

bool inString(const std::string& s, char c) {
    return s.find(c) != std::string::npos;
}

// Step 4 of MakeDouble: the last attempt to make sense of what step 3 left.
std::string secondCleaning(const std::string& s, const NumberFormat& format) {
    // If the user's decimal separator occurs at all, only it can become the point: under a comma
    // locale "1.234,5" loses its '.' and gives "1234,5".
    const bool hasDecimal = inString(s, format.decimal);
    std::string out;
    bool pointWritten = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (isDigit(c)) {
            out += c;
        } else if ((c == '-' || static_cast<unsigned char>(c) == 0xFF) && out.empty()) {
            out += '-';
        } else if (pointWritten) {
            // one decimal point only; whatever else follows is noise
        } else if (hasDecimal) {
            if (c == format.decimal) {
                out += format.decimal;
                pointWritten = true;
            }
        } else if (c == ',' || c == '.') {
            // Otherwise the characters left decide. With ',' as decimal and '.' as thousands
            // separator, "1.234" has three left and becomes "1234", while "1.5" has one left and
            // becomes "1,5".
            const bool grouping = c == format.thousands && s.size() - i - 1 >= 3;
            if (!grouping) {
                out += format.decimal;
                pointWritten = true;
            }
        }
    }
    return out;
}

double makeDouble(const std::string& text, bool pointIsDecimal) {
    const NumberFormat& format = userNumberFormat();
    std::string s = text;
    if (pointIsDecimal) {
        const auto point = s.find('.');
        if (point != std::string::npos)
            s[point] = format.decimal;
    }
    double value = 0;
    // The untouched text must be tried first: the filter below drops 'e', so an exponent counts
    // only here.
    if (TryStrToFloat(s, value))
        return value;

    std::string kept;
    for (const char c : s) {
        if (isDigit(c) || c == format.decimal || c == format.thousands || c == '-' || c == ',' || c == '.' ||
            static_cast<unsigned char>(c) == 0xFF)
            kept += c;
    }
    kept = Trim(kept);
    if (TryStrToFloat(kept, value))
        return value;

    std::string cleaned = Trim(secondCleaning(kept, format));
    // Text with nothing usable in it, such as "abc", reads as 0.
    if (cleaned.empty())
        cleaned = "0";
    if (TryStrToFloat(cleaned, value))
        return value;
    return 0;
}

} // namespace

std::string Trim(const std::string& text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
    // letters would be trimmed as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

int RoundToMultiple(int multiple, double value) {
    if (!VERIFY(multiple >= 1))
        multiple = 1;
    const double r = roundToMultipleExact(multiple, value);
    // NaN fails both comparisons, so it lands here as well and gives 0.
    if (!VERIFY(r >= INT_MIN && r <= INT_MAX))
        return std::isnan(r) ? 0 : (r < 0 ? INT_MIN : INT_MAX);
    return static_cast<int>(r);
}

double RoundToDecimals(int decimals, double value) {
    // Widened first, because the absolute value of INT_MIN does not fit in an int.
    const long long count = std::llabs(static_cast<long long>(decimals));
    if (count > 9)
        throw std::out_of_range("'1E" + std::to_string(count) + "' is not a valid integer value");
    double power = 1;
    for (long long i = 0; i < count; ++i)
        power *= 10;
    // A count of -2 makes power 100, and 1250 becomes 1300. A count of 2 turns 1.234 into 123.4,
    // then 123, then 1.23.
    if (decimals < 0)
        return roundToMultipleExact(power, value);
    return roundToMultipleExact(1, value * power) / power;
}

// Copies the text piece by piece into the form from_chars reads in any locale. value is set only
// on success.
bool TryStrToFloat(const std::string& text, double& value) {
    const char decimal = userNumberFormat().decimal;
    const std::string t = Trim(text);
    std::string plain; // the number with '.' as decimal point, for from_chars
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-')
            plain += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool decimalSeen = false;
    for (; i < t.size(); ++i) {
        if (isDigit(t[i])) {
            plain += t[i];
            ++mantissaDigits;
        } else if (t[i] == decimal && !decimalSeen) {
            plain += '.';
            decimalSeen = true;
        } else {
            break;
        }
    }
    // Refuses a lone sign or separator, and words such as "inf" that from_chars itself would
    // accept.
    if (mantissaDigits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            plain += t[i++];
        int exponentDigits = 0;
        for (; i < t.size() && isDigit(t[i]); ++i, ++exponentDigits)
            plain += t[i];
        if (exponentDigits == 0)
            return false;
    }
    // A grouping character or a second decimal separator ended the mantissa loop and is refused
    // here.
    if (i != t.size())
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // A number beyond the range of a double fails through ec.
    if (ec != std::errc() || end != plain.data() + plain.size())
        return false;
    value = v;
    return true;
}

std::string GeneralNumberText(double value, char decimal, int smallestPlainExponent) {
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
    const char* e = buffer;
    while (e != end && *e != 'e')
        ++e;
    std::string digits(1, buffer[0]);
    // buffer[1] is the point, so the remaining digits start at buffer + 2.
    digits.append(buffer + 2, static_cast<std::size_t>(e - (buffer + 2)));
    // The digits end where to_chars stopped: the buffer holds no terminator.
    int exponent = 0;
    std::from_chars(e + 1 + (e + 1 != end && e[1] == '+'), end, exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    // 0.00125 has digits "125" and exponent -3, so two zeros follow the separator. 1500 has "15"
    // and 3, so whole is 4 and two zeros are appended. 12.5 has "125" and 1 and is split after two
    // digits.
    if (exponent >= smallestPlainExponent && exponent <= 14) {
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
        // Digits "15" with exponent -6 give "1.5E-6"; a single digit gets no separator.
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

std::string FloatToStr(double value) {
    // 0.0001 is still written out; 0.00001 becomes "1E-5".
    return GeneralNumberText(value, userNumberFormat().decimal, -4);
}

double MakeDouble(const std::string& text, bool pointIsDecimal) {
    try {
        return makeDouble(text, pointIsDecimal);
    } catch (const std::exception& e) {
        // Only an exception leads here; unreadable text returns 0 without a message.
        showMessage(std::string("MakeDouble -> ") + e.what());
        return -1;
    }
}

std::string FloatToStrSep(char separator, double value) {
    std::string text = FloatToStr(value);
    const char decimal = userNumberFormat().decimal;
    // FloatToStr writes no grouping, so there is at most one separator to replace.
    const auto at = text.find(decimal);
    if (at != std::string::npos && separator != decimal)
        text[at] = separator;
    return text;
}

bool TakeLeadingInt(int* target, std::string& text) {
    text = Trim(text);
    if (!VERIFY(target != nullptr) || text.empty() || !isDigit(text[0]))
        return false;
    std::size_t digits = 0;
    while (digits < text.size() && isDigit(text[digits]))
        ++digits;
    int value = 0;
    // Digits beyond the int range leave *target untouched and the text trimmed but whole.
    if (!tryStrToInt(text.substr(0, digits), value))
        return false;
    *target = value;
    // "25.12.2007" yields 25 and leaves "12.2007", ready for the next call; text that ends with
    // its digits becomes empty.
    text.erase(0, std::min(digits + 1, text.size()));
    return true;
}

} // namespace Norvak::SwToolkit
