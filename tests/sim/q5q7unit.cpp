/*
 * Simulates a wrist unit by laying its pairing table, settings, log index and log slots out as
 * bytes in the memory of a command-protocol unit. Requests reach that unit through a wire, either
 * from a real channel or one at a time from call(), and replies leave the same way, where they can
 * be dropped or spoiled. Two locks are in play: the unit's own guards the choice of slot and the
 * kept logs, the wire's guards the hand-over and the fault switches. Where both are needed, the
 * unit's is taken first, and the wire never takes the unit's.
 */
#include "sim/q5q7unit.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <utility>

namespace Norvak::Sim {

using namespace Q5Q7Map;

namespace {

constexpr std::uint8_t READ_MEMORY = 5;
// What an erased slot holds.
constexpr std::uint8_t ERASED = 0xFF;

// Writes the low byte first: 2010 is 0x07DA and becomes DA 07.
void putLow16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t low16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// A duration in minutes as the unit's (hours, minutes) pair.
void putTime(std::uint8_t* at, std::uint16_t minutes) {
    // 125 minutes become 2 and 5. The hours must fit one byte, so 15359 minutes (255:59) is the
    // most that survives; checkLog refuses more.
    at[0] = static_cast<std::uint8_t>(minutes / 60);
    at[1] = static_cast<std::uint8_t>(minutes % 60);
}

// The identifier goes high byte first, unlike the values putLow16 writes: 0x4D2A becomes 4D 2A,
// followed by the extra byte and the kind.
std::array<std::uint8_t, 4> pairingBytes(const SimPairing& p) {
    return {static_cast<std::uint8_t>(p.id >> 8), static_cast<std::uint8_t>(p.id & 0xFF), p.extra, p.kind};
}

} // namespace

// The unit's end of the link, between the command-protocol unit and the outside. It
// forwards to a channel, or, with none, hands over one request at a time from call().
// On the way out it applies the faults that a plain command-protocol unit lacks.
class Q5Q7Unit::Wire : public Communication::IChannel {
public:
    explicit Wire(Communication::IChannel* outer) : m_outer(outer) {}

    // Comes after construction because the command-protocol unit needs the wire before it exists
    // itself. Until then the pointer is null and write() treats no reply as silenced.
    void attach(const CspUnit* csp) { m_csp = csp; }

    void stop() {
        {
            // The flag changes under the lock so that a waiter cannot test it, miss the change and
            // then sleep through the notification.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
    }

    bool setup(const std::uint8_t*, std::size_t) override { return true; }

    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override {
        if (m_outer)
            return m_outer->read(dest, n, timeoutMs);
        // Without an outer channel the bytes come from the inbox that call() filled. The lock is
        // held throughout except during the wait below, so the inbox and the counters change
        // together.
        std::unique_lock lock(m_mutex);
        // The unit asks for more after it took the whole request: it has done with it.
        if (m_calling && m_taken > 0 && m_inbox.empty())
            conclude();
        // Waits for all n bytes. On a timeout or a stop it hands over what is there, possibly
        // nothing, and the returned count tells the caller how much that is.
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_stopping || m_inbox.size() >= n; });
        const std::size_t got = std::min(n, m_inbox.size());
        std::copy_n(m_inbox.begin(), got, dest);
        m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<std::ptrdiff_t>(got));
        // Counting what was taken lets the next read tell a finished request from one not yet
        // started, since the inbox is empty in both cases.
        m_taken += got;
        return got;
    }

    bool write(const std::uint8_t* data, std::size_t n) override {
        // Works on a copy because the bytes passed in are const and an unreadable slot needs the
        // last one changed.
        std::vector<std::uint8_t> reply(data, data + n);
        std::optional<std::size_t> silentFrom;
        {
            // The lock covers just the fault switches and ends before the outer channel is
            // written, so a slow channel does not hold up a caller that sets a fault.
            std::lock_guard lock(m_mutex);
            silentFrom = m_silentFrom;
            // The exclusive-or with a nonzero value is certain to change the last byte, and it
            // happens after the unit has finished its reply, so the data no longer agrees with its
            // checksum.
            if (unreadable(reply))
                reply.back() ^= 0xA5;
        }
        // The reply belongs to the last request the unit received.
        const CspUnit* csp = m_csp.load();
        // The comparison is strict: with a threshold of 7, the reply to frame 7 still goes out and
        // the one to frame 8 does not.
        const bool silent = silentFrom && csp && csp->frameCount() > *silentFrom;
        // A silenced reply is reported as sent, so the unit sees no link error and carries on.
        if (m_outer)
            return silent || m_outer->write(reply.data(), reply.size());
        std::lock_guard lock(m_mutex);
        // With no call waiting, for instance after its limit ran out, the reply is dropped. A
        // silenced reply still concludes the call, which then returns empty at once instead of
        // waiting for the limit.
        if (m_calling) {
            if (!silent)
                m_reply = std::move(reply);
            conclude();
        }
        return true;
    }

    std::vector<std::uint8_t> call(const std::vector<std::uint8_t>& frame, std::chrono::milliseconds limit) {
        // An empty frame could never count as taken, so read() would not conclude the call and it
        // would last until the limit.
        if (frame.empty())
            return {};
        std::unique_lock lock(m_mutex);
        // Inbox, counters and flags are reset under one lock before the reader is woken, so
        // nothing of an earlier request shows in this one.
        m_inbox.assign(frame.begin(), frame.end());
        m_taken = 0;
        m_reply.clear();
        m_calling = true;
        m_concluded = false;
        m_changed.notify_all();
        // Ends when the unit has replied, when it asks for more after taking the whole request, on
        // a stop, or at the limit. In the cases without a reply the result is empty.
        m_changed.wait_for(lock, limit, [&] { return m_concluded || m_stopping; });
        m_calling = false;
        // Drops what the unit did not take, so that it is not read later as the start of another
        // request.
        m_inbox.clear();
        return std::exchange(m_reply, {});
    }

    void silenceFrom(std::optional<std::size_t> frameCount) {
        std::lock_guard lock(m_mutex);
        m_silentFrom = frameCount;
    }

    void setUnreadable(std::size_t slot, bool on) {
        std::lock_guard lock(m_mutex);
        m_unreadable[slot] = on;
    }

private:
    void conclude() {
        m_concluded = true;
        m_changed.notify_all();
    }

    // A memory read reply that carries a byte of a slot marked unreadable.
    bool unreadable(const std::vector<std::uint8_t>& reply) const {
        // Needs at least seven bytes, because the address is read from bytes 3 and 4 and the data
        // length from byte 5.
        if (reply.size() < 7 || reply[0] != READ_MEMORY)
            return false;
        const std::size_t address = std::size_t(reply[3]) << 8 | reply[4];
        // The end is exclusive, and a reply may touch two slots. Slot 0 covers 526 to 1036 and
        // slot 1 starts at 1037, so 64 bytes from address 1000 end at 1064 and are spoiled if
        // either slot is marked.
        const std::size_t end = address + reply[5];
        for (std::size_t s = 0; s < SLOT_COUNT; ++s)
            if (m_unreadable[s] && address < slotAddress(s) + SLOT_SIZE && end > slotAddress(s))
                return true;
        return false;
    }

    // Not owned. Null selects the hand-over through call().
    Communication::IChannel* m_outer;
    // Atomic because write() reads it without the lock, and the unit already holds the wire before
    // attach() sets it.
    std::atomic<const CspUnit*> m_csp{nullptr};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    // Frame count above which replies are dropped; empty means no silence.
    std::optional<std::size_t> m_silentFrom;
    std::array<bool, SLOT_COUNT> m_unreadable{};
    std::deque<std::uint8_t> m_inbox;
    // Bytes of the current request the unit has taken so far.
    std::size_t m_taken = 0;
    bool m_calling = false;
    bool m_concluded = false;
    std::vector<std::uint8_t> m_reply;
};

Q5Q7Unit::Q5Q7Unit(Communication::IChannel& channel, const Config& config) : Q5Q7Unit(&channel, config) {}

// The order matters: the wire first, then the unit that talks through it, then the link back, and
// last the memory image, which needs the unit.
Q5Q7Unit::Q5Q7Unit(Communication::IChannel* channel, const Config& config)
    : m_config(config), m_wire(std::make_unique<Wire>(channel)) {
    m_config.firstSlot %= SLOT_COUNT;
    CspUnit::Config csp;
    csp.checksumStart = 0;
    csp.swapBytes = true;
    csp.memorySize = MEMORY_SIZE;
    csp.deviceVersion = {config.modelCode, config.generation, config.firmware[0], config.firmware[1]};
    csp.logCount = 0;
    m_csp = std::make_unique<CspUnit>(*m_wire, csp);
    m_wire->attach(m_csp.get());
    writeImage();
}

// Stopping the wire first wakes a read still waiting for bytes, so the unit is not held there when
// it is stopped. The unit is declared after the wire and so is destroyed before it, which keeps
// its reference to the wire valid.
Q5Q7Unit::~Q5Q7Unit() {
    m_wire->stop();
    m_csp->stop();
}

// Starts the ring one slot behind the wanted one, because addLog steps forward before it writes:
// for first slot 0 the index says 14, and (14 + 1) % 15 is 0.
void Q5Q7Unit::writeImage() {
    for (std::size_t s = 0; s < SLOT_COUNT; ++s)
        m_csp->setMemory(slotAddress(s), std::vector<std::uint8_t>(SLOT_SIZE, ERASED));
    for (std::size_t e = 0; e < m_config.pairing.size(); ++e)
        setPairing(e, m_config.pairing[e]);
    setSettings(m_config.settings);
    // An empty ring whose next slot is the first one asked for.
    writeIndex(0, (m_config.firstSlot + SLOT_COUNT - 1) % SLOT_COUNT);
}

void Q5Q7Unit::writeIndex(std::size_t count, std::size_t newest) {
    m_csp->setMemory(MLogbookIndex, {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(newest)});
}

// Both bytes come from one copy of the memory, so count and newest slot belong together.
std::array<std::uint8_t, 2> Q5Q7Unit::index() const {
    const auto memory = m_csp->memory();
    return {memory[MLogbookIndex], memory[MLogbookIndex + 1]};
}

std::size_t Q5Q7Unit::logCount() const {
    return index()[0];
}

std::size_t Q5Q7Unit::newestSlot() const {
    return index()[1];
}

// Counts backwards round the ring: with newest slot 1, log 3 is in slot (1 + 15 - 3) % 15 = 13.
// The newest slot is reduced first because the index byte in memory could hold any value. Whether
// log i exists is left to the caller to check against the count.
std::size_t Q5Q7Unit::slotOfLog(std::size_t i) const {
    const std::size_t newest = newestSlot() % SLOT_COUNT;
    return (newest + SLOT_COUNT - i % SLOT_COUNT) % SLOT_COUNT;
}

std::vector<std::uint8_t> Q5Q7Unit::slot(std::size_t s) const {
    const auto memory = m_csp->memory();
    const auto begin = memory.begin() + slotAddress(s % SLOT_COUNT);
    return {begin, begin + SLOT_SIZE};
}

// Returns the first rule broken, in the order tested. addLog relies on an empty result meaning
// that the log can be encoded without losing anything to narrow bytes.
std::string Q5Q7Unit::checkLog(const SimLog& log, bool oldUnit) {
    if (log.year < 2000 || log.year > 2099)
        return "start year 2000..2099";
    if (log.month < 1 || log.month > 12)
        return "start month 1..12";
    if (log.day < 1 || log.day > 31)
        return "start day 1..31";
    if (log.hour > 23 || log.minute > 59 || log.second > 59)
        return "start time";
    if (log.durationTenths > 9 || log.durationSeconds > 59 || log.durationMinutes > 59)
        return "duration";
    if (log.activityClassTenths > 100)
        return "activity class at most 10";
    if (log.trainingEffectTenths > 50)
        return "training effect at most 5";
    if (log.hrMax > 240 || log.hrAvg > log.hrMax)
        return "average heart rate at most the maximum, the maximum at most 240";
    if (log.distanceSource > 3)
        return "distance source 0..3";
    // An old unit shows its distance source by which sensor field holds a value. With 0 or 0xFFFF
    // in the named field, a reader could not tell the source.
    const bool noSensorValue = log.sensorValue == 0 || log.sensorValue == 0xFFFF;
    if (oldUnit && log.distanceSource != 0 && noSensorValue)
        return "the sensor used has a value";
    // Another value here would make an unused sensor look like a second distance source.
    if (oldUnit && log.unusedSensor != 0 && log.unusedSensor != 0xFFFF)
        return "unused sensors read 0 or 0xFFFF";
    // The hours take one byte: 15360 minutes would be 256 hours and be stored as 0.
    const auto tooLong = [](std::uint16_t minutes) { return minutes / 60 > 255; };
    if (std::any_of(log.limitMinutes.begin(), log.limitMinutes.end(), tooLong) ||
        std::any_of(log.zoneMinutes.begin(), log.zoneMinutes.end(), tooLong))
        return "limit and zone times below 256 hours";
    // Fifty laps fill a slot exactly: 61 + 50 × 9 = 511 bytes. One more would run into the next
    // slot.
    if (log.laps.size() > MAX_LAPS)
        return "at most 50 laps";
    for (const SimLap& lap : log.laps) {
        if (lap.minutes > 59 || lap.seconds > 59 || lap.tenths > 9)
            return "lap time";
        if (lap.hrAvg > 240)
            return "lap heart rate at most 240";
    }
    return {};
}

std::array<std::uint8_t, HEADER_SIZE> Q5Q7Unit::encodeHeader(const SimLog& log, bool oldUnit) {
    // Starts from zeros, so the header bytes that get no value below read 0.
    std::array<std::uint8_t, HEADER_SIZE> h{};
    putLow16(&h[0], log.year);
    h[2] = log.month;
    h[3] = log.day;
    h[4] = log.hour;
    h[5] = log.minute;
    h[6] = log.second;
    h[7] = log.durationHours;
    h[8] = log.durationMinutes;
    h[9] = log.durationSeconds;
    h[10] = log.durationTenths;
    // The cap matters to callers that skip checkLog: 300 laps would otherwise be stored as 44.
    h[11] = static_cast<std::uint8_t>(std::min<std::size_t>(log.laps.size(), 255));
    h[12] = log.activityClassTenths;
    h[13] = oldUnit ? 0 : log.distanceSource;
    h[14] = log.hrAvg;
    h[15] = log.hrMax;
    h[16] = log.trainingEffectTenths;
    putLow16(&h[17], log.energy);
    putLow16(&h[19], log.peakEpoc);
    h[21] = log.hrLimitFlag;
    h[22] = log.hrLimitBelow;
    h[23] = log.hrLimitAbove;
    // The three limit times fill bytes 24 to 29, the zone limits 30 to 33 and the five zone times
    // 34 to 43, right up to the distance at 44.
    for (std::size_t k = 0; k < log.limitMinutes.size(); ++k)
        putTime(&h[24 + 2 * k], log.limitMinutes[k]);
    std::copy(log.hrZones.begin(), log.hrZones.end(), h.begin() + 30);
    for (std::size_t k = 0; k < log.zoneMinutes.size(); ++k)
        putTime(&h[34 + 2 * k], log.zoneMinutes[k]);
    putLow16(&h[44], log.distanceTens);
    putLow16(&h[46], log.avgSpeed256);
    // Bytes 48 and 49 depend on the generation: maximum speed on a new unit, the bike sensor on an
    // old one. The caller must therefore pass the generation the header is meant for.
    if (!oldUnit) {
        putLow16(&h[48], log.maxSpeed256);
        return h;
    }
    // Old units name the distance source by the sensor that has a value: bike, GPS, foot.
    const auto sensor = [&](std::uint8_t source) {
        return log.distanceSource == source ? log.sensorValue : log.unusedSensor;
    };
    // With source 1, the foot value goes to byte 56 while bytes 48 and 52 get the unused value.
    // With source 0 all three get the unused value.
    putLow16(&h[48], sensor(2));
    putLow16(&h[52], sensor(3));
    putLow16(&h[56], sensor(1));
    return h;
}

std::array<std::uint8_t, LAP_SIZE> Q5Q7Unit::encodeLap(const SimLap& lap) {
    std::array<std::uint8_t, LAP_SIZE> b{lap.hours, lap.minutes, lap.seconds, lap.tenths};
    putLow16(&b[4], lap.speed256);
    putLow16(&b[6], lap.distanceTens);
    b[8] = lap.hrAvg;
    return b;
}

bool Q5Q7Unit::addLog(const SimLog& log) {
    if (!checkLog(log, oldUnit()).empty())
        return false;
    // Filling the whole slot first removes the laps of the log being overwritten. With two laps,
    // bytes 0 to 78 are written and 79 to 510 stay erased.
    std::vector<std::uint8_t> bytes(SLOT_SIZE, ERASED);
    const auto header = encodeHeader(log, oldUnit());
    std::copy(header.begin(), header.end(), bytes.begin());
    for (std::size_t k = 0; k < log.laps.size(); ++k) {
        const auto lap = encodeLap(log.laps[k]);
        std::copy(lap.begin(), lap.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(HEADER_SIZE + LAP_SIZE * k));
    }

    // Held from reading the index to storing the copy, so two callers cannot pick the same slot.
    std::lock_guard lock(m_mutex);
    const auto [count, newest] = index();
    // Slot 14 is followed by slot 0. Once the count has reached 15 it stays there, and the slot
    // after the newest is the oldest.
    const std::size_t slot = (newest % SLOT_COUNT + 1) % SLOT_COUNT;
    m_csp->setMemory(slotAddress(slot), bytes);
    // The index last, as a unit commits a finished log.
    writeIndex(std::min<std::size_t>(count + 1u, SLOT_COUNT), slot);
    m_logs[slot] = log;
    // The damage belonged to the log just replaced, so the new one must be readable.
    m_wire->setUnreadable(slot, false);
    return true;
}

// Order and count come from the index in memory, the contents from the copies addLog kept. A log
// damaged by corruptLog is therefore still returned as it was recorded, and a slot that addLog
// never filled is skipped.
std::vector<SimLog> Q5Q7Unit::logs() const {
    std::lock_guard lock(m_mutex);
    std::vector<SimLog> result;
    const std::size_t count = std::min<std::size_t>(logCount(), SLOT_COUNT);
    for (std::size_t i = 0; i < count; ++i)
        if (const auto& log = m_logs[slotOfLog(i)])
            result.push_back(*log);
    return result;
}

// Changes the stored bytes, not the kept copy, and uses values just past each limit, so that one
// rule is broken and the rest of the log stays as it was.
bool Q5Q7Unit::corruptLog(std::size_t i, LogFault fault) {
    std::lock_guard lock(m_mutex);
    if (i >= std::min<std::size_t>(logCount(), SLOT_COUNT))
        return false;
    const std::size_t s = slotOfLog(i);
    const std::uint16_t at = slotAddress(s);
    const std::vector<std::uint8_t> header = slot(s);
    switch (fault) {
    case LogFault::BadStartMonth:
        m_csp->setMemory(at + 2, {13});
        break;
    case LogFault::HrAverageAboveMax: {
        // Bytes 14 and 15 are average and maximum: a maximum of 178 gives 179 and 178. The cap at
        // 254 keeps the added one from wrapping to 0.
        const std::uint8_t max = std::min<std::uint8_t>(header[15], 254);
        m_csp->setMemory(at + 14, {static_cast<std::uint8_t>(max + 1), max});
        break;
    }
    case LogFault::ActivityClassAboveTen:
        m_csp->setMemory(at + 12, {101});
        break;
    case LogFault::TrainingEffectAboveFive:
        m_csp->setMemory(at + 16, {51});
        break;
    case LogFault::BadLapTime:
        // Without laps these bytes are filler that belongs to no lap, so there is nothing to
        // damage.
        if (header[11] == 0)
            return false;
        // The second byte of the first lap is its minutes.
        m_csp->setMemory(lapsAddress(s) + 1, {60});
        break;
    case LogFault::UnreadableSlot:
        // The memory stays intact; the wire spoils replies that overlap the slot until addLog
        // records a new log there.
        m_wire->setUnreadable(s, true);
        break;
    }
    return true;
}

// Writes three separate areas: the block, the heart-rate limits and the zones. The offsets must
// match those in settings(), which reads them back.
void Q5Q7Unit::setSettings(const SimSettings& s) {
    std::vector<std::uint8_t> b(SETTINGS_SIZE);
    putLow16(&b[0], s.weight100);
    b[2] = s.weightUnitFlag;
    putLow16(&b[3], s.height10000);
    b[5] = s.heightUnitFlag;
    putLow16(&b[6], s.activityClass10);
    b[8] = s.q5q7Byte;
    b[9] = s.maxHr;
    b[10] = s.hrUnitFlag;
    std::copy(s.bytes11to14.begin(), s.bytes11to14.end(), b.begin() + 11);
    b[15] = s.gender;
    putLow16(&b[16], s.birthYear);
    b[18] = s.birthMonth;
    b[19] = s.birthDay;
    b[20] = s.byte20;
    m_csp->setMemory(MSettings, b);
    m_csp->setMemory(MHrLimits, {s.hrLowLimit, s.hrHighLimit});
    m_csp->setMemory(MHrZones, {s.hrZones.begin(), s.hrZones.end()});
}

SimSettings Q5Q7Unit::settings() const {
    const auto memory = m_csp->memory();
    // Points into the local copy of the memory, which has to outlive it.
    const std::uint8_t* b = memory.data() + MSettings;
    SimSettings s;
    s.weight100 = low16(&b[0]);
    s.weightUnitFlag = b[2];
    s.height10000 = low16(&b[3]);
    s.heightUnitFlag = b[5];
    s.activityClass10 = low16(&b[6]);
    s.q5q7Byte = b[8];
    s.maxHr = b[9];
    s.hrUnitFlag = b[10];
    std::copy_n(&b[11], 4, s.bytes11to14.begin());
    s.gender = b[15];
    s.birthYear = low16(&b[16]);
    s.birthMonth = b[18];
    s.birthDay = b[19];
    s.byte20 = b[20];
    s.hrLowLimit = memory[MHrLimits];
    s.hrHighLimit = memory[MHrLimits + 1];
    std::copy_n(memory.begin() + MHrZones, 4, s.hrZones.begin());
    return s;
}

void Q5Q7Unit::setPairing(std::size_t entry, const SimPairing& pairing) {
    // An entry past the table would overwrite the settings: entry 4 would take bytes 166 to 169,
    // and the settings start at 167.
    if (entry >= PAIRING_SIZE / 4)
        return;
    const auto b = pairingBytes(pairing);
    m_csp->setMemory(static_cast<std::uint32_t>(MPairingData + 4 * entry), {b.begin(), b.end()});
}

std::string Q5Q7Unit::modelName(std::uint8_t modelCode) {
    switch (modelCode) {
    case Q5_MODEL:
        return "q5";
    case Q7_MODEL:
        return "q7";
    case 0:
    case 255:
        return "Test";
    default:
        return "Unknown";
    }
}

// Type and version come from the configuration, but serial number and belts are read from the
// pairing table in memory, so a later setPairing changes them.
SimIdentity Q5Q7Unit::identity() const {
    const auto memory = m_csp->memory();
    const std::uint8_t* table = memory.data() + MPairingData;
    SimIdentity id;
    id.deviceType = m_config.modelCode;
    id.modelName = modelName(m_config.modelCode);
    id.version = {m_config.generation, m_config.firmware[0], m_config.firmware[1]};
    // The serial number is the identifier of entry 0: 4D 2A gives 19754.
    id.serial = std::uint32_t(table[0]) << 8 | table[1];
    for (std::size_t e = 0; e < PAIRING_SIZE / 4; ++e) {
        const std::uint8_t* p = table + 4 * e;
        if (p[3] == PAIRED_HR_BELT)
            id.belts.push_back({static_cast<std::uint16_t>(p[0] << 8 | p[1]), p[2], p[3]});
    }
    return id;
}

void Q5Q7Unit::silenceAfter(std::size_t k) {
    // The threshold is counted from the frames received so far: after 5 frames, k = 2 sets it to
    // 7, so frames 6 and 7 are still answered.
    m_wire->silenceFrom(m_csp->frameCount() + k);
}

void Q5Q7Unit::endSilence() {
    m_wire->silenceFrom(std::nullopt);
}

std::vector<std::uint8_t> Q5Q7Unit::call(const std::vector<std::uint8_t>& frame,
                                         std::chrono::milliseconds limit) {
    // Meant for a unit without a channel; with one, the wire does not look at the inbox and the
    // call would wait for its limit.
    return m_wire->call(frame, limit);
}

Q5Q7AntUnit::Q5Q7AntUnit(const Q5Q7Unit::Config& config) : m_unit(nullptr, config) {}

std::vector<std::uint8_t> Q5Q7AntUnit::onRequest(const std::vector<std::uint8_t>& payload) {
    // The radio pads the request to whole packets; the frame's length says where it ends.
    std::size_t size = payload.size();
    // A length field of 3 means 4 + 3 = 7 bytes, so an eighth is padding and is cut. Left in, it
    // would keep the inbox from running empty when the request was taken. The minimum guards
    // against a length that claims more than arrived.
    if (size >= 3)
        size = std::min(size, 4 + (std::size_t(payload[1]) << 8 | payload[2]));
    return m_unit.call({payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(size)},
                       m_limit.load());
}

// Every value follows from k alone, so a test can build the same log again for comparison. The
// activity class, 10 + 5k tenths, reaches its limit of 100 at k = 18; checkLog refuses the log for
// k = 19.
SimLog seriesLog(unsigned k, unsigned firstYear, bool oldUnit) {
    SimLog log;
    log.year = static_cast<std::uint16_t>(firstYear + k);
    log.month = static_cast<std::uint8_t>(1 + k % 12);
    log.day = static_cast<std::uint8_t>(1 + k);
    log.hour = static_cast<std::uint8_t>(k);
    log.durationHours = static_cast<std::uint8_t>(k % 4);
    log.durationTenths = static_cast<std::uint8_t>(k % 10);
    log.activityClassTenths = static_cast<std::uint8_t>(10 + 5 * k);
    log.distanceSource = static_cast<std::uint8_t>(k % 4);
    log.hrAvg = static_cast<std::uint8_t>(100 + k);
    log.hrMax = static_cast<std::uint8_t>(150 + k);
    log.trainingEffectTenths = static_cast<std::uint8_t>(k * 7 % 55); // some above 5.0
    log.energy = static_cast<std::uint16_t>(k % 6 == 0 ? 0 : 300 + 17 * k);
    // Every fifth log has no peak value, which covers the case delivered as 0.
    log.peakEpoc = k % 5 == 0 ? 0xFFFF : static_cast<std::uint16_t>(40 + k);
    log.limitMinutes = {static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(50 * k + 1), 7};
    log.zoneMinutes = {static_cast<std::uint16_t>(k), 12, static_cast<std::uint16_t>(200 + k), 18, 7};
    log.distanceTens = static_cast<std::uint16_t>(1000 * k + 7);
    log.avgSpeed256 = static_cast<std::uint16_t>(0x0400 + k);
    log.maxSpeed256 = static_cast<std::uint16_t>(0x1000 + k);
    log.sensorValue = static_cast<std::uint16_t>(0x0100 + k);
    if (oldUnit && log.distanceSource == 0)
        log.sensorValue = 0;
    // Every fourth log, from k = 0 on, fills its slot with 50 laps; the others have one to three.
    const unsigned laps = k % 4 == 0 ? 50 : k % 4;
    // The second lap stores 7000 + k tens of metres, so its distance of 70000 metres or more fits
    // 16 bits as stored but not once converted to metres.
    for (unsigned n = 0; n < laps; ++n)
        log.laps.push_back({static_cast<std::uint8_t>(n % 3), static_cast<std::uint8_t>((n + k) % 60),
                            static_cast<std::uint8_t>(n % 60), static_cast<std::uint8_t>(n % 10),
                            static_cast<std::uint16_t>(0x0300 + n),
                            static_cast<std::uint16_t>(n == 1 ? 7000 + k : k * 100 + n),
                            static_cast<std::uint8_t>(90 + n)});
    return log;
}

} // namespace Norvak::Sim
