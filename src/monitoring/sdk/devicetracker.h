#pragma once
#include "monitoring/sdk/vrexdeviceregistry.h"
#include "os/queue.h"
#include "toolkit/observer.h"

namespace Norvak::Monitoring {

// Queues the belts and GPS sensors the registry announces on the receiver's
// job thread, so the GUI thread can collect them. The queues have no bound.
// A tracker must outlive the receiver's run: it subscribes before the receiver
// starts and goes after it has stopped.
class DeviceTracker final : public SwToolkit::IObserver<const NewHrBeltEvent&>,
                            public SwToolkit::IObserver<const NewGpsVrexEvent&> {
public:
    DeviceTracker();
    ~DeviceTracker();
    DeviceTracker(const DeviceTracker&) = delete;
    DeviceTracker& operator=(const DeviceTracker&) = delete;

    void notify(const NewHrBeltEvent& event) override;
    void notify(const NewGpsVrexEvent& event) override;

    // The oldest belt not yet collected, without waiting; null when none is queued.
    HrBelt* nextHrBelt();

    // The GPS sensors announced; nothing collects them yet.
    Os::Queue<GpsVrex*>& gpsSensors() { return m_gpsSensors; }

private:
    Os::Queue<HrBelt*> m_belts;
    Os::Queue<GpsVrex*> m_gpsSensors;
};

} // namespace Norvak::Monitoring
