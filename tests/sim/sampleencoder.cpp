/*
 * Turns 16-bit values into a bit stream of second differences. Each value is predicted from the
 * two before it, and only the deviation is written, at a width that follows the size of the
 * deviations. All codes pass through put, which gathers bits and releases whole words. Width, run
 * and the last two values carry over from step to step, so the order of calls shapes the stream.
 */
#include "sim/sampleencoder.h"

#include <stdexcept>
#include <string>

namespace Norvak::Sim {

namespace {

// Whether a difference can be written at width w: inside the signed w-bit
// range, and none of the three escape values at its ends.
bool holds(std::int32_t d, unsigned w) {
    // At width 6 this allows -31..29; 30, 31 and -32 are the grow, raw and reset codes.
    const std::int64_t half = std::int64_t{1} << (w - 1);
    return d > -half && d <= half - 3;
}

// Whether a difference would also have fitted a code one bit narrower.
bool small(std::int32_t d, unsigned w) {
    // This is the full signed range one bit narrower, escape values included: at width 6 it is
    // -16..15.
    const std::int64_t quarter = std::int64_t{1} << (w - 2);
    return d >= -quarter && d < quarter;
}

} // namespace

std::vector<std::uint16_t> SampleStreamEncoder::encode(const std::vector<std::uint16_t>& values) {
    return encode(values, Options{});
}

std::vector<std::uint16_t> SampleStreamEncoder::encode(const std::vector<std::uint16_t>& values,
                                                       const Options& options) {
    SampleStreamEncoder encoder;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i == 0 && options.rawFirst)
            encoder.raw(values[i]);
        else
            encoder.value(values[i], options.widest);
    }
    return encoder.finish();
}

void SampleStreamEncoder::value(std::uint16_t v, unsigned widest) {
    // Continues the last step: after 90 and 100 it expects 110, so 115 is written as 5.
    const std::int32_t prediction = (2 * m_last - m_beforeLast) % 65536;
    // The shortest step that lands on v modulo 2^16.
    const std::int32_t d = static_cast<std::int16_t>(static_cast<std::uint16_t>(v - prediction));
    unsigned need = m_width;
    while (need <= widest && !holds(d, need))
        ++need;
    // Also taken when the current width already exceeds `widest`.
    if (need > widest) {
        raw(v);
        return;
    }
    // One grow code per bit, each at the width then in force.
    while (m_width < need)
        grow();
    difference(d);
}

void SampleStreamEncoder::difference(std::int32_t d) {
    // Checked before anything is written, so a refused difference leaves the stream as it was.
    if (!holds(d, m_width))
        throw std::invalid_argument("difference " + std::to_string(d) + " does not fit width " +
                                    std::to_string(m_width));
    put(d, m_width);
    if (small(d, m_width)) {
        // The narrower width applies from the next code on, and a further shrink needs five more
        // small differences. Width never falls below 4.
        if (++m_run >= 5 && m_width > 4) {
            --m_width;
            m_run = 0;
        }
    } else {
        m_run = 0;
    }
    const std::int32_t prediction = (2 * m_last - m_beforeLast) % 65536;
    m_beforeLast = m_last;
    m_last = (prediction + d) % 65536;
}

void SampleStreamEncoder::grow() {
    put(growCode(m_width), m_width);
    ++m_width;
    m_run = 0;
}

void SampleStreamEncoder::raw(std::uint16_t v) {
    put(rawCode(m_width), m_width);
    closeWord();
    m_words.push_back(v);
    // With both equal, the next prediction is v itself.
    m_last = m_beforeLast = static_cast<std::int16_t>(v);
}

void SampleStreamEncoder::reset() {
    put(resetCode(m_width), m_width);
    closeWord();
}

void SampleStreamEncoder::bits(std::uint32_t pattern, unsigned count) {
    put(static_cast<std::int32_t>(pattern), count);
}

// At width 6 with 10 bits pending, the 6 zero bits left would read as a difference of 0, so a
// reset code fills them.
std::vector<std::uint16_t> SampleStreamEncoder::finish() {
    // Padding as wide as a code would be read as one: end the word by a reset.
    if (m_pendingBits > 0 && 16 - m_pendingBits >= m_width)
        reset();
    else
        closeWord();
    return m_words;
}

void SampleStreamEncoder::put(std::int32_t field, unsigned count) {
    // The mask cuts a negative field to its two's complement: -1 at width 6 becomes 0x3F.
    const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
    m_pending |= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(field)) & mask) << m_pendingBits;
    m_pendingBits += count;
    while (m_pendingBits >= 16) {
        m_words.push_back(static_cast<std::uint16_t>(m_pending));
        m_pending >>= 16;
        m_pendingBits -= 16;
    }
}

// At a word boundary nothing is added, so no empty word arises.
void SampleStreamEncoder::closeWord() {
    if (m_pendingBits == 0)
        return;
    m_words.push_back(static_cast<std::uint16_t>(m_pending));
    m_pending = 0;
    m_pendingBits = 0;
}

} // namespace Norvak::Sim
