#pragma once
#include <QColor>
#include <cstdint>

namespace Norvak::Platform {

// The form designs give colours as 0x00BBGGRR; the high byte is ignored.
inline QColor fromWinColour(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

} // namespace Norvak::Platform
