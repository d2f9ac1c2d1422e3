#pragma once
#include "toolkit/valueevent.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace Norvak::Monitoring {

// Device types: the upper 16 bits of a sensor id.
enum class VrexDeviceType : std::uint16_t { GpsSensor = 515, HrBelt = 516 };

constexpr std::uint16_t deviceTypeOf(std::uint32_t sensorId) {
    return static_cast<std::uint16_t>(sensorId >> 16);
}

// One message the team receiver heard from a sensor.
struct VrexData {
    // Milliseconds; 0 as received. A belt stamps its own copy with its belt clock.
    std::uint32_t time = 0;
    // Upper 16 bits the device type, lower 16 bits the sensor's own number (the
    // number a user's belt id is compared with).
    std::uint32_t sensorId = 0;
    // The sensor's data bytes d0 to d7 in frame order.
    std::array<std::uint8_t, 8> data{};
};

} // namespace Norvak::Monitoring

namespace Norvak::SwToolkit {
// Sensor messages are published on the receiver's job thread.
template <> struct EventLockPolicy<Monitoring::VrexData> { using type = std::recursive_mutex; };
} // namespace Norvak::SwToolkit

namespace Norvak::Monitoring {

// Constructing one publishes the message to every observer at once.
using VrexDataEvent = SwToolkit::TValueEvent<VrexData>;

} // namespace Norvak::Monitoring
