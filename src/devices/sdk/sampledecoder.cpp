#include "devices/sdk/sampledecoder.h"

#include "toolkit/verify.h"

namespace Norvak {

namespace {

// Values wrap as the unit's 16-bit counters do; the remainder keeps the
// dividend's sign, as C++'s % does.
constexpr std::int32_t VALUE_MODULUS = 65536;

} // namespace

SampleStreamDecoder::SampleStreamDecoder(std::vector<std::int32_t>& output) : m_output(&output) {}

bool SampleStreamDecoder::feed(std::uint16_t word) {
    if (m_error != 0)
        return false;

    if (m_rawPending) {
        const std::int32_t value = static_cast<std::int16_t>(word);
        m_output->push_back(value);
        m_p2 = m_p1 = m_p0 = value;
        m_rawPending = false;
        m_bitBuffer = 0;
        m_bitCount = 0;
        return true;
    }

    // Fewer than `m_width` (at most 16) bits wait here, so the word lands
    // below bit 31.
    m_bitBuffer |= std::uint32_t{word} << m_bitCount;
    m_bitCount += 16;
    while (m_bitCount >= m_width) {
        const unsigned w = m_width;
        const std::int32_t half = std::int32_t{1} << (w - 1);
        std::int32_t c = static_cast<std::int32_t>(m_bitBuffer & ((std::uint32_t{1} << w) - 1));
        m_bitBuffer >>= w;
        m_bitCount -= w;
        if (c & half)
            c -= half * 2;

        if (c == half - 2) {
            // A code wider than 16 bits lies outside the format, and the
            // buffer could no longer hold a word above the waiting bits.
            if (!VERIFY(m_width < MAX_WIDTH)) {
                refuse();
                return false;
            }
            ++m_width;
            m_run = 0;
        } else if (c == half - 1) {
            m_rawPending = true;
            m_bitBuffer = 0;
            m_bitCount = 0;
        } else if (c == -half) {
            m_bitBuffer = 0;
            m_bitCount = 0;
        } else {
            appendDifference(c);
        }
    }
    return true;
}

bool SampleStreamDecoder::finish() {
    if (m_error != 0)
        return false;
    // The raw value announced last would lie beyond the stream.
    if (!VERIFY(!m_rawPending)) {
        refuse();
        return false;
    }
    return true;
}

void SampleStreamDecoder::refuse() {
    m_error = ERR_INVALID_DATA;
    m_rawPending = false;
    m_bitBuffer = 0;
    m_bitCount = 0;
}

void SampleStreamDecoder::appendDifference(std::int32_t c) {
    const unsigned w = m_width;
    // The top two bits of the field agree when c also fits one bit less.
    const bool fitsNarrower = ((c >> (w - 1)) & 1) == ((c >> (w - 2)) & 1);
    if (fitsNarrower) {
        ++m_run;
        if (m_run >= NARROW_RUN && m_width > MIN_WIDTH) {
            --m_width;
            m_run = 0;
        }
    } else {
        m_run = 0;
    }

    // Linear continuation of the last two values.
    const std::int32_t prediction = (2 * m_p0 - m_p1) % VALUE_MODULUS;
    const std::int32_t value = (prediction + c) % VALUE_MODULUS;
    m_p2 = m_p1;
    m_p1 = m_p0;
    m_p0 = value;
    m_output->push_back(value);
}

} // namespace Norvak
