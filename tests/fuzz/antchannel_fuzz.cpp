// libFuzzer target: any receiver input, in any pieces, through the ANT channel's own
// message handling (channel responses and events, the unit's acknowledged replies,
// burst reassembly) must neither crash nor read beyond what came, must deliver no
// more reply bytes than came in, and must deliver the same bytes however it is cut.
//
// Input: [how the rest is cut into reads][receiver bytes].
#include "devices/protocol/antchannelimp.h"
#include "fuzz/fuzzcheck.h"
#include "toolkit/errorlog.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

using Norvak::Fuzz::check;

namespace {

using Norvak::AntChannelImp;
using Norvak::AntChannelSettings;

// The reply bytes the channel queued, taken out after every read so nothing waits.
std::vector<std::uint8_t> deliveredFrom(const std::uint8_t* data, std::size_t size, std::size_t piece) {
    static const std::atomic<bool> running{true};
    AntChannelSettings settings;
    // Every RF event EVENT_TX finds the link idle, so the ping goes out too (to a closed port).
    settings.pingIdle = std::chrono::milliseconds(0);
    AntChannelImp channel(nullptr, &running, settings);
    std::vector<std::uint8_t> delivered;
    std::array<std::uint8_t, 512> out{};
    for (std::size_t at = 0; at < size; at += piece) {
        channel.parseInput(data + at, std::min(piece, size - at));
        for (std::size_t n; (n = channel.read(out.data(), out.size(), 0)) > 0;)
            delivered.insert(delivered.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return delivered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A closed port refuses the pings; the log would only fill the disk.
    Norvak::ErrorLog::setTraceEnabled(false);
    if (size == 0)
        return 0;
    const std::size_t piece = std::size_t{data[0]} % 17 + 1;
    const std::vector<std::uint8_t> whole = deliveredFrom(data + 1, size - 1, size);
    check(whole.size() <= size - 1);
    check(deliveredFrom(data + 1, size - 1, piece) == whole);
    return 0;
}
