#pragma once
#include <string>

namespace Norvak {

// The version of the running program, compiled in from the build.
class VersionInfo {
public:
    VersionInfo();
    // Parses a "major.minor.release.build" text; missing parts stay 0.
    explicit VersionInfo(const std::string& fileVersion);

    // The flags say which parts are shown, in the order build, release, minor,
    // major. Every part after the first shown one is preceded by ".", also when
    // major is left out (".3.0").
    std::string GetVersionString(bool build, bool release, bool minor, bool major) const;

    std::string originalFileName;
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

} // namespace Norvak
