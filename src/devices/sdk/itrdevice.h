#pragma once
#include "devices/protocol/cspprotocol.h"
#include "devices/sdk/trerrors.h"
#include "devices/sdk/trlog.h"
#include "devices/sdk/trrecords.h"

#include <cstdint>

namespace Norvak {

class TrDevice;

// The contract between the device facade and its drivers. A driver overrides
// the operations its unit supports; the others answer "not supported"
// (error 11). Failures are a false, zero or null result plus the last-error
// byte; nothing is thrown. The validators check what a driver delivers and
// what a caller hands in, each broken rule leaving its VERIFY line.
// A driver is used from one thread at a time and takes no lock.
class ITrDevice {
public:
    ITrDevice() = default;
    virtual ~ITrDevice() = default;
    ITrDevice(const ITrDevice&) = delete;
    ITrDevice& operator=(const ITrDevice&) = delete;

    virtual bool getSettings(TrDeviceSettings& settings);
    virtual bool setSettings(const TrDeviceSettings& settings);
    virtual bool getStatus(std::uint16_t& status);
    virtual bool getHistory(TrDeviceHistory& history);
    virtual bool resetHistory();
    virtual unsigned getLogCount();
    // `index` ~0 deletes every log.
    virtual bool deleteLog(unsigned index);
    // The driver owns the log; it stays valid for as long as the driver lives.
    virtual TrLog* getLog(unsigned index);
    virtual bool getLogHeader(TrDeviceLogHeader& header, unsigned index);
    virtual bool getWeatherLog(TrDeviceWeatherLog& weatherLog);
    virtual bool getDevice(TrDeviceInfo& device);
    virtual bool writePersonalData(const std::uint8_t* buffer, unsigned length, unsigned offset);
    virtual bool readPersonalData(std::uint8_t* buffer, unsigned length, unsigned offset);
    virtual unsigned getPersonalDataMaxLength();
    // True while the unit that was opened still answers.
    virtual bool checkDevice() = 0;
    virtual bool getTime(TrDeviceTime& t);
    virtual bool setTime(const TrDeviceTime& t);
    virtual unsigned getVrexCount();
    virtual bool getVrex(TrDeviceVrex& vrex, unsigned index);
    virtual std::uint8_t getLastError() const;
    virtual void setOwner(TrDevice* owner);
    virtual void setProgressCallback(TrDeviceProgressCallback callback);

    virtual bool validateSettings(const TrDeviceSettings& value) const;
    virtual bool validateTime(const TrDeviceTime& value) const;
    virtual bool validateLogHeader(const TrDeviceLogHeader& value) const;
    // The header, then every lap, then every sample (building them when needed).
    virtual bool validateLog(const TrLog* log) const;
    virtual bool validateHistory(const TrDeviceHistory& value) const;

    virtual void setLastError(std::uint8_t error);

protected:
    TrDevice* owner() const { return m_owner; }
    // Calls the progress callback when one is set.
    void notifyProgress(double fraction, std::uint8_t stage) const;

    // Sets error 11 and answers `result`: the default of an operation the
    // driver does not support.
    template <class R> R notSupported(R result) {
        setLastError(TR_ERR_NOT_SUPPORTED);
        return result;
    }

private:
    TrDevice* m_owner = nullptr;
    TrDeviceProgressCallback m_progressCallback;
    std::uint8_t m_lastError = TR_ERR_NONE;
};

// Adds the command protocol the driver talks through; the facade does not
// offer it.
class ITrDeviceEx : public ITrDevice {
public:
    virtual Communication::TCspProtocol<unsigned char>* protocol();
};

} // namespace Norvak
