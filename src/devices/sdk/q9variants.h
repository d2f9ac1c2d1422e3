#pragma once
#include "devices/protocol/cspprotocol.h"
#include "devices/sdk/itrdevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvak {

// The waits and tries of the Q9 and Pulvan driver. The program keeps the
// defaults; tests shorten the waits.
struct Q9DeviceSettings {
    // While the driver looks for the unit on each candidate port.
    std::uint32_t findTimeoutMs = 1000;
    std::int32_t findRetries = 5;
    // Once the unit is identified.
    std::uint32_t timeoutMs = 3000;
    std::int32_t retries = 4;
    // Commands that change the unit are sent once, with these waits.
    std::uint32_t deleteTimeoutMs = 2000;
    std::uint32_t resetTimeoutMs = 10000;
    std::uint32_t resetHistoryTimeoutMs = 4000;
};

// The memory both units share: a paged log area whose pages are chained by
// page numbers, plus blocks at fixed addresses. Multi-byte values are stored
// high byte first.
namespace Q9Memory {
inline constexpr std::uint32_t IDENTIFICATION_DATA = 90;
inline constexpr std::uint32_t BELT_STATUS = 70;
inline constexpr std::uint32_t SETTINGS_EXTENSION = 115;
inline constexpr std::uint32_t BELT_NAME = 120;
inline constexpr std::uint32_t PAIRED_VREX = 200;
inline constexpr std::uint32_t PERSONAL_DATA = 200;
inline constexpr std::uint32_t TEXAS_VERSION = 240;
inline constexpr std::uint32_t HISTORY = 3400;
inline constexpr std::uint32_t WEATHER_LOG_INDEX = 3440;
inline constexpr std::uint32_t NEW_LOG_LIST = 3880;
inline constexpr std::uint32_t LOG_LIST = 4020;
inline constexpr std::uint32_t LOG_PAGE_ALLOC_TABLE = 4050;
inline constexpr std::uint32_t LOG_DATA = 4096;
inline constexpr std::uint32_t LOG_PAGE_SIZE = 512;

inline constexpr unsigned Q9_PAGE_COUNT = 248;
inline constexpr unsigned PV_PAGE_COUNT = 2040;

inline constexpr std::size_t SETTINGS_SIZE = 14;
inline constexpr std::size_t EXTENSION_SIZE = 7;
inline constexpr std::size_t BELT_NAME_SIZE = 20;
inline constexpr std::size_t HISTORY_SIZE = 30;
inline constexpr std::size_t PAIRING_SIZE = 24;
inline constexpr std::size_t PAGE_ALLOC_SIZE = 31;
inline constexpr std::size_t WEATHER_RECORDS = 193;
inline constexpr std::size_t WEATHER_SIZE = 1 + 3 * WEATHER_RECORDS;
inline constexpr std::size_t Q9_LIST_ENTRIES = 30;
inline constexpr std::size_t PV_LIST_ENTRIES = 30;
inline constexpr std::size_t NEW_PV_LIST_ENTRIES = 100;
inline constexpr unsigned PERSONAL_DATA_SIZE = 3384;

inline constexpr std::uint8_t MODEL_Q9 = 8;
inline constexpr std::uint8_t MODEL_PULVAN = 20;

// The first bytes of a log's first page.
inline constexpr std::size_t HEADER_SIZE = 46;
// Where the lap records start on a log's first page.
inline constexpr std::uint32_t LAP_OFFSET = 60;
inline constexpr std::size_t LAP_SIZE = 15;

inline constexpr std::uint32_t pageAddress(unsigned page) {
    return LOG_DATA + (page - 1) * LOG_PAGE_SIZE;
}
} // namespace Q9Memory

using q9_logheader = std::array<std::uint8_t, Q9Memory::HEADER_SIZE>;

// Sends commands once with a wait of their own, then puts the protocol's
// tries and wait back (a zero wait comes back as 1000 ms, zero tries as one).
class Q9SingleAttempt {
public:
    Q9SingleAttempt(Communication::TCspProtocol<unsigned char>& protocol, std::uint32_t timeoutMs);
    ~Q9SingleAttempt();
    Q9SingleAttempt(const Q9SingleAttempt&) = delete;
    Q9SingleAttempt& operator=(const Q9SingleAttempt&) = delete;

private:
    Communication::TCspProtocol<unsigned char>& m_protocol;
    std::int32_t m_retries;
    std::uint32_t m_timeout;
};

// What differs between the Q9 wrist unit and the two generations of the
// Pulvan belt: addresses, page geometry, and the conversions between the
// unit's blocks and the facade's records. A variant keeps the blocks it read
// for the driver's life and leaves its errors in the driver's last-error byte.
class DevAbs {
public:
    struct Context {
        Communication::TCspProtocol<unsigned char>& protocol;
        // The driver, whose last-error byte the variant sets.
        ITrDevice& device;
        const Q9DeviceSettings& settings;
    };

    explicit DevAbs(const Context& context) : m_ctx(context) {}
    virtual ~DevAbs() = default;
    DevAbs(const DevAbs&) = delete;
    DevAbs& operator=(const DevAbs&) = delete;

    virtual unsigned pageCount() const = 0;
    virtual const char* name() const = 0;
    // Bytes of a page link.
    virtual unsigned linkSize() const = 0;
    virtual std::uint8_t modelCode() const = 0;
    virtual unsigned lapCount(const q9_logheader& header) const = 0;
    virtual bool getSettings(TrDeviceSettings& settings) = 0;
    virtual bool setSettings(const TrDeviceSettings& settings) = 0;
    virtual bool writePersonalData(const std::uint8_t* data, unsigned length, unsigned offset);
    virtual bool readPersonalData(std::uint8_t* data, unsigned length, unsigned offset);
    virtual unsigned personalDataMaxLength() const { return 0; }
    virtual bool getWeatherLog(TrDeviceWeatherLog& weather);
    virtual bool getHistory(TrDeviceHistory& history);
    virtual bool resetHistory();
    // May change the driver's copy of the unit header (the belt clears what it does not keep).
    virtual bool convertHeader(TrDeviceLogHeader& record, q9_logheader& header) = 0;
    virtual unsigned secondStreamPage(const q9_logheader& header) const = 0;
    virtual bool getTime(TrDeviceTime& t);
    virtual bool setTime(const TrDeviceTime& t);
    // The first pages of the unit's logs, in list order; empty after a failure.
    virtual std::vector<std::uint16_t> readLogList() = 0;
    virtual bool readStatus(std::array<std::uint8_t, 2>& status) = 0;
    virtual unsigned getVrexCount() { return 0; }
    virtual bool getVrex(TrDeviceVrex& vrex, unsigned index);

protected:
    void setError(std::uint8_t error) { m_ctx.device.setLastError(error); }
    bool unsupported() {
        setError(TR_ERR_NOT_SUPPORTED);
        return false;
    }
    Communication::TCspProtocol<unsigned char>& protocol() { return m_ctx.protocol; }
    // A write changes only what the record carries: the rest comes from the unit's block.
    bool ensureSettingsRead();
    // Reads 16-bit list entries, high byte first, up to the first 0 or 0xFFFF.
    std::vector<std::uint16_t> readWideList(std::uint32_t address, std::size_t entries);

    Context m_ctx;
    bool m_settingsRead = false;
    bool m_historyRead = false;
    bool m_pairingRead = false;
};

class Q9Imp final : public DevAbs {
public:
    using DevAbs::DevAbs;

    unsigned pageCount() const override { return Q9Memory::Q9_PAGE_COUNT; }
    const char* name() const override { return "q9"; }
    unsigned linkSize() const override { return 1; }
    std::uint8_t modelCode() const override { return Q9Memory::MODEL_Q9; }
    unsigned lapCount(const q9_logheader& header) const override { return header[14]; }
    bool getSettings(TrDeviceSettings& settings) override;
    bool setSettings(const TrDeviceSettings& settings) override;
    bool getWeatherLog(TrDeviceWeatherLog& weather) override;
    bool getHistory(TrDeviceHistory& history) override;
    bool resetHistory() override;
    bool convertHeader(TrDeviceLogHeader& record, q9_logheader& header) override;
    unsigned secondStreamPage(const q9_logheader& header) const override { return header[9]; }
    std::vector<std::uint16_t> readLogList() override;
    bool readStatus(std::array<std::uint8_t, 2>& status) override;
    unsigned getVrexCount() override;
    bool getVrex(TrDeviceVrex& vrex, unsigned index) override;

    // What the settings record shows of the unit's byte 3.
    static std::uint8_t maskedByte3(std::uint8_t unitByte);

private:
    std::array<std::uint8_t, Q9Memory::SETTINGS_SIZE> m_settings{};
    std::array<std::uint8_t, Q9Memory::EXTENSION_SIZE> m_extension{};
    std::array<std::uint8_t, Q9Memory::HISTORY_SIZE> m_history{};
    std::vector<TrDeviceVrex> m_pairing;
};

// Belts of the first firmware.
class PVImp : public DevAbs {
public:
    using DevAbs::DevAbs;

    unsigned pageCount() const override { return Q9Memory::PV_PAGE_COUNT; }
    const char* name() const override { return "Pulvan"; }
    unsigned linkSize() const override { return 2; }
    std::uint8_t modelCode() const override { return Q9Memory::MODEL_PULVAN; }
    unsigned lapCount(const q9_logheader&) const override { return 0; }
    bool getSettings(TrDeviceSettings& settings) override;
    bool setSettings(const TrDeviceSettings& settings) override;
    bool writePersonalData(const std::uint8_t* data, unsigned length, unsigned offset) override;
    bool readPersonalData(std::uint8_t* data, unsigned length, unsigned offset) override;
    unsigned personalDataMaxLength() const override { return Q9Memory::PERSONAL_DATA_SIZE; }
    bool convertHeader(TrDeviceLogHeader& record, q9_logheader& header) override;
    unsigned secondStreamPage(const q9_logheader&) const override { return 0; }
    bool getTime(TrDeviceTime& t) override;
    bool setTime(const TrDeviceTime& t) override;
    std::vector<std::uint16_t> readLogList() override;
    bool readStatus(std::array<std::uint8_t, 2>& status) override;

private:
    static bool personalDataInRange(unsigned length, unsigned offset);

    std::array<std::uint8_t, Q9Memory::SETTINGS_SIZE> m_settings{};
    // year - 2000, month, day, hour, minute, second
    std::array<std::uint8_t, 6> m_time{};
    std::array<char, Q9Memory::BELT_NAME_SIZE> m_name{};
};

// Later belts keep a longer log list at another address.
class NewPVImp final : public PVImp {
public:
    using PVImp::PVImp;
    std::vector<std::uint16_t> readLogList() override;
};

} // namespace Norvak
