#pragma once
#include "toolkit/textencoding.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace Norvak::Storage {

// Texts kept in fixed, NUL-ended byte fields of stored records. They are read
// as the text values of the tagged files are: valid UTF-8 as it stands,
// anything else (written on Windows) as Windows-1252, returned as UTF-8.
template <std::size_t N> std::string fixedText(const std::array<char, N>& field) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return SwToolkit::toUtf8FromUtf8OrCp1252(std::string_view(field.data(), n));
}

// Cuts the text to N - 1 bytes without splitting a UTF-8 character, writes it
// and its NUL, and leaves the bytes after the NUL as they were.
template <std::size_t N> void setFixedText(std::array<char, N>& field, const std::string& text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    for (std::size_t i = 0; i < n; ++i)
        field[i] = (text[i] == '\x1E') ? ' ' : text[i];
    field[n] = '\0';
}

} // namespace Norvak::Storage
