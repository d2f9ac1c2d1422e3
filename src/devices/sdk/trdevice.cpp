/*
 * Puts a guarded front on a device driver made by a factory: calls are checked, handed to the
 * driver in m_pimpl, and turned into a plain value plus a last-error byte. The usual path runs
 * through guarded, which handles a lacking driver and exceptions; inside it the error is cleared,
 * arguments are checked, the output record is preset, the driver is called and its answer
 * validated. Bad input from the caller ends as TR_ERR_BAD_ARGUMENT, bad data from the unit as
 * TR_ERR_INVALID_DATA. The error byte lives in the driver, so read it with getLastError before the
 * next call clears it.
 */
#include "devices/sdk/trdevice.h"

#include "devices/protocol/vrexmanager.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"

#include <cstring>
#include <utility>

namespace Norvak {

TrDevice::TrDevice(const char* modelList, const char* parameter)
    : TrDevice(TrDeviceFactory::instance(), modelList, parameter) {}

// A null factory, or one that returns no driver, leaves m_pimpl empty just as an exception does.
// Construction lets no exception out of its body, so the caller learns of the failure from
// getLastError.
TrDevice::TrDevice(TrDeviceFactory* factory, const char* modelList, const char* parameter) {
    try {
        if (factory)
            m_pimpl = factory->createDevice(modelList, parameter);
        if (m_pimpl)
            m_pimpl->setOwner(this);
    } catch (...) {
        // A facade without a driver answers every call with error 2.
        m_pimpl.reset();
    }
}

TrDevice::~TrDevice() {
    // Releasing the driver here, not in the member's own destruction, lets it go while the owner
    // it was given still has all its members.
    try {
        m_pimpl.reset();
    } catch (...) {
    }
}

// Without a driver there is nowhere to store an error, so only the fallback comes back. Code that
// uses m_pimpl unchecked relies on running inside this call.
template <class R, class Call> R TrDevice::guarded(R fallback, Call call) noexcept {
    if (!m_pimpl)
        return fallback;
    try {
        return call();
    } catch (...) {
        // Storing the error may throw as well, and an exception leaving a noexcept function would
        // end the program.
        try {
            m_pimpl->setLastError(TR_ERR_UNEXPECTED);
        } catch (...) {
        }
        return fallback;
    }
}

bool TrDevice::getSettings(TrDeviceSettings& settings) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        // Whatever the driver leaves alone reads "not set".
        std::memset(&settings, 0xFF, sizeof settings);
        // All bits set would be NaN in a floating-point field, which compares unequal even to
        // itself, so these use -1.0 for "not set".
        settings.weight = settings.height = settings.activityClass = -1.0;
        // A name filled with 0xFF would have no terminator; this makes it an empty string.
        settings.pulvanName[0] = '\0';
        if (!m_pimpl->getSettings(settings))
            return false;
        // The record keeps the rejected values, so a caller must not use it after false.
        if (!VERIFY(m_pimpl->validateSettings(settings))) {
            m_pimpl->setLastError(TR_ERR_INVALID_DATA);
            return false;
        }
        return true;
    });
}

bool TrDevice::setSettings(const TrDeviceSettings& settings) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        // The same rules as for reading, applied before the driver is called, so a refused record
        // changes nothing on the unit.
        if (!VERIFY(m_pimpl->validateSettings(settings))) {
            m_pimpl->setLastError(TR_ERR_BAD_ARGUMENT);
            return false;
        }
        return m_pimpl->setSettings(settings);
    });
}

bool TrDevice::getStatus(std::uint16_t& status) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        status = 0xFFFF;
        return m_pimpl->getStatus(status);
    });
}

bool TrDevice::getHistory(TrDeviceHistory& history) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        std::memset(&history, 0, sizeof history);
        if (!m_pimpl->getHistory(history))
            return false;
        if (!VERIFY(m_pimpl->validateHistory(history))) {
            m_pimpl->setLastError(TR_ERR_INVALID_DATA);
            return false;
        }
        return true;
    });
}

bool TrDevice::resetHistory() {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        return m_pimpl->resetHistory();
    });
}

// 0 can mean no logs or a failure; getLastError tells them apart.
unsigned TrDevice::getLogCount() {
    return guarded(0u, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        return m_pimpl->getLogCount();
    });
}

// With three logs, indexes 0 to 2 and the "every log" index pass, while 3 is refused. The "every
// log" index passes even when the count is 0.
bool TrDevice::deleteLog(unsigned index) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        // The int ~0 converts to the unsigned "every log" index; kept so the log line reads as the rule.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
        const bool valid = VERIFY(index < m_pimpl->getLogCount() || index == ~0);
#pragma GCC diagnostic pop
        if (!valid) {
            m_pimpl->setLastError(TR_ERR_BAD_ARGUMENT);
            return false;
        }
        return m_pimpl->deleteLog(index);
    });
}

TrLog* TrDevice::getLog(unsigned index) {
    return guarded<TrLog*>(nullptr, [&]() -> TrLog* {
        m_pimpl->setLastError(TR_ERR_NONE);
        if (!VERIFY(index < m_pimpl->getLogCount())) {
            m_pimpl->setLastError(TR_ERR_BAD_ARGUMENT);
            return nullptr;
        }
        TrLog* log = m_pimpl->getLog(index);
        // A null log skips validation, so the error the driver left stays in place.
        if (log && !VERIFY(m_pimpl->validateLog(log))) {
            m_pimpl->setLastError(TR_ERR_INVALID_DATA);
            return nullptr;
        }
        return log;
    });
}

bool TrDevice::getLogHeader(TrDeviceLogHeader& log, unsigned index) {
    return guarded(false, [&] {
        if (!VERIFY(index < m_pimpl->getLogCount())) {
            m_pimpl->setLastError(TR_ERR_BAD_ARGUMENT);
            return false;
        }
        m_pimpl->setLastError(TR_ERR_NONE);
        // Cleared only after the index has passed, so a refused index leaves the caller's record
        // as it was.
        std::memset(&log, 0, sizeof log);
        if (!m_pimpl->getLogHeader(log, index))
            return false;
        if (!VERIFY(m_pimpl->validateLogHeader(log))) {
            m_pimpl->setLastError(TR_ERR_INVALID_DATA);
            return false;
        }
        return true;
    });
}

bool TrDevice::getWeatherLog(TrDeviceWeatherLog& weatherLog) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        std::memset(&weatherLog, 0, sizeof weatherLog);
        return m_pimpl->getWeatherLog(weatherLog);
    });
}

bool TrDevice::getDevice(TrDeviceInfo& device) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        std::memset(&device, 0, sizeof device);
        return VERIFY(m_pimpl->getDevice(device));
    });
}

// A length of ~0 is replaced by the whole maximum, not by what remains after the offset: with a
// maximum of 3384 it passes at offset 0, but at offset 100 the sum is 3484 and is refused. The
// caller's length is changed in place and then goes to the driver.
bool TrDevice::checkPersonalDataRange(unsigned& requestedLength, unsigned requestedOffset) {
    if (requestedLength == ~0u)
        requestedLength = m_pimpl->getPersonalDataMaxLength();
    // Summed in 64 bits so that a huge length or offset cannot wrap past the check.
    const std::uint64_t length = requestedLength;
    const std::uint64_t offset = requestedOffset;
    // Length 100 at offset 4294967290 would wrap to 94 in 32 bits and pass; here the sum is
    // 4294967390.
    if (!VERIFY((length + offset) <= m_pimpl->getPersonalDataMaxLength())) {
        // Asking for the maximum may itself have failed; the driver's own error is then kept as
        // the more exact one.
        if (m_pimpl->getLastError() == TR_ERR_NONE)
            m_pimpl->setLastError(TR_ERR_BAD_ARGUMENT);
        return false;
    }
    return true;
}

bool TrDevice::writePersonalData(const std::uint8_t* buffer, unsigned length, unsigned offset) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        if (!checkPersonalDataRange(length, offset))
            return false;
        return m_pimpl->writePersonalData(buffer, length, offset);
    });
}

bool TrDevice::readPersonalData(std::uint8_t* buffer, unsigned length, unsigned offset) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        if (!checkPersonalDataRange(length, offset))
            return false;
        return m_pimpl->readPersonalData(buffer, length, offset);
    });
}

unsigned TrDevice::getPersonalDataMaxLength() {
    return guarded(0u, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        return m_pimpl->getPersonalDataMaxLength();
    });
}

bool TrDevice::getTime(TrDeviceTime& t) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        std::memset(&t, 0, sizeof t);
        if (!m_pimpl->getTime(t))
            return false;
        if (!VERIFY(m_pimpl->validateTime(t))) {
            m_pimpl->setLastError(TR_ERR_INVALID_DATA);
            return false;
        }
        return true;
    });
}

bool TrDevice::setTime(const TrDeviceTime& t) {
    return guarded(false, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        if (!VERIFY(m_pimpl->validateTime(t))) {
            m_pimpl->setLastError(TR_ERR_BAD_ARGUMENT);
            return false;
        }
        return m_pimpl->setTime(t);
    });
}

// The last error is not cleared first, so an older one may still be there after this call.
bool TrDevice::checkDevice() {
    return guarded(false, [&] { return m_pimpl->checkDevice(); });
}

// Does not use guarded, because a lacking driver and an exception need different answers here.
std::uint8_t TrDevice::getLastError() {
    if (!m_pimpl)
        return TR_ERR_NO_DEVICE;
    try {
        return m_pimpl->getLastError();
    } catch (...) {
        return TR_ERR_UNEXPECTED;
    }
}

bool TrDevice::setProgressCallback(TrDeviceProgressCallback callback) {
    return guarded(false, [&] {
        m_pimpl->setProgressCallback(std::move(callback));
        return true;
    });
}

unsigned TrDevice::getVrexCount() {
    return guarded(0u, [&] {
        m_pimpl->setLastError(TR_ERR_NONE);
        return m_pimpl->getVrexCount();
    });
}

bool TrDevice::getVrex(TrDeviceVrex& vrex, unsigned index) {
    return guarded(false, [&] {
        if (index >= m_pimpl->getVrexCount())
            return false;
        m_pimpl->setLastError(TR_ERR_NONE);
        return VERIFY(m_pimpl->getVrex(vrex, index));
    });
}

// Goes to the shared factory, even if a device was built with another one.
void TrDevice::setNotificationCallback(TrDeviceFactory::NotificationCallback callback) {
    try {
        if (TrDeviceFactory* factory = TrDeviceFactory::instance())
            factory->setCallback(std::move(callback));
    } catch (...) {
    }
}

void TrDevice::startReceiver() {
    // The factory listens to the receiver's notifications, so it must exist first.
    TrDeviceFactory::instance();
    if (VrexManager* manager = SwToolkit::TSingleton<VrexManager>::instance())
        manager->start();
}

void TrDevice::stopReceiver() {
    // The same order as in startReceiver, so it also holds when stop comes before any start.
    TrDeviceFactory::instance();
    if (VrexManager* manager = SwToolkit::TSingleton<VrexManager>::instance())
        manager->stop();
}

const char* TrDevice::sdkVersion() {
    return "1.1.5";
}

} // namespace Norvak
