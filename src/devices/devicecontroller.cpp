/*
 * Passes the device link on: a choice event reaches onLinkChoice through the observer, which swaps
 * the holders.
 */
#include "devices/devicecontroller.h"

namespace Norvak::Training {

DeviceController::DeviceController() : m_observer(this, &DeviceController::onLinkChoice) {}

void DeviceController::setResources(const std::vector<IVrexResource*>& resources) {
    m_resources = resources;
}

void DeviceController::onLinkChoice(const LinkChoice& choice) {
    // The size is cast to int because -1, compared as unsigned, would look too large and be
    // refused. It must get through to release the holder.
    const int v = choice.value;
    // A choice beyond the list leaves the link with its current holder.
    if (v == m_active || v >= static_cast<int>(m_resources.size()))
        return;
    if (IVrexResource* holder = resource(m_active))
        holder->release();
    m_active = v;
    if (IVrexResource* next = resource(v))
        next->acquire();
}

IVrexResource* DeviceController::resource(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_resources.size())
        return nullptr;
    return m_resources[static_cast<std::size_t>(index)];
}

} // namespace Norvak::Training
