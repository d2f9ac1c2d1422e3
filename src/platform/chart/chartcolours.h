#pragma once
// The colours every part of the chart takes.
#include <cstdint>

namespace Norvak::Platform {

// Colours are 0x00BBGGRR values. A point coloured clNone is a null point: it
// is kept in the list but not drawn (a gap in a line, no bar). clDefault
// draws the point in its series' colour.
inline constexpr std::uint32_t clNone = 0x1FFFFFFF;
inline constexpr std::uint32_t clDefault = 0x20000000;

} // namespace Norvak::Platform
