/*
 * Turns text of uncertain encoding into UTF-8. The whole text is first checked as UTF-8 and
 * returned unchanged when it passes; otherwise each byte is taken as one Windows-1252 character
 * and encoded anew. The choice is made once per text, so a single bad byte also splits the valid
 * sequences around it into several characters.
 */
#include "toolkit/textencoding.h"

#include <cstdint>

namespace Norvak::SwToolkit {
namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252; the five holes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their C1 value.
constexpr std::uint16_t CP1252_HIGH[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// Splits the code point into groups of six bits from the low end, the lead byte taking the rest.
// 0x20AC, for example, gives 0xE2 0x82 0xAC. There is no four-byte branch, so the caller must stay
// below 0x10000.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // 0xC0 and 0xC1 could only start overlong forms, so leaving them out here spares two-byte
        // sequences the overlong check below.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read; a sequence cut off by the end of the
        // text is refused.
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // No overlong forms, no surrogates, nothing beyond U+10FFFF.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string toUtf8FromUtf8OrCp1252(std::string_view text) {
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    // Only an estimate: a byte such as 0x80 grows to three bytes, and the string then grows by
    // itself.
    out.reserve(text.size() + text.size() / 2);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out.push_back(ch);
        else if (c < 0xA0)
            appendUtf8(out, CP1252_HIGH[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

} // namespace Norvak::SwToolkit
