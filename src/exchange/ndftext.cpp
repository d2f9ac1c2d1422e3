/*
 * Trims text, turns UTF-8 into Windows-1252, cuts text to a number of characters and reads
 * numbers. toCp1252 and cutCharacters both rely on sequenceLength, which judges a character by its
 * first byte alone. The number functions return false for what they refuse and then leave `out`
 * unchanged.
 */
#include "exchange/ndftext.h"

#include "toolkit/tolerantnumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace Norvak::Training::NdfText {

namespace {

bool isSpaceOrControl(char c) {
    // Without the cast a byte from 0x80 up would be negative where char is signed, and would pass
    // for a control character.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

// The Windows-1252 byte of a code point in 0x80..0x9F's table, or 0.
unsigned char highByte(std::uint32_t cp) {
    static constexpr std::uint16_t HIGH[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (unsigned i = 0; i < 32; ++i)
        if (HIGH[i] == cp)
            return static_cast<unsigned char>(0x80 + i);
    // The bytes found start at 0x80, so 0 cannot be mistaken for one of them.
    return 0;
}

// The length of the UTF-8 sequence that starts with `c` (1 for a stray byte).
std::size_t sequenceLength(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2)
        return 2;
    return 1;
}

} // namespace

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpaceOrControl(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrControl(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string toCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const std::size_t len = sequenceLength(c);
        if (len == 1 || i + len > utf8.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        std::uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool valid = true;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the first byte is given up, so the next character is not lost: the bytes C3 41 give
        // "?A".
        if (!valid) {
            out.push_back('?');
            ++i;
            continue;
        }
        i += len;
        // Code points from A0 to FF have the same value as their byte: the bytes C3 A9 make E9,
        // which goes out as one byte.
        if (cp >= 0xA0 && cp <= 0xFF)
            out.push_back(static_cast<char>(cp));
        else if (const unsigned char b = highByte(cp))
            out.push_back(static_cast<char>(b));
        else
            out.push_back('?');
    }
    return out;
}

std::string cutCharacters(std::string_view utf8, std::size_t count) {
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < utf8.size() && n < count) {
        std::size_t len = sequenceLength(static_cast<unsigned char>(utf8[i]));
        // A sequence cut off at the end counts as one character and must not carry i past the
        // text.
        if (i + len > utf8.size())
            len = utf8.size() - i;
        i += len;
        ++n;
    }
    return std::string(utf8.substr(0, i));
}

bool parseInt(std::string_view text, int& out) {
    if (text.empty())
        return false;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up: "12x" stops at the x and is refused.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

bool parseReal(std::string_view text, double& out) {
    if (text.empty())
        return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1e999" is refused here and does not go on to the tolerant reading; "12,5", where from_chars
    // stops at the comma, does.
    if (ec == std::errc::result_out_of_range)
        return false;
    if (ec != std::errc() || end != text.data() + text.size())
        value = SwToolkit::StrToDoubleTolerant(std::string(text), true);
    // Needed even after a clean read, because from_chars also takes "inf" and "nan".
    if (!std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool realToInt(double value, int& out) {
    if (!std::isfinite(value))
        return false;
    const double t = std::trunc(value);
    // Tested after the cut, so 2147483647.5 still fits. Casting a value outside the range of int
    // would be undefined.
    if (t < static_cast<double>(std::numeric_limits<int>::min()) ||
        t > static_cast<double>(std::numeric_limits<int>::max()))
        return false;
    out = static_cast<int>(t);
    return true;
}

} // namespace Norvak::Training::NdfText
