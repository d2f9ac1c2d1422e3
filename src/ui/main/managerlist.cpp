#include "ui/main/managerlist.h"

#include "toolkit/debugtrace.h"

namespace Norvak::Training {

void ManagerList::build(const InstallContext& context) const {
    for (const Entry& entry : m_entries)
        if (entry.build)
            entry.build(context);
}

void ManagerList::shutdown() const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->exists())
            DebugTrace() << "Shutdown: " << it->name << "\n";
        it->destroy();
    }
}

} // namespace Norvak::Training
