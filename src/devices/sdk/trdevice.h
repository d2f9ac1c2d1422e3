#pragma once
#include "devices/sdk/itrdevice.h"
#include "devices/sdk/trdevicefactory.h"

#include <cstdint>
#include <memory>

namespace Norvak {

// The public face of the device SDK: one object per opened unit, one call per
// device operation. Nothing is thrown to the caller: failures are a false,
// zero or null result plus the last-error code read with getLastError.
// Used from one thread at a time; takes no lock.
class TrDevice {
public:
    // The driver the SDK's factory makes from the list; none when no unit opens.
    TrDevice(const char* modelList, const char* parameter);
    // The same over another factory (one with its own driver tables).
    TrDevice(TrDeviceFactory* factory, const char* modelList, const char* parameter);
    ~TrDevice();
    TrDevice(const TrDevice&) = delete;
    TrDevice& operator=(const TrDevice&) = delete;

    // True when a driver opened a unit.
    bool hasDriver() const { return m_pimpl != nullptr; }

    bool getSettings(TrDeviceSettings& settings);
    bool setSettings(const TrDeviceSettings& settings);
    bool getStatus(std::uint16_t& status);
    bool getHistory(TrDeviceHistory& history);
    bool resetHistory();
    unsigned getLogCount();
    // `index` ~0 deletes every log.
    bool deleteLog(unsigned index);
    // Owned by the driver: valid until this facade is deleted.
    TrLog* getLog(unsigned index);
    bool getLogHeader(TrDeviceLogHeader& log, unsigned index);
    bool getWeatherLog(TrDeviceWeatherLog& weatherLog);
    bool getDevice(TrDeviceInfo& device);
    // A length of ~0 means the whole personal data area.
    bool writePersonalData(const std::uint8_t* buffer, unsigned length, unsigned offset);
    bool readPersonalData(std::uint8_t* buffer, unsigned length, unsigned offset);
    unsigned getPersonalDataMaxLength();
    bool getTime(TrDeviceTime& t);
    bool setTime(const TrDeviceTime& t);
    bool checkDevice();
    std::uint8_t getLastError();
    bool setProgressCallback(TrDeviceProgressCallback callback);
    unsigned getVrexCount();
    bool getVrex(TrDeviceVrex& vrex, unsigned index);

    // Hands the one notification callback to the SDK's factory.
    static void setNotificationCallback(TrDeviceFactory::NotificationCallback callback);
    // Start and stop the wireless receiver manager.
    static void startReceiver();
    static void stopReceiver();
    static const char* sdkVersion();

private:
    // Runs `call` on the driver: `fallback` without a driver, error 7 and
    // `fallback` when the driver throws.
    template <class R, class Call> R guarded(R fallback, Call call) noexcept;

    bool checkPersonalDataRange(unsigned& length, unsigned offset);

    std::unique_ptr<ITrDeviceEx> m_pimpl;
};

} // namespace Norvak
