#include "devices/sdk/hrintervalfilter.h"

#include "toolkit/verify.h"

namespace Norvak {

namespace {

// The rhythm counts as steady below this spread of the last five rates.
constexpr std::uint32_t STEADY_SPREAD = 50;
// A rate this close to the estimate is taken as measured.
constexpr std::uint32_t NEAR_ESTIMATE = 15;
// Twice the rate this close to the estimate means one beat was missed.
constexpr std::uint32_t MISSED_BEAT = 10;
// A mode further than this from the estimate only nudges it.
constexpr std::uint32_t MODE_JUMP = 5;
constexpr std::uint32_t MODE_NUDGE = 2;
// The only rates that may reach the output.
constexpr std::uint32_t PLAUSIBLE_MIN = 33;
constexpr std::uint32_t PLAUSIBLE_MAX = 240;
// Runs of intervals are collected while shorter than this (ms).
constexpr std::uint32_t RUN_LIMIT = 2000;

constexpr std::uint32_t MS_PER_MINUTE = 60000;

std::uint32_t rateOf(std::uint32_t intervalMs) {
    return intervalMs == 0 ? 0 : MS_PER_MINUTE / intervalMs;
}

std::uint32_t difference(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

HrIntervalFilter::HrIntervalFilter() {
    m_outputs.fill(START_ESTIMATE);
}

std::uint16_t HrIntervalFilter::step(std::uint16_t interval) {
    const std::uint32_t hr = rateOf(interval);

    m_windowPos = (m_windowPos + 1) % WINDOW;
    if (m_windowFill == WINDOW) {
        const std::uint32_t old = m_window[m_windowPos];
        m_sum -= old;
        m_sumSquares -= old * old;
    }
    m_window[m_windowPos] = static_cast<std::uint16_t>(hr);
    m_sum += hr;
    m_sumSquares += hr * hr;
    if (m_windowFill < WINDOW)
        ++m_windowFill;
    const bool windowFull = m_windowFill == WINDOW;
    m_spread = windowFull ? m_sumSquares - m_sum * m_sum / WINDOW : 0xFFFFFFFFu;

    // A beat that fits the recent ones or the estimate is taken as measured;
    // every other one is corrected and leaves a line in the error log.
    const bool steadyRhythm = m_spread < STEADY_SPREAD;
    const bool nearEstimate = difference(m_estimate, hr) < NEAR_ESTIMATE;
    std::uint32_t r = hr;
    if (VERIFY(steadyRhythm || nearEstimate)) {
        r = hr;
    } else if (difference(m_estimate, 2 * hr) < MISSED_BEAT) {
        r = 2 * hr;
    } else if (windowFull) {
        const std::uint32_t mode = histogramMode();
        r = mode;
        if (difference(m_estimate, mode) > MODE_JUMP)
            r = mode > m_estimate ? m_estimate + MODE_NUDGE : m_estimate - MODE_NUDGE;
    } else {
        r = m_estimate;
    }
    if (!VERIFY(r >= PLAUSIBLE_MIN && r <= PLAUSIBLE_MAX))
        r = m_estimate;

    m_outputs[m_outputPos] = static_cast<std::uint16_t>(r);
    m_outputPos = (m_outputPos + 1) % RING;
    std::uint32_t total = 0;
    for (std::uint16_t v : m_outputs)
        total += v;
    m_estimate = static_cast<std::uint16_t>((2 * total + RING) / (2 * RING)); // rounded mean

    return windowFull ? m_estimate : SETTLING;
}

void HrIntervalFilter::addToHistogram(std::uint32_t ms) {
    const std::uint32_t bin = ms / 100 < BINS ? ms / 100 : BINS - 1;
    ++m_binCount[bin];
    m_binSum[bin] += ms;
}

std::uint16_t HrIntervalFilter::histogramMode() {
    m_binCount.fill(0);
    m_binSum.fill(0);
    // Every interval alone, and every run of intervals that starts with it
    // while the run stays below two seconds: extra beats split one true
    // interval, so their runs add up to it. Storage order is good enough.
    for (unsigned i = 0; i < WINDOW; ++i) {
        std::uint32_t a = rateOf(m_window[i]);
        addToHistogram(a);
        for (unsigned j = i + 1; j < WINDOW && a < RUN_LIMIT; ++j) {
            a += rateOf(m_window[j]);
            if (a < RUN_LIMIT)
                addToHistogram(a);
        }
    }
    // Intervals under 200 ms never win.
    unsigned best = 2;
    for (unsigned b = 3; b < BINS; ++b) {
        if (m_binCount[b] > m_binCount[best])
            best = b;
    }
    if (m_binCount[best] == 0)
        return 0;
    return static_cast<std::uint16_t>(m_binCount[best] * MS_PER_MINUTE / m_binSum[best]);
}

} // namespace Norvak
