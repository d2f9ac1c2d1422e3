#pragma once
#include "sim/pagedunit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvak::Sim {

// One lap record of the Q9 as stored.
struct SimQ9Lap {
    std::uint8_t kind = 0;
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t tenths = 0;
    std::uint16_t word2 = 0;
    std::uint16_t value1 = 0;
    std::uint16_t value2 = 0;
    // 0xFF: no heart rate at the lap's end.
    std::uint8_t hrEnd = 0xFF;
    std::uint8_t hrAvg = 0;
    std::uint16_t distanceTens = 0; // metres / 10
};

// One Q9 log in the unit's own values.
struct SimQ9Log {
    std::uint16_t year = 2009; // 2000..2255
    std::uint8_t month = 4;
    std::uint8_t day = 12;
    std::uint8_t hour = 7;
    std::uint8_t minute = 45;
    std::uint8_t second = 10;
    std::uint8_t durationHours = 0;
    std::uint8_t durationMinutes = 20;
    std::uint8_t durationSeconds = 30;
    std::uint8_t durationTenths = 4;
    // Seconds between the samples of the two extra streams; 0: none.
    std::uint8_t extraInterval = 0;
    // 0xFF: the log has no heart rate.
    std::uint8_t hrLow = 92;
    std::uint8_t hrHigh = 171;
    // 0: the unit leaves the average to the reader.
    std::uint8_t hrAvg = 133;
    std::uint8_t limitUpper = 160;
    std::uint8_t limitLower = 110;
    std::uint16_t secondsAbove = 300;
    std::uint16_t secondsWithin = 700;
    std::uint16_t secondsBelow = 230;
    std::uint16_t distanceTens = 512;
    std::array<std::uint16_t, 4> deviceValues{101, 202, 303, 404};
    std::uint16_t highestValue = 1234;
    std::array<std::uint8_t, 3> highestTime{0, 11, 22};
    std::uint16_t lowestValue = 321;
    std::array<std::uint8_t, 3> lowestTime{0, 3, 4};
    std::vector<SimQ9Lap> laps;
    SimBeats beats;
    std::vector<std::uint16_t> secondStream;
    std::vector<std::uint16_t> thirdStream;

    unsigned durationInSeconds() const {
        return durationHours * 3600u + durationMinutes * 60u + durationSeconds;
    }
    // Samples the extra streams give.
    unsigned sampleCount() const { return extraInterval ? durationInSeconds() / extraInterval : 0; }
    unsigned markedLaps() const;
};

struct SimWeatherRecord {
    std::uint16_t value = 0;
    std::uint8_t extra = 0;
};

// A weather ring whose records all differ.
std::array<SimWeatherRecord, Q9Map::WEATHER_RECORDS> defaultSimWeather();

// What a simulated Q9 holds when it starts.
struct Q9UnitConfig {
    // The model code the unit reports; another than the Q9's makes a unit no driver serves.
    std::uint8_t model = Q9Map::Q9_MODEL;
    std::array<std::uint8_t, 3> version{2, 5, 1};
    std::uint8_t cspVersion = 3;
    // The serial number is the digits read as four base-100 places.
    std::array<std::uint8_t, 4> serialDigits{12, 34, 56, 78};
    std::array<std::uint8_t, 3> tiVersion{1, 4, 2};
    bool recording = false;
    // Byte 3 has bit 7 set, so the record shows it masked; byte 10 is no record field.
    std::array<std::uint8_t, 14> settings{1, 0, 2, 0x9B, 1, 2, 1, 3, 0, 1, 0x5A, 0, 1, 2};
    // hrLowLimit, hrHighLimit, minHr, maxHr, historyMinLimit, historyLowLimit, historyHighLimit.
    std::array<std::uint8_t, 7> extension{120, 160, 50, 190, 60, 110, 170};
    std::array<std::uint8_t, 30> history{0x01, 0x2C, 8,    3,    14,   9,    30,   0x00, 0x2A, 9,
                                         7,    21,   17,   45,   0x00, 0x01, 0x86, 0xA0, 0x00, 0x00,
                                         0x30, 0x39, 0x00, 0x64, 0x01, 0x00, 0x00, 0x10, 0x02, 0x00};
    // Four entries of {id high, id low, extra, kind}, then bytes nobody reads.
    std::array<std::uint8_t, 24> pairing{0x12, 0x34, 0x05, 2, 0xAB, 0xCD, 0x01, 1, 0x0F, 0x0E, 0x07, 2,
                                         0,    0,    0,    0, 9,    9,    9,    9, 9,    9,    9,    9};
    std::uint8_t weatherNewest = 5;
    std::array<SimWeatherRecord, Q9Map::WEATHER_RECORDS> weather = defaultSimWeather();
    unsigned pageStride = 37;
};

// The Q9 wrist unit: identity, settings block and its extension, history,
// weather ring, pairing table, the log list of one-byte first pages with the
// page-allocation table, and 248 pages with one-byte links. While it records,
// the last listed log is the one being recorded.
class Q9Unit final : public PagedUnit {
public:
    using Config = Q9UnitConfig;

    Q9Unit() : Q9Unit(Config{}) {}
    explicit Q9Unit(const Config& config);
    ~Q9Unit() override;

    // False, and nothing stored, when the list or the memory is full or the log cannot be stored.
    bool addLog(const SimQ9Log& log);
    static std::string checkLog(const SimQ9Log& log);
    // The logs in list order, the one being recorded included.
    std::vector<SimQ9Log> logs() const;
    const Config& config() const { return m_config; }
    // The first pages of the chains of log i.
    unsigned beatPage(std::size_t i) const;
    unsigned secondPage(std::size_t i) const;
    unsigned thirdPage(std::size_t i) const;
    std::array<std::uint8_t, 7> extension() const;
    std::array<std::uint8_t, 46> header(std::size_t i) const;

    static std::array<std::uint8_t, Q9Map::HEADER_SIZE> encodeHeader(const SimQ9Log& log, unsigned beatPage,
                                                                     unsigned secondPage, unsigned thirdPage);
    static std::array<std::uint8_t, Q9Map::LAP_SIZE> encodeLap(const SimQ9Lap& lap);

private:
    void writeImage();
    void writeList() override;
    void forget(std::size_t i) override;

    Config m_config;
    std::vector<SimQ9Log> m_logs;
};

} // namespace Norvak::Sim
