#pragma once
// A monotonic clock the test moves by hand, and belt messages laid out byte by
// byte from the belt's message layout.
#include "monitoring/sdk/vrexdata.h"
#include "toolkit/clock.h"

#include <chrono>
#include <cstdint>

namespace Norvak::Test {

class ManualClock : public SwToolkit::IClock {
public:
    ManualClock() { SwToolkit::setClock(this); }
    ~ManualClock() override { SwToolkit::setClock(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(int ms) { m_now += std::chrono::milliseconds(ms); }
    std::chrono::steady_clock::time_point monotonicNow() const override { return m_now; }
    std::chrono::system_clock::time_point wallNow() const override { return {}; }

private:
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1000)};
};

constexpr std::uint32_t sensorId(std::uint16_t type, std::uint16_t number) {
    return (static_cast<std::uint32_t>(type) << 16) | number;
}

// d0 the checked byte, d1 the beat count, then the times of the last three
// beats, each 16 bits little-endian.
inline Monitoring::VrexData beltMessage(std::uint8_t check, std::uint8_t count, std::uint16_t t0,
                                        std::uint16_t t1, std::uint16_t t2,
                                        std::uint32_t id = sensorId(516, 1)) {
    Monitoring::VrexData m;
    m.sensorId = id;
    m.data = {check,
              count,
              static_cast<std::uint8_t>(t0 & 0xFF),
              static_cast<std::uint8_t>(t0 >> 8),
              static_cast<std::uint8_t>(t1 & 0xFF),
              static_cast<std::uint8_t>(t1 >> 8),
              static_cast<std::uint8_t>(t2 & 0xFF),
              static_cast<std::uint8_t>(t2 >> 8)};
    return m;
}

} // namespace Norvak::Test
