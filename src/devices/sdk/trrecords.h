#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

// The records a driver fills and the facade hands out. They live in memory
// only, in the machine's byte order; 0xFF in a byte setting (0xFFFF in a
// 16-bit one) means "not set".
namespace Norvak {

// Limits the validators name.
inline constexpr int HR_MIN = 30;  // beats per minute
inline constexpr int HR_MAX = 240; // beats per minute
inline constexpr int DSUNIT_COUNT = 2;
inline constexpr int DSCLOCKMODE_COUNT = 2;
inline constexpr int DSDATEMODE_COUNT = 3;
inline constexpr int DSDEFAULT_COUNT = 2; // an on/off setting
inline constexpr int DSVERTICALSPEEDUNIT_COUNT = 6;
inline constexpr int DSSPEEDUNIT_COUNT = 3;
inline constexpr int DSLIGHTS_COUNT = 3;
inline constexpr int DSHRUNIT_COUNT = 2;
inline constexpr int LAP_COUNT = 6;

inline constexpr std::size_t TR_PULVAN_NAME_SIZE = 50;
inline constexpr std::size_t TR_MODEL_NAME_SIZE = 10;
inline constexpr std::size_t TR_PORT_NAME_SIZE = 50;

// The unit's settings and its owner's personal data. The belt driver reaches
// the first 26 bytes by their offsets, so they stay one byte each, in order.
struct TrDeviceSettings {
    std::uint8_t tones;
    std::uint8_t icons;
    std::uint8_t lights;
    std::uint8_t q9Byte; // carried for the Q9 driver
    std::uint8_t clockMode;
    std::uint8_t dateMode;
    std::uint8_t altitudeUnit;
    std::uint8_t verticalSpeedUnit;
    std::uint8_t pressureUnit;
    std::uint8_t temperatureUnit;
    std::uint8_t slopeUnit;
    std::uint8_t hrUnit;
    std::uint8_t distanceUnit;
    std::uint8_t speedUnit;
    std::uint8_t hrLowLimit;
    std::uint8_t hrHighLimit;
    std::uint8_t minHr;
    std::uint8_t maxHr;
    std::uint8_t historyMinLimit;
    std::uint8_t historyLowLimit;
    std::uint8_t historyHighLimit;
    std::uint8_t hrLimitAlarm;
    std::uint8_t rfLink;
    std::uint8_t hrStoring;
    std::uint8_t memoryFullWarning;
    std::uint8_t pulvanByte;              // carried for the Pulvan driver
    char pulvanName[TR_PULVAN_NAME_SIZE]; // zero-ended, the Pulvan driver's
    double weight;                        // kg
    double height;                        // m
    double activityClass;
    std::uint8_t q5q7Byte; // carried for the Q5/Q7 driver
    std::uint8_t gender;   // 1 male, 0 female
    std::uint16_t birthYear;
    std::uint8_t birthMonth;
    std::uint8_t birthDay;
    std::uint8_t heightUnit;
    std::uint8_t weightUnit;
    std::uint8_t hrZone1; // percent
    std::uint8_t hrZone2;
    std::uint8_t hrZone3;
    std::uint8_t hrZone4;
};

struct TrDeviceTime {
    std::uint16_t year;
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};

// The unit's identity.
struct TrDeviceInfo {
    std::uint8_t deviceType;            // the model byte the unit reports
    char modelName[TR_MODEL_NAME_SIZE]; // zero-ended
    std::uint32_t serial;
    std::uint8_t portNumber;
    char portName[TR_PORT_NAME_SIZE]; // zero-ended
    std::uint8_t version[3];
    std::uint8_t cspVersion; // the driver's own four bytes
    std::uint8_t tiVersion[3];
};

// The unit's history counters; the byte groups between the dates are the
// driver's own.
struct TrDeviceHistory {
    std::uint8_t driverBytes0[4];
    std::uint16_t resetYear;
    std::uint8_t resetMonth;
    std::uint8_t resetDay;
    std::uint8_t resetHour;
    std::uint8_t resetMinute;
    std::uint8_t driverBytes1[2];
    std::uint16_t highestYear;
    std::uint8_t highestMonth;
    std::uint8_t highestDay;
    std::uint8_t highestHour;
    std::uint8_t highestMinute;
    std::uint8_t driverBytes2[24];
};

// Weather samples in the layout of the Q9 and W9 drivers, copied as a whole:
// 193 records of {u16, byte} without gaps, the last one spelt out.
#pragma pack(push, 1)
struct TrDeviceWeatherLog {
    std::uint8_t samples[576];
    std::uint16_t lastValue;
    std::uint8_t lastByte;
};
#pragma pack(pop)

// One Vrex sensor paired with the unit.
struct TrDeviceVrex {
    std::uint8_t kind;
    std::uint8_t driverByte;
    std::uint16_t id;
};

// Told the fraction done (0 to 1) and a stage of the driver's own.
using TrDeviceProgressCallback = std::function<void(double fraction, std::uint8_t stage)>;

// Drivers and the facade fill, copy and pre-fill these records bytewise.
static_assert(std::is_trivially_copyable_v<TrDeviceSettings> && std::is_standard_layout_v<TrDeviceSettings>);
static_assert(offsetof(TrDeviceSettings, pulvanByte) == 25 && offsetof(TrDeviceSettings, pulvanName) == 26);
static_assert(std::is_trivially_copyable_v<TrDeviceInfo> && std::is_trivially_copyable_v<TrDeviceTime>);
static_assert(sizeof(TrDeviceHistory) == 42 && offsetof(TrDeviceHistory, resetYear) == 4 &&
              offsetof(TrDeviceHistory, highestYear) == 12 && offsetof(TrDeviceHistory, driverBytes2) == 18);
static_assert(sizeof(TrDeviceWeatherLog) == 579);
static_assert(sizeof(TrDeviceVrex) == 4);

} // namespace Norvak
