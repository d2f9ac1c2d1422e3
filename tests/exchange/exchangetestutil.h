/*
 * Switches a test to a named system locale for the lifetime of one object and offers a check, to
 * be made beforehand, whether that locale is installed.
 */
#pragma once
#include "toolkit/localesettings.h"

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace Norvak::Test {

// Runs a test under a system locale: the environment, the C library's and
// the C++ global locale, all put back afterwards.
class ScopedSystemLocale {
public:
    explicit ScopedSystemLocale(const char* name) {
        if (const char* old = std::getenv("LC_ALL"))
            m_oldEnv = old;
        // The text setlocale returns may be overwritten by the next call, so it is copied before
        // the locale changes.
        if (const char* c = std::setlocale(LC_ALL, nullptr))
            m_oldC = c;
        m_oldGlobal = std::locale();
        ::setenv("LC_ALL", name, 1);
        std::setlocale(LC_ALL, name);
        std::locale::global(std::locale(name));
        SwToolkit::resetUserNumberFormat();
    }
    ~ScopedSystemLocale() {
        if (m_oldEnv)
            ::setenv("LC_ALL", m_oldEnv->c_str(), 1);
        else
            ::unsetenv("LC_ALL");
        std::setlocale(LC_ALL, m_oldC.c_str());
        std::locale::global(m_oldGlobal);
        SwToolkit::resetUserNumberFormat();
    }
    ScopedSystemLocale(const ScopedSystemLocale&) = delete;
    ScopedSystemLocale& operator=(const ScopedSystemLocale&) = delete;

    // Constructing a std::locale throws std::runtime_error for a name the system does not know.
    static bool installed(const char* name) {
        try {
            const std::locale probe(name);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

private:
    // Empty when LC_ALL was not set at all; the destructor then removes the variable instead of
    // leaving it set to an empty text.
    std::optional<std::string> m_oldEnv;
    std::string m_oldC = "C";
    std::locale m_oldGlobal;
};

} // namespace Norvak::Test
