#include "exchange/xmlwriter.h"

#include "exchange/webvosecret.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace Norvak::Training {

namespace {

// A blank or line feed ends a line once this many characters stand before it.
constexpr std::size_t WRAP_AT = 81;

// The most that appendText writes for one byte of text: a stray byte reads
// as U+FFFD, which is written as "&#65533;".
constexpr std::size_t MOST_PER_BYTE = 8;

constexpr char32_t REPLACEMENT = 0xFFFD;
// The start of a character that the text's end cut off (a buffer too short).
constexpr char32_t CUT_OFF = 0xFFFFFFFF;

// How a byte is written: as it stands, as it stands while the line is short
// (blank, line feed), or one character at a time.
enum ByteClass : unsigned char { PLAIN, BREAK, ONE_BY_ONE };

constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        const bool printable = b > 0x20 && b < 0x7F && b != '&' && b != '<' && b != '>' && b != '"';
        classes[b] = printable || b == '\t' || b == '\r' ? PLAIN : ONE_BY_ONE;
    }
    classes[' '] = BREAK;
    classes['\n'] = BREAK;
    return classes;
}

constexpr std::array<unsigned char, 256> CLASSES = makeClasses();

// Eight bytes at a time for the common case of plain text.
constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether some byte of x is below n (n at most 128).
constexpr bool hasBelow(std::uint64_t x, std::uint64_t n) {
    return ((x - ONES * n) & ~x & HIGHS) != 0;
}

constexpr bool hasByte(std::uint64_t x, unsigned char b) {
    const std::uint64_t y = x ^ (ONES * b);
    return ((y - ONES) & ~y & HIGHS) != 0;
}

// True when all eight bytes are printable ASCII other than the markup
// characters; blanks count only with `blanks`. Other words go byte by byte.
constexpr bool asTheyStand(std::uint64_t x, bool blanks) {
    const bool high = (((x + ONES) | x) & HIGHS) != 0; // 0x7F and above
    return !high && !hasBelow(x, blanks ? 0x20 : 0x21) && !hasByte(x, '&') && !hasByte(x, '<') &&
           !hasByte(x, '>') && !hasByte(x, '"');
}

// Controls, and the two characters XML 1.0 allows in no document, go;
// lone surrogates never get here, they read as U+FFFD.
bool dropped(char32_t cp) {
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F) ||
           cp == 0xFFFE || cp == 0xFFFF;
}

// The character at text[i] and its length in bytes; a malformed sequence
// reads as U+FFFD.
char32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t more = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return REPLACEMENT;
    }
    for (std::size_t k = 1; k <= more; ++k) {
        if (i + k >= text.size()) {
            length = text.size() - i;
            return CUT_OFF;
        }
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            length = k;
            return REPLACEMENT;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    length = more + 1;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return REPLACEMENT;
    return cp;
}

// The ISO-8859-15 byte of a character at or above U+00A0, or -1.
int latin9Byte(char32_t cp) {
    switch (cp) {
    case 0x20AC:
        return 0xA4;
    case 0x0160:
        return 0xA6;
    case 0x0161:
        return 0xA8;
    case 0x017D:
        return 0xB4;
    case 0x017E:
        return 0xB8;
    case 0x0152:
        return 0xBC;
    case 0x0153:
        return 0xBD;
    case 0x0178:
        return 0xBE;
    case 0xA4:
    case 0xA6:
    case 0xA8:
    case 0xB4:
    case 0xB8:
    case 0xBC:
    case 0xBD:
    case 0xBE:
        return -1; // their places hold the characters above
    default:
        return cp >= 0xA0 && cp <= 0xFF ? static_cast<int>(cp) : -1;
    }
}

void appendCharacter(std::string& out, char32_t cp) {
    switch (cp) {
    case '&':
        out.append("&amp;");
        return;
    case '<':
        out.append("&lt;");
        return;
    case '>':
        out.append("&gt;");
        return;
    case '"':
        out.append("&quot;");
        return;
    default:
        break;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    if (const int byte = latin9Byte(cp); byte >= 0) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    char digits[16];
    int n = 0;
    for (char32_t v = cp; v != 0 || n == 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    out.append("&#");
    while (n > 0)
        out.push_back(digits[--n]);
    out.push_back(';');
}

} // namespace

XmlWriter::XmlWriter(std::size_t expectedSize) {
    m_out.reserve(expectedSize);
    m_out.append("<?xml version=\"1.0\" encoding=\"ISO-8859-15\" ?>\n");
}

void XmlWriter::makeRoom(std::size_t more) {
    if (m_out.capacity() - m_out.size() >= more)
        return;
    std::string grown;
    grown.reserve(std::max(m_out.capacity() * 2, m_out.size() + more));
    grown.append(m_out);
    wipeString(m_out);
    m_out = std::move(grown);
}

void XmlWriter::open(std::string_view tag) {
    makeRoom(tag.size() + 2);
    m_out.push_back('<');
    m_out.append(tag);
    m_out.push_back('>');
}

void XmlWriter::close(std::string_view tag) {
    makeRoom(tag.size() + 4);
    m_out.append("</");
    m_out.append(tag);
    m_out.append(">\n");
}

void XmlWriter::element(std::string_view tag, std::string_view text) {
    makeRoom(2 * tag.size() + 6 + MOST_PER_BYTE * text.size());
    open(tag);
    appendText(m_out, text);
    close(tag);
}

void XmlWriter::appendText(std::string& out, std::string_view text) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    std::size_t counter = 0; // characters of the line so far
    bool skipping = false;   // after a line end: blanks and line feeds go
    std::size_t i = 0;
    while (i < size) {
        if (!skipping) {
            // The common case in one piece: characters written as they
            // stand, and blanks while the line is still short.
            const std::size_t shortUntil = counter < WRAP_AT ? std::min(size, i + (WRAP_AT - counter)) : i;
            std::size_t j = i;
            while (j + 8 <= shortUntil && asTheyStand(load8(bytes + j), true))
                j += 8;
            while (j < shortUntil && CLASSES[static_cast<unsigned char>(bytes[j])] != ONE_BY_ONE)
                ++j;
            if (j == shortUntil) {
                while (j + 8 <= size && asTheyStand(load8(bytes + j), false))
                    j += 8;
                while (j < size && CLASSES[static_cast<unsigned char>(bytes[j])] == PLAIN)
                    ++j;
            }
            out.append(bytes + i, j - i);
            counter += j - i;
            i = j;
            if (i == size)
                break;
        }
        std::size_t length = 1;
        const char32_t cp = decode(text, i, length);
        i += length;
        if (cp == CUT_OFF || dropped(cp))
            continue;
        const bool lineEnd = cp == ' ' || cp == '\n';
        if (skipping) {
            if (lineEnd)
                continue;
            skipping = false;
            counter = 1;
        }
        if (lineEnd) {
            // Only reached on a long line: the run above takes the others.
            out.push_back(static_cast<char>(cp));
            if (cp != '\n')
                out.push_back('\n');
            skipping = true;
            continue;
        }
        appendCharacter(out, cp);
        ++counter;
    }
}

} // namespace Norvak::Training
