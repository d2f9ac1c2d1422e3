#pragma once
#include "devices/serial/channel.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace Norvak::Sim {

// Where the bytes of an InstantUnit come from, each asked for once: a memory
// address, or a place in the reply of a command that does not read memory.
class UnitByteSource {
public:
    virtual ~UnitByteSource() = default;
    virtual std::uint8_t byteAt(std::uint32_t key) = 0;
};

// A unit that answers the command protocol inside the host's write, with no
// thread and no waiting: memory reads and writes, and the fixed-length replies
// of the other commands. Every byte is taken from the source the first time it
// is read and kept, so a unit fed from fuzzed input still answers the same
// address alike each time. A frame it cannot take stays unanswered. Header-only
// so the fuzz targets can use it without the simulation library.
class InstantUnit : public Communication::IChannel {
public:
    struct Config {
        // True: memory addresses come high byte first.
        bool swapBytes = true;
        std::uint32_t checksumStart = 0;
    };

    // The key of byte i of the reply to `command`; above every memory address a unit has.
    static constexpr std::uint32_t commandKey(std::uint8_t command, std::size_t i) {
        return 0xFF000000u | std::uint32_t(command) << 8 | static_cast<std::uint32_t>(i & 0xFF);
    }

    InstantUnit(UnitByteSource& source, const Config& config) : m_source(source), m_config(config) {}

    bool write(const std::uint8_t* data, std::size_t length) override {
        if (length == 0)
            return true;
        m_frames.push_back(data[0]);
        if (length < 4)
            return true;
        const std::size_t n = std::size_t(data[1]) << 8 | data[2];
        if (n + 4 != length || xorOf(data, m_config.checksumStart, 2 + n) != data[3 + n])
            return true;
        std::vector<std::uint8_t> payload;
        if (m_frames.size() <= m_answerLimit && handle(data[0], data + 3, n, payload))
            reply(data[0], payload);
        return true;
    }

    std::size_t read(std::uint8_t* dest, std::size_t length, unsigned) override {
        std::size_t got = 0;
        while (got < length && !m_output.empty()) {
            dest[got++] = m_output.front();
            m_output.pop_front();
        }
        return got;
    }

    bool setup(const std::uint8_t*, std::size_t) override { return true; }

    // Frames after the first `frames` stay unanswered, as if the unit was taken away.
    void setAnswerLimit(std::size_t frames) { m_answerLimit = frames; }

    // The memory byte at `address` as the unit holds it (taken from the source if not yet).
    std::uint8_t memoryAt(std::uint32_t address) { return byte(address); }
    // The command number of every frame the host wrote.
    const std::vector<std::uint8_t>& commands() const { return m_frames; }

private:
    static std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t first, std::size_t last) {
        std::uint8_t x = 0;
        for (std::size_t i = first; i <= last; ++i)
            x ^= bytes[i];
        return x;
    }

    static std::size_t replyLength(std::uint8_t command) {
        switch (command) {
        case 14: // version of the protocol
        case 16: // device state
        case 33: // delete log
            return 1;
        case 15: // device version
            return 4;
        case 18: // time
            return 6;
        case 34: // settings
            return 14;
        default: // resets and the set commands answer nothing
            return 0;
        }
    }

    // The unit's bytes in blocks, -1 where the source was not asked yet.
    static constexpr std::uint32_t BLOCK = 4096;
    std::int16_t& slot(std::uint32_t key) {
        auto& block = m_bytes[key / BLOCK];
        if (block.empty())
            block.assign(BLOCK, -1);
        return block[key % BLOCK];
    }

    std::uint8_t byte(std::uint32_t key) {
        std::int16_t& b = slot(key);
        if (b < 0)
            b = m_source.byteAt(key);
        return static_cast<std::uint8_t>(b);
    }

    std::uint32_t address(const std::uint8_t* p, bool wide) const {
        std::uint32_t g = wide ? std::uint32_t(p[2]) | std::uint32_t(p[3]) << 8 | std::uint32_t(p[0]) << 16 |
                                     std::uint32_t(p[1]) << 24
                               : std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
        if (m_config.swapBytes)
            g = ((g >> 8) & 0x00FF00FFu) | ((g & 0x00FF00FFu) << 8);
        return g;
    }

    bool handle(std::uint8_t command, const std::uint8_t* params, std::size_t n,
                std::vector<std::uint8_t>& payload) {
        const bool wide = command == 21 || command == 22;
        if (command == 5 || command == 21) {
            const std::size_t echo = wide ? 5 : 3;
            if (n != echo)
                return false;
            const std::uint32_t at = address(params, wide);
            payload.assign(params, params + echo);
            for (std::uint32_t i = 0; i < params[echo - 1]; ++i)
                payload.push_back(byte(at + i));
            return true;
        }
        if (command == 6 || command == 22) {
            const std::size_t echo = wide ? 5 : 3;
            if (n < echo || n != echo + params[echo - 1])
                return false;
            const std::uint32_t at = address(params, wide);
            for (std::size_t i = 0; i < params[echo - 1]; ++i)
                slot(at + static_cast<std::uint32_t>(i)) = params[echo + i];
            payload.assign(params, params + echo);
            return true;
        }
        for (std::size_t i = 0; i < replyLength(command); ++i)
            payload.push_back(byte(commandKey(command, i)));
        return true;
    }

    void reply(std::uint8_t command, const std::vector<std::uint8_t>& payload) {
        std::vector<std::uint8_t> frame{command, static_cast<std::uint8_t>(payload.size() >> 8),
                                        static_cast<std::uint8_t>(payload.size() & 0xFF)};
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.push_back(xorOf(frame.data(), m_config.checksumStart, frame.size() - 1));
        m_output.insert(m_output.end(), frame.begin(), frame.end());
    }

    UnitByteSource& m_source;
    Config m_config;
    std::unordered_map<std::uint32_t, std::vector<std::int16_t>> m_bytes;
    std::deque<std::uint8_t> m_output;
    std::vector<std::uint8_t> m_frames;
    std::size_t m_answerLimit = SIZE_MAX;
};

// Bytes in the order they are first asked for; 0 once the input is used up.
class StreamSource : public UnitByteSource {
public:
    StreamSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byteAt(std::uint32_t) override { return m_at < m_size ? m_data[m_at++] : 0; }
    std::size_t used() const { return m_at; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A memory image given by address (0 where nothing was put), which notes
// every byte in the order it was asked for: played back through a
// StreamSource, that record makes the unit answer as the image did.
class ImageSource : public UnitByteSource {
public:
    void put(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m_image[address + static_cast<std::uint32_t>(i)] = bytes[i];
    }
    void put(std::uint32_t address, std::uint8_t b) { m_image[address] = b; }
    void putReply(std::uint8_t command, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m_image[InstantUnit::commandKey(command, i)] = bytes[i];
    }

    std::uint8_t byteAt(std::uint32_t key) override {
        const auto it = m_image.find(key);
        const std::uint8_t b = it == m_image.end() ? 0 : it->second;
        m_record.push_back(b);
        return b;
    }
    const std::vector<std::uint8_t>& record() const { return m_record; }

private:
    std::unordered_map<std::uint32_t, std::uint8_t> m_image;
    std::vector<std::uint8_t> m_record;
};

} // namespace Norvak::Sim
