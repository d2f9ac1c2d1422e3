#pragma once
#include <cstdint>
#include <vector>

namespace Norvak {

// Turns the Q9's compressed beat stream back into its series of values. The
// stream holds second differences in codes of a width that grows on request
// and shrinks after runs of small differences; escape codes announce a raw
// 16-bit value or drop the rest of a word. Codes are taken from the lowest
// bits of each word upward. One decoder serves one log.
//
// A stream the format cannot hold (a code wider than 16 bits, a raw value
// announced but never delivered) is refused with the SDK's "invalid data"
// error; values decoded before the fault stay in the output, the rest of
// the stream is ignored and the caller drops the log.
class SampleStreamDecoder {
public:
    // The SDK's last-error code for data from the unit that fails its checks.
    static constexpr std::uint8_t ERR_INVALID_DATA = 6;

    static constexpr unsigned START_WIDTH = 6;
    static constexpr unsigned MIN_WIDTH = 4;
    static constexpr unsigned MAX_WIDTH = 16;
    // Small differences in a row that narrow the code by one bit.
    static constexpr unsigned NARROW_RUN = 5;

    // Decoded values are appended to `output`, which must outlive the decoder.
    explicit SampleStreamDecoder(std::vector<std::int32_t>& output);

    // Consumes one word of the stream; false once the stream has been refused.
    bool feed(std::uint16_t word);
    // Called after the last word: false when the stream was refused or ends
    // where a raw value was announced.
    bool finish();

    // 0, or ERR_INVALID_DATA once the stream has been refused.
    std::uint8_t lastError() const { return m_error; }
    unsigned width() const { return m_width; }
    bool rawPending() const { return m_rawPending; }

private:
    void refuse();
    void appendDifference(std::int32_t c);

    std::vector<std::int32_t>* m_output;
    // The bits not yet decoded, the oldest lowest. With codes of at most 16
    // bits it never holds more than 31, so the top bit stays clear.
    std::uint32_t m_bitBuffer = 0;
    unsigned m_bitCount = 0;
    unsigned m_width = START_WIDTH;
    bool m_rawPending = false;
    // The last three values, oldest first.
    std::int32_t m_p2 = 0;
    std::int32_t m_p1 = 0;
    std::int32_t m_p0 = 0;
    // Differences in a row that would also have fitted one bit narrower.
    unsigned m_run = 0;
    std::uint8_t m_error = 0;
};

} // namespace Norvak
