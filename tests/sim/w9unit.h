#pragma once
#include "sim/cspunit.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Sim {

// The W9 unit's memory map. History values are stored low byte first, weather
// values high byte first.
namespace W9Map {
inline constexpr std::uint16_t DEVICE_MODEL_OFFSET = 90;
inline constexpr std::size_t DEV_INFO_SIZE = 10;
inline constexpr std::uint16_t OFFSET_SETTINGS = 100;
inline constexpr std::size_t SETTINGS_SIZE = 10;
inline constexpr std::uint16_t OFFSET_HISTORY_DATA = 3400;
inline constexpr std::size_t HISTORY_SIZE = 18;
inline constexpr std::uint16_t OFFSET_WEATHER_LOG = 3440;
inline constexpr std::size_t WEATHER_LOG_SIZE = 580;
inline constexpr std::size_t WEATHER_ENTRIES = 193;
// The weather log ends just below this.
inline constexpr std::size_t MEMORY_SIZE = 0x1000;
} // namespace W9Map

// Model codes: W9, Z9UD and V9 of the first generation, then of the second.
inline constexpr std::uint8_t W9_FIRST = 1;
inline constexpr std::uint8_t Z9UD_FIRST = 2;
inline constexpr std::uint8_t V9_FIRST = 3;
inline constexpr std::uint8_t W9_SECOND = 4;
inline constexpr std::uint8_t Z9UD_SECOND = 5;
inline constexpr std::uint8_t V9_SECOND = 6;

// The settings block in the unit's byte order. The defaults differ from each
// other where the ranges allow, so a byte read from the wrong place shows.
struct W9SimSettings {
    std::uint8_t altitudeUnit = 1;
    std::uint8_t clockMode = 1;
    std::uint8_t dateMode = 2;
    std::uint8_t icons = 0;
    std::uint8_t lights = 2;
    std::uint8_t pressureUnit = 1;
    std::uint8_t slopeUnit = 0;
    std::uint8_t temperatureUnit = 1;
    std::uint8_t tones = 1;
    std::uint8_t verticalSpeedUnit = 5;

    bool operator==(const W9SimSettings&) const = default;
};

// The history counters as the unit keeps them; years are counted from 2000.
struct W9SimHistory {
    std::uint8_t highestYear = 9;
    std::uint8_t highestMonth = 7;
    std::uint8_t highestDay = 14;
    std::uint16_t value = 0x1234;
    std::uint32_t value1 = 0x01020304;
    std::uint32_t value2 = 0xA0B0C0D0;
    // Two bytes nobody interprets.
    std::array<std::uint8_t, 2> spare{0x5E, 0x5F};
    // 0xFF: never reset.
    std::uint8_t resetYear = 8;
    std::uint8_t resetMonth = 11;
    std::uint8_t resetDay = 3;

    bool operator==(const W9SimHistory&) const = default;
};

struct W9SimWeatherEntry {
    std::uint16_t value = 0;
    std::uint8_t byte = 0;

    bool operator==(const W9SimWeatherEntry&) const = default;
};

// The weather ring: the index of its oldest entry and the entries in memory order.
struct W9SimWeather {
    std::uint8_t oldest = 0;
    std::array<W9SimWeatherEntry, W9Map::WEATHER_ENTRIES> entries{};

    // Every entry different, values above 255 so their byte order shows.
    static W9SimWeather sample(std::uint8_t oldest);
};

// A W9, Z9UD or V9 wrist computer on its own pseudo-terminal at 9600 baud,
// 8 data bits, no parity, one stop bit: a command-protocol unit (addresses low
// byte first, checksum from byte 3) whose memory holds the identity block, the
// settings, the history counters and the weather ring. Bytes that reach it while
// the line is set otherwise are noise to it and go unanswered.
class W9Unit {
public:
    struct Config {
        std::uint8_t modelCode = W9_SECOND;
        std::uint8_t versionMajor = 1;
        std::uint8_t versionMinor = 7;
        // The serial number as four two-digit groups.
        std::array<std::uint8_t, 4> serialGroups{12, 34, 56, 78};
        // The identity block's last three bytes, which nobody interprets.
        std::array<std::uint8_t, 3> infoTail{0x71, 0x72, 0x73};
        W9SimSettings settings;
        W9SimHistory history;
        W9SimWeather weather = W9SimWeather::sample(57);
    };

    W9Unit();
    explicit W9Unit(const Config& config);
    ~W9Unit();
    W9Unit(const W9Unit&) = delete;
    W9Unit& operator=(const W9Unit&) = delete;

    // False when no pseudo-terminal could be made.
    bool started() const;
    // The path the host opens as its serial port.
    std::string devicePath() const;

    static std::uint32_t serialNumber(const std::array<std::uint8_t, 4>& groups);
    static std::string modelName(std::uint8_t modelCode);

    // Another unit on the same line: a new model code and serial number.
    void setIdentity(std::uint8_t modelCode, const std::array<std::uint8_t, 4>& serialGroups);
    void setSettings(const W9SimSettings& settings);
    // As the memory holds them now (a host may have written them).
    W9SimSettings settings() const;
    void setHistory(const W9SimHistory& history);
    W9SimHistory history() const;
    void setWeather(const W9SimWeather& weather);
    W9SimWeather weather() const;

    std::vector<std::uint8_t> block(std::uint32_t address, std::size_t size) const;
    void setMemory(std::uint32_t address, const std::vector<std::uint8_t>& bytes);

    // Silent: the unit hears nothing and answers nothing until switched back.
    void setSilent(bool silent);
    // Bytes the unit could not make out because the host's line was not set as its own.
    std::size_t garbledBytes() const;
    // The command-protocol unit underneath, for its other switches and records.
    CspUnit& csp() { return *m_csp; }
    const CspUnit& csp() const { return *m_csp; }

private:
    class Line;
    void writeImage(const Config& config);

    // The line outlives the unit that serves on it.
    std::unique_ptr<Line> m_line;
    std::unique_ptr<CspUnit> m_csp;
};

} // namespace Norvak::Sim
