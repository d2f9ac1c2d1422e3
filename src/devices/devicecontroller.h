#pragma once
#include "devices/ivrexresource.h"
#include "toolkit/valueevent.h"

#include <vector>

namespace Norvak::Training {

// Hands the device link to one resource at a time, chosen by the view the main
// window shows (the TValueEvent<int> link choice: 1 live monitoring, 0 any
// other view, -1 the window closes). The old holder always releases before the
// new one acquires. The program reaches it through TSingleton<DeviceController>.
// GUI thread only.
class DeviceController {
public:
    using LinkChoice = Norvak::SwToolkit::TValueEvent<int>;

    DeviceController();
    DeviceController(const DeviceController&) = delete;
    DeviceController& operator=(const DeviceController&) = delete;

    // Index 0 the download side, 1 the monitoring side; not owned. A null entry
    // is a side that is not there: choosing it only releases the current holder.
    void setResources(const std::vector<IVrexResource*>& resources);
    // The index of the resource holding the link; negative for none.
    int active() const { return m_active; }

    void onLinkChoice(const LinkChoice& choice);

private:
    // Null for a negative index, one beyond the list or an absent side.
    IVrexResource* resource(int index) const;

    std::vector<IVrexResource*> m_resources;
    int m_active = -1;
    // Last, so it subscribes when everything else is ready.
    Norvak::SwToolkit::TValueEventObserverProxy<DeviceController, LinkChoice> m_observer;
};

} // namespace Norvak::Training
