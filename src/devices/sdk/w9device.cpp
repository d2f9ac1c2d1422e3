/*
 * Drives a unit on a serial port by reading and writing fixed areas of its memory through the
 * protocol object. The constructor sets up the port and calls open, which looks for a port by
 * friendly name, reads the unit's identity and picks the variant that supplies name and version.
 * Settings, history and weather are read once, after checkDevice has confirmed the unit, and later
 * calls answer from the stored copy. A settings write updates that copy, while a history reset
 * discards it so that the next call reads again. Failed exchanges return false and leave a code in
 * the last error.
 */
#include "devices/sdk/w9device.h"

#include "devices/serial/portenumeration.h"
#include "toolkit/datetime.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cstring>

namespace Norvak {

namespace {

// The unit talks at 9600 baud in chunks of 50 bytes, addresses low byte first,
// with the command and length bytes outside the checksum.
constexpr std::int32_t BAUD_RATE = 9600;
constexpr std::uint32_t CHUNK = 50;
constexpr std::uint32_t CHECKSUM_START = 3;
// The protocol's own time-out; the driver raises it before the first exchange.
constexpr std::uint32_t INITIAL_TIMEOUT_MS = 1000;
constexpr std::uint8_t XON = 0x11;
constexpr std::uint8_t XOFF = 0x13;

std::string toUpperAscii(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Reads four bytes, low byte first: 01 02 00 00 gives 513. Each byte is widened before its shift,
// so a high top byte does not run into the sign bit of an int.
std::uint32_t low32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// The unit's date byte for a year: years after 2000, 0 for any year it cannot hold.
std::uint8_t unitYear(int year) {
    // 2024 gives 24, while 1999 and 2100 both give 0, which getHistory would show as the year
    // 2000.
    const int y = year - 2000;
    return static_cast<std::uint8_t>(y >= 0 && y <= 99 ? y : 0);
}

} // namespace

// What the models and generations tell apart: the name and how much of the
// version the unit reports.
class W9DevAbs {
public:
    // Virtual because the variants are deleted through a pointer to this base.
    virtual ~W9DevAbs() = default;
    virtual const char* modelName() const = 0;
    virtual std::array<std::uint8_t, 3> version(const W9Device::DevInfo& devInfo) const = 0;
};

namespace {

// The first generation reports only its major version.
class W9FirstGeneration : public W9DevAbs {
public:
    std::array<std::uint8_t, 3> version(const W9Device::DevInfo& devInfo) const override {
        return {devInfo[1], 0, 0};
    }
};

class W9SecondGeneration : public W9DevAbs {
public:
    std::array<std::uint8_t, 3> version(const W9Device::DevInfo& devInfo) const override {
        // The third byte stays 0 because this generation supplies only two version numbers.
        return {devInfo[1], devInfo[2], 0};
    }
};

class W9_1_Imp final : public W9FirstGeneration {
public:
    const char* modelName() const override { return "W9"; }
};
class Z9UD_1_Imp final : public W9FirstGeneration {
public:
    const char* modelName() const override { return "Z9UD"; }
};
class V9_1_Imp final : public W9FirstGeneration {
public:
    const char* modelName() const override { return "V9"; }
};
class W9_2_Imp final : public W9SecondGeneration {
public:
    const char* modelName() const override { return "W9"; }
};
class Z9UD_2_Imp final : public W9SecondGeneration {
public:
    const char* modelName() const override { return "Z9UD"; }
};
class V9_2_Imp final : public W9SecondGeneration {
public:
    const char* modelName() const override { return "V9"; }
};

// Null for a model code no variant serves.
std::unique_ptr<W9DevAbs> createVariant(std::uint8_t modelCode) {
    // Codes 1 to 3 are the first generation and 4 to 6 the second, with the same three names in
    // the same order. Code 5, for example, gives "Z9UD" with two version bytes.
    switch (modelCode) {
    case 1:
        return std::make_unique<W9_1_Imp>();
    case 2:
        return std::make_unique<Z9UD_1_Imp>();
    case 3:
        return std::make_unique<V9_1_Imp>();
    case 4:
        return std::make_unique<W9_2_Imp>();
    case 5:
        return std::make_unique<Z9UD_2_Imp>();
    case 6:
        return std::make_unique<V9_2_Imp>();
    default:
        return nullptr;
    }
}

// The record fields setSettings writes, with the unit's byte each goes to.
struct SettingsField {
    // Pointers to members let one loop copy the fields although the two structures order them
    // differently by name and type.
    std::uint8_t TrDeviceSettings::*record;
    std::uint8_t W9Device::W9Settings::*unit;
    // The text handed to verifyFailed when the record's field is 0xFF.
    const char* unsetRule;
};

// A field missing here is not changed by setSettings. The tones are left out on purpose, although
// getSettings reports them.
constexpr SettingsField WRITTEN_FIELDS[] = {
    {&TrDeviceSettings::altitudeUnit, &W9Device::W9Settings::altitudeUnit, "settings.altitudeUnit != 0xff"},
    {&TrDeviceSettings::clockMode, &W9Device::W9Settings::clockMode, "settings.clockMode != 0xff"},
    {&TrDeviceSettings::dateMode, &W9Device::W9Settings::dateMode, "settings.dateMode != 0xff"},
    {&TrDeviceSettings::icons, &W9Device::W9Settings::icons, "settings.icons != 0xff"},
    {&TrDeviceSettings::lights, &W9Device::W9Settings::lights, "settings.lights != 0xff"},
    {&TrDeviceSettings::pressureUnit, &W9Device::W9Settings::pressureUnit, "settings.pressureUnit != 0xff"},
    {&TrDeviceSettings::slopeUnit, &W9Device::W9Settings::slopeUnit, "settings.slopeUnit != 0xff"},
    {&TrDeviceSettings::temperatureUnit, &W9Device::W9Settings::temperatureUnit,
     "settings.temperatureUnit != 0xff"},
    {&TrDeviceSettings::verticalSpeedUnit, &W9Device::W9Settings::verticalSpeedUnit,
     "settings.verticalSpeedUnit != 0xff"},
};

} // namespace

// The caller must supply at least 18 bytes, as the last one read is b[17]. Multi-byte values come
// low byte first, so 34 12 at b[3] gives 0x1234. The bytes at 13 and 14 are not used. Years stay
// as the unit's single byte here; getHistory adds the 2000.
W9Device::HistoryData W9Device::HistoryData::decode(const std::uint8_t* b) {
    HistoryData h{};
    h.highestYear = b[0];
    h.highestMonth = b[1];
    h.highestDay = b[2];
    h.value = static_cast<std::uint16_t>(b[3] | b[4] << 8);
    h.values[0] = low32(b + 5);
    h.values[1] = low32(b + 9);
    h.ResYear = b[15];
    h.resetMonth = b[16];
    h.resetDay = b[17];
    return h;
}

W9Device::W9Device(const char* portNames, const W9DeviceSettings& settings)
    : m_protocol(&m_port, CHUNK, CHUNK, false, CHECKSUM_START, settings.retries, INITIAL_TIMEOUT_MS) {
    m_port.configure(BAUD_RATE, 8, Communication::CommPort::ParNone, Communication::CommPort::Stop1);
    m_port.setHandshake(Communication::CommPort::HandShakeOff, false, XON, XOFF);
    // Set before open, because open leaves the code alone when no port name matches, and the
    // factory would take a driver without an error for an opened one.
    setLastError(TR_ERR_NO_DEVICE);
    m_protocol.setTimeout(settings.replyTimeoutMs);
    open(portNames);
}

W9Device::~W9Device() {
    m_logs.clear();
    m_variant.reset();
}

// Splits the list at ";" into upper-case names, dropping empty pieces but keeping blanks. A null
// or empty list falls back to the default name, whereas a list of nothing but ";" gives no names,
// and open then tries no port.
std::vector<std::string> W9Device::portNameList(const char* portNames) {
    const std::string list = toUpperAscii(portNames && *portNames ? portNames : DEFAULT_PORT_NAME);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        // An empty piece would be found in every name.
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// A plain substring search, so "COMMUNICATIONS PORT" is found in "COMMUNICATIONS PORT (COM1)".
// Case counts here; both arguments must already be in upper case.
bool W9Device::nameMatches(const std::string& friendlyName, const std::string& name) {
    return !name.empty() && friendlyName.find(name) != std::string::npos;
}

// Each byte supplies two decimal digits: 12, 34, 56, 78 gives 12345678. Even four bytes of 255
// stay within 32 bits.
std::uint32_t W9Device::serialOf(const DevInfo& devInfo) {
    return devInfo[3] * 1000000u + devInfo[4] * 10000u + devInfo[5] * 100u + devInfo[6];
}

// Byte 0 is the model code, bytes 1 and 2 the version and bytes 3 to 6 the serial number. The last
// error is left to the callers, which choose the code.
bool W9Device::readDevInfo(DevInfo& devInfo) {
    return m_protocol.readFrom(devInfo.data(), DEVICE_MODEL_OFFSET, DEV_INFO_SIZE);
}

// Ports are tried in the order they are enumerated, and the first matching one whose unit answers
// decides the outcome. An answer with an unknown model code also ends the search, with its own
// error. When no unit answers, the last error stays at TR_ERR_NO_DEVICE.
void W9Device::open(const char* portNames) {
    const std::vector<std::string> names = portNameList(portNames);
    std::vector<Communication::PortInfo> ports;
    Communication::enumeratePorts(ports, true);
    for (const Communication::PortInfo& port : ports) {
        const std::string friendlyName = toUpperAscii(port.m_friendlyName);
        for (const std::string& name : names) {
            if (!nameMatches(friendlyName, name))
                continue;
            DevInfo devInfo{};
            // The identity is read only if the port opened, so a port in use elsewhere costs no
            // reply time-out.
            if (!m_port.open(port.m_portNumber) || !readDevInfo(devInfo)) {
                setLastError(TR_ERR_NO_DEVICE);
                DebugTrace() << "Can not open w9 device on " << friendlyName.c_str() << "\n";
                // The port may be open although the read failed. All attempts share one port
                // object, so it is closed before the next one.
                if (m_port.isOpen())
                    m_port.close();
                continue;
            }
            m_variant = createVariant(devInfo[0]);
            if (!m_variant) {
                setLastError(TR_ERR_UNKNOWN_MODEL);
                return;
            }
            // Clears the code set by the constructor or by an earlier port that failed.
            setLastError(TR_ERR_NONE);
            // Zeroing first keeps the names zero-ended: strncpy copies at most one byte less than
            // each array holds, so the last byte stays 0.
            m_info = TrDeviceInfo{};
            m_info.deviceType = devInfo[0];
            std::strncpy(m_info.modelName, m_variant->modelName(), sizeof(m_info.modelName) - 1);
            m_info.serial = serialOf(devInfo);
            m_info.portNumber = static_cast<std::uint8_t>(port.m_portNumber & 0xFF);
            std::strncpy(m_info.portName, friendlyName.c_str(), sizeof(m_info.portName) - 1);
            const std::array<std::uint8_t, 3> version = m_variant->version(devInfo);
            std::copy(version.begin(), version.end(), m_info.version);
            m_info.cspVersion = 1;
            return;
        }
    }
}

// Fills only the ten fields this unit has and leaves the caller's other fields as they were. Once
// the settings are stored, a call neither contacts the unit nor checks that it is still there.
bool W9Device::getSettings(TrDeviceSettings& settings) {
    if (!m_settingsRead) {
        if (!checkDevice())
            return false;
        // Reading into a local keeps a failed or partial read out of the stored image.
        W9Settings read{};
        if (!VERIFY(m_protocol.readFrom(reinterpret_cast<unsigned char*>(&read), OFFSET_SETTINGS,
                                        sizeof(read)))) {
            setLastError(TR_ERR_NO_DEVICE);
            return false;
        }
        m_settings = read;
        m_settingsRead = true;
    }
    settings.tones = m_settings.tones;
    settings.icons = m_settings.icons;
    settings.lights = m_settings.lights;
    settings.clockMode = m_settings.clockMode;
    settings.dateMode = m_settings.dateMode;
    settings.altitudeUnit = m_settings.altitudeUnit;
    settings.verticalSpeedUnit = m_settings.verticalSpeedUnit;
    settings.pressureUnit = m_settings.pressureUnit;
    settings.temperatureUnit = m_settings.temperatureUnit;
    settings.slopeUnit = m_settings.slopeUnit;
    return true;
}

bool W9Device::setSettings(const TrDeviceSettings& settings) {
    TrDeviceSettings current{};
    // The call to getSettings is made for its side effect: it loads m_settings, from which the new
    // block is built. Without it, unset fields and the tones would be written from an image never
    // read from the unit.
    if (!checkDevice() || !getSettings(current))
        return false;
    // "Not set" keeps the unit's byte; the unit's tones are not the program's to change.
    W9Settings next = m_settings;
    for (const SettingsField& field : WRITTEN_FIELDS) {
        if (settings.*field.record == 0xFF)
            verifyFailed(field.unsetRule, __FILE__, __LINE__);
        else
            next.*field.unit = settings.*field.record;
    }
    // The settings go out as one whole block, so bytes the record does not carry are written back
    // as they were read.
    if (!VERIFY(m_protocol.writeTo(OFFSET_SETTINGS, reinterpret_cast<const unsigned char*>(&next),
                                   sizeof(next)))) {
        // The image keeps what the unit still holds.
        setLastError(TR_ERR_WRITE_FAILED);
        return false;
    }
    // Updated only after the write succeeded, so later calls to getSettings report the new values
    // without another read.
    m_settings = next;
    return true;
}

bool W9Device::getHistory(TrDeviceHistory& history) {
    if (!m_historyRead) {
        if (!checkDevice())
            return false;
        std::array<std::uint8_t, HISTORY_SIZE> raw{};
        if (!VERIFY(m_protocol.readFrom(raw.data(), OFFSET_HISTORY_DATA, HISTORY_SIZE))) {
            setLastError(TR_ERR_READ_FAILED);
            return false;
        }
        m_history = HistoryData::decode(raw.data());
        m_historyRead = true;
    }
    const HistoryData& hist = m_history;
    // The unit supplies dates without times, so the hours and minutes read 0.
    history = TrDeviceHistory{};
    history.highestYear = static_cast<std::uint16_t>(hist.highestYear + 2000);
    history.highestMonth = hist.highestMonth;
    history.highestDay = hist.highestDay;
    // The numbers are copied in the machine's byte order, as the record expects, and not in the
    // order the unit sent them.
    std::memcpy(history.driverBytes1, &hist.value, sizeof(hist.value));
    std::memcpy(history.driverBytes2, hist.values, sizeof(hist.values));
    // A year byte of 0xFF counts as no reset date, and 1 January 2000 is reported in its place.
    // Any other byte is an offset from 2000, so 24 gives 2024.
    if (VERIFY(hist.ResYear != 0xff)) {
        history.resetYear = static_cast<std::uint16_t>(hist.ResYear + 2000);
        history.resetMonth = hist.resetMonth;
        history.resetDay = hist.resetDay;
    } else {
        history.resetYear = 2000;
        history.resetMonth = 1;
        history.resetDay = 1;
    }
    return true;
}

bool W9Device::resetHistory() {
    const SwToolkit::time_type today = SwToolkit::NowTimeType();
    // The block starts as zeros, which clears the counters. Today's date then goes into both
    // places where decode looks for one: bytes 0 to 2 for the highest value and bytes 15 to 17 for
    // the reset.
    std::array<std::uint8_t, HISTORY_SIZE> raw{};
    raw[0] = raw[15] = unitYear(today.year);
    raw[1] = raw[16] = static_cast<std::uint8_t>(today.month);
    raw[2] = raw[17] = static_cast<std::uint8_t>(today.day);
    if (!VERIFY(m_protocol.writeTo(OFFSET_HISTORY_DATA, raw.data(), HISTORY_SIZE))) {
        setLastError(TR_ERR_WRITE_FAILED);
        return false;
    }
    // The next reading shows the counters as the unit now holds them.
    m_historyRead = false;
    return true;
}

// Unlike deleteLog and getLogHeader, this and getLog answer directly and leave the last error as
// it was.
unsigned W9Device::getLogCount() {
    return 0;
}

bool W9Device::deleteLog(unsigned) {
    return notSupported(false);
}

TrLog* W9Device::getLog(unsigned) {
    return nullptr;
}

bool W9Device::getLogHeader(TrDeviceLogHeader&, unsigned) {
    return notSupported(false);
}

// The unit keeps a ring: byte 0 is the index of the oldest entry, and the three-byte entries
// follow from byte 1. The ring is stored unrolled, oldest entry first, and each call packs it into
// the caller's record.
bool W9Device::getWeatherLog(TrDeviceWeatherLog& weatherLog) {
    if (!m_weatherRead) {
        if (!checkDevice())
            return false;
        std::array<std::uint8_t, WEATHER_LOG_SIZE> raw{};
        if (!VERIFY(m_protocol.readFrom(raw.data(), OFFSET_WEATHER_LOG, WEATHER_LOG_SIZE))) {
            setLastError(TR_ERR_READ_FAILED);
            return false;
        }
        // An index past the ring would start the copy outside it.
        const std::size_t oldest = raw[0];
        if (!VERIFY(oldest < WEATHER_ENTRIES)) {
            setLastError(TR_ERR_INVALID_DATA);
            return false;
        }
        for (std::size_t i = 0; i < WEATHER_ENTRIES; ++i) {
            // With 193 entries and an oldest index of 190, i = 0 reads entry 190 at byte 571, i =
            // 2 reads entry 192, and i = 3 wraps to entry 0 at byte 1.
            const std::uint8_t* entry = raw.data() + 1 + 3 * ((oldest + i) % WEATHER_ENTRIES);
            // The value comes high byte first here, unlike the history numbers: 27 10 gives
            // 0x2710, or 10000.
            m_weather[i] = {static_cast<std::uint16_t>(entry[0] << 8 | entry[1]), entry[2]};
        }
        // Set only after the whole ring is stored, so a failed read or a bad index is tried again
        // on the next call.
        m_weatherRead = true;
    }
    std::array<std::uint8_t, sizeof(TrDeviceWeatherLog)> out{};
    for (std::size_t i = 0; i < WEATHER_ENTRIES; ++i) {
        // Entries are three bytes apart, so many values fall on odd offsets; memcpy avoids an
        // unaligned write.
        std::memcpy(out.data() + 3 * i, &m_weather[i].value, sizeof(std::uint16_t));
        out[3 * i + 2] = m_weather[i].byte;
    }
    static_assert(sizeof(TrDeviceWeatherLog) == 3 * WEATHER_ENTRIES);
    // Entry 192 starts at byte 576, exactly where the record's separately named last value lies,
    // so one copy fills both parts.
    std::memcpy(&weatherLog, out.data(), out.size());
    return true;
}

// Returns what open stored, without an exchange, so a unit swapped since then is noticed only by
// checkDevice.
bool W9Device::getDevice(TrDeviceInfo& device) {
    device = m_info;
    return true;
}

// Reads the identity afresh and compares the model code and serial number with those stored by
// open. No answer gives TR_ERR_NO_DEVICE and a different unit TR_ERR_OTHER_DEVICE. Success does
// not clear an earlier error code.
bool W9Device::checkDevice() {
    DevInfo devInfo{};
    if (!readDevInfo(devInfo)) {
        verifyFailed("m_protocol.readFrom(devInfo, DEVICE_MODEL_OFFSET, ELEMENTS(devInfo))", __FILE__,
                     __LINE__);
        setLastError(TR_ERR_NO_DEVICE);
        return false;
    }
    if (devInfo[0] == m_info.deviceType && serialOf(devInfo) == m_info.serial)
        return true;
    setLastError(TR_ERR_OTHER_DEVICE);
    return false;
}

// The protocol object is a member of the driver, so the pointer is valid only as long as the
// driver lives.
Communication::TCspProtocol<unsigned char>* W9Device::protocol() {
    return &m_protocol;
}

} // namespace Norvak
