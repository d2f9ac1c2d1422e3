#pragma once
#include "devices/serial/channel.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvak::Sim {

class MemoryChannelPair;

// One end of an in-memory byte pipe: what one end writes, the other reads.
// Reads wait until all asked bytes came or the time-out passed, as a serial
// port does. Thread-safe; each end keeps a record of its calls for tests.
class MemoryChannel : public Communication::IChannel {
public:
    struct ReadCall {
        std::size_t asked;
        unsigned timeoutMs;
        std::size_t got;
    };

    bool write(const std::uint8_t* data, std::size_t length) override;
    std::size_t read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) override;
    bool setup(const std::uint8_t* data, std::size_t length) override;

    // Fault switches for this end's writes: the next k writes answer false and
    // send nothing, or answer true and are lost on the way.
    void failWrites(int k);
    void dropWrites(int k);
    // Closed: reads answer at once with what is queued, writes fail.
    void close();

    // Bytes waiting to be read at this end.
    std::size_t pending() const;
    // Each write of this end, whole (lost and failed ones included).
    std::vector<std::vector<std::uint8_t>> writes() const;
    std::vector<ReadCall> reads() const;
    void clearRecords();

private:
    friend class MemoryChannelPair;
    struct Inbox {
        mutable std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::uint8_t> bytes;
        bool closed = false;
    };
    MemoryChannel(std::shared_ptr<Inbox> in, std::shared_ptr<Inbox> out);

    std::shared_ptr<Inbox> m_in;
    std::shared_ptr<Inbox> m_out;
    mutable std::mutex m_recordMutex;
    int m_failWrites = 0;
    int m_dropWrites = 0;
    std::vector<std::vector<std::uint8_t>> m_writes;
    std::vector<ReadCall> m_reads;
};

// Two connected ends; `host()` is what the program talks through, `device()` the unit's end.
class MemoryChannelPair {
public:
    MemoryChannelPair();
    MemoryChannel& host() { return *m_host; }
    MemoryChannel& device() { return *m_device; }

private:
    std::unique_ptr<MemoryChannel> m_host;
    std::unique_ptr<MemoryChannel> m_device;
};

} // namespace Norvak::Sim
