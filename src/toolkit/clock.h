#pragma once
#include <chrono>

namespace Norvak::SwToolkit {

// Every time-out and elapsed time reads the monotonic clock, every date shown
// or stored reads the wall clock; both come through here so tests can fix them.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

// The clock in use: the system clocks unless a test installed its own.
IClock& clock();

// Installs a clock (not owned); nullptr restores the system clocks.
void setClock(IClock* c);

} // namespace Norvak::SwToolkit
