#pragma once
#include <array>
#include <cstdint>

namespace Norvak {

// Turns beat-to-beat intervals into a heart rate that follows the true rhythm:
// a beat that fits neither the recent beats nor the running estimate is taken
// as a missed beat (twice the interval) or replaced by the most common
// interval of the recent beats; implausible rates never reach the output.
// One filter serves one pass over one log.
class HrIntervalFilter {
public:
    // What a step answers while fewer than five beats have been seen.
    static constexpr std::uint16_t SETTLING = 0xFFFF;
    static constexpr std::uint16_t START_ESTIMATE = 90;

    HrIntervalFilter();

    // The filtered rate (beats per minute) after the beat of `interval`
    // milliseconds, or SETTLING.
    std::uint16_t step(std::uint16_t interval);

    std::uint16_t estimate() const { return m_estimate; }
    // The rate the last beat was taken as, before smoothing.
    std::uint16_t lastOutput() const { return m_outputs[(m_outputPos + RING - 1) % RING]; }

private:
    static constexpr unsigned WINDOW = 5;
    static constexpr unsigned RING = 10;
    static constexpr unsigned BINS = 20;

    // The rate the histogram of the window's intervals (and of runs of
    // consecutive ones) likes best; 0 when no bin from 200 ms up was hit.
    std::uint16_t histogramMode();
    void addToHistogram(std::uint32_t ms);

    std::array<std::uint16_t, WINDOW> m_window{};
    unsigned m_windowPos = WINDOW - 1; // so the first rate lands at 0
    unsigned m_windowFill = 0;
    // Wrapping 32-bit sums, as the spread is defined on them.
    std::uint32_t m_sum = 0;
    std::uint32_t m_sumSquares = 0;
    std::uint32_t m_spread = 0xFFFFFFFFu;

    std::uint16_t m_estimate = START_ESTIMATE;
    std::array<std::uint16_t, RING> m_outputs;
    unsigned m_outputPos = 0;

    std::array<std::uint32_t, BINS> m_binCount{};
    std::array<std::uint32_t, BINS> m_binSum{};
};

} // namespace Norvak
