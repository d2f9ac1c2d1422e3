#pragma once
#include <cstdint>
#include <vector>

namespace Norvak::Sim {

// Writes compressed beat streams as a Q9 stores them, for the decoder's tests:
// second differences in codes whose width grows by a grow code and shrinks by
// one bit after five differences in a row that fit one bit less; a raw code
// hands over a whole 16-bit value in the next word, a reset code ends the
// current word. Codes fill each word from its lowest bit upward.
//
// `encode` turns a whole series into a stream; the single steps build
// hand-made and broken streams (they follow the width rules the decoder
// keeps, but refuse nothing the format forbids, except a difference the
// current width cannot hold).
class SampleStreamEncoder {
public:
    struct Options {
        // Start with the first value as a raw word instead of a difference.
        bool rawFirst = false;
        // The widest code the encoder grows to; larger steps go as raw values.
        unsigned widest = 16;
    };

    static std::vector<std::uint16_t> encode(const std::vector<std::uint16_t>& values);
    static std::vector<std::uint16_t> encode(const std::vector<std::uint16_t>& values,
                                             const Options& options);

    // The next value of the series, as a difference (growing the code first
    // when needed) or, when the step needs a wider code than `widest`, raw.
    void value(std::uint16_t v, unsigned widest = 16);
    // One difference code at the current width; throws std::invalid_argument
    // when the width cannot hold it.
    void difference(std::int32_t d);
    void grow();
    void raw(std::uint16_t v);
    void reset();
    // Any `count` bits (at most 32), lowest first; the width rules are not applied.
    void bits(std::uint32_t pattern, unsigned count);

    // The stream so far, its last word closed so the decoder reads nothing
    // from the padding.
    std::vector<std::uint16_t> finish();

    unsigned width() const { return m_width; }

    // Code values at width w.
    static std::int32_t growCode(unsigned w) { return (std::int32_t{1} << (w - 1)) - 2; }
    static std::int32_t rawCode(unsigned w) { return (std::int32_t{1} << (w - 1)) - 1; }
    static std::int32_t resetCode(unsigned w) { return -(std::int32_t{1} << (w - 1)); }

private:
    void put(std::int32_t field, unsigned count);
    // Pads the partly written word with zeros and starts a new one.
    void closeWord();

    std::vector<std::uint16_t> m_words;
    std::uint64_t m_pending = 0;
    unsigned m_pendingBits = 0;
    unsigned m_width = 6;
    unsigned m_run = 0;
    // The two newest values as the decoder will hold them.
    std::int32_t m_last = 0;
    std::int32_t m_beforeLast = 0;
};

} // namespace Norvak::Sim
