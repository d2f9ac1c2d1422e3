#pragma once
#include "devices/serial/channel.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Norvak::Sim {

// A simulated unit that answers the command protocol: it serves memory reads and
// writes on its own memory image, versions, time, settings, log deletion and
// resets, on a byte channel or on the master side of a pseudo-terminal. Its
// replies can be dropped, corrupted, given a wrong length or delayed on request.
class CspUnit {
public:
    struct Config {
        std::uint32_t checksumStart = 0;
        // True: memory addresses come high byte first.
        bool swapBytes = true;
        std::size_t memorySize = 0x20000;
        std::array<std::uint8_t, 4> deviceVersion{8, 1, 2, 3};
        std::uint8_t cspVersion = 1;
        std::uint8_t deviceState = 0;
        std::uint8_t logCount = 3;
        // A frame that stops arriving for this long is thrown away.
        unsigned interByteTimeoutMs = 300;
    };

    // LongPayload and ShortPayload: one payload byte more or fewer than due, with a right checksum.
    enum class Fault { DropReply, CorruptChecksum, LongPayload, ShortPayload, Delay };

    // Serves on `channel` (not owned) or on a pseudo-terminal master `masterFd` (not closed).
    CspUnit(Communication::IChannel& channel, const Config& config);
    CspUnit(int masterFd, const Config& config);
    ~CspUnit();
    CspUnit(const CspUnit&) = delete;
    CspUnit& operator=(const CspUnit&) = delete;

    void stop();

    // The next k replies are not sent (the command still takes effect).
    void dropReplies(int k);
    // The next k replies carry a wrong checksum.
    void corruptChecksums(int k);
    // The next k replies carry `delta` payload bytes more (or fewer) than due, with a right checksum.
    void sendWrongLengths(int k, int delta = 1);
    // The next k replies go out `ms` late.
    void delayReplies(int k, unsigned ms);
    // The reply to the frame with this index (counted from 0 over all well-formed frames) suffers
    // `fault`; a Delay waits `delayMs`.
    void faultAt(std::size_t frameIndex, Fault fault, unsigned delayMs = 0);
    // Every reply goes out this much late: the unit's working time.
    void setDelay(unsigned ms) { m_delayMs = ms; }

    std::vector<std::uint8_t> memory() const;
    void setMemory(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    std::array<std::uint8_t, 14> settings() const;
    std::array<std::uint8_t, 6> time() const;
    std::uint8_t logCount() const;

    // Well-formed command frames received, whole, in order.
    std::vector<std::vector<std::uint8_t>> frames() const;
    std::size_t frameCount() const;
    // Frames refused for a bad checksum, length or parameters, and incomplete frames.
    std::size_t refusedCount() const { return m_refused; }
    std::size_t repliesSent() const { return m_repliesSent; }

    class Link;

private:
    struct Pending {
        bool drop = false;
        bool corrupt = false;
        int lengthDelta = 0;
        unsigned delayMs = 0;
    };

    void run();
    bool serveOne();
    // The reply payload, or false when the unit stays silent.
    bool handle(std::uint8_t command, const std::uint8_t* params, std::size_t length,
                std::vector<std::uint8_t>& payload);
    bool memoryCommand(std::uint8_t command, const std::uint8_t* params, std::size_t length,
                       std::vector<std::uint8_t>& payload);
    std::uint32_t decodeAddress(const std::uint8_t* bytes, bool wide) const;
    Pending takeFaults(std::size_t frameIndex);
    void sendReply(std::uint8_t command, std::vector<std::uint8_t> payload, const Pending& faults);
    void pause(unsigned ms);

    Config m_config;
    std::unique_ptr<Link> m_link;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::uint8_t> m_memory;
    std::array<std::uint8_t, 14> m_settings{};
    std::array<std::uint8_t, 6> m_time{};
    std::uint8_t m_logCount;
    std::vector<std::vector<std::uint8_t>> m_frames;
    int m_drops = 0;
    int m_corrupts = 0;
    int m_wrongLengths = 0;
    int m_lengthDelta = 1;
    int m_delays = 0;
    unsigned m_delayFaultMs = 0;
    std::multimap<std::size_t, std::pair<Fault, unsigned>> m_planned;
    std::atomic<unsigned> m_delayMs{0};
    std::atomic<std::size_t> m_refused{0};
    std::atomic<std::size_t> m_repliesSent{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace Norvak::Sim
