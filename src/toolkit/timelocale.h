#pragma once
#include "toolkit/datetime.h"

#include <locale.h>
#include <string>

namespace Norvak::SwToolkit {

// The time texts of the user's LC_TIME locale (the classic ones when it is
// not installed), without touching the process's own locale.
class TimeLocale {
public:
    TimeLocale();
    ~TimeLocale();
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    // strftime's text of the value for the pattern ("%x %X" and the like).
    std::string format(TDateTime value, const char* pattern) const;
    locale_t handle() const { return m_locale; }

private:
    locale_t m_locale;
};

} // namespace Norvak::SwToolkit
