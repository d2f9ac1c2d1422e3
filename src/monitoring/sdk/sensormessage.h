#pragma once
#include "devices/protocol/antcodec.h"
#include "monitoring/sdk/vrexdata.h"

#include <cstddef>
#include <optional>

namespace Norvak::Monitoring {

// Data bytes of the team receiver's broadcast message: the channel, four bytes
// of sensor id, the sensor's eight data bytes.
inline constexpr std::size_t SENSOR_MESSAGE_SIZE = 13;

// The sensor message of a team receiver broadcast (id 0x4E), time 0. Nothing
// for another id or a message shorter than its layout: the frame parser keeps
// one buffer, so the bytes behind a short message would be an older message's.
std::optional<VrexData> decodeSensorMessage(const Communication::AntMessage& m);

} // namespace Norvak::Monitoring
