/*
 * Lets a test run under a chosen system locale through LC_ALL, and skip when that locale is not
 * installed.
 */
#pragma once
#include "toolkit/localesettings.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace Norvak::SwToolkit::Testing {

// Switches the system locale through LC_ALL for one test and puts it back.
class ScopedLocaleEnv {
public:
    explicit ScopedLocaleEnv(const char* name) {
        if (const char* old = std::getenv("LC_ALL"))
            m_old = old;
        ::setenv("LC_ALL", name, 1);
        // The number format is cached, so both switches have to drop it.
        resetUserNumberFormat();
    }
    ~ScopedLocaleEnv() {
        if (m_old)
            ::setenv("LC_ALL", m_old->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
        resetUserNumberFormat();
    }
    static bool installed(const char* name) {
        try {
            const std::locale probe(name);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

private:
    // Empty when LC_ALL was not set, so that the destructor unsets it again.
    std::optional<std::string> m_old;
};

// The skip returns from the calling function, so this belongs in the test body itself; name must
// be a string literal.
#define REQUIRE_LOCALE(name)                                                                                 \
    if (!ScopedLocaleEnv::installed(name))                                                                   \
    GTEST_SKIP() << "the locale " name " is not installed on this machine"

} // namespace Norvak::SwToolkit::Testing
