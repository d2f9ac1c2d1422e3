#pragma once
#include "devices/serial/channel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace Norvak::Sim {

// A channel without a thread behind it: each write releases the next scripted
// reply into the input, and reads answer at once with what is there (a read
// that wants more gets the rest and the time-out is only noted). Header-only
// so the fuzz targets can use it without the simulation library.
class ScriptedChannel : public Communication::IChannel {
public:
    ScriptedChannel() = default;
    explicit ScriptedChannel(std::vector<std::vector<std::uint8_t>> replies)
        : m_replies(std::move(replies)) {}

    void addReply(std::vector<std::uint8_t> reply) { m_replies.push_back(std::move(reply)); }
    // Bytes that are waiting before anything was written.
    void preload(const std::vector<std::uint8_t>& bytes) {
        m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    }

    bool write(const std::uint8_t* data, std::size_t length) override {
        m_writes.emplace_back(data, data + length);
        m_sinceWrite.clear();
        if (m_next < m_replies.size()) {
            const auto& r = m_replies[m_next++];
            m_input.insert(m_input.end(), r.begin(), r.end());
        }
        return m_writeResult;
    }

    std::size_t read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) override {
        const std::size_t got = std::min(length, m_input.size());
        std::copy_n(m_input.begin(), got, dest);
        m_sinceWrite.insert(m_sinceWrite.end(), m_input.begin(), m_input.begin() + std::ptrdiff_t(got));
        m_input.erase(m_input.begin(), m_input.begin() + std::ptrdiff_t(got));
        m_reads.push_back({length, timeoutMs, got});
        return got;
    }

    bool setup(const std::uint8_t*, std::size_t) override { return true; }

    void setWriteResult(bool ok) { m_writeResult = ok; }

    struct ReadCall {
        std::size_t asked;
        unsigned timeoutMs;
        std::size_t got;
    };
    const std::vector<std::vector<std::uint8_t>>& writes() const { return m_writes; }
    const std::vector<ReadCall>& reads() const { return m_reads; }
    // Every byte handed out by reads since the last write.
    const std::vector<std::uint8_t>& sinceLastWrite() const { return m_sinceWrite; }
    std::size_t pending() const { return m_input.size(); }

private:
    std::vector<std::vector<std::uint8_t>> m_replies;
    std::size_t m_next = 0;
    std::deque<std::uint8_t> m_input;
    std::vector<std::vector<std::uint8_t>> m_writes;
    std::vector<ReadCall> m_reads;
    std::vector<std::uint8_t> m_sinceWrite;
    bool m_writeResult = true;
};

} // namespace Norvak::Sim
