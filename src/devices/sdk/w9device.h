#pragma once
#include "devices/protocol/cspprotocol.h"
#include "devices/sdk/itrdevice.h"
#include "devices/serial/commport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvak {

class W9DevAbs;

// The protocol's wait and tries. The program keeps the defaults; tests shorten them.
struct W9DeviceSettings {
    std::uint32_t replyTimeoutMs = 3000;
    std::int32_t retries = 4;
};

// The driver of the W9 wrist computers and their Z9UD and V9 variants, each in two
// hardware generations. It finds the unit on a serial port of its own by the port's
// friendly name, and reads and writes the unit's settings, history counters and
// weather log. These units keep no logs for the program.
class W9Device : public ITrDeviceEx {
public:
    static constexpr std::uint16_t DEVICE_MODEL_OFFSET = 90;
    static constexpr std::uint16_t OFFSET_SETTINGS = 100;
    static constexpr std::uint16_t OFFSET_HISTORY_DATA = 3400;
    static constexpr std::uint16_t OFFSET_WEATHER_LOG = 3440;
    static constexpr std::size_t DEV_INFO_SIZE = 10;
    static constexpr std::size_t HISTORY_SIZE = 18;
    static constexpr std::size_t WEATHER_LOG_SIZE = 580;
    static constexpr std::size_t WEATHER_ENTRIES = 193;
    // The name the unit's cable registers its port under, when the caller names none.
    static constexpr const char* DEFAULT_PORT_NAME = "Communications Port";

    // The unit's settings block, byte for byte.
    struct W9Settings {
        std::uint8_t altitudeUnit;
        std::uint8_t clockMode;
        std::uint8_t dateMode;
        std::uint8_t icons;
        std::uint8_t lights;
        std::uint8_t pressureUnit;
        std::uint8_t slopeUnit;
        std::uint8_t temperatureUnit;
        std::uint8_t tones;
        std::uint8_t verticalSpeedUnit;
    };

    // The history counters as the unit keeps them (low byte first there).
    struct HistoryData {
        std::uint8_t highestYear; // year - 2000
        std::uint8_t highestMonth;
        std::uint8_t highestDay;
        std::uint16_t value;
        std::uint32_t values[2];
        std::uint8_t ResYear; // year - 2000; 0xFF when never reset
        std::uint8_t resetMonth;
        std::uint8_t resetDay;

        static HistoryData decode(const std::uint8_t* bytes);
    };

    struct WeatherEntry {
        std::uint16_t value;
        std::uint8_t byte;
    };

    using DevInfo = std::array<std::uint8_t, DEV_INFO_SIZE>;

    // `portNames`: friendly names separated by ";"; null or empty means DEFAULT_PORT_NAME.
    explicit W9Device(const char* portNames = nullptr, const W9DeviceSettings& settings = {});
    ~W9Device() override;

    bool getSettings(TrDeviceSettings& settings) override;
    bool setSettings(const TrDeviceSettings& settings) override;
    bool getHistory(TrDeviceHistory& history) override;
    bool resetHistory() override;
    unsigned getLogCount() override;
    bool deleteLog(unsigned index) override;
    TrLog* getLog(unsigned index) override;
    bool getLogHeader(TrDeviceLogHeader& header, unsigned index) override;
    bool getWeatherLog(TrDeviceWeatherLog& weatherLog) override;
    bool getDevice(TrDeviceInfo& device) override;
    bool checkDevice() override;
    Communication::TCspProtocol<unsigned char>* protocol() override;

    // The names of a list in upper case, in order; empty pieces name nothing.
    static std::vector<std::string> portNameList(const char* portNames);
    // Enumerated names carry more than the name the cable registers (a location,
    // a maker), so a name of the list picks every port whose name contains it.
    // Both sides in upper case.
    static bool nameMatches(const std::string& friendlyName, const std::string& name);
    // Serial number from the four two-digit groups of the identity block.
    static std::uint32_t serialOf(const DevInfo& devInfo);

private:
    void open(const char* portNames);
    bool readDevInfo(DevInfo& devInfo);

    Communication::CommPort m_port;
    Communication::TCspProtocol<unsigned char> m_protocol;
    // These units keep no logs for the program; it stays empty.
    std::vector<std::shared_ptr<TrLog>> m_logs;
    bool m_settingsRead = false;
    W9Settings m_settings{};
    bool m_historyRead = false;
    HistoryData m_history{};
    bool m_weatherRead = false;
    // Oldest entry first.
    std::array<WeatherEntry, WEATHER_ENTRIES> m_weather{};
    TrDeviceInfo m_info{};
    std::unique_ptr<W9DevAbs> m_variant;
};

static_assert(sizeof(W9Device::W9Settings) == 10);

} // namespace Norvak
