/*
 * Builds the listed managers in order and ends them in reverse through one shared loop, where a
 * flag picks final destruction or a reset.
 */
#include "ui/main/managerlist.h"

#include "toolkit/debugtrace.h"

namespace Norvak::Training {

void ManagerList::build(const InstallContext& context) const {
    for (const Entry& entry : m_entries)
        if (entry.build)
            entry.build(context);
}

void ManagerList::shutdown() const {
    end(true);
}

void ManagerList::reset() const {
    end(false);
}

void ManagerList::end(bool forGood) const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        // Only the trace line depends on the manager existing; the chosen function is called for
        // every entry.
        if (it->exists())
            DebugTrace() << "Shutdown: " << it->name << "\n";
        (forGood ? it->destroy : it->reset)();
    }
}

} // namespace Norvak::Training
