#pragma once
#include <cstdint>
#include <type_traits>
#include <vector>

namespace Norvak {

// The header of one downloaded log. Fields a driver does not fill read 0.
struct TrDeviceLogHeader {
    std::uint16_t year; // start of the log
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
    std::uint8_t durationHours;
    std::uint8_t durationMinutes;
    std::uint8_t durationSeconds;
    std::uint8_t durationTenths;
    std::uint8_t sampleInterval; // seconds between samples; 0 when the log has none
    std::uint8_t hasHr;          // 1 when the unit recorded heart rate
    std::uint8_t distanceSource; // 0 none, 1 foot Vrex, 2 bike Vrex, 3 GPS Vrex
    std::uint8_t hrMin;
    std::uint8_t hrAvg;
    std::uint8_t hrMax;
    double trainingEffect;
    std::uint16_t energyConsumption; // kcal
    std::uint16_t peakEpoc;
    double activityClass;
    std::uint8_t hrLimitFlag;
    std::uint8_t hrLimitBelow;
    std::uint8_t hrLimitAbove;
    std::uint16_t hrLimitBelowTime; // seconds
    std::uint16_t hrLimitInTime;
    std::uint16_t hrLimitAboveTime;
    std::uint8_t hrZone1;
    std::uint8_t hrZone2;
    std::uint8_t hrZone3;
    std::uint8_t hrZoneAbove;
    std::uint16_t hrZoneBelowTime; // seconds
    std::uint16_t hrZone1Time;
    std::uint16_t hrZone2Time;
    std::uint16_t hrZone3Time;
    std::uint16_t hrZoneAboveTime;
    std::uint32_t distance; // metres
    double avgSpeed;
    double maxSpeed;
    std::uint16_t deviceValues[4];
    std::uint16_t highestValue;
    std::uint8_t highestHour;
    std::uint8_t highestMinute;
    std::uint8_t highestSecond;
    std::uint16_t lowestValue;
    std::uint8_t lowestHour;
    std::uint8_t lowestMinute;
    std::uint8_t lowestSecond;
};

// One sample; `hr` is 0 where no heart rate is known.
struct TrDeviceSample {
    std::uint16_t hr;
    std::uint16_t word2;
    std::uint16_t word3;
};

// One lap; `sample` holds the values at the lap's end, its `word3` the lap's
// distance in metres cut to 16 bits; `distance` carries the whole distance.
struct TrDeviceLap {
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
    std::uint8_t tenth;
    std::uint8_t type;
    std::uint16_t q9Value1;
    std::uint16_t q9Value2;
    std::uint8_t hrAvg;
    double speedAvg;
    TrDeviceSample sample;
    std::uint32_t distance; // metres; units store laps of up to 655,350 m
};

static_assert(std::is_trivially_copyable_v<TrDeviceLogHeader> && std::is_trivially_copyable_v<TrDeviceLap>);

// One log as a driver read it. The driver fills the four public members
// directly before it hands the log out; the samples are derived from the beat
// intervals on first demand.
class TrLogImp {
public:
    TrLogImp();

    TrDeviceLogHeader header;
    std::vector<std::uint16_t> intervals; // milliseconds between beats, in recording order
    std::vector<TrDeviceLap> laps;
    std::vector<TrDeviceSample> samples;

    // The number of samples, building them from the intervals on the first
    // call; later calls answer the same count.
    unsigned sampleCount();

private:
    void buildSamples();

    std::int32_t m_sampleCount = -1;
};

// The read-only view of a log that the facade hands out. It does not own its
// TrLogImp; the driver keeps both alive for as long as it lives.
class TrLog {
public:
    explicit TrLog(TrLogImp* imp) : m_imp(imp) {}
    virtual ~TrLog() = default;
    TrLog(const TrLog&) = delete;
    TrLog& operator=(const TrLog&) = delete;

    virtual unsigned lapCount() const noexcept;
    virtual unsigned sampleCount() const noexcept;
    virtual unsigned intervalCount() const noexcept;
    virtual bool getHeader(TrDeviceLogHeader& header) const noexcept;
    virtual bool getLap(TrDeviceLap& lap, unsigned index) const noexcept;
    virtual bool getInterval(std::uint16_t& interval, unsigned index) const noexcept;
    virtual bool getSample(TrDeviceSample& sample, unsigned index) const noexcept;

private:
    TrLogImp* m_imp;
};

} // namespace Norvak
