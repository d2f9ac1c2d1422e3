#pragma once
#include <cstdint>

namespace Norvak {

// The last-error byte of a driver and of the device facade.
inline constexpr std::uint8_t TR_ERR_NONE = 0;
// The driver's port is not open, or no port was found for the unit.
inline constexpr std::uint8_t TR_ERR_PORT_NOT_OPEN = 1;
// No driver, or the unit does not answer.
inline constexpr std::uint8_t TR_ERR_NO_DEVICE = 2;
// The unit reports a model code that no variant of the driver serves.
inline constexpr std::uint8_t TR_ERR_UNKNOWN_MODEL = 3;
// An input record fails its validator, or an index or length is out of range.
inline constexpr std::uint8_t TR_ERR_BAD_ARGUMENT = 5;
// What the unit delivered fails its validator.
inline constexpr std::uint8_t TR_ERR_INVALID_DATA = 6;
// An exception inside the driver, or an internal limit of the driver.
inline constexpr std::uint8_t TR_ERR_UNEXPECTED = 7;
// Another unit answers than the one the driver opened.
inline constexpr std::uint8_t TR_ERR_OTHER_DEVICE = 8;
inline constexpr std::uint8_t TR_ERR_READ_FAILED = 9;
inline constexpr std::uint8_t TR_ERR_WRITE_FAILED = 10;
// The operation is not supported by this driver.
inline constexpr std::uint8_t TR_ERR_NOT_SUPPORTED = 11;
// Battery low; the log is delivered all the same.
inline constexpr std::uint8_t TR_ERR_BATTERY_LOW = 12;
// A memory page of a log was met twice.
inline constexpr std::uint8_t TR_ERR_PAGE_TWICE = 13;

} // namespace Norvak
