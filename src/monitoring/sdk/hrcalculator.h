#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace Norvak::Monitoring {

// Estimates the heart rate from beat-to-beat intervals. Five agreeing rates are
// taken as they are; a lone outlier is checked against a doubled beat and
// against the most common interval of the last five, and the estimate is the
// rounded mean of the last ten accepted values, so it moves smoothly.
template <class T> class THrCalculator {
public:
    static constexpr T START_ESTIMATE = 90;

    THrCalculator() { m_history.fill(START_ESTIMATE); }

    // Feeds one interval in milliseconds; answers the estimate once five rates
    // are in the ring, else -1.
    T add(T interval) {
        const T rate = interval > 0 ? static_cast<T>(60000 / interval) : 0;

        m_ringPos = (m_ringPos + 1) % RING;
        if (m_count == RING) {
            const auto old = static_cast<std::uint64_t>(m_rates[m_ringPos]);
            m_sum -= old;
            m_sumSquares -= old * old;
        }
        m_rates[m_ringPos] = rate;
        m_sum += static_cast<std::uint64_t>(rate);
        m_sumSquares += static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(rate);
        if (++m_count < RING) {
            m_spread = NO_SPREAD;
        } else {
            m_count = RING;
            m_spread = m_sumSquares - m_sum * m_sum / RING;
        }

        T value = rate;
        if (m_spread < 50) {
            // the five rates agree
        } else if (std::abs(rate - m_estimate) <= 14) {
        } else if (std::abs(2 * rate - m_estimate) < 10) {
            value = 2 * rate; // the interval spanned two beats
        } else if (m_count == RING) {
            const T h = histogramRate();
            value = h;
            if (std::abs(h - m_estimate) > 5)
                value = h > m_estimate ? m_estimate + 2 : m_estimate - 2;
        } else {
            value = m_estimate;
        }
        if (value < 33 || value > 240)
            value = m_estimate;

        m_history[m_historyPos] = value;
        m_historyPos = (m_historyPos + 1) % HISTORY;
        std::uint64_t total = 0;
        for (T v : m_history)
            total += static_cast<std::uint64_t>(v);
        m_estimate = static_cast<T>((2 * total + HISTORY) / (2 * HISTORY));
        return m_count == RING ? m_estimate : -1;
    }

    // Empties the ring; the history stays, so the estimate climbs back from it.
    void reset() {
        m_count = 0;
        m_ringPos = RING - 1;
        m_spread = 0;
        m_sum = 0;
        m_sumSquares = 0;
        m_estimate = START_ESTIMATE;
    }

    T estimate() const { return m_estimate; }

private:
    static constexpr int RING = 5;
    static constexpr int HISTORY = 10;
    static constexpr int BINS = 20;
    static constexpr int BIN_WIDTH = 100;
    // Sums run in 64 bits: a garbage interval of a few milliseconds gives a rate
    // whose square would wrap a 32-bit sum and fake an agreeing ring.
    static constexpr std::uint64_t NO_SPREAD = std::numeric_limits<std::uint64_t>::max();

    void addToBin(T x) {
        int bin = static_cast<int>(x) / BIN_WIDTH;
        if (bin >= BINS)
            bin = BINS - 1;
        ++m_binCount[bin];
        m_binSum[bin] += static_cast<std::uint64_t>(x);
    }

    T intervalAt(int pos) const { return m_rates[pos] > 0 ? static_cast<T>(60000 / m_rates[pos]) : 0; }

    // The rate of the most common interval among the ring's intervals and the
    // sums of their neighbours (a beat split in two adds up again). Walks the
    // ring in position order.
    T histogramRate() {
        m_binCount.fill(0);
        m_binSum.fill(0);
        for (int j = 0; j < RING; ++j) {
            const T iv = intervalAt(j);
            addToBin(iv);
            T cum = iv;
            for (int k = j + 1; k < RING && cum < 2000; ++k) {
                cum += intervalAt(k);
                if (cum < 2000)
                    addToBin(cum);
            }
        }
        // Bins under 200 ms never count; a tie goes to the lower bin.
        int best = 2;
        for (int bin = 3; bin < BINS; ++bin) {
            if (m_binCount[bin] > m_binCount[best])
                best = bin;
        }
        if (m_binCount[best] == 0 || m_binSum[best] == 0)
            return 0;
        return static_cast<T>(static_cast<std::uint64_t>(m_binCount[best]) * 60000 / m_binSum[best]);
    }

    std::array<T, RING> m_rates{};
    int m_count = 0;
    int m_ringPos = RING - 1;
    std::uint64_t m_spread = 0;
    std::uint64_t m_sum = 0;
    std::uint64_t m_sumSquares = 0;
    T m_estimate = START_ESTIMATE;
    std::array<T, HISTORY> m_history{};
    int m_historyPos = 0;
    std::array<unsigned, BINS> m_binCount{};
    std::array<std::uint64_t, BINS> m_binSum{};
};

} // namespace Norvak::Monitoring
