/*
 * Turns record values into text and back, and tells by tag number whether a value text is
 * readable, running the matching parser and discarding its result.
 */
#include "storage/recordtext.h"

namespace Norvak::Storage::RecordText {

bool parseBool(std::string_view text, bool& out) {
    long v = 0;
    // "2" and "true" fail and leave `out` unchanged; "1 x" passes, as parseNumber ignores what
    // follows the number.
    if (!parseNumber(text, v) || (v != 0 && v != 1))
        return false;
    out = v == 1;
    return true;
}

std::string formatDouble(double v) {
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 30);
    return std::string(buf, r.ptr);
}

bool parseVectorText(std::string_view text, std::uint32_t& count, std::uint32_t& offset) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), count);
    if (r.ec != std::errc())
        return false;
    // For "3 128" the rest is " 128", whose blank parseNumber skips; if that fails, `count` is
    // already overwritten.
    std::string_view rest(r.ptr, static_cast<std::size_t>(text.data() + text.size() - r.ptr));
    return parseNumber(rest, offset);
}

bool parses(std::size_t tag, std::string_view text) {
    switch (tag) {
    case 0: {
        std::int32_t v;
        return parseNumber(text, v);
    }
    case 1: {
        std::uint32_t v;
        return parseNumber(text, v);
    }
    case 2: {
        double v;
        return parseNumber(text, v);
    }
    case 3: {
        bool v;
        return parseBool(text, v);
    }
    case 4:
        return true;
    default: {
        std::uint32_t count = 0, offset = 0;
        // Tags 5 to 12 are vector records; higher ones are refused.
        return tag < 13 && parseVectorText(text, count, offset);
    }
    }
}

std::string cleanString(const std::string& s) {
    std::string out = s;
    // Replaced one for one, so the length stays the same.
    for (char& c : out)
        if (c == RS || c == '\0')
            c = ' ';
    return out;
}

} // namespace Norvak::Storage::RecordText
