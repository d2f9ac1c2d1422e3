#include "managers/applicationpath.h"

#include "toolkit/singleton.h"

#include <utility>

namespace Norvak::Storage {

void ApplicationPath::set(const std::string& folder) {
    ApplicationPath* path = SwToolkit::TSingleton<ApplicationPath>::instance();
    if (!path)
        return;
    std::string value = folder;
    if (!value.empty() && value.back() != '/')
        value.push_back('/');
    path->m_path = std::move(value);
}

std::string ApplicationPath::get() {
    const ApplicationPath* path = SwToolkit::TSingleton<ApplicationPath>::instance();
    return path ? path->m_path : std::string();
}

} // namespace Norvak::Storage
