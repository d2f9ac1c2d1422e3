// libFuzzer target: any receiver input, in any pieces, must give only well-formed
// frames, the same ones however it is cut, and never a read beyond the input. What
// the ANT channel makes of the frames is the antchannel target's part.
#include "devices/protocol/antcodec.h"
#include "sim/scriptedchannel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace Norvak::Communication;
using Frames = std::vector<std::vector<std::uint8_t>>;

void check(bool condition) {
    if (!condition)
        std::abort();
}

Frames parse(const std::uint8_t* data, std::size_t size, std::size_t piece) {
    AntFrameParser parser;
    Frames frames;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        parser.feed(data + at, n, [&](const AntMessage& m) {
            const std::uint8_t* f = parser.frame();
            const std::size_t fs = parser.frameSize();
            check(fs == std::size_t{f[1]} + MESG_FRAME_OVERHEAD && f[0] == MESG_TX_SYNC);
            check(m.length == f[1] && m.id == f[2] && m.data == f + MESG_HEADER_SIZE);
            check(xorChecksum(0, f, f + fs - 1) == f[fs - 1]);
            frames.emplace_back(f, f + fs);
        });
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is cut into reads.
    const std::size_t piece = std::size_t{data[0]} % 17 + 1;
    const Frames whole = parse(data + 1, size - 1, size);
    check(parse(data + 1, size - 1, piece) == whole);

    // The same bytes as a receiver's answer to a request.
    Norvak::Sim::ScriptedChannel channel({std::vector<std::uint8_t>(data + 1, data + size)});
    AntProtocol codec(&channel, nullptr, 0);
    std::uint8_t version[MESG_VERSION_SIZE] = {};
    const bool ok = codec.readVersion(version);
    check(!ok || size - 1 >= MESG_VERSION_SIZE + MESG_FRAME_OVERHEAD);
    return 0;
}
