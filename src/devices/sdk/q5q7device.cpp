/*
 * Drives a wrist unit by reading fixed addresses of its memory into m_memory and turning the raw
 * bytes into the program's records. The constructor runs open, which fetches the identity, the log
 * index and the pairing table. Settings, log headers and laps are read on first request and then
 * answered from the cache. getLog builds on getLogHeader, which brings the lap count and the first
 * laps, and both locate a log through the index read at open. A Q5Q7DeviceAbs object chosen at
 * open completes each header for the hardware generation.
 */
#include "devices/sdk/q5q7device.h"

#include "devices/protocol/vrexmanager.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cstring>

namespace Norvak {

namespace {

// One driver at a time talks to the unit; the ANT link carries one conversation.
int g_instances = 0;

// Low byte first: the bytes 2C 01 (hex) give 300. The serial and the pairing numbers in open are
// stored high byte first and must not go through here.
std::uint16_t low16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

void putLow16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

// An (hours, minutes) pair in seconds. The unit counts up to 255 hours, the record's field
// only to 65,535 s; a longer time stops at the top rather than wrapping to a short one.
std::uint16_t pairSeconds(const std::uint8_t* at) {
    // 18 h 12 min gives 65,520 s and fits; 18 h 13 min would be 65,580 s and becomes 65,535. The u
    // suffixes give both arguments of std::min the same type.
    return static_cast<std::uint16_t>(std::min(at[0] * 3600u + at[1] * 60u, 0xFFFFu));
}

// Logs the line under the name of the image field, as the unit's other checks do.
bool epocKnown(std::uint16_t epoc) {
    // verifyFailed runs only for 0xFFFF, so a known value leaves no line.
    return epoc != 0xFFFF ||
           verifyFailed("Q5Q7memory.logs[index]->header.epoc != 0xffff", __FILE__, __LINE__);
}

bool sensorUsed(const std::uint8_t* at) {
    const std::uint16_t v = low16(at);
    return v != 0 && v != 0xFFFF;
}

// Truncated towards zero into 16 bits, as the unit keeps these values.
std::uint16_t scaled16(double value, double factor) {
    // The 64-bit step keeps the conversion defined for values beyond 16 bits, which then wrap: 700
    // at factor 100 is 70,000 and ends as 4,464.
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(value * factor));
}

// Without a manager suspendChannel stays empty, which the destructor tests for. With one, the
// callback holds a bare pointer, so the manager has to outlive the driver.
Q5Q7Link managerLink() {
    Q5Q7Link link;
    VrexManager* manager = SwToolkit::TSingleton<VrexManager>::instance();
    // Static because the link carries only a pointer to it, used long after this function has
    // returned.
    static Communication::NullChannel nowhere;
    link.channel = manager ? manager->channel() : &nowhere;
    if (manager) {
        link.portInfo = manager->portInfo();
        link.suspendChannel = [manager] { manager->suspendChannel(); };
    }
    return link;
}

} // namespace

// Completes a log header with what the two hardware generations store differently.
class Q5Q7DeviceAbs {
public:
    // Virtual because m_variant deletes the object through this base class.
    virtual ~Q5Q7DeviceAbs() = default;
    virtual void completeHeader(TrDeviceLogHeader& header, const std::uint8_t* raw) const = 0;
};

class Q5Q7DeviceOld final : public Q5Q7DeviceAbs {
public:
    void completeHeader(TrDeviceLogHeader& header, const std::uint8_t* raw) const override {
        // The order is the precedence: with the pairs at 48 and 52 both in use and the one at 56
        // zero, the source is 2. maxSpeed is left as the caller's record had it.
        if (sensorUsed(raw + 56))
            header.distanceSource = 1;
        else if (sensorUsed(raw + 48))
            header.distanceSource = 2;
        else if (sensorUsed(raw + 52))
            header.distanceSource = 3;
        else
            header.distanceSource = 0;
    }
};

// Here the header names the source itself, and the pair at 48, a sign of use in the other layout,
// is a speed in steps of 1/256: 2,688 gives 10.5. The wrong variant would misread both.
class Q5Q7DeviceNew final : public Q5Q7DeviceAbs {
public:
    void completeHeader(TrDeviceLogHeader& header, const std::uint8_t* raw) const override {
        header.distanceSource = raw[13];
        header.maxSpeed = low16(raw + 48) / 256.0;
    }
};

namespace {

// The waits the receiver manager holds for the drivers on its link.
Q5Q7DeviceSettings managerSettings() {
    Q5Q7DeviceSettings settings;
    if (VrexManager* manager = SwToolkit::TSingleton<VrexManager>::instance()) {
        settings.openTimeoutMs = manager->settings().unitOpenTimeoutMs;
        settings.replyTimeoutMs = manager->settings().unitReplyTimeoutMs;
        settings.retries = manager->settings().unitRetries;
    }
    return settings;
}

} // namespace

Q5Q7Device::Q5Q7Device() : Q5Q7Device(managerLink(), managerSettings()) {}

// A refusal in open does not throw; it leaves an object without logs.
Q5Q7Device::Q5Q7Device(const Q5Q7Link& link, const Q5Q7DeviceSettings& settings)
    : m_protocol(link.channel, READ_CHUNK, READ_CHUNK, true, 0, settings.retries, settings.openTimeoutMs),
      m_suspendChannel(link.suspendChannel) {
    open(link, settings);
}

void Q5Q7Device::open(const Q5Q7Link& link, const Q5Q7DeviceSettings& settings) {
    // Counted before the test because the destructor lowers the count for a refused driver too.
    if (++g_instances > 1) {
        setLastError(TR_ERR_NO_DEVICE);
        return;
    }
    m_memory = Memory{};
    m_protocol.setTimeout(settings.replyTimeoutMs);

    unsigned char devInfo[4] = {};
    unsigned char di[16] = {};
    // Each step runs only if the one before succeeded, so a silent unit costs the waits and tries
    // of one command, not of three.
    m_connected = VERIFY(m_protocol.command(Communication::CspProtocol::GET_DEVICEVERSION, nullptr, 0,
                                            devInfo, sizeof(devInfo)));
    // The index names the logs to read and, as it changes with every log the
    // unit records, tells this unit from another one later (checkDevice).
    m_connected = m_connected && VERIFY(m_protocol.readFrom(m_memory.index.data(), MLogbookIndex, 2));
    m_connected = m_connected && VERIFY(m_protocol.readFrom((unsigned char*)di, MPairingData, sizeof(di)));
    if (!m_connected) {
        setLastError(TR_ERR_NO_DEVICE);
        DebugTrace() << "Q5/Q7 not found on AntChannel\n";
        return;
    }

    TrDeviceInfo& info = m_memory.info;
    info.deviceType = devInfo[0];
    const char* model = "Unknown";
    if (devInfo[0] == 23)
        model = "q5";
    else if (devInfo[0] == 24)
        model = "q7";
    else if (devInfo[0] == 0 || devInfo[0] == 255)
        model = "Test";
    // Copies one byte less than the field holds; the last one is still zero from the reset of
    // m_memory above and ends the text.
    std::strncpy(info.modelName, model, sizeof(info.modelName) - 1);

    // Byte 1 selects the generation. For an unknown one the function leaves before any log entry
    // exists, so getLogHeader refuses every index before it could use the null m_variant.
    // m_connected stays true, and the destructor still rests the channel.
    if (devInfo[1] == 2) {
        m_variant = std::make_unique<Q5Q7DeviceNew>();
    } else if (devInfo[1] == 1) {
        m_variant = std::make_unique<Q5Q7DeviceOld>();
    } else {
        setLastError(TR_ERR_NO_DEVICE);
        DebugTrace() << "Device version not supported";
        return;
    }

    info.portNumber = static_cast<std::uint8_t>(link.portInfo.m_portNumber & 0xFF);
    std::strncpy(info.portName, link.portInfo.m_friendlyName.c_str(), 49);
    info.portName[49] = '\0';
    std::copy(devInfo + 1, devInfo + 4, info.version);
    info.cspVersion = 1;
    // High byte first: 12 34 (hex) gives 4,660. The same two bytes open the first pairing entry
    // below.
    info.serial = std::uint32_t(di[0]) << 8 | di[1];

    for (unsigned e = 0; e < 4; ++e) {
        const unsigned char* entry = di + 4 * e;
        // An index for getVrex counts the kept entries, not the places in the table. The bytes 12
        // 34 05 02 (hex) are kept as 2, 5 and 0x1234.
        if (entry[3] == 2)
            m_memory.vrex.push_back({2, entry[2], static_cast<std::uint16_t>(entry[0] << 8 | entry[1])});
    }

    // A count or slot outside the ring would send reads past the logbook.
    if (!indexValid())
        return;
    // Empty entries, newest log first; getLogHeader and getLog fill them on demand.
    for (unsigned i = 0; i < m_memory.index[0]; ++i)
        m_memory.logs.push_back(std::make_shared<log>());
}

// Defined in this file because deleting m_variant needs the complete Q5Q7DeviceAbs. Clearing the
// logs ends every TrLog that getLog handed out.
Q5Q7Device::~Q5Q7Device() {
    m_memory.logs.clear();
    --g_instances;
    m_variant.reset();
    // Destroying a refused second driver must not rest the channel the first one is using, hence
    // the count and m_connected.
    if (g_instances == 0 && m_connected && m_suspendChannel)
        m_suspendChannel();
}

bool Q5Q7Device::indexValid() const {
    // A full ring has a count of 15 while its slots end at 14, hence the two comparisons. A zeroed
    // index passes and means no logs.
    return VERIFY(m_memory.index[0] <= SLOT_COUNT) && VERIFY(m_memory.index[1] < SLOT_COUNT);
}

unsigned Q5Q7Device::slotOf(unsigned newest, unsigned i) {
    // Signed, so that stepping back past slot 0 shows as negative: newest 2 and log 4 give -2,
    // which becomes slot 13. One turn is enough because both values are below 15.
    const int slot = static_cast<int>(newest) - static_cast<int>(i);
    return static_cast<unsigned>(slot < 0 ? slot + static_cast<int>(SLOT_COUNT) : slot);
}

bool Q5Q7Device::getSettings(TrDeviceSettings& s) {
    // Later calls cost no traffic, and do not notice a change made on the unit meanwhile.
    if (!m_memory.settingsRead) {
        // The limits and the zones lie three bytes apart: one read brings both.
        std::array<std::uint8_t, HR_LIMITS_AND_ZONES_SIZE> limitsAndZones{};
        if (!VERIFY(m_protocol.readFrom(m_memory.settings.data(), MSettings, 21)) ||
            !VERIFY(m_protocol.readFrom(limitsAndZones.data(), MHrLimits, HR_LIMITS_AND_ZONES_SIZE))) {
            setLastError(TR_ERR_READ_FAILED);
            return false;
        }
        std::copy_n(limitsAndZones.begin(), m_memory.hrLimits.size(), m_memory.hrLimits.begin());
        // Of the seven bytes read, 0 and 1 are the limits and 3 to 6 the zones.
        std::copy_n(limitsAndZones.begin() + (MHrZones - MHrLimits), m_memory.hrZones.size(),
                    m_memory.hrZones.begin());
        // Set only after both reads, so a failed one is repeated on the next call.
        m_memory.settingsRead = true;
    }
    const std::uint8_t* b = m_memory.settings.data();
    // 7,250 gives a weight of 72.5; a height of 18,000 gives 1.8. The unit flags are inverted, 0
    // in memory being 1 in the record. Fields not assigned here keep what the caller's record
    // held.
    s.weight = low16(b) * 0.01;
    s.weightUnit = b[2] == 0 ? 1 : 0;
    s.height = low16(b + 3) * 0.0001;
    s.heightUnit = b[5] == 0 ? 1 : 0;
    s.activityClass = low16(b + 6) * 0.1;
    s.q5q7Byte = b[8];
    s.maxHr = b[9];
    s.hrUnit = b[10] == 0 ? 1 : 0;
    s.gender = b[15] == 2 ? 1 : 0;
    s.birthYear = low16(b + 16);
    s.birthMonth = b[18];
    s.birthDay = b[19];
    s.hrLowLimit = m_memory.hrLimits[0];
    s.hrHighLimit = m_memory.hrLimits[1];
    s.hrZone1 = m_memory.hrZones[0];
    s.hrZone2 = m_memory.hrZones[1];
    s.hrZone3 = m_memory.hrZones[2];
    s.hrZone4 = m_memory.hrZones[3];
    return true;
}

bool Q5Q7Device::setSettings(const TrDeviceSettings& s) {
    std::uint8_t* b = m_memory.settings.data();
    putLow16(b, scaled16(s.weight, 100));
    b[2] = s.weightUnit == 1 ? 0 : 1;
    putLow16(b + 3, scaled16(s.height, 10000));
    b[5] = s.heightUnit == 1 ? 0 : 1;
    putLow16(b + 6, scaled16(s.activityClass, 10));
    b[8] = s.q5q7Byte;
    b[9] = s.maxHr;
    b[10] = s.hrUnit == 1 ? 0 : 1;
    // The unit marks a male owner with 2; any other byte it holds is kept as read, and a
    // change to female is written as the record's 0.
    if (s.gender == 1)
        b[15] = 2;
    else if (b[15] == 2)
        b[15] = 0;
    putLow16(b + 16, s.birthYear);
    b[18] = s.birthMonth;
    b[19] = s.birthDay;
    m_memory.hrLimits = {s.hrLowLimit, s.hrHighLimit};
    m_memory.hrZones = {s.hrZone1, s.hrZone2, s.hrZone3, s.hrZone4};
    // The limits and zones are read together but written apart, so the byte between them, at 77,
    // is not overwritten. The first failure ends the sequence, with the earlier blocks already
    // written.
    if (!VERIFY(m_protocol.writeTo(MSettings, m_memory.settings.data(), 21)) ||
        !VERIFY(m_protocol.writeTo(MHrLimits, m_memory.hrLimits.data(), 2)) ||
        !VERIFY(m_protocol.writeTo(MHrZones, m_memory.hrZones.data(), 4))) {
        setLastError(TR_ERR_WRITE_FAILED);
        return false;
    }
    m_memory.settingsRead = true;
    return true;
}

// The count dates from open; logs recorded since then do not show.
unsigned Q5Q7Device::getLogCount() {
    if (!indexValid()) {
        setLastError(TR_ERR_INVALID_DATA);
        return 0;
    }
    return m_memory.index[0];
}

bool Q5Q7Device::getLogHeader(TrDeviceLogHeader& h, unsigned index) {
    if (!indexValid()) {
        setLastError(TR_ERR_INVALID_DATA);
        return false;
    }
    // Tested against the entries rather than the count, since open may have stopped before
    // creating them.
    if (!VERIFY(index < m_memory.logs.size())) {
        setLastError(TR_ERR_BAD_ARGUMENT);
        return false;
    }
    log& entry = *m_memory.logs[index];
    if (!entry.headerRead) {
        // The header with the first laps behind it in one read; the slot is
        // longer than a chunk, so the read stays inside it.
        static_assert(READ_CHUNK <= SLOT_SIZE);
        // Log 4 with the newest in slot 2 lies in slot 13, at 526 + 511 * 13 = 7,169.
        const std::uint32_t address = FIRST_SLOT + SLOT_SIZE * slotOf(m_memory.index[1], index);
        std::array<std::uint8_t, READ_CHUNK> first{};
        if (!VERIFY(m_protocol.readFrom(first.data(), address, READ_CHUNK))) {
            setLastError(TR_ERR_READ_FAILED);
            return false;
        }
        std::copy_n(first.begin(), HEADER_SIZE, entry.header.begin());
        std::copy_n(first.begin() + HEADER_SIZE, LAPS_AHEAD_SIZE, entry.lapsAhead.begin());
        // 61 header bytes and 50 laps of 9 bytes fill the 511-byte slot exactly; a larger count
        // would send getLog into the next slot.
        entry.header[11] = std::min<std::uint8_t>(entry.header[11], MAX_LAPS);
        entry.headerRead = true;
    }
    const std::uint8_t* r = entry.header.data();
    h.year = low16(r);
    h.month = r[2];
    h.day = r[3];
    h.hour = r[4];
    h.minute = r[5];
    h.second = r[6];
    h.durationHours = r[7];
    h.durationMinutes = r[8];
    h.durationSeconds = r[9];
    h.durationTenths = r[10];
    h.hrAvg = r[14];
    h.hrMax = r[15];
    h.trainingEffect = r[16] * 0.1;
    h.energyConsumption = low16(r + 17);
    // 0xFFFF: the unit kept no peak EPOC for this log.
    const std::uint16_t epoc = low16(r + 19);
    // An unknown value is logged and given as 0; the header still succeeds.
    h.peakEpoc = epocKnown(epoc) ? epoc : 0;
    h.activityClass = r[12] * 0.1;
    h.hrLimitFlag = r[21];
    h.hrLimitBelow = r[22];
    h.hrLimitAbove = r[23];
    h.hrLimitBelowTime = pairSeconds(r + 24);
    h.hrLimitInTime = pairSeconds(r + 26);
    h.hrLimitAboveTime = pairSeconds(r + 28);
    h.hrZone1 = r[30];
    h.hrZone2 = r[31];
    h.hrZone3 = r[32];
    h.hrZoneAbove = r[33];
    h.hrZoneBelowTime = pairSeconds(r + 34);
    h.hrZone1Time = pairSeconds(r + 36);
    h.hrZone2Time = pairSeconds(r + 38);
    h.hrZone3Time = pairSeconds(r + 40);
    h.hrZoneAboveTime = pairSeconds(r + 42);
    // Stored in tens: 523 gives 5,230.
    h.distance = low16(r + 44) * 10u;
    h.avgSpeed = low16(r + 46) / 256.0;
    m_variant->completeHeader(h, r);
    return true;
}

TrLog* Q5Q7Device::getLog(unsigned index) {
    if (!indexValid()) {
        setLastError(TR_ERR_INVALID_DATA);
        return nullptr;
    }
    if (!VERIFY(index < m_memory.logs.size())) {
        setLastError(TR_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    log& entry = *m_memory.logs[index];
    if (!entry.lapsRead) {
        entry.imp = std::make_shared<TrLogImp>();
        // Has to run first: it fills entry.header and entry.lapsAhead, used below, and sets the
        // error itself when it fails.
        if (!getLogHeader(entry.imp->header, index))
            return nullptr;
        const unsigned count = entry.header[11];
        std::vector<std::uint8_t> raw(count * LAP_SIZE);
        // The first laps came with the header; only the rest is read now.
        const std::size_t ahead = std::min(raw.size(), LAPS_AHEAD_SIZE);
        std::copy_n(entry.lapsAhead.begin(), ahead, raw.begin());
        const std::uint32_t address = FIRST_SLOT + SLOT_SIZE * slotOf(m_memory.index[1], index) + READ_CHUNK;
        const auto rest = static_cast<std::uint32_t>(raw.size() - ahead);
        if (rest > 0 && !VERIFY(m_protocol.readFrom(raw.data() + ahead, address, rest))) {
            setLastError(TR_ERR_READ_FAILED);
            return nullptr;
        }
        entry.laps.clear();
        entry.imp->laps.clear();
        for (unsigned k = 0; k < count; ++k) {
            TLogbookLap lap;
            std::copy_n(raw.begin() + k * LAP_SIZE, LAP_SIZE, lap.begin());
            entry.laps.push_back(lap);
            TrDeviceLap out{};
            out.hour = lap[0];
            out.minute = lap[1];
            out.second = lap[2];
            out.tenth = lap[3];
            out.hrAvg = lap[8];
            out.speedAvg = low16(&lap[4]) / 256.0;
            // Up to 655,350 m: the whole distance in 32 bits, word3 keeps its low 16 bits.
            const std::uint32_t distance = low16(&lap[6]) * 10u;
            out.distance = distance;
            // A distance of 70,000 leaves 4,464 here, while out.distance keeps it whole.
            out.sample.word3 = static_cast<std::uint16_t>(distance & 0xFFFF);
            entry.imp->laps.push_back(out);
        }
        // Set only once every lap is converted, so a failed read starts over on the next call;
        // after success the same pointer is returned each time.
        entry.lapsRead = true;
        // The TrLog is given a bare pointer, so the entry keeps imp alive beside it.
        entry.trLog = std::make_shared<TrLog>(entry.imp.get());
    }
    return entry.trLog.get();
}

// Answers from what open stored, without asking the unit, so the result says nothing about whether
// it is still there.
bool Q5Q7Device::getDevice(TrDeviceInfo& device) {
    device = m_memory.info;
    return true;
}

bool Q5Q7Device::checkDevice() {
    std::array<std::uint8_t, 2> now{};
    if (!VERIFY(m_protocol.readFrom(now.data(), MLogbookIndex, 2))) {
        setLastError(TR_ERR_NO_DEVICE);
        return false;
    }
    // The stored index is not updated: once the unit has recorded another log this fails with
    // TR_ERR_OTHER_DEVICE, and a new driver is needed to see the new log.
    if (now == m_memory.index)
        return true;
    setLastError(TR_ERR_OTHER_DEVICE);
    return false;
}

unsigned Q5Q7Device::getVrexCount() {
    return static_cast<unsigned>(m_memory.vrex.size());
}

bool Q5Q7Device::getVrex(TrDeviceVrex& vrex, unsigned index) {
    if (!VERIFY(index < m_memory.vrex.size())) {
        setLastError(TR_ERR_BAD_ARGUMENT);
        return false;
    }
    vrex = m_memory.vrex[index];
    return true;
}

// Points into this object, so it is valid only while the driver lives and must not be deleted.
Communication::TCspProtocol<unsigned char>* Q5Q7Device::protocol() {
    return &m_protocol;
}

} // namespace Norvak
