/*
 * Splits a dotted version text into four numbers and joins a chosen subset of them back into text.
 */
#include "toolkit/version.h"

#include "buildversion.h"

#include <cstdio>

namespace Norvak {

VersionInfo::VersionInfo() : VersionInfo(ZOLT_VERSION_STRING) {
    originalFileName = "kelvadozolt";
}

VersionInfo::VersionInfo(const std::string& fileVersion) {
    // sscanf stops at the first mismatch and leaves the other targets untouched, so they keep
    // their member initialisers: "2.5" gives 2, 5, 0, 0.
    std::sscanf(fileVersion.c_str(), "%d.%d.%d.%d", &major, &minor, &release, &build);
}

std::string VersionInfo::GetVersionString(bool showBuild, bool showRelease, bool showMinor,
                                          bool showMajor) const {
    std::string s;
    auto part = [&s](bool show, int value, bool dot) {
        if (!show)
            return;
        if (dot)
            s.push_back('.');
        s.append(std::to_string(value));
    };
    // Parts are written from major to build, the reverse of the flag order.
    part(showMajor, major, false);
    part(showMinor, minor, true);
    part(showRelease, release, true);
    part(showBuild, build, true);
    return s;
}

} // namespace Norvak
