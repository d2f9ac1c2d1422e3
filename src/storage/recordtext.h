#pragma once
// The text forms of the values of a tagged log file's records: how numbers
// and vector records are read and written in the text part.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace Norvak::Storage::RecordText {

// Ends every record of a text part.
inline constexpr char RS = '\x1E';

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Number extraction as a classic-locale stream does it: leading white space is
// skipped, an optional sign, the longest number; text after it is ignored.
template <class T> bool parseNumber(std::string_view text, T& out) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '+' && (i + 1 >= text.size() || text[i + 1] != '-'))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(first, last, out, std::chars_format::general);
    else
        r = std::from_chars(first, last, out);
    return r.ec == std::errc() && r.ptr != first;
}

bool parseBool(std::string_view text, bool& out);

// 30 significant digits, so every double reads back as itself.
std::string formatDouble(double v);

template <class T> std::string formatInteger(T v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The count and the offset in the binary part of a vector record's text.
bool parseVectorText(std::string_view text, std::uint32_t& count, std::uint32_t& offset);

// Whether the value text of a record of the type tag numbered `tag` can be read.
bool parses(std::size_t tag, std::string_view text);

// 0x1E and NUL cannot stand in the text part: each becomes a blank.
std::string cleanString(const std::string& s);

// Where the key of a record kept with its key ends: at its second blank.
inline std::size_t keyEnd(std::string_view record) {
    return record.find(' ', record.find(' ') + 1);
}

} // namespace Norvak::Storage::RecordText
