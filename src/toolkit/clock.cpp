/*
 * Hands out the installed clock, or the system clocks while the pointer is null. The release store
 * in setClock pairs with the acquire load in clock(), so another thread sees the installed clock
 * fully built.
 */
#include "toolkit/clock.h"

#include <atomic>

namespace Norvak::SwToolkit {
namespace {

class SystemClock final : public IClock {
public:
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::now();
    }
};

SystemClock& systemClock() {
    static SystemClock c;
    return c;
}

std::atomic<IClock*> g_clock{nullptr};

} // namespace

IClock& clock() {
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void setClock(IClock* c) {
    g_clock.store(c, std::memory_order_release);
}

} // namespace Norvak::SwToolkit
