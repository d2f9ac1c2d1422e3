/*
 * Turns memory reads, memory writes and single commands into request-and-reply frames on a byte
 * channel. A transfer is cut into chunks, a chunk becomes one or two memory commands, and those go
 * through the same retry loop as plain commands, where an attempt drains old input, sends the
 * frame and checks the reply before copying data out. Frames share one layout: a first byte, a
 * two-byte length with the high byte first, the data and an XOR byte. The raw write and read use
 * that layout without retries or an echo check.
 */
#include "devices/protocol/cspprotocol.h"

#include "toolkit/verify.h"

#include <algorithm>
#include <cstring>

namespace Norvak::Communication {

namespace CspProtocol {

// The high half goes first in the wide form, whatever the byte order inside a half. For 0x12345678
// the output is 34 12 78 56, and with swapBytes 12 34 56 78. The caller must provide room for 2 or
// 4 bytes.
std::size_t encodeAddress(std::uint32_t address, bool wide, bool swapBytes, std::uint8_t* out) {
    // With swapBytes each 16-bit half goes high byte first, so the bytes of the halves are exchanged.
    const std::uint32_t g =
        swapBytes ? (((address >> 8) & 0x00FF00FFu) | ((address & 0x00FF00FFu) << 8)) : address;
    if (!wide) {
        out[0] = static_cast<std::uint8_t>(g & 0xFF);
        out[1] = static_cast<std::uint8_t>((g >> 8) & 0xFF);
        return 2;
    }
    out[0] = static_cast<std::uint8_t>((g >> 16) & 0xFF);
    out[1] = static_cast<std::uint8_t>((g >> 24) & 0xFF);
    out[2] = static_cast<std::uint8_t>(g & 0xFF);
    out[3] = static_cast<std::uint8_t>((g >> 8) & 0xFF);
    return 4;
}

// The range includes `last`, so callers pass the index just before the checksum byte. A larger
// m_checksumStart leaves leading frame bytes out of the XOR, and both directions use the same
// start.
std::uint8_t checksum(const std::uint8_t* frame, std::size_t first, std::size_t last) {
    std::uint8_t x = 0;
    for (std::size_t i = first; i <= last; ++i)
        x ^= frame[i];
    return x;
}

} // namespace CspProtocol

using namespace CspProtocol;

namespace {
// Offset into the side of a transfer that is in use; the other side stays null.
template <typename P> P* offsetBy(P* base, std::uint32_t offset) {
    // Null must stay null at a nonzero offset, because memoryCommand chooses between write and
    // read by testing `source`.
    return base ? base + offset : nullptr;
}
} // namespace

// The channel, counter and progress pointers are stored without taking ownership, so they must
// outlive this object's use of them.
TCspProtocol<unsigned char>::TCspProtocol(IChannel* channel, std::uint32_t maxRead, std::uint32_t maxWrite,
                                          bool swapBytes, std::uint32_t checksumStart, std::int32_t retries,
                                          std::uint32_t timeoutMs, std::int32_t* retryCounter,
                                          ICspProgress* readProgress, ICspProgress* writeProgress)
    : m_channel(channel), m_maxRead(maxRead), m_maxWrite(maxWrite), m_swapBytes(swapBytes),
      m_checksumStart(checksumStart), m_retries(retries), m_timeout(timeoutMs), m_retryCounter(retryCounter),
      m_readProgress(readProgress), m_writeProgress(writeProgress) {}

bool TCspProtocol<unsigned char>::write(const unsigned char* data, std::size_t n) {
    // The limit of 508 data bytes plus 4 bytes of framing fills the 512-byte buffer exactly.
    if (!data || n > MAX_PARAMETERS || !VERIFY(m_channel))
        return false;
    FrameBuffer frame;
    frame[0] = RAW_FRAME;
    frame[1] = static_cast<unsigned char>(n >> 8);
    frame[2] = static_cast<unsigned char>(n & 0xFF);
    std::memcpy(frame.data() + 3, data, n);
    frame[3 + n] = checksum(frame.data(), m_checksumStart, 2 + n);
    return m_channel->write(frame.data(), n + 4);
}

std::size_t TCspProtocol<unsigned char>::read(unsigned char* dest, std::size_t n, unsigned timeoutMs) {
    if (!dest || n == 0 || n > MAX_PARAMETERS || !VERIFY(m_channel))
        return 0;
    FrameBuffer frame;
    // The caller must know the data length beforehand, since exactly n + 4 bytes are requested.
    // `dest` stays untouched unless the marker and checksum match.
    if (m_channel->read(frame.data(), n + 4, timeoutMs) != n + 4)
        return 0;
    if (frame[0] != RAW_FRAME || checksum(frame.data(), m_checksumStart, 2 + n) != frame[3 + n])
        return 0;
    std::memcpy(dest, frame.data() + 3, n);
    return n;
}

bool TCspProtocol<unsigned char>::setup(const unsigned char*, std::size_t) {
    return true;
}

bool TCspProtocol<unsigned char>::command(int command, const unsigned char* parameters,
                                          std::size_t parameterLength, unsigned char* reply,
                                          std::size_t replyLength) {
    if (!VERIFY(parameterLength <= MAX_PARAMETERS) || !VERIFY(parameters || parameterLength == 0))
        return false;
    FrameBuffer frame;
    if (parameterLength > 0)
        std::memcpy(frame.data() + 3, parameters, parameterLength);
    // With an echo length of 0 the whole reply payload belongs to the caller.
    return exchange(frame, command, parameterLength, 0, reply, replyLength);
}

bool TCspProtocol<unsigned char>::exchange(FrameBuffer& frame, int command, std::size_t parameterLength,
                                           std::size_t echoLength, unsigned char* reply,
                                           std::size_t replyLength) {
    if (!VERIFY(m_channel) || !VERIFY(command >= 0 && command <= 0xFF) ||
        !VERIFY(parameterLength <= MAX_PARAMETERS) || !VERIFY(echoLength <= parameterLength) ||
        !VERIFY(replyLength <= MAX_PAYLOAD && echoLength + replyLength <= MAX_PAYLOAD))
        return false;
    // m_retries is the total number of attempts, not the extra ones, so 0 or less fails without
    // sending anything. The counter also goes up for the last failed attempt.
    for (std::int32_t i = 0; i < m_retries; ++i) {
        if (attempt(frame, command, parameterLength, echoLength, reply, replyLength))
            return true;
        if (m_retryCounter)
            ++*m_retryCounter;
    }
    return false;
}

void TCspProtocol<unsigned char>::emptyInput() {
    // Late replies of an earlier attempt must not be taken for the answer to this one.
    FrameBuffer scrap;
    // A timeout of 0 takes only what is already there; the first read that does not fill the
    // buffer ends the draining.
    while (m_channel->read(scrap.data(), scrap.size(), 0) == scrap.size()) {
    }
}

bool TCspProtocol<unsigned char>::attempt(FrameBuffer& frame, int command, std::size_t parameterLength,
                                          std::size_t echoLength, unsigned char* reply,
                                          std::size_t replyLength) {
    emptyInput();
    frame[0] = static_cast<unsigned char>(command);
    frame[1] = static_cast<unsigned char>(parameterLength >> 8);
    frame[2] = static_cast<unsigned char>(parameterLength & 0xFF);
    // Header and checksum are rebuilt on every attempt, while the parameters from offset 3 are
    // left as the caller placed them.
    frame[3 + parameterLength] = checksum(frame.data(), m_checksumStart, 2 + parameterLength);
    if (!m_channel->write(frame.data(), parameterLength + 4))
        return false;

    // The reply goes to a buffer of its own: the command frame must survive for the next attempt.
    FrameBuffer in;
    // The header is read alone because it tells how many bytes follow. A reply must repeat the
    // command number.
    if (m_channel->read(in.data(), 3, m_timeout) != 3 || in[0] != frame[0])
        return false;
    const std::size_t payload = (std::size_t(in[1]) << 8) | in[2];
    // This bounds the next read: a payload of 507 needs 511 bytes and passes, 508 is refused.
    if (payload + 4 >= FRAME_SIZE)
        return false;
    if (m_channel->read(in.data() + 3, payload + 1, m_timeout) != payload + 1)
        return false;
    // The length is compared only after the body has been read, so a well-delimited reply of the
    // wrong size is already off the channel before the next attempt.
    if (payload != echoLength + replyLength)
        return false;
    if (checksum(in.data(), m_checksumStart, 2 + payload) != in[3 + payload])
        return false;
    // A late reply to the previous chunk has the same command number and length; only its
    // address echo tells it apart, and taking it would put another chunk's bytes here.
    if (echoLength > 0 && std::memcmp(in.data() + 3, frame.data() + 3, echoLength) != 0)
        return false;
    // A null `reply` still requires the right payload length, but the data is dropped.
    if (replyLength > 0 && reply)
        std::memcpy(reply, in.data() + 3 + echoLength, replyLength);
    return true;
}

// `count` must be 1 to 255, as it is sent in one byte. The largest frame then carries 4 + 1 + 255
// = 260 parameter bytes, well within the limits.
bool TCspProtocol<unsigned char>::memoryCommand(std::uint32_t address, const unsigned char* source,
                                                unsigned char* dest, std::uint32_t count) {
    FrameBuffer frame;
    const bool wide = address >= ADDRESS32;
    const std::size_t addressLength = encodeAddress(address, wide, m_swapBytes, frame.data() + 3);
    frame[3 + addressLength] = static_cast<unsigned char>(count);
    // Address and count together form the echo. A write reply consists of just that echo, while a
    // read reply has the data after it.
    const std::size_t echo = addressLength + 1;
    if (source) {
        std::memcpy(frame.data() + 3 + echo, source, count);
        return exchange(frame, wide ? CSP_WRITE_MEMORY32 : CSP_WRITE_MEMORY, echo + count, echo, nullptr, 0);
    }
    return exchange(frame, wide ? CSP_READ_MEMORY32 : CSP_READ_MEMORY, echo, echo, dest, count);
}

// Exactly one of `source` and `dest` is set. On failure the chunks already done stay written or
// copied; nothing is rolled back.
bool TCspProtocol<unsigned char>::transfer(const unsigned char* source, unsigned char* dest,
                                           std::uint32_t address, std::uint32_t size) {
    if (size == 0)
        return true;
    // The count travels in one byte, and a chunk of 0 would never end.
    const bool write = source != nullptr;
    const std::uint32_t limit = write ? m_maxWrite : m_maxRead;
    // A limit of 0 would make no headway. The sum is taken in 64 bits, so a range may end exactly
    // at 0xFFFFFFFF but not wrap past it.
    if (!VERIFY(limit > 0) || !VERIFY(std::uint64_t(address) + size <= 0x100000000ull))
        return false;
    const std::uint32_t maxChunk = std::min(limit, MAX_CHUNK);
    ICspProgress* progress = write ? m_writeProgress : m_readProgress;

    // Kept in 64 bits because it reaches 0x100000000 after a chunk that ends at the top of the
    // address space.
    std::uint64_t at = address;
    std::uint32_t done = 0;
    while (done < size) {
        const std::uint32_t chunk = std::min(size - done, maxChunk);
        bool ok;
        // A chunk crossing 0x10000 needs both command widths and is split there. With `at` 0xFFF0
        // and a chunk of 64, 16 bytes go with the short command and 48 follow at 0x10000 with the
        // wide one.
        if (at < ADDRESS32 && at + chunk - 1 >= ADDRESS32) {
            const auto low = static_cast<std::uint32_t>(ADDRESS32 - at);
            ok = memoryCommand(static_cast<std::uint32_t>(at), offsetBy(source, done), offsetBy(dest, done),
                               low) &&
                 memoryCommand(static_cast<std::uint32_t>(ADDRESS32), offsetBy(source, done + low),
                               offsetBy(dest, done + low), chunk - low);
        } else {
            ok = memoryCommand(static_cast<std::uint32_t>(at), offsetBy(source, done), offsetBy(dest, done),
                               chunk);
        }
        if (!ok)
            return false;
        at += chunk;
        done += chunk;
        // The percentage is rounded to the nearest whole: 255 of 1000 bytes gives 52000 / 2000 =
        // 26. No call follows the last chunk, so completion shows only in the return value.
        if (done < size && progress)
            progress->progress(
                static_cast<int>((std::uint64_t(done) * 200 + size) / (std::uint64_t(size) * 2)));
    }
    return true;
}

bool TCspProtocol<unsigned char>::readFrom(unsigned char* dest, std::uint32_t address, std::uint32_t size) {
    if (!dest)
        return false;
    return transfer(nullptr, dest, address, size);
}

bool TCspProtocol<unsigned char>::writeTo(std::uint32_t address, const unsigned char* data,
                                          std::uint32_t size) {
    if (!data)
        return false;
    return transfer(data, nullptr, address, size);
}

} // namespace Norvak::Communication
