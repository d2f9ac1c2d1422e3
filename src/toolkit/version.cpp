#include "toolkit/version.h"

#include "buildversion.h"

#include <cstdio>

namespace Norvak {

VersionInfo::VersionInfo() : VersionInfo(ZOLT_VERSION_STRING) { originalFileName = "kelvadozolt"; }

VersionInfo::VersionInfo(const std::string& fileVersion) {
    std::sscanf(fileVersion.c_str(), "%d.%d.%d.%d", &major, &minor, &release, &build);
}

std::string VersionInfo::GetVersionString(bool showBuild, bool showRelease, bool showMinor, bool showMajor) const {
    std::string s;
    if (showMajor)
        s += std::to_string(major);
    if (showMinor)
        s += "." + std::to_string(minor);
    if (showRelease)
        s += "." + std::to_string(release);
    if (showBuild)
        s += "." + std::to_string(build);
    return s;
}

} // namespace Norvak
