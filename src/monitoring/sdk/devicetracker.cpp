/*
 * Appends each announced device pointer to the queue of its kind, belts and GPS sensors apart;
 * belts are then taken from the front, one per call, with no wait when the queue is empty.
 */
#include "monitoring/sdk/devicetracker.h"

namespace Norvak::Monitoring {

DeviceTracker::DeviceTracker() {
    SwToolkit::subscribeEvent<HrBelt*>(this);
    SwToolkit::subscribeEvent<GpsVrex*>(this);
}

DeviceTracker::~DeviceTracker() {
    SwToolkit::unsubscribeEvent<HrBelt*>(this);
    SwToolkit::unsubscribeEvent<GpsVrex*>(this);
}

void DeviceTracker::notify(const NewHrBeltEvent& event) {
    m_belts.write_back(event.value);
}

void DeviceTracker::notify(const NewGpsVrexEvent& event) {
    m_gpsSensors.write_back(event.value);
}

HrBelt* DeviceTracker::nextHrBelt() {
    HrBelt* belt = nullptr;
    return m_belts.read_front(&belt, 1, 0) == 1 ? belt : nullptr;
}

} // namespace Norvak::Monitoring
