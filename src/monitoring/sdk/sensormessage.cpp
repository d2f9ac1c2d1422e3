#include "monitoring/sdk/sensormessage.h"

#include <algorithm>

namespace Norvak::Monitoring {

std::optional<VrexData> decodeSensorMessage(const Communication::AntMessage& m) {
    if (m.id != Communication::MESG_BROADCAST_DATA_ID || m.data == nullptr || m.length < SENSOR_MESSAGE_SIZE)
        return std::nullopt;
    const std::uint8_t* d = m.data;
    VrexData message;
    // The receiver sends the id's bytes in the order number high, number low,
    // type low, type high.
    message.sensorId = static_cast<std::uint32_t>(d[4]) << 24 | static_cast<std::uint32_t>(d[3]) << 16 |
                       static_cast<std::uint32_t>(d[1]) << 8 | d[2];
    std::copy_n(d + 5, message.data.size(), message.data.begin());
    return message;
}

} // namespace Norvak::Monitoring
