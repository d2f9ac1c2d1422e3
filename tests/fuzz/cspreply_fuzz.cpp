// libFuzzer target: any bytes a unit sends back must neither crash the command
// protocol's reply parser nor make it read or write beyond the bytes received
// and the buffers it was given; an accepted reply must be a well-formed frame.
//
// Input: [settings][size][retries] then the replies, each [length, 9 bits in
// two bytes][bytes], one released into the channel per command frame written.
#include "devices/protocol/cspprotocol.h"
#include "fuzz/fuzzcheck.h"
#include "sim/scriptedchannel.h"
#include "toolkit/errorlog.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using Norvak::Fuzz::check;

namespace {

using Norvak::Communication::TCspProtocol;
using Norvak::Sim::ScriptedChannel;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Damaged replies fail checks on every run; the log would only fill the disk.
    Norvak::ErrorLog::setTraceEnabled(false);
    if (size < 3)
        return 0;
    const std::uint8_t settings = data[0];
    const std::uint8_t amount = data[1];
    const int retries = 1 + data[2] % 3;
    const bool swapBytes = settings & 1;
    const std::uint32_t checksumStart = (settings & 2) ? 3 : 0;
    const int operation = (settings >> 2) & 3;

    std::vector<std::vector<std::uint8_t>> replies;
    std::size_t at = 3;
    while (at + 2 <= size) {
        const std::size_t length = ((std::size_t(data[at]) & 1) << 8) | data[at + 1];
        at += 2;
        const std::size_t n = std::min(length, size - at);
        replies.emplace_back(data + at, data + at + n);
        at += n;
    }

    ScriptedChannel channel(replies);
    std::int32_t failed = 0;
    TCspProtocol<unsigned char> protocol(&channel, 60, 40, swapBytes, checksumStart, retries, 0, &failed);

    switch (operation) {
    case 0: {
        // A reply of exactly `expected` bytes, in a buffer of exactly that size.
        const std::size_t expected = amount % 24;
        auto reply = std::make_unique<std::uint8_t[]>(expected + 1);
        const bool ok = protocol.command(0x12, nullptr, 0, reply.get(), expected);
        check(ok ? failed < retries : failed == retries);
        if (ok) {
            // The accepted frame is all that was read after the last command went out.
            const auto& got = channel.sinceLastWrite();
            check(got.size() == expected + 4);
            check(got[0] == 0x12 && ((std::size_t(got[1]) << 8) | got[2]) == expected);
            std::uint8_t x = 0;
            for (std::size_t i = checksumStart; i < 3 + expected; ++i)
                x ^= got[i];
            check(x == got[3 + expected]);
            check(expected == 0 || std::memcmp(reply.get(), got.data() + 3, expected) == 0);
        }
        break;
    }
    case 1:
    case 2: {
        // Around the 64 KiB boundary, so both address forms and the split are reached.
        const std::uint32_t count = 1 + amount % 100;
        const std::uint32_t address = 0xFFC0 + (settings >> 4) * 8;
        auto buffer = std::make_unique<std::uint8_t[]>(count);
        std::memset(buffer.get(), 0xA5, count);
        if (operation == 1)
            protocol.readFrom(buffer.get(), address, count);
        else
            protocol.writeTo(address, buffer.get(), count);
        break;
    }
    default: {
        // A raw frame: everything is waiting before the read.
        ScriptedChannel raw;
        raw.preload(std::vector<std::uint8_t>(data + 3, data + size));
        TCspProtocol<unsigned char> rawProtocol(&raw, 60, 40, swapBytes, checksumStart, retries, 0);
        const std::size_t n = amount;
        auto dest = std::make_unique<std::uint8_t[]>(n + 1);
        const std::size_t got = rawProtocol.read(dest.get(), n, 0);
        check(got == 0 || (got == n && n + 4 <= size - 3 && data[3] == 0xF3));
        break;
    }
    }
    return 0;
}
