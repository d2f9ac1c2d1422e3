// libFuzzer target: any words a unit hands over as a compressed beat stream
// must decode without undefined behaviour, keep the code width between 4 and
// 16 bits and the values within 16 bits and their sign, and add nothing once
// the stream is refused. The same bytes read as a series of values must come
// back unchanged through the test encoder.
//
// Input: [options] then big-endian 16-bit words.
#include "devices/sdk/sampledecoder.h"
#include "toolkit/errorlog.h"

// The encoder lives in the simulation library, which fuzz builds leave out.
#include "sim/sampleencoder.cpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Norvak::SampleStreamDecoder;
using Norvak::Sim::SampleStreamEncoder;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Decodes the words, checking the decoder after every one.
bool decode(const std::vector<std::uint16_t>& words, std::vector<std::int32_t>& out) {
    SampleStreamDecoder decoder(out);
    bool accepted = true;
    for (const std::uint16_t w : words) {
        const std::size_t before = out.size();
        const bool ok = decoder.feed(w);
        check(ok || decoder.lastError() == SampleStreamDecoder::ERR_INVALID_DATA);
        check(!accepted ? out.size() == before : out.size() <= before + 4);
        accepted = accepted && ok;
        check(decoder.width() >= SampleStreamDecoder::MIN_WIDTH);
        check(decoder.width() <= SampleStreamDecoder::MAX_WIDTH);
    }
    const bool finished = decoder.finish();
    check(finished == (decoder.lastError() == 0));
    check(!finished || accepted);
    for (const std::int32_t v : out)
        check(v > -65536 && v < 65536);
    return finished;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Norvak::ErrorLog::setTraceEnabled(false);
    if (size == 0)
        return 0;
    std::vector<std::uint16_t> words;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        words.push_back(static_cast<std::uint16_t>(data[i] << 8 | data[i + 1]));

    std::vector<std::int32_t> out;
    decode(words, out);

    // The first byte chooses how the encoder writes the same words as values.
    SampleStreamEncoder::Options options;
    options.rawFirst = (data[0] & 0x80) != 0;
    options.widest = 6 + (data[0] & 0x7F) % 11;
    const std::vector<std::uint16_t> stream = SampleStreamEncoder::encode(words, options);
    std::vector<std::int32_t> back;
    check(decode(stream, back));
    check(back.size() == words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        check(static_cast<std::uint16_t>(back[i]) == words[i]);
    return 0;
}
