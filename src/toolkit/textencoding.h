#pragma once
#include <string>
#include <string_view>

namespace Norvak::SwToolkit {

bool isValidUtf8(std::string_view text);

// Text from the Windows program may be Windows-1252: anything that is not
// valid UTF-8 is read as Windows-1252 and returned as UTF-8.
std::string toUtf8FromUtf8OrCp1252(std::string_view text);

} // namespace Norvak::SwToolkit
