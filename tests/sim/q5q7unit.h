#pragma once
#include "sim/antreceiver.h"
#include "sim/cspunit.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Norvak::Sim {

// The wrist unit's memory map. Multi-byte values are stored low byte first, except the
// identifiers of the pairing table, which are stored high byte first.
namespace Q5Q7Map {
inline constexpr std::uint16_t MHrLimits = 75;
inline constexpr std::uint16_t MHrZones = 78;
inline constexpr std::uint16_t MPairingData = 150;
inline constexpr std::uint16_t MSettings = 167;
inline constexpr std::uint16_t MLogbookIndex = 524;
inline constexpr std::uint16_t FIRST_SLOT = 526;
inline constexpr std::size_t SLOT_SIZE = 511;
inline constexpr std::size_t SLOT_COUNT = 15;
inline constexpr std::size_t HEADER_SIZE = 61;
inline constexpr std::size_t LAP_SIZE = 9;
inline constexpr std::size_t MAX_LAPS = 50;
inline constexpr std::size_t HR_LIMITS_SIZE = 2;
inline constexpr std::size_t HR_ZONES_SIZE = 4;
inline constexpr std::size_t PAIRING_SIZE = 16;
inline constexpr std::size_t SETTINGS_SIZE = 21;
inline constexpr std::size_t INDEX_SIZE = 2;
// The last slot ends just below this.
inline constexpr std::size_t MEMORY_SIZE = 0x2000;

inline constexpr std::uint16_t slotAddress(std::size_t slot) {
    return static_cast<std::uint16_t>(FIRST_SLOT + SLOT_SIZE * slot);
}
inline constexpr std::uint16_t lapsAddress(std::size_t slot) {
    return static_cast<std::uint16_t>(slotAddress(slot) + HEADER_SIZE);
}
} // namespace Q5Q7Map

// Model codes of the first identity byte, and the hardware generations of the second.
inline constexpr std::uint8_t Q5_MODEL = 23;
inline constexpr std::uint8_t Q7_MODEL = 24;
inline constexpr std::uint8_t OLD_UNIT = 1;
inline constexpr std::uint8_t NEW_UNIT = 2;
// Kind byte of a pairing entry that holds a heart-rate belt.
inline constexpr std::uint8_t PAIRED_HR_BELT = 2;

// One lap as the unit stores it, in the unit's own units.
struct SimLap {
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t tenths = 0;
    std::uint16_t speed256 = 0;     // average speed × 256
    std::uint16_t distanceTens = 0; // metres / 10
    std::uint8_t hrAvg = 0;

    double speed() const { return speed256 / 256.0; }
    unsigned distanceMetres() const { return distanceTens * 10u; }
};

// One log as the unit stores it. The values are the unit's own integers, so what a
// download delivers can be compared exactly; the helpers give the delivered values.
// Old units keep no maximum speed (it is delivered as 0) and tell the distance source
// through sensor values; the unit keeps no minimum heart rate and no samples.
struct SimLog {
    std::uint16_t year = 2024;
    std::uint8_t month = 5;
    std::uint8_t day = 17;
    std::uint8_t hour = 18;
    std::uint8_t minute = 30;
    std::uint8_t second = 5;
    std::uint8_t durationHours = 1;
    std::uint8_t durationMinutes = 2;
    std::uint8_t durationSeconds = 3;
    std::uint8_t durationTenths = 4;
    std::uint8_t activityClassTenths = 65;
    // 0 none, 1 foot, 2 bike, 3 GPS.
    std::uint8_t distanceSource = 1;
    std::uint8_t hrAvg = 142;
    std::uint8_t hrMax = 178;
    std::uint8_t trainingEffectTenths = 32;
    std::uint16_t energy = 612;
    // 0xFFFF: the unit has no value.
    std::uint16_t peakEpoc = 145;
    std::uint8_t hrLimitFlag = 1;
    std::uint8_t hrLimitBelow = 120;
    std::uint8_t hrLimitAbove = 160;
    // Below, within and above the limits.
    std::array<std::uint16_t, 3> limitMinutes{10, 45, 7};
    // Zone limits 1 to 3 and above, in percent of the maximum heart rate, as
    // the unit copies them from its settings into every log.
    std::array<std::uint8_t, 4> hrZones{60, 70, 80, 90};
    // Below zone 1, zones 1 to 3, above.
    std::array<std::uint16_t, 5> zoneMinutes{5, 12, 20, 18, 7};
    std::uint16_t distanceTens = 1234; // metres / 10
    std::uint16_t avgSpeed256 = 0x0C80;
    std::uint16_t maxSpeed256 = 0x1240;
    // Old units: the value of the sensor named by `distanceSource`, and what the other
    // sensor fields hold (0 or 0xFFFF both mean not used).
    std::uint16_t sensorValue = 0x0101;
    std::uint16_t unusedSensor = 0xFFFF;
    std::vector<SimLap> laps;

    double activityClass() const { return activityClassTenths * 0.1; }
    double trainingEffect() const { return trainingEffectTenths * 0.1; }
    std::uint16_t deliveredEpoc() const { return peakEpoc == 0xFFFF ? 0 : peakEpoc; }
    unsigned distanceMetres() const { return distanceTens * 10u; }
    double avgSpeed() const { return avgSpeed256 / 256.0; }
    double maxSpeed(bool oldUnit) const { return oldUnit ? 0.0 : maxSpeed256 / 256.0; }
    static unsigned seconds(std::uint16_t minutes) { return minutes * 60u; }
};

// One entry of the pairing table.
struct SimPairing {
    std::uint16_t id = 0;
    std::uint8_t extra = 0; // passed on unchanged
    std::uint8_t kind = 0;
};

// The personal settings block with the heart-rate limits and zones, in the unit's units.
// Bytes the program does not interpret have defaults that are not 0, so a host that
// writes the block back can be seen to keep them.
struct SimSettings {
    std::uint16_t weight100 = 7250; // kg × 100
    std::uint8_t weightUnitFlag = 0;
    std::uint16_t height10000 = 18000; // m × 10000
    std::uint8_t heightUnitFlag = 0;
    std::uint16_t activityClass10 = 65;
    std::uint8_t q5q7Byte = 3;
    std::uint8_t maxHr = 190;
    std::uint8_t hrUnitFlag = 0;
    std::array<std::uint8_t, 4> bytes11to14{0x11, 0x12, 0x13, 0x14};
    std::uint8_t gender = 2;
    std::uint16_t birthYear = 1980;
    std::uint8_t birthMonth = 6;
    std::uint8_t birthDay = 15;
    std::uint8_t byte20 = 0x20;
    std::uint8_t hrLowLimit = 120;
    std::uint8_t hrHighLimit = 160;
    std::array<std::uint8_t, 4> hrZones{60, 70, 80, 90};

    bool operator==(const SimSettings&) const = default;
};

// What a driver should make of the unit's identity.
struct SimIdentity {
    std::uint8_t deviceType = 0;
    std::string modelName;
    std::array<std::uint8_t, 3> version{};
    std::uint32_t serial = 0;
    std::vector<SimPairing> belts;
};

// A Q5 or Q7 wrist unit: a command-protocol unit whose memory holds the limits and
// zones, the pairing table, the settings, the logbook index and a ring of 15 log slots.
// It answers the identity request with its model code, its generation and two version
// numbers. addLog writes a log as the unit would record it.
class Q5Q7Unit {
public:
    struct Config {
        std::uint8_t modelCode = Q5_MODEL;
        // 1 old unit, 2 new unit; anything else is a unit no driver serves.
        std::uint8_t generation = NEW_UNIT;
        std::array<std::uint8_t, 2> firmware{4, 7};
        // Entry 0 carries the unit's serial number; entry 1 its belt.
        std::array<SimPairing, 4> pairing{
            {{0x4D2A, 0x00, 1}, {0x1F3C, 0x05, PAIRED_HR_BELT}, {0, 0, 0}, {0, 0, 0}}};
        SimSettings settings;
        // Where the first log added goes.
        std::size_t firstSlot = 0;

        static Config q5(std::uint8_t generation) { return make(Q5_MODEL, generation); }
        static Config q7(std::uint8_t generation) { return make(Q7_MODEL, generation); }

    private:
        static Config make(std::uint8_t model, std::uint8_t generation) {
            Config c;
            c.modelCode = model;
            c.generation = generation;
            return c;
        }
    };

    // Damage done to the log in one slot. The first five break one rule a delivered
    // header or lap must pass; UnreadableSlot makes every reply that carries bytes of the
    // slot go out with a wrong checksum.
    enum class LogFault {
        BadStartMonth,
        HrAverageAboveMax,
        ActivityClassAboveTen,
        TrainingEffectAboveFive,
        BadLapTime,
        UnreadableSlot
    };

    // Serves on `channel` (not owned), the unit's end of the link.
    Q5Q7Unit(Communication::IChannel& channel, const Config& config);
    ~Q5Q7Unit();
    Q5Q7Unit(const Q5Q7Unit&) = delete;
    Q5Q7Unit& operator=(const Q5Q7Unit&) = delete;

    // Records `log` in the slot after the newest, overwriting the oldest when the ring is
    // full. False, and nothing written, when the log does not fit the slot or would fail
    // the checks of a delivered log (checkLog tells why).
    bool addLog(const SimLog& log);
    // Empty when `log` can be stored as it is; else the rule it breaks.
    static std::string checkLog(const SimLog& log, bool oldUnit);
    // The stored logs as a driver numbers them: 0 is the newest.
    std::vector<SimLog> logs() const;
    std::size_t logCount() const;
    std::size_t newestSlot() const;
    std::size_t slotOfLog(std::size_t i) const;
    std::vector<std::uint8_t> slot(std::size_t s) const;
    // Damages log i (0 newest); false when there is no such log or, for BadLapTime, no lap.
    bool corruptLog(std::size_t i, LogFault fault);

    void setSettings(const SimSettings& settings);
    // As the memory holds them now (a host may have written them).
    SimSettings settings() const;
    void setPairing(std::size_t entry, const SimPairing& pairing);
    SimIdentity identity() const;
    static std::string modelName(std::uint8_t modelCode);

    // The bytes a log header and a lap take in a slot.
    static std::array<std::uint8_t, Q5Q7Map::HEADER_SIZE> encodeHeader(const SimLog& log, bool oldUnit);
    static std::array<std::uint8_t, Q5Q7Map::LAP_SIZE> encodeLap(const SimLap& lap);

    // Fault switches. After k more requests the unit falls silent until endSilence.
    void silenceAfter(std::size_t k);
    void endSilence();
    // The next k replies go out `ms` late.
    void delayReplies(int k, unsigned ms) { m_csp->delayReplies(k, ms); }
    // The next k replies carry `delta` payload bytes more (or fewer) than due.
    void sendWrongLengths(int k, int delta = 1) { m_csp->sendWrongLengths(k, delta); }
    // The command-protocol unit underneath, for its other switches and records.
    CspUnit& csp() { return *m_csp; }
    const CspUnit& csp() const { return *m_csp; }

private:
    class Wire;
    friend class Q5Q7AntUnit;
    // A null channel: the unit takes its requests through call().
    Q5Q7Unit(Communication::IChannel* channel, const Config& config);
    std::vector<std::uint8_t> call(const std::vector<std::uint8_t>& frame, std::chrono::milliseconds limit);
    bool oldUnit() const { return m_config.generation == OLD_UNIT; }
    void writeImage();
    void writeIndex(std::size_t count, std::size_t newest);
    std::array<std::uint8_t, 2> index() const;

    Config m_config;
    std::unique_ptr<Wire> m_wire;
    std::unique_ptr<CspUnit> m_csp;
    mutable std::mutex m_mutex;
    // The log each slot was last given, for comparison with what a download stores.
    std::array<std::optional<SimLog>, Q5Q7Map::SLOT_COUNT> m_logs;
};

// The unit behind a simulated ANT receiver: each request goes to the unit and its reply
// (or its silence) comes back once the unit is done with it, late when the unit is
// told to be late. Create it with std::make_shared and attach it to the receiver.
class Q5Q7AntUnit : public ISimUnit {
public:
    explicit Q5Q7AntUnit(const Q5Q7Unit::Config& config);
    Q5Q7Unit& unit() { return m_unit; }
    std::vector<std::uint8_t> onRequest(const std::vector<std::uint8_t>& payload) override;
    // Longest wait for one reply; a safety net, the unit normally answers or gives up sooner.
    void setReplyLimit(std::chrono::milliseconds limit) { m_limit = limit; }

private:
    Q5Q7Unit m_unit;
    std::atomic<std::chrono::milliseconds> m_limit{std::chrono::milliseconds(10000)};
};

// Log k of a series whose years start at `firstYear`, each field different from
// its neighbours', with up to 50 laps and lap distances beyond 16 bits; every log
// of it passes the unit's checks.
SimLog seriesLog(unsigned k, unsigned firstYear, bool oldUnit);

} // namespace Norvak::Sim
