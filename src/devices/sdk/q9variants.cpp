/*
 * Turns the raw memory blocks and command answers of the Q9 and the Pulvan belt into the SDK's
 * records, and settings back into blocks. The device class calls these methods through DevAbs,
 * whose defaults end in unsupported() where a model lacks a function. Settings are read once into
 * m_settings and written back by merging the caller's record over that copy, so setSettings()
 * reads them first if needed. The log lists give the first page of each log, and convertHeader()
 * prepares both the record and the raw header that the log assembly goes on to use.
 */
#include "devices/sdk/q9variants.h"

#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace Norvak {

using namespace Q9Memory;
using Communication::CSP_GET_DEVICE_STATE;
using Communication::CSP_GET_SETTINGS;
using Communication::CSP_GET_TIME;
using Communication::CSP_RESET;
using Communication::CSP_RESET_HISTORY;
using Communication::CSP_SET_SETTINGS;
using Communication::CSP_SET_TIME;

namespace {

// The belt's and the Q9's settings reach the record by byte offsets: the
// first 26 fields are single bytes, in order.
static_assert(offsetof(TrDeviceSettings, slopeUnit) == 10 && offsetof(TrDeviceSettings, hrLowLimit) == 14 &&
              offsetof(TrDeviceSettings, historyHighLimit) == 20 &&
              offsetof(TrDeviceSettings, rfLink) == 22 && offsetof(TrDeviceSettings, hrStoring) == 23 &&
              offsetof(TrDeviceSettings, memoryFullWarning) == 24);

// Positions in TrDeviceSettings seen as bytes. They hold only while the record has the layout
// asserted above, where 10 is slopeUnit and 14, the start of the extension, is hrLowLimit.
constexpr std::size_t SLOPE_BYTE = 10;
constexpr std::size_t Q9_BYTE = 3;
constexpr std::size_t EXTENSION_AT = 14;
// In a record handed to setSettings(), this value asks to keep what the unit has, in the fields
// that are checked for it.
constexpr std::uint8_t NOT_SET = 0xFF;
// Pairing entries that hold a heart-rate belt.
constexpr std::uint8_t PAIRED_BELT = 2;
constexpr std::size_t PAIRING_ENTRIES = 4;

std::uint8_t* bytesOf(TrDeviceSettings& s) {
    return reinterpret_cast<std::uint8_t*>(&s);
}
const std::uint8_t* bytesOf(const TrDeviceSettings& s) {
    return reinterpret_cast<const std::uint8_t*>(&s);
}

std::uint16_t be16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

// The bytes are widened before the shift, because a first byte of 0x80 or more shifted by 24 as an
// int would reach the sign bit.
std::uint32_t be32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

// The record keeps these in the machine's byte order.
void put32(std::uint8_t* at, std::uint32_t v) {
    // memcpy needs no alignment, and the targets are places within byte arrays: the second weather
    // record, for one, starts at byte 3.
    std::memcpy(at, &v, sizeof v);
}
void put16(std::uint8_t* at, std::uint16_t v) {
    std::memcpy(at, &v, sizeof v);
}

std::uint16_t zeroIf(std::uint16_t v, std::uint16_t unset) {
    return v == unset ? 0 : v;
}

} // namespace

// ---- shared ----

Q9SingleAttempt::Q9SingleAttempt(Communication::TCspProtocol<unsigned char>& protocol,
                                 std::uint32_t timeoutMs)
    : m_protocol(protocol), m_retries(protocol.retries()), m_timeout(protocol.timeout()) {
    // The old values were saved in the initialiser list, before these calls change them, and the
    // destructor puts them back on each way out of the caller's block.
    m_protocol.setRetries(1);
    m_protocol.setTimeout(timeoutMs);
}

Q9SingleAttempt::~Q9SingleAttempt() {
    // A saved 0 is not put back as it is: the protocol gets a timeout of 1000 and a retry count of
    // 1 instead.
    m_protocol.setTimeout(m_timeout == 0 ? 1000 : m_timeout);
    m_protocol.setRetries(m_retries == 0 ? 1 : m_retries);
}

bool DevAbs::writePersonalData(const std::uint8_t*, unsigned, unsigned) {
    return unsupported();
}
bool DevAbs::readPersonalData(std::uint8_t*, unsigned, unsigned) {
    return unsupported();
}
bool DevAbs::getWeatherLog(TrDeviceWeatherLog&) {
    return unsupported();
}
bool DevAbs::getHistory(TrDeviceHistory&) {
    return unsupported();
}
bool DevAbs::resetHistory() {
    return unsupported();
}
bool DevAbs::getTime(TrDeviceTime&) {
    return unsupported();
}
bool DevAbs::setTime(const TrDeviceTime&) {
    return unsupported();
}
bool DevAbs::getVrex(TrDeviceVrex&, unsigned) {
    return unsupported();
}

// setSettings() merges into the unit's own bytes, so these must be in m_settings first. The record
// filled here is thrown away; what counts is the copy that the variant's getSettings() keeps.
bool DevAbs::ensureSettingsRead() {
    if (m_settingsRead)
        return true;
    TrDeviceSettings scratch{};
    return getSettings(scratch);
}

// Reads a list of two-byte page numbers that ends at the first 0 or 0xFFFF, or after the given
// number of entries. The bytes 00 05 01 02 FF FF give the pages 5 and 258. A failed read also
// gives an empty list, but with the error set, which is how the caller tells it from a unit
// without logs.
std::vector<std::uint16_t> DevAbs::readWideList(std::uint32_t address, std::size_t entries) {
    std::vector<std::uint8_t> raw(2 * entries);
    if (!VERIFY(protocol().readFrom(raw.data(), address, static_cast<std::uint32_t>(raw.size())))) {
        setError(TR_ERR_READ_FAILED);
        return {};
    }
    std::vector<std::uint16_t> pages;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint16_t page = be16(&raw[2 * i]);
        if (page == 0 || page == 0xFFFF)
            break;
        pages.push_back(page);
    }
    return pages;
}

// ---- Q9 ----

std::uint8_t Q9Imp::maskedByte3(std::uint8_t unitByte) {
    // With the top bit set only bits 7, 6 and 2 are shown, so 0xFF becomes 0xC4. With it clear the
    // byte passes unchanged: 0x35 stays 0x35.
    return static_cast<std::uint8_t>(unitByte & ((unitByte & 0x80) ? 0xC4 : 0x7F));
}

bool Q9Imp::getSettings(TrDeviceSettings& s) {
    if (!m_settingsRead) {
        // Both parts go into local arrays and reach the members only when both reads succeed, so
        // the kept copy never mixes old and new halves.
        std::array<std::uint8_t, EXTENSION_SIZE> extension{};
        std::array<std::uint8_t, SETTINGS_SIZE> block{};
        const bool setsRead = protocol().readFrom(extension.data(), SETTINGS_EXTENSION, EXTENSION_SIZE) &&
                              protocol().command(CSP_GET_SETTINGS, nullptr, 0, block.data(), block.size());
        if (!VERIFY(setsRead))
            return false;
        m_extension = extension;
        m_settings = block;
        m_settingsRead = true;
    }
    std::uint8_t* r = bytesOf(s);
    for (std::size_t i = 0; i < SETTINGS_SIZE; ++i) {
        // Byte 10 is not the unit's: the caller's record keeps what it holds.
        if (i != SLOPE_BYTE)
            r[i] = m_settings[i];
    }
    // The kept copy retains the full byte; only the record gets the masked one. setSettings()
    // relies on this to bring the hidden bits back.
    r[Q9_BYTE] = maskedByte3(m_settings[Q9_BYTE]);
    std::copy(m_extension.begin(), m_extension.end(), r + EXTENSION_AT);
    return true;
}

// Takes the whole record as the new block, apart from bytes 3 and 10, which need the unit's own
// values. If the unit has 0xFF in byte 3, the record shows 0xC4; handed back as 0xC4 it is written
// as 0xFF, while a changed value such as 0x04 is written as it stands.
bool Q9Imp::setSettings(const TrDeviceSettings& s) {
    if (!ensureSettingsRead())
        return false;
    const std::uint8_t* r = bytesOf(s);
    std::array<std::uint8_t, SETTINGS_SIZE> block{};
    std::copy(r, r + SETTINGS_SIZE, block.begin());
    // The record never reads byte 10, so a "not set" there must not overwrite the unit's.
    if (r[SLOPE_BYTE] == NOT_SET)
        block[SLOPE_BYTE] = m_settings[SLOPE_BYTE];
    // The record shows byte 3 masked; handed back unchanged, the bits it hides stay.
    if (r[Q9_BYTE] == maskedByte3(m_settings[Q9_BYTE]))
        block[Q9_BYTE] = m_settings[Q9_BYTE];
    std::array<std::uint8_t, EXTENSION_SIZE> extension{};
    std::copy(r + EXTENSION_AT, r + EXTENSION_AT + EXTENSION_SIZE, extension.begin());

    // The extension is written to memory first and the command with the main block follows only if
    // that worked. The restart further down must come after both.
    const bool settingsWritten = protocol().writeTo(SETTINGS_EXTENSION, extension.data(), EXTENSION_SIZE) &&
                                 protocol().command(CSP_SET_SETTINGS, block.data(), block.size(), nullptr, 0);
    if (!VERIFY(settingsWritten)) {
        // The unit may hold part of the write: read it afresh next time.
        m_settingsRead = false;
        return false;
    }
    // The copy follows the unit only after a complete write, so that the next merge starts from
    // what the unit holds.
    m_settings = block;
    m_extension = extension;

    // The unit takes its new settings on a restart; it may go before it answers.
    Q9SingleAttempt once(protocol(), m_ctx.settings.resetTimeoutMs);
    // A missing answer is only traced: the settings are already written, and the result stays
    // true.
    if (!protocol().command(CSP_RESET, nullptr, 0, nullptr, 0))
        DebugTrace() << "Q9 reset\n";
    return true;
}

// The block is a position byte followed by a ring of three-byte records, and the output runs from
// the newest record to the oldest. With a position of 2 the order is 2, 1, 0, then WEATHER_RECORDS
// - 1 and on downwards.
bool Q9Imp::getWeatherLog(TrDeviceWeatherLog& weather) {
    std::array<std::uint8_t, WEATHER_SIZE> tmp{};
    if (!VERIFY(protocol().readFrom(tmp.data(), WEATHER_LOG_INDEX, WEATHER_SIZE))) {
        setError(TR_ERR_READ_FAILED);
        return false;
    }
    // A position outside the ring would send the copy past the block.
    const unsigned newest = tmp[0];
    if (!VERIFY(newest < WEATHER_RECORDS)) {
        setError(TR_ERR_INVALID_DATA);
        return false;
    }
    // The output is filled in steps of three bytes, so the record must have no padding between or
    // after its entries.
    static_assert(sizeof(TrDeviceWeatherLog) == 3 * WEATHER_RECORDS);
    auto* out = reinterpret_cast<std::uint8_t*>(&weather);
    unsigned k = newest;
    for (std::size_t i = 0; i < WEATHER_RECORDS; ++i) {
        const std::uint8_t* record = tmp.data() + 1 + 3 * k;
        // The first two bytes change from the unit's order to the machine's; the third is a single
        // byte and is copied.
        put16(out + 3 * i, be16(record));
        out[3 * i + 2] = record[2];
        k = k == 0 ? WEATHER_RECORDS - 1 : k - 1;
    }
    return true;
}

bool Q9Imp::getHistory(TrDeviceHistory& history) {
    if (!m_historyRead) {
        const bool historyRead = protocol().readFrom(m_history.data(), HISTORY, HISTORY_SIZE);
        if (!VERIFY(historyRead)) {
            setError(TR_ERR_READ_FAILED);
            return false;
        }
        m_historyRead = true;
    }
    const std::uint8_t* h = m_history.data();
    // The unit's 16-bit number is multiplied by 60 before it is stored, so 00 0A is stored as 600.
    // The unsigned 32-bit product has room for the largest input, 65535 * 60.
    put32(history.driverBytes0, be16(h) * 60u);
    history.resetYear = static_cast<std::uint16_t>(h[2] + 2000);
    history.resetMonth = h[3];
    history.resetDay = h[4];
    history.resetHour = h[5];
    history.resetMinute = h[6];
    put16(history.driverBytes1, be16(h + 7));
    // No date of the highest value yet: it counts from the reset.
    const bool noHighest = h[10] == 0;
    // A month of 0 cannot be a date, so it marks the missing one. Year, month and day then come
    // together from the reset date, while hour and minute are taken from their own bytes in both
    // cases.
    history.highestYear = static_cast<std::uint16_t>((noHighest ? h[2] : h[9]) + 2000);
    history.highestMonth = noHighest ? h[3] : h[10];
    history.highestDay = noHighest ? h[4] : h[11];
    history.highestHour = h[12];
    history.highestMinute = h[13];
    std::uint8_t* tail = history.driverBytes2;
    // Six 32-bit values fill 24 bytes: two copied from four bytes each, three 16-bit ones times
    // 60, and one 16-bit one times 100.
    put32(tail, be32(h + 14));
    put32(tail + 4, be32(h + 18));
    put32(tail + 8, be16(h + 22) * 60u);
    put32(tail + 12, be16(h + 24) * 60u);
    put32(tail + 16, be16(h + 26) * 60u);
    put32(tail + 20, be16(h + 28) * 100u);
    return true;
}

bool Q9Imp::resetHistory() {
    Q9SingleAttempt once(protocol(), m_ctx.settings.resetHistoryTimeoutMs);
    VERIFY(protocol().command(CSP_RESET_HISTORY, nullptr, 0, nullptr, 0));
    return true;
}

namespace {

// The start and the whole seconds of the duration, where the Q9 and the belt keep them alike.
void readStartAndDuration(TrDeviceLogHeader& r, const std::uint8_t* h) {
    // Years are kept as a byte counted from 2000, so 9 becomes 2009. The duration bytes 10 to 12
    // are also used directly by getLog() to work out the number of samples.
    r.year = static_cast<std::uint16_t>(h[0] + 2000);
    r.month = h[1];
    r.day = h[2];
    r.hour = h[3];
    r.minute = h[4];
    r.second = h[5];
    r.durationHours = h[10];
    r.durationMinutes = h[11];
    r.durationSeconds = h[12];
}

} // namespace

bool Q9Imp::convertHeader(TrDeviceLogHeader& r, q9_logheader& header) {
    const std::uint8_t* h = header.data();
    readStartAndDuration(r, h);
    r.durationTenths = h[13];
    r.sampleInterval = h[6];
    const bool hasHr = h[33] != 0xFF;
    r.hasHr = hasHr ? 1 : 0;
    // 0xFF in byte 33 means no heart rate was stored. The three values are then not touched, so a
    // caller should go by hasHr before using them.
    if (hasHr) {
        r.hrMin = h[33];
        r.hrMax = h[34];
        // An average of 0 means that the unit gave none, and the middle of lowest and highest
        // stands in: 120 and 161 give 140, rounded down.
        r.hrAvg = h[35] != 0 ? h[35] : static_cast<std::uint8_t>((h[33] + h[34]) / 2);
    }
    r.hrLimitAbove = h[36];
    r.hrLimitBelow = h[37];
    r.hrLimitAboveTime = be16(h + 38);
    r.hrLimitInTime = be16(h + 40);
    r.hrLimitBelowTime = be16(h + 42);
    r.distance = be16(h + 44) * 10u;
    // The speed includes the tenths of byte 13. A raw distance of 450 is 4500, and over 25
    // minutes, 1500 seconds, the speed is 3.0; a log without duration gets 0 instead of a division
    // by zero.
    const double seconds = h[10] * 3600.0 + h[11] * 60.0 + h[12] + h[13] * 0.1;
    r.avgSpeed = seconds > 0 ? r.distance / seconds : 0.0;
    r.deviceValues[0] = zeroIf(be16(h + 15), 0xFFFF);
    r.deviceValues[1] = be16(h + 17);
    r.deviceValues[2] = zeroIf(be16(h + 19), 0xFFFF);
    r.deviceValues[3] = be16(h + 21);
    r.highestValue = zeroIf(be16(h + 23), 0xFFFF);
    // A second of 60 or more cannot be a time of day or a duration, so it marks the time as not
    // set and all three parts become 0.
    if (h[27] < 60) {
        r.highestHour = h[25];
        r.highestMinute = h[26];
        r.highestSecond = h[27];
    } else {
        r.highestHour = r.highestMinute = r.highestSecond = 0;
    }
    // The lowest value has its own mark for not set, 0x7F7F, unlike the 0xFFFF of the values
    // above.
    r.lowestValue = zeroIf(be16(h + 28), 0x7F7F);
    if (h[32] < 60) {
        r.lowestHour = h[30];
        r.lowestMinute = h[31];
        r.lowestSecond = h[32];
    } else {
        r.lowestHour = r.lowestMinute = r.lowestSecond = 0;
    }
    return true;
}

// Entries here are single bytes, so 0 or 0xFF ends the list. As in readWideList(), an empty result
// stands for a failure only when the error is set.
std::vector<std::uint16_t> Q9Imp::readLogList() {
    std::array<std::uint8_t, Q9_LIST_ENTRIES> raw{};
    if (!VERIFY(protocol().readFrom(raw.data(), LOG_LIST, Q9_LIST_ENTRIES))) {
        setError(TR_ERR_READ_FAILED);
        return {};
    }
    std::vector<std::uint16_t> pages;
    for (std::uint8_t page : raw) {
        if (page == 0 || page == 0xFF)
            break;
        pages.push_back(page);
    }
    // The log being recorded is the list's last entry and not finished yet.
    std::uint8_t recordingLog = 0;
    if (!VERIFY(protocol().command(CSP_GET_DEVICE_STATE, 0, 0, &recordingLog, 1))) {
        // An unanswered question is a failed read, not an empty unit.
        setError(TR_ERR_READ_FAILED);
        return {};
    }
    // pop_back() on an empty vector is undefined, so a unit that is recording but lists no page
    // needs the second check.
    if (recordingLog != 0 && !pages.empty())
        pages.pop_back();
    return pages;
}

bool Q9Imp::readStatus(std::array<std::uint8_t, 2>& status) {
    std::array<std::uint8_t, PAGE_ALLOC_SIZE> pageAlloc{};
    if (!VERIFY(protocol().readFrom(pageAlloc.data(), LOG_PAGE_ALLOC_TABLE, PAGE_ALLOC_SIZE))) {
        setError(TR_ERR_READ_FAILED);
        return false;
    }
    // Each set bit of the table counts as one page in use.
    unsigned used = 0;
    for (std::uint8_t b : pageAlloc)
        used += static_cast<unsigned>(std::popcount(b));
    // The memory in use, in percent.
    status[1] = static_cast<std::uint8_t>(used * 100 / Q9_PAGE_COUNT);
    status[0] = 255;
    return true;
}

// Reads the pairing table once and keeps only the entries for belts. An index for getVrex()
// therefore counts belts, not places in the table: with belts in entries 0 and 2, index 1 is entry
// 2. A failed read gives 0 with the error set and is tried again on the next call.
unsigned Q9Imp::getVrexCount() {
    if (!m_pairingRead) {
        std::array<std::uint8_t, PAIRING_SIZE> raw{};
        if (!VERIFY(protocol().readFrom(raw.data(), PAIRED_VREX, PAIRING_SIZE))) {
            setError(TR_ERR_READ_FAILED);
            return 0;
        }
        m_pairing.clear();
        for (std::size_t e = 0; e < PAIRING_ENTRIES; ++e) {
            // An entry is four bytes: a 16-bit number, one more byte, and the kind by which it is
            // chosen.
            const std::uint8_t* entry = raw.data() + 4 * e;
            if (entry[3] == PAIRED_BELT)
                m_pairing.push_back({PAIRED_BELT, entry[2], be16(entry)});
        }
        m_pairingRead = true;
    }
    return static_cast<unsigned>(m_pairing.size());
}

bool Q9Imp::getVrex(TrDeviceVrex& vrex, unsigned index) {
    // Works only on the list that getVrexCount() has read; before that call the list is empty and
    // each index is refused.
    if (!VERIFY(index < m_pairing.size())) {
        setError(TR_ERR_BAD_ARGUMENT);
        return false;
    }
    vrex = m_pairing[index];
    return true;
}

// ---- Pulvan ----

bool PVImp::getSettings(TrDeviceSettings& s) {
    if (!m_settingsRead) {
        std::array<std::uint8_t, SETTINGS_SIZE> block{};
        std::array<char, BELT_NAME_SIZE> name{};
        const bool setsRead =
            protocol().command(CSP_GET_SETTINGS, nullptr, 0, block.data(), block.size()) &&
            protocol().readFrom(reinterpret_cast<unsigned char*>(name.data()), BELT_NAME, BELT_NAME_SIZE);
        if (!VERIFY(setsRead))
            return false;
        // The unit's name may fill the array without an end mark. Setting the last byte to zero
        // makes the strlen() below stop inside it.
        name.back() = '\0';
        m_settings = block;
        m_name = name;
        m_settingsRead = true;
    }
    // Only these bytes of the block have a field in the record for the belt. Fields not set here
    // keep what the caller had in them.
    s.tones = m_settings[0];
    s.rfLink = m_settings[1];
    s.hrStoring = m_settings[2];
    s.memoryFullWarning = m_settings[6];
    s.pulvanByte = m_settings[7];
    std::memset(s.pulvanName, 0, sizeof s.pulvanName);
    std::memcpy(s.pulvanName, m_name.data(), std::strlen(m_name.data()));
    return true;
}

bool PVImp::setSettings(const TrDeviceSettings& s) {
    if (!ensureSettingsRead())
        return false;
    // Starting from the unit's own block sends the bytes that have no field, such as 3 to 5, back
    // unchanged.
    std::array<std::uint8_t, SETTINGS_SIZE> block = m_settings;
    // 0xFF means that the caller leaves the setting alone, so the unit's value stays in the block.
    const auto take = [&block](std::size_t at, std::uint8_t value) {
        if (value != NOT_SET)
            block[at] = value;
    };
    take(7, s.pulvanByte);
    take(6, s.memoryFullWarning);
    take(2, s.hrStoring);
    take(1, s.rfLink);
    take(0, s.tones);
    std::array<char, BELT_NAME_SIZE> name{};
    // strnlen() stops at the end of the field even if the name has no end mark. Cutting at
    // BELT_NAME_SIZE - 1 leaves at least one of the array's zeros behind the name.
    const std::size_t length = std::min(strnlen(s.pulvanName, sizeof s.pulvanName), BELT_NAME_SIZE - 1);
    std::memcpy(name.data(), s.pulvanName, length);

    const bool storeOk =
        protocol().command(CSP_SET_SETTINGS, block.data(), block.size(), nullptr, 0) &&
        protocol().writeTo(BELT_NAME, reinterpret_cast<const unsigned char*>(name.data()), BELT_NAME_SIZE);
    if (!VERIFY(storeOk)) {
        // The block may have been stored and the name not, so the kept copy is no longer reliable
        // and the next call reads both again.
        m_settingsRead = false;
        return false;
    }
    m_settings = block;
    m_name = name;
    return true;
}

bool PVImp::personalDataInRange(unsigned length, unsigned offset) {
    // Testing the offset first keeps the subtraction from going below zero. Adding the two instead
    // could wrap: offset 4 with length 0xFFFFFFFF would come out as 3 and pass. A length of 0 at
    // the very end is allowed.
    return VERIFY(offset <= PERSONAL_DATA_SIZE && length <= PERSONAL_DATA_SIZE - offset);
}

bool PVImp::writePersonalData(const std::uint8_t* data, unsigned length, unsigned offset) {
    if (!VERIFY(data != nullptr) || !personalDataInRange(length, offset)) {
        setError(TR_ERR_BAD_ARGUMENT);
        return false;
    }
    // The offset counts from the start of the personal data area, not of the unit's memory, which
    // is why the range is checked against the area's size.
    const bool persDateWritten = protocol().writeTo(PERSONAL_DATA + offset, data, length);
    if (!VERIFY(persDateWritten)) {
        setError(TR_ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

bool PVImp::readPersonalData(std::uint8_t* data, unsigned length, unsigned offset) {
    if (!VERIFY(data != nullptr) || !personalDataInRange(length, offset)) {
        setError(TR_ERR_BAD_ARGUMENT);
        return false;
    }
    const bool persDataRead = protocol().readFrom(data, PERSONAL_DATA + offset, length);
    if (!VERIFY(persDataRead)) {
        setError(TR_ERR_READ_FAILED);
        return false;
    }
    return true;
}

// Changes the raw header as well as filling the record, and getLog() depends on both. Byte 6 set
// to zero makes it build no samples, and byte 7 set to zero gives a third stream without pages.
// The record still tells a sample interval of 2. Running it again on the same header gives the
// same result.
bool PVImp::convertHeader(TrDeviceLogHeader& r, q9_logheader& header) {
    const std::uint8_t* h = header.data();
    r.sampleInterval = 2;
    readStartAndDuration(r, h);
    r.hrLimitAbove = h[36];
    r.hrLimitBelow = h[37];
    // The belt keeps no extra streams and no heart-rate summary; what it has in
    // those bytes must not reach the log assembly.
    std::fill(header.begin() + 6, header.begin() + 8, 0);
    // Bytes 33 to 35 are where the Q9 has its lowest, highest and average heart rate; 38 to 45
    // hold its limit times and distance. The limits in 36 and 37 lie between them and are kept.
    std::fill(header.begin() + 33, header.begin() + 36, 0);
    std::fill(header.begin() + 38, header.begin() + 46, 0);
    return true;
}

bool PVImp::getTime(TrDeviceTime& t) {
    if (!VERIFY(protocol().command(CSP_GET_TIME, 0, 0, m_time.data(), m_time.size()))) {
        setError(TR_ERR_READ_FAILED);
        return false;
    }
    t.year = static_cast<std::uint16_t>(m_time[0] + 2000);
    t.month = m_time[1];
    t.day = m_time[2];
    t.hour = m_time[3];
    t.minute = m_time[4];
    t.second = m_time[5];
    return true;
}

bool PVImp::setTime(const TrDeviceTime& t) {
    // The year must lie between 2000 and 2255 to fit the byte: 2009 is sent as 9, the reverse of
    // what getTime() adds.
    m_time = {static_cast<std::uint8_t>(t.year - 2000), t.month, t.day, t.hour, t.minute, t.second};
    if (!VERIFY(protocol().command(CSP_SET_TIME, m_time.data(), m_time.size(), 0, 0))) {
        setError(TR_ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

std::vector<std::uint16_t> PVImp::readLogList() {
    return readWideList(LOG_LIST, PV_LIST_ENTRIES);
}

bool PVImp::readStatus(std::array<std::uint8_t, 2>& status) {
    std::array<std::uint8_t, 3> raw{};
    const bool statusRead = protocol().readFrom(raw.data(), BELT_STATUS, raw.size());
    if (!VERIFY(statusRead)) {
        setError(TR_ERR_READ_FAILED);
        return false;
    }
    // The two bytes are swapped on the way, and the first one read is not used. Since getStatus()
    // takes byte 1 as the high half, raw bytes 1 and 2 of 40 and 90 give 40 * 256 + 90 = 10330.
    status[1] = raw[1];
    status[0] = raw[2];
    return true;
}

std::vector<std::uint16_t> NewPVImp::readLogList() {
    // The entries have the same two-byte form as in the other belt list; only the address and the
    // number of entries differ.
    return readWideList(NEW_LOG_LIST, NEW_PV_LIST_ENTRIES);
}

} // namespace Norvak
