/*
 * Simulates a heart-rate belt that derives its beats from a rate curve. payloadAt first extends
 * the beat list to the given moment and then packs the last three beats, so the list has to hold
 * at least three, which the constructor provides.
 */
#include "sim/simbelt.h"

#include <algorithm>
#include <cmath>

namespace Norvak::Sim {

HeartRateCurve steadyRate(double bpm) {
    return [bpm](double) { return bpm; };
}

// Moments before the start give `low`; a ramp of zero or negative length gives `high` at once.
HeartRateCurve rampRate(double low, double high, double rampSeconds) {
    return [=](double s) {
        if (rampSeconds <= 0 || s >= rampSeconds)
            return high;
        return low + (high - low) * std::max(0.0, s) / rampSeconds;
    };
}

SimBelt::SimBelt(std::uint16_t number, HeartRateCurve curve) : m_number(number), m_curve(std::move(curve)) {
    // Three beats before it was put on, so the first broadcast is complete.
    const int iv = intervalAt(0);
    // At 60 beats a minute these are -2000, -1000 and 0.
    m_beats = {-2 * iv, -iv, 0};
}

int SimBelt::intervalAt(std::int64_t ms) const {
    // A heart between 30 and 240 beats a minute.
    const double bpm = std::clamp(m_curve(static_cast<double>(ms) / 1000.0), 30.0, 240.0);
    return static_cast<int>(std::lround(60000.0 / bpm));
}

// Each interval uses the rate at the beat that starts it. A moment before the next beat adds
// nothing.
void SimBelt::beatUntil(std::int64_t ms) {
    for (;;) {
        const std::int64_t last = m_beats.back();
        const std::int64_t next = last + intervalAt(last);
        if (next > ms)
            return;
        m_beats.push_back(next);
    }
}

std::array<std::uint8_t, 8> SimBelt::payloadAt(std::int64_t ms) {
    beatUntil(ms);
    const std::size_t n = m_beats.size();
    // Times before the start wrap as well: -1000 becomes 64536.
    auto low16 = [](std::int64_t t) {
        return static_cast<std::uint16_t>(static_cast<std::uint64_t>(t) & 0xFFFF);
    };
    const std::uint16_t t0 = low16(m_beats[n - 1]);
    const std::uint16_t t1 = low16(m_beats[n - 2]);
    const std::uint16_t t2 = low16(m_beats[n - 3]);
    // The checked byte carries the belt's own rate, which always lies in 30..240.
    const auto check =
        static_cast<std::uint8_t>(60000 / std::max<std::int64_t>(1, m_beats[n - 1] - m_beats[n - 2]));
    // The three initial beats are not counted. At a steady 60, the moment 2500 gives count 2 and
    // times 2000, 1000 and 0.
    return {std::clamp<std::uint8_t>(check, 30, 240), static_cast<std::uint8_t>((n - 3) & 0xFF),
            static_cast<std::uint8_t>(t0 & 0xFF),     static_cast<std::uint8_t>(t0 >> 8),
            static_cast<std::uint8_t>(t1 & 0xFF),     static_cast<std::uint8_t>(t1 >> 8),
            static_cast<std::uint8_t>(t2 & 0xFF),     static_cast<std::uint8_t>(t2 >> 8)};
}

// The first two intervals come from the beats before the start.
std::vector<int> SimBelt::trueIntervals() const {
    std::vector<int> out;
    out.reserve(m_beats.size());
    for (std::size_t i = 1; i < m_beats.size(); ++i)
        out.push_back(static_cast<int>(m_beats[i] - m_beats[i - 1]));
    return out;
}

} // namespace Norvak::Sim
