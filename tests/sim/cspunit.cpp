/*
 * Runs a worker thread that takes command frames off a link one at a time, checks them, applies
 * them to the unit's state and answers. Each good frame goes from serveOne to handle, which fills
 * the payload; takeFaults then picks the faults due and sendReply builds and sends the bytes. One
 * mutex guards the memory image, settings, frame record and fault counters against callers on
 * other threads, and it is not held while the link is read or written. The worker ends once stop()
 * has set its flag.
 */
#include "sim/cspunit.h"
#include "sim/ptyio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace Norvak::Sim {

namespace {

constexpr std::size_t FRAME_SIZE = 512;
constexpr unsigned IDLE_POLL_MS = 20;
// Delayed-fault delay when the plan gives none.
constexpr unsigned PLANNED_DELAY_MS = 400;

// Both ends are inclusive. For the frame 0E 00 00, a start of 0 gives 0E, while a start of 1
// leaves the command byte out and gives 00.
std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t first, std::size_t last) {
    std::uint8_t x = 0;
    for (std::size_t i = first; i <= last; ++i)
        x ^= bytes[i];
    return x;
}

} // namespace

// The unit's side of the line: read with a time-out, write all.
class CspUnit::Link {
public:
    virtual ~Link() = default;
    virtual std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) = 0;
    virtual bool write(const std::uint8_t* data, std::size_t n) = 0;
};

namespace {

class ChannelLink : public CspUnit::Link {
public:
    explicit ChannelLink(Communication::IChannel& channel) : m_channel(channel) {}
    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override {
        return m_channel.read(dest, n, timeoutMs);
    }
    bool write(const std::uint8_t* data, std::size_t n) override { return m_channel.write(data, n); }

private:
    Communication::IChannel& m_channel;
};

class FdLink : public CspUnit::Link {
public:
    explicit FdLink(int fd) : m_fd(fd) {}

    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override {
        return readFor(m_fd, dest, n, timeoutMs);
    }

    bool write(const std::uint8_t* data, std::size_t n) override { return writeAll(m_fd, data, n); }

private:
    int m_fd;
};

} // namespace

CspUnit::CspUnit(Communication::IChannel& channel, const Config& config)
    : m_config(config), m_link(std::make_unique<ChannelLink>(channel)), m_memory(config.memorySize),
      m_logCount(config.logCount) {
    // Started in the body, when every member the worker uses has been initialised.
    m_thread = std::thread([this] { run(); });
}

CspUnit::CspUnit(int masterFd, const Config& config)
    : m_config(config), m_link(std::make_unique<FdLink>(masterFd)), m_memory(config.memorySize),
      m_logCount(config.logCount) {
    m_thread = std::thread([this] { run(); });
}

CspUnit::~CspUnit() {
    stop();
}

void CspUnit::stop() {
    {
        // The flag is atomic, yet it is set under the mutex so that pause() cannot miss the
        // wake-up between testing the flag and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // A second call, such as the destructor's after an explicit stop(), finds nothing left to
    // join.
    if (m_thread.joinable())
        m_thread.join();
}

void CspUnit::dropReplies(int k) {
    std::lock_guard lock(m_mutex);
    m_drops = k;
}

void CspUnit::corruptChecksums(int k) {
    std::lock_guard lock(m_mutex);
    m_corrupts = k;
}

void CspUnit::sendWrongLengths(int k, int delta) {
    std::lock_guard lock(m_mutex);
    m_wrongLengths = k;
    // A delta of 0 would leave the reply intact, so it counts as 1.
    m_lengthDelta = delta == 0 ? 1 : delta;
}

void CspUnit::delayReplies(int k, unsigned ms) {
    std::lock_guard lock(m_mutex);
    m_delays = k;
    m_delayFaultMs = ms;
}

void CspUnit::faultAt(std::size_t frameIndex, Fault fault, unsigned delayMs) {
    std::lock_guard lock(m_mutex);
    // Several faults may be planned for the same frame; they are applied together.
    m_planned.emplace(frameIndex, std::make_pair(fault, delayMs));
}

std::vector<std::uint8_t> CspUnit::memory() const {
    std::lock_guard lock(m_mutex);
    return m_memory;
}

void CspUnit::setMemory(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(m_mutex);
    // Subtracting from the size keeps the check free of overflow. A block that does not fit whole
    // is ignored, not cut.
    if (address <= m_memory.size() && bytes.size() <= m_memory.size() - address)
        std::copy(bytes.begin(), bytes.end(), m_memory.begin() + address);
}

std::array<std::uint8_t, 14> CspUnit::settings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::array<std::uint8_t, 6> CspUnit::time() const {
    std::lock_guard lock(m_mutex);
    return m_time;
}

std::uint8_t CspUnit::logCount() const {
    std::lock_guard lock(m_mutex);
    return m_logCount;
}

std::vector<std::vector<std::uint8_t>> CspUnit::frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::size_t CspUnit::frameCount() const {
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

void CspUnit::run() {
    while (!m_stop)
        serveOne();
}

bool CspUnit::serveOne() {
    std::uint8_t frame[FRAME_SIZE];
    // The short wait for the first byte lets run() look at the stop flag again about every 20 ms
    // while the line is idle.
    if (m_link->read(frame, 1, IDLE_POLL_MS) != 1)
        return false;
    if (m_link->read(frame + 1, 2, m_config.interByteTimeoutMs) != 2) {
        ++m_refused;
        return false;
    }
    const std::size_t length = (std::size_t(frame[1]) << 8) | frame[2];
    // The frame buffer holds 512 bytes, so 508 parameter bytes are the most a command can carry.
    if (length + 4 > FRAME_SIZE) {
        ++m_refused;
        return false;
    }
    // The last byte read is the check byte, at 3 + length. The checksum is computed only after a
    // complete read, so it never covers bytes that did not arrive.
    if (m_link->read(frame + 3, length + 1, m_config.interByteTimeoutMs) != length + 1 ||
        xorOf(frame, m_config.checksumStart, 2 + length) != frame[3 + length]) {
        ++m_refused;
        return false;
    }

    std::size_t index;
    {
        std::lock_guard lock(m_mutex);
        // The index is taken before the frame is added, so the first frame is 0. Frames that
        // handle() refuses later are recorded and numbered as well, which matters when choosing an
        // index for faultAt().
        index = m_frames.size();
        m_frames.emplace_back(frame, frame + length + 4);
    }
    std::vector<std::uint8_t> payload;
    if (!handle(frame[0], frame + 3, length, payload)) {
        ++m_refused;
        return false;
    }
    // Faults are taken only for commands that were accepted, so a refused frame does not use up a
    // drop, corrupt, length or delay count.
    sendReply(frame[0], std::move(payload), takeFaults(index));
    return true;
}

bool CspUnit::handle(std::uint8_t command, const std::uint8_t* params, std::size_t length,
                     std::vector<std::uint8_t>& payload) {
    // Held for the whole command, so memory(), settings() and the other getters see its effect
    // entirely or not at all.
    std::lock_guard lock(m_mutex);
    switch (command) {
    case 1:  // reset
    case 32: // reset history
        return length == 0;
    case 5:
    case 6:
    case 21:
    case 22:
        return memoryCommand(command, params, length, payload);
    case 14:
        payload = {m_config.cspVersion};
        // The payload may be filled even when the length is wrong; the caller discards it on
        // false.
        return length == 0;
    case 15:
        payload.assign(m_config.deviceVersion.begin(), m_config.deviceVersion.end());
        return length == 0;
    case 16:
        payload = {m_config.deviceState};
        return length == 0;
    case 17:
        if (length != m_time.size())
            return false;
        std::copy_n(params, m_time.size(), m_time.begin());
        return true;
    case 18:
        payload.assign(m_time.begin(), m_time.end());
        return length == 0;
    case 33: {
        if (length != 1)
            return false;
        std::uint8_t deleted = 0;
        // 255 deletes all logs and any other number deletes one. With 3 logs, a request for 2
        // answers 2 and leaves 2, while a request for 4 answers 0 and leaves 3.
        if (params[0] == 255 && m_logCount > 0) {
            deleted = 255;
            m_logCount = 0;
        } else if (params[0] >= 1 && params[0] <= m_logCount) {
            deleted = params[0];
            --m_logCount;
        }
        payload = {deleted};
        return true;
    }
    case 34:
        payload.assign(m_settings.begin(), m_settings.end());
        return length == 0;
    case 35:
        if (length != m_settings.size())
            return false;
        std::copy_n(params, m_settings.size(), m_settings.begin());
        return true;
    default:
        return false;
    }
}

std::uint32_t CspUnit::decodeAddress(const std::uint8_t* b, bool wide) const {
    if (!wide)
        return m_config.swapBytes ? (std::uint32_t(b[0]) << 8 | b[1]) : (std::uint32_t(b[1]) << 8 | b[0]);
    if (m_config.swapBytes)
        return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    // Without swapping, the high 16-bit word still comes first, but each word has its low byte
    // first: 0x00012345 arrives as 01 00 45 23, against 00 01 23 45 with swapping.
    return std::uint32_t(b[1]) << 24 | std::uint32_t(b[0]) << 16 | std::uint32_t(b[3]) << 8 | b[2];
}

bool CspUnit::memoryCommand(std::uint8_t command, const std::uint8_t* params, std::size_t length,
                            std::vector<std::uint8_t>& payload) {
    const bool wide = command == 21 || command == 22;
    const bool write = command == 6 || command == 22;
    // The reply opens with the address and count bytes of the request: 4 + 1 for the wide
    // commands, 2 + 1 for the others.
    const std::size_t echo = wide ? 5 : 3;
    if (length < echo)
        return false;
    const std::uint32_t address = decodeAddress(params, wide);
    const std::size_t count = params[echo - 1];
    // A write must bring exactly count data bytes, and a read none. A narrow write of 4 bytes thus
    // has length 7.
    if (length != (write ? echo + count : echo))
        return false;
    // The 16-bit commands cannot reach past 0xFFFF; the host must split there.
    const std::uint64_t end = std::uint64_t(address) + count;
    // The end is exclusive: 16 bytes at 0xFFF0 end at 0x10000 and pass, 17 are refused.
    if ((!wide && end > 0x10000) || end > m_memory.size())
        return false;
    payload.assign(params, params + echo);
    if (write)
        std::copy_n(params + echo, count, m_memory.begin() + address);
    else
        payload.insert(payload.end(), m_memory.begin() + address, m_memory.begin() + address + count);
    return true;
}

// One reply can use up several counters at once. Planned faults are applied after the counted
// ones, so their length change or delay replaces the counted value.
CspUnit::Pending CspUnit::takeFaults(std::size_t frameIndex) {
    std::lock_guard lock(m_mutex);
    Pending p;
    if (m_drops > 0) {
        --m_drops;
        p.drop = true;
    }
    if (m_corrupts > 0) {
        --m_corrupts;
        p.corrupt = true;
    }
    if (m_wrongLengths > 0) {
        --m_wrongLengths;
        p.lengthDelta = m_lengthDelta;
    }
    if (m_delays > 0) {
        --m_delays;
        p.delayMs = m_delayFaultMs;
    }
    const auto [first, last] = m_planned.equal_range(frameIndex);
    for (auto it = first; it != last; ++it) {
        switch (it->second.first) {
        case Fault::DropReply:
            p.drop = true;
            break;
        case Fault::CorruptChecksum:
            p.corrupt = true;
            break;
        case Fault::LongPayload:
            p.lengthDelta = 1;
            break;
        case Fault::ShortPayload:
            p.lengthDelta = -1;
            break;
        case Fault::Delay:
            p.delayMs = it->second.second ? it->second.second : PLANNED_DELAY_MS;
            break;
        }
    }
    // Leaves the plan with only the faults that have not been used.
    m_planned.erase(first, last);
    return p;
}

void CspUnit::pause(unsigned ms) {
    if (ms == 0)
        return;
    std::unique_lock lock(m_mutex);
    // Waiting gives up the mutex, so tests can go on using the unit, and stop() ends the delay
    // early.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void CspUnit::sendReply(std::uint8_t command, std::vector<std::uint8_t> payload, const Pending& faults) {
    if (faults.drop)
        return;
    if (faults.lengthDelta > 0)
        payload.insert(payload.end(), std::size_t(faults.lengthDelta), 0);
    else if (faults.lengthDelta < 0)
        payload.resize(payload.size() - std::min(payload.size(), std::size_t(-faults.lengthDelta)));
    std::uint8_t reply[FRAME_SIZE];
    const std::size_t p = std::min(payload.size(), FRAME_SIZE - 4);
    reply[0] = command;
    reply[1] = static_cast<std::uint8_t>(p >> 8);
    reply[2] = static_cast<std::uint8_t>(p & 0xFF);
    std::copy_n(payload.begin(), p, reply + 3);
    reply[3 + p] = xorOf(reply, m_config.checksumStart, 2 + p);
    // XOR with a nonzero value is certain to change the byte, whatever the right checksum was.
    if (faults.corrupt)
        reply[3 + p] ^= 0x5A;
    pause(m_delayMs + faults.delayMs);
    // A stop during the delay cancels the reply, which then is not counted as sent.
    if (m_stop)
        return;
    if (m_link->write(reply, p + 4))
        ++m_repliesSent;
}

} // namespace Norvak::Sim
