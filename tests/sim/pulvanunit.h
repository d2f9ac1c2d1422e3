#pragma once
#include "sim/pagedunit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvak::Sim {

// One belt log in the belt's own values. The belt keeps no laps and no extra
// streams; the header bytes it does not use for the program hold values of its
// own, which a download must ignore.
struct SimBeltLog {
    std::uint16_t year = 2010; // 2000..2255
    std::uint8_t month = 9;
    std::uint8_t day = 3;
    std::uint8_t hour = 18;
    std::uint8_t minute = 2;
    std::uint8_t second = 59;
    std::uint8_t durationHours = 0;
    std::uint8_t durationMinutes = 12;
    std::uint8_t durationSeconds = 8;
    std::uint8_t limitUpper = 165;
    std::uint8_t limitLower = 115;
    std::array<std::uint8_t, 2> bytes6to7{4, 9};
    std::array<std::uint8_t, 3> bytes33to35{80, 150, 20};
    std::array<std::uint8_t, 8> bytes38to45{1, 2, 3, 4, 5, 6, 7, 8};
    // Beats in one stretch: the first mark ends the stream.
    SimBeats beats;
};

// What a simulated belt holds when it starts.
struct PulvanUnitConfig {
    // Version bytes 1..3 of the identity; {0, below 11, x} is the first firmware.
    std::array<std::uint8_t, 3> firmware{0, 10, 2};
    std::array<std::uint8_t, 4> serialDigits{3, 14, 15, 92};
    std::array<std::uint8_t, 3> tiVersion{2, 0, 7};
    std::array<std::uint8_t, 3> status{0x11, 42, 0x5C};
    // Bytes 0, 1, 2, 6 and 7 reach the settings record; the others stay the belt's.
    std::array<std::uint8_t, 14> settings{1, 0,    1,    0x33, 0x44, 0x55, 80,
                                          3, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD};
    std::string name = "Tuesday group";
    // Year - 2000, month, day, hour, minute, second.
    std::array<std::uint8_t, 6> time{11, 2, 28, 23, 59, 30};
    unsigned pageStride = 37;

    static PulvanUnitConfig oldBelt() { return PulvanUnitConfig{}; }
    static PulvanUnitConfig newBelt() {
        PulvanUnitConfig c;
        c.firmware = {1, 2, 0};
        return c;
    }
};

// The Pulvan memory belt: identity, status bytes, settings block, name, clock,
// personal data area, and a log list of two-byte first pages (30 entries at
// one address on the first firmware, 100 at another on later ones) over 2040
// pages with two-byte links.
class PulvanUnit final : public PagedUnit {
public:
    using Config = PulvanUnitConfig;

    PulvanUnit() : PulvanUnit(Config{}) {}
    explicit PulvanUnit(const Config& config);
    ~PulvanUnit() override;

    bool newFirmware() const;
    std::size_t listCapacity() const;
    bool addLog(const SimBeltLog& log);
    static std::string checkLog(const SimBeltLog& log);
    std::vector<SimBeltLog> logs() const;
    const Config& config() const { return m_config; }
    unsigned beatPage(std::size_t i) const;
    std::string name() const;

    static std::array<std::uint8_t, Q9Map::HEADER_SIZE> encodeHeader(const SimBeltLog& log,
                                                                     unsigned beatPage);

private:
    void writeList() override;
    void forget(std::size_t i) override;

    Config m_config;
    std::vector<SimBeltLog> m_logs;
};

} // namespace Norvak::Sim
