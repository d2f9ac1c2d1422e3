/*
 * Joins two channel ends through two shared inboxes, each with its own mutex and condition
 * variable. A write appends to the other end's inbox and wakes its reader; a read waits on this
 * end's own inbox. Call records and fault counters sit under a separate mutex, which is not held
 * during a read's wait, so tests can inspect or change them meanwhile.
 */
#include "sim/memorychannel.h"

#include <algorithm>
#include <chrono>

namespace Norvak::Sim {

MemoryChannel::MemoryChannel(std::shared_ptr<Inbox> in, std::shared_ptr<Inbox> out)
    : m_in(std::move(in)), m_out(std::move(out)) {}

bool MemoryChannel::write(const std::uint8_t* data, std::size_t length) {
    if (!data && length > 0)
        return false;
    {
        std::lock_guard lock(m_recordMutex);
        // Recorded before the fault switches are tried, so failed and lost writes show up too. A
        // failing write returns before the drop counter and leaves it as it was.
        m_writes.emplace_back(data, data + length);
        if (m_failWrites > 0) {
            --m_failWrites;
            return false;
        }
        if (m_dropWrites > 0) {
            --m_dropWrites;
            return true;
        }
    }
    {
        std::lock_guard lock(m_out->mutex);
        if (m_out->closed || m_in->closed)
            return false;
        m_out->bytes.insert(m_out->bytes.end(), data, data + length);
    }
    m_out->arrived.notify_all();
    return true;
}

std::size_t MemoryChannel::read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) {
    std::size_t got = 0;
    if (dest) {
        std::unique_lock lock(m_in->mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        m_in->arrived.wait_until(lock, deadline,
                                 [&] { return m_in->closed || m_in->bytes.size() >= length; });
        // After a time-out or close this can be fewer bytes than asked: with 3 queued and 5 asked,
        // those 3 are handed over and removed.
        got = std::min(length, m_in->bytes.size());
        std::copy_n(m_in->bytes.begin(), got, dest);
        m_in->bytes.erase(m_in->bytes.begin(), m_in->bytes.begin() + static_cast<std::ptrdiff_t>(got));
    }
    std::lock_guard lock(m_recordMutex);
    m_reads.push_back({length, timeoutMs, got});
    return got;
}

bool MemoryChannel::setup(const std::uint8_t*, std::size_t) {
    return true;
}

void MemoryChannel::failWrites(int k) {
    std::lock_guard lock(m_recordMutex);
    m_failWrites = k;
}

void MemoryChannel::dropWrites(int k) {
    std::lock_guard lock(m_recordMutex);
    m_dropWrites = k;
}

void MemoryChannel::close() {
    {
        std::lock_guard lock(m_in->mutex);
        // Only this end's inbox is marked; the other end sees the mark when it writes.
        m_in->closed = true;
    }
    m_in->arrived.notify_all();
}

std::size_t MemoryChannel::pending() const {
    std::lock_guard lock(m_in->mutex);
    return m_in->bytes.size();
}

std::vector<std::vector<std::uint8_t>> MemoryChannel::writes() const {
    std::lock_guard lock(m_recordMutex);
    return m_writes;
}

std::vector<MemoryChannel::ReadCall> MemoryChannel::reads() const {
    std::lock_guard lock(m_recordMutex);
    return m_reads;
}

void MemoryChannel::clearRecords() {
    std::lock_guard lock(m_recordMutex);
    m_writes.clear();
    m_reads.clear();
}

MemoryChannelPair::MemoryChannelPair() {
    auto toHost = std::make_shared<MemoryChannel::Inbox>();
    auto toDevice = std::make_shared<MemoryChannel::Inbox>();
    // The inboxes are passed crosswise, so what is outgoing for one end is incoming for the other.
    m_host.reset(new MemoryChannel(toHost, toDevice));
    m_device.reset(new MemoryChannel(toDevice, toHost));
}

} // namespace Norvak::Sim
