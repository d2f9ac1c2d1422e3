#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvak::SwToolkit {

bool isValidUtf8(std::string_view text);

// Appends one code point below U+10000 as UTF-8.
void appendUtf8(std::string& out, std::uint32_t codePoint);

// Text from the Windows program may be Windows-1252: anything that is not
// valid UTF-8 is read as Windows-1252 and returned as UTF-8.
std::string toUtf8FromUtf8OrCp1252(std::string_view text);

} // namespace Norvak::SwToolkit
