#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Norvak::Sim {

// Device types in the upper 16 bits of a sensor id, as the team receiver reports them.
inline constexpr std::uint16_t BELT_SENSOR = 516;
inline constexpr std::uint16_t GPS_SENSOR = 515;
// A sensor kind the program does not know.
inline constexpr std::uint16_t OTHER_SENSOR = 514;

constexpr std::uint32_t teamSensorId(std::uint16_t type, std::uint16_t number) {
    return static_cast<std::uint32_t>(type) << 16 | number;
}

// Beats per minute at a moment, given in seconds since the belt was put on.
using HeartRateCurve = std::function<double(double seconds)>;

// A constant rate, and a run that climbs from `low` to `high` over `rampSeconds`
// and holds there.
HeartRateCurve steadyRate(double bpm);
HeartRateCurve rampRate(double low, double high, double rampSeconds);

// A heart-rate belt as the team receiver hears it. Its beats follow the curve;
// each broadcast carries a checked byte, the beat count (one per beat, wrapping
// at 256) and the times of the last three beats, 16 bits little-endian in
// milliseconds modulo 65536, so a broadcast between two beats repeats the last
// one. The belt keeps every beat it made, so a test can compare what the
// program recovered with what really happened.
class SimBelt {
public:
    SimBelt(std::uint16_t number, HeartRateCurve curve);

    std::uint16_t number() const { return m_number; }
    std::uint32_t sensorId() const { return teamSensorId(BELT_SENSOR, m_number); }

    // Makes the beats up to `ms` (belt time: milliseconds since it was put on)
    // and answers the 8 data bytes of a broadcast sent at that moment.
    std::array<std::uint8_t, 8> payloadAt(std::int64_t ms);

    // The intervals between the beats made so far, oldest first.
    std::vector<int> trueIntervals() const;
    // The times of the beats made so far (belt time); the first three come
    // before the belt was put on.
    const std::vector<std::int64_t>& beats() const { return m_beats; }

private:
    void beatUntil(std::int64_t ms);
    int intervalAt(std::int64_t ms) const;

    std::uint16_t m_number;
    HeartRateCurve m_curve;
    std::vector<std::int64_t> m_beats;
};

} // namespace Norvak::Sim
