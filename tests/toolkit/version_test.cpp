/*
 * Checks that VersionInfo splits a dotted text into four numbers, with missing parts as 0, and
 * joins the chosen ones again; built without a text, it takes the build's own version.
 */
#include "toolkit/version.h"

#include "buildversion.h"

#include <gtest/gtest.h>

using Norvak::VersionInfo;

TEST(VersionInfo, PartsAreShownByTheirFlags) {
    const VersionInfo v("2.3");
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 3);
    EXPECT_EQ(v.release, 0);
    EXPECT_EQ(v.build, 0);
    // Each part after the major brings its own leading point, so minor and build alone give
    // ".3.0".
    const struct {
        bool build, release, minor, major;
        const char* text;
    } cases[] = {
        {false, true, true, true, "2.3.0"},
        {true, true, true, true, "2.3.0.0"},
        {true, false, true, false, ".3.0"},
        {false, false, false, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v.GetVersionString(c.build, c.release, c.minor, c.major), c.text);
    EXPECT_EQ(VersionInfo("2.3.0.4").GetVersionString(true, true, true, true), "2.3.0.4");
}

TEST(VersionInfo, DefaultIsTheBuildsOwnVersion) {
    const VersionInfo v;
    EXPECT_EQ(v.major, ZOLT_VERSION_MAJOR);
    EXPECT_EQ(v.minor, ZOLT_VERSION_MINOR);
    EXPECT_EQ(v.GetVersionString(true, true, true, true), ZOLT_VERSION_STRING);
}
