#pragma once
#include "devices/protocol/cspprotocol.h"
#include "devices/sdk/itrdevice.h"
#include "devices/serial/portenumeration.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Norvak {

class Q5Q7DeviceAbs;

// Where the driver meets the receiver: the channel to the unit, the receiver's
// port, and the call that rests the channel once the driver is done.
struct Q5Q7Link {
    Communication::IChannel* channel = nullptr;
    Communication::PortInfo portInfo;
    std::function<void()> suspendChannel;
};

// The protocol's waits and tries. The program keeps the defaults; tests shorten them.
struct Q5Q7DeviceSettings {
    // Until the driver is admitted as the only one, then for the rest of its life.
    std::uint32_t openTimeoutMs = 1000;
    std::uint32_t replyTimeoutMs = 2500;
    std::int32_t retries = 10;
};

// The driver of the Q5 and Q7 wrist units over the ANT channel: reads the
// identity, pairing table, settings and the ring of up to 15 logs from the
// unit's memory. One driver exists at a time; a second one fails to open.
class Q5Q7Device : public ITrDeviceEx {
public:
    static constexpr std::uint16_t MHrLimits = 75;
    static constexpr std::uint16_t MHrZones = 78;
    static constexpr std::uint16_t MPairingData = 150;
    static constexpr std::uint16_t MSettings = 167;
    static constexpr std::uint16_t MLogbookIndex = 524;
    static constexpr std::uint32_t FIRST_SLOT = 526;
    static constexpr std::uint32_t SLOT_SIZE = 511;
    static constexpr unsigned SLOT_COUNT = 15;
    static constexpr std::size_t HEADER_SIZE = 61;
    static constexpr std::size_t LAP_SIZE = 9;
    static constexpr unsigned MAX_LAPS = 50;
    // The most one read command brings. Every exchange costs two channel
    // periods whatever it carries, so reads are merged up to this size.
    static constexpr std::uint32_t READ_CHUNK = 100;
    // The limits, one byte the program does not use, and the zones.
    static constexpr std::size_t HR_LIMITS_AND_ZONES_SIZE = MHrZones + 4 - MHrLimits;
    // What follows the header in a log's first read: its first laps.
    static constexpr std::size_t LAPS_AHEAD_SIZE = READ_CHUNK - HEADER_SIZE;

    using TLogbookHeader = std::array<std::uint8_t, HEADER_SIZE>;
    using TLogbookLap = std::array<std::uint8_t, LAP_SIZE>;

    struct log {
        bool headerRead = false;
        TLogbookHeader header{};
        // The slot's bytes after the header, read with it.
        std::array<std::uint8_t, LAPS_AHEAD_SIZE> lapsAhead{};
        bool lapsRead = false;
        std::vector<TLogbookLap> laps;
        std::shared_ptr<TrLog> trLog;
        std::shared_ptr<TrLogImp> imp;
    };

    // Over the receiver manager's channel.
    Q5Q7Device();
    explicit Q5Q7Device(const Q5Q7Link& link, const Q5Q7DeviceSettings& settings = {});
    ~Q5Q7Device() override;

    bool getSettings(TrDeviceSettings& settings) override;
    bool setSettings(const TrDeviceSettings& settings) override;
    unsigned getLogCount() override;
    TrLog* getLog(unsigned index) override;
    bool getLogHeader(TrDeviceLogHeader& header, unsigned index) override;
    bool getDevice(TrDeviceInfo& device) override;
    bool checkDevice() override;
    unsigned getVrexCount() override;
    bool getVrex(TrDeviceVrex& vrex, unsigned index) override;
    Communication::TCspProtocol<unsigned char>* protocol() override;

    // The slot of log i (0 newest) in the ring.
    static unsigned slotOf(unsigned newest, unsigned i);

private:
    void open(const Q5Q7Link& link, const Q5Q7DeviceSettings& settings);
    // The index as read at open lies inside the ring.
    bool indexValid() const;

    Communication::TCspProtocol<unsigned char> m_protocol;
    std::function<void()> m_suspendChannel;
    struct Memory {
        std::array<std::uint8_t, 2> index{};
        bool settingsRead = false;
        std::array<std::uint8_t, 21> settings{};
        std::array<std::uint8_t, 2> hrLimits{};
        std::array<std::uint8_t, 4> hrZones{};
        std::vector<std::shared_ptr<log>> logs;
        TrDeviceInfo info{};
        std::vector<TrDeviceVrex> vrex;
    } m_memory;
    bool m_connected = false;
    std::unique_ptr<Q5Q7DeviceAbs> m_variant;
};

} // namespace Norvak
