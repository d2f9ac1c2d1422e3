/*
 * Keeps the data folder in a singleton and hands each new value to TemporaryFile as well; without
 * an instance, set does nothing.
 */
#include "managers/applicationpath.h"

#include "storage/temporaryfile.h"
#include "toolkit/singleton.h"

#include <utility>

namespace Norvak::Storage {

ApplicationPath::~ApplicationPath() {
    // Only the singleton is ever set.
    if (!m_path.empty())
        TemporaryFile::setRecordFolder("");
}

void ApplicationPath::set(const std::string& folder) {
    ApplicationPath* path = SwToolkit::TSingleton<ApplicationPath>::instance();
    if (!path)
        return;
    // The delimiter is added to a copy first, so TemporaryFile and m_path receive the same text.
    std::string value = folder;
    if (!value.empty() && value.back() != '/')
        value.push_back('/');
    TemporaryFile::setRecordFolder(value);
    path->m_path = std::move(value);
}

std::string ApplicationPath::get() {
    const ApplicationPath* path = SwToolkit::TSingleton<ApplicationPath>::instance();
    return path ? path->m_path : std::string();
}

} // namespace Norvak::Storage
