/*
 * Turns the stream of sensor messages into lasting devices: construction subscribes the registry,
 * and each message then reaches `notify`, which looks its sensor up in one list and passes the
 * message on.
 */
#include "monitoring/sdk/vrexdeviceregistry.h"

namespace Norvak::Monitoring {

VrexDeviceRegistry::VrexDeviceRegistry() {
    SwToolkit::subscribeEvent<VrexData>(this);
}

VrexDeviceRegistry::~VrexDeviceRegistry() {
    SwToolkit::unsubscribeEvent<VrexData>(this);
    m_devices.clear();
}

void VrexDeviceRegistry::notify(const VrexDataEvent& event) {
    const VrexData& message = event.value;
    IVrexDevice* device = nullptr;
    for (const auto& known : m_devices) {
        if (known->getId() == message.sensorId) {
            // Relies on the list's shared pointer to keep the device alive, so the list must not
            // be cleared before `onData` returns.
            device = known.get();
            break;
        }
    }
    if (!device) {
        // An id of 0x02040007 has the upper half 0x0204, which is 516, so it makes a belt.
        switch (static_cast<VrexDeviceType>(deviceTypeOf(message.sensorId))) {
        case VrexDeviceType::HrBelt: {
            auto belt = std::make_shared<HrBelt>(message.sensorId);
            m_devices.push_back(belt);
            device = belt.get();
            NewHrBeltEvent announce(belt.get());
            break;
        }
        case VrexDeviceType::GpsSensor: {
            auto gps = std::make_shared<GpsVrex>(message.sensorId);
            m_devices.push_back(gps);
            device = gps.get();
            NewGpsVrexEvent announce(gps.get());
            break;
        }
        default:
            return;
        }
    }
    // A new device gets its first message after it has been announced.
    device->onData(message);
}

void VrexDeviceRegistry::clear() {
    m_devices.clear();
}

} // namespace Norvak::Monitoring
