#pragma once
#include "monitoring/sdk/gpsvrex.h"
#include "monitoring/sdk/hrbelt.h"
#include "monitoring/sdk/vrexdata.h"
#include "toolkit/observer.h"
#include "toolkit/valueevent.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Norvak::Monitoring {

// Keeps one device per sensor id heard: creates a belt or a GPS sensor on a
// sensor's first message, announces it, and hands it every message of its
// sensor. Messages of other device types are dropped. The list is touched by
// the receiver's job thread only, and by `clear` while the receiver is stopped.
class VrexDeviceRegistry : public SwToolkit::IObserver<const VrexDataEvent&> {
public:
    VrexDeviceRegistry();
    ~VrexDeviceRegistry();
    VrexDeviceRegistry(const VrexDeviceRegistry&) = delete;
    VrexDeviceRegistry& operator=(const VrexDeviceRegistry&) = delete;

    void notify(const VrexDataEvent& event) override;

    // Destroys every device; a sensor heard again becomes a new device.
    void clear();

    std::size_t size() const { return m_devices.size(); }

private:
    std::vector<std::shared_ptr<IVrexDevice>> m_devices;
};

} // namespace Norvak::Monitoring
