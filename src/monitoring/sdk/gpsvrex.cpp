/*
 * Appends the eight data bytes of each sensor message to a queue.
 */
#include "monitoring/sdk/gpsvrex.h"

namespace Norvak::Monitoring {

GpsVrex::GpsVrex(std::uint32_t sensorId) : m_id(sensorId) {}

void GpsVrex::onData(const VrexData& message) {
    Data item;
    item.bytes = message.data;
    m_records.write_back(item);
}

} // namespace Norvak::Monitoring
