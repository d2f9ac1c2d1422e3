#pragma once
#include <cstdint>

// The colours that several views share, as the form designs give them
// (0x00BBGGRR, read with fromWinColour). A colour that one view alone uses
// stays in that view.
namespace Norvak::Platform::Palette {

inline constexpr std::uint32_t BLACK = 0x000000;
inline constexpr std::uint32_t WHITE = 0xFFFFFF;
inline constexpr std::uint32_t SILVER = 0xC0C0C0;
inline constexpr std::uint32_t GREY = 0x808080;

// The dark grey of titles and labels.
inline constexpr std::uint32_t TEXT_GREY = 0x404040;

// The face of the system's buttons and of the panels drawn like them.
inline constexpr std::uint32_t BUTTON_FACE = 0xF0F0F0;

// A view's chrome: the title band, the shade under it, the back below.
inline constexpr std::uint32_t FORM_BACK = 0xF3F3F3;
inline constexpr std::uint32_t TITLE_BAND = 0xE6E4DF;
inline constexpr std::uint32_t TITLE_SHADE = 0xC8C4BE;

// A device's state is written in dark green on pale green.
inline constexpr std::uint32_t PALE_GREEN = 0xE6F7EC;
inline constexpr std::uint32_t DARK_GREEN = 0x007E2F;

// The back of a log's frames and of the questions about a user.
inline constexpr std::uint32_t PALE_BLUE = 0xFFE9D7;

// Heart rate figures and their peak.
inline constexpr std::uint32_t HEART_RED = 0x24189D;

// Time spent below, in and above the heart rate zones or limits.
inline constexpr std::uint32_t HR_BELOW = 0xBE5700;
inline constexpr std::uint32_t HR_ZONE1 = 0x72DC9A;
inline constexpr std::uint32_t HR_ZONE2 = 0x34C44E;
inline constexpr std::uint32_t HR_ZONE3 = 0x096309;
inline constexpr std::uint32_t HR_ABOVE = 0x0000CC;

// The decorated buttons: the text's colour under the mouse, and the face
// pressed, under the mouse and at rest.
inline constexpr std::uint32_t BUTTON_ENTER = 0x6C0000;
inline constexpr std::uint32_t BUTTON_DOWN = 0xE4E2DC;
inline constexpr std::uint32_t BUTTON_HOVER = 0xE8F7F7;
inline constexpr std::uint32_t BUTTON_UP = 0xF1F0ED;

} // namespace Norvak::Platform::Palette
