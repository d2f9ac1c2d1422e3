/*
 * Puts a serial port behind two layers. CommPort forwards each call to the platform port it got
 * from createCommPort, and answers false or 0 when the factory gave none. CommPortAbs keeps the
 * line settings and handshake, turns port numbers into device names and calls the observers, while
 * the platform class does the actual opening, reading and writing. Settings made while the port is
 * closed are only stored; setup() applies them once it is open.
 */
#include "devices/serial/commport.h"

#include "devices/serial/posixcommport.h"
#include "os/thread.h"
#include "toolkit/verify.h"

#include <chrono>
#include <utility>

namespace Norvak::Communication {
namespace {

std::mutex g_factoryMutex;
CommPortFactory g_factory;

} // namespace

// Affects ports built from now on; an existing CommPort keeps the platform port it was constructed
// with.
void setCommPortFactory(CommPortFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

std::unique_ptr<CommPortAbs> createCommPort() {
    CommPortFactory factory;
    {
        // Copied under the lock but called outside it: the mutex is not recursive, so a factory
        // that itself calls setCommPortFactory or createCommPort would otherwise block on it.
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return std::make_unique<PosixCommPort>();
}

// ---- CommPort ----

CommPort::CommPort() : m_pImpl(createCommPort()) {
    VERIFY(m_pImpl);
}

// The platform port's destructor closes it.
CommPort::~CommPort() = default;

bool CommPort::open(int portNumber) {
    return m_pImpl && m_pImpl->open(portNumber);
}

bool CommPort::isAvailable(int portNumber) {
    return m_pImpl && m_pImpl->isAvailable(portNumber);
}

bool CommPort::close() {
    return m_pImpl && m_pImpl->close();
}

bool CommPort::configure(std::int32_t baudRate, std::uint8_t dataBits, std::uint8_t parity,
                         std::uint8_t stopBits) {
    return m_pImpl && m_pImpl->configure(baudRate, dataBits, parity, stopBits);
}

bool CommPort::setHandshake(std::uint8_t mode, bool halfDuplex, std::uint8_t xonChar, std::uint8_t xoffChar) {
    return m_pImpl && m_pImpl->setHandshake(mode, halfDuplex, xonChar, xoffChar);
}

bool CommPort::isOpen() const {
    return m_pImpl && m_pImpl->isOpen();
}

int CommPort::openOn() const {
    return m_pImpl ? m_pImpl->portNumber() : 0;
}

bool CommPort::getCts() {
    return m_pImpl && m_pImpl->getCts();
}

std::uint8_t CommPort::lastError() const {
    return m_pImpl ? m_pImpl->lastError() : 0;
}

void CommPort::addObserver(Observer* observer) {
    if (m_pImpl)
        m_pImpl->addObserver(observer);
}

void CommPort::removeObserver(Observer* observer) {
    if (m_pImpl)
        m_pImpl->removeObserver(observer);
}

bool CommPort::write(const std::uint8_t* data, std::size_t length) {
    if (!VERIFY(data))
        return false;
    return m_pImpl && m_pImpl->write(data, length);
}

// 0 bytes can mean a null buffer or no platform port as well as nothing received; without a
// platform port lastError() stays 0 too.
std::size_t CommPort::read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) {
    if (!VERIFY(dest))
        return 0;
    return m_pImpl ? m_pImpl->read(dest, length, timeoutMs) : 0;
}

bool CommPort::setup(const std::uint8_t* data, std::size_t length) {
    if (!VERIFY(data))
        return false;
    return m_pImpl && m_pImpl->setup(data, length);
}

// ---- CommPortAbs ----

bool CommPortAbs::open(int portNumber) {
    char fileName[MAX_NAME];
    if (!VERIFY(buildFileName(fileName, MAX_NAME, portNumber)))
        return false;
    return open(static_cast<const char*>(fileName));
}

bool CommPortAbs::isAvailable(int portNumber) {
    char fileName[MAX_NAME];
    if (!VERIFY(buildFileName(fileName, MAX_NAME, portNumber)))
        return false;
    return isAvailable(static_cast<const char*>(fileName));
}

bool CommPortAbs::configure(std::int32_t baudRate, std::uint8_t dataBits, std::uint8_t parity,
                            std::uint8_t stopBits) {
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_configuration.m_baudRate = baudRate;
        m_configuration.m_dataBits = dataBits;
        m_configuration.m_parity = parity;
        m_configuration.m_stopBits = stopBits;
    }
    // The settings lock is already released here, because configuration() takes the same
    // non-recursive mutex. On a closed port, true means stored, not accepted by the device.
    return isOpen() ? doConfigurate() : true;
}

// For example, half duplex with HandShakeHardware ends with ErrInvalid and keeps the earlier
// handshake, while half duplex with HandShakeOff is stored.
bool CommPortAbs::setHandshake(std::uint8_t mode, bool halfDuplex, std::uint8_t xonChar,
                               std::uint8_t xoffChar) {
    // The echo check of a half-duplex line cannot work while a handshake holds bytes back.
    if (!VERIFY(!(halfDuplex && CommPort::HandShakeOff != mode))) {
        m_lastError = ErrInvalid;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_handshake.m_handshake = mode;
        m_handshake.m_halfDuplex = halfDuplex;
        m_handshake.m_xonChar = xonChar;
        m_handshake.m_xoffChar = xoffChar;
    }
    return isOpen() ? doSetHandshaking() : true;
}

bool CommPortAbs::setup(const std::uint8_t*, std::size_t) {
    if (!isOpen())
        return true;
    // Line settings go first; if they fail, the handshake is not attempted.
    return doConfigurate() && doSetHandshaking();
}

CommPortAbs::Configuration CommPortAbs::configuration() const {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_configuration;
}

CommPortAbs::Handshake CommPortAbs::handshake() const {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_handshake;
}

void CommPortAbs::addObserver(CommPort::Observer* observer) {
    std::lock_guard<std::recursive_timed_mutex> lock(m_observerMutex);
    m_observers.subscribe(observer);
}

// Waits for a notification running on another thread, so the observer may be destroyed once this
// returns there. The mutex is recursive, so an observer can also call this from inside its own
// notification.
void CommPortAbs::removeObserver(CommPort::Observer* observer) {
    std::lock_guard<std::recursive_timed_mutex> lock(m_observerMutex);
    m_observers.unsubscribe(observer);
}

void CommPortAbs::notifyObservers(CommPort::EventSet events) {
    if (events == 0)
        return;
    std::unique_lock<std::recursive_timed_mutex> lock(m_observerMutex, std::defer_lock);
    const Os::TThreadAbs* self = Os::TThreadAbs::current();
    if (self == nullptr) {
        lock.lock();
    } else {
        // The lock may be held by an observer that is closing the port and
        // waits for this very thread to end.
        while (!lock.try_lock_for(std::chrono::milliseconds(20))) {
            if (self->stopRequested())
                return;
        }
    }
    // Observers run with the observer lock held, so a slow one delays other threads that notify,
    // subscribe or unsubscribe.
    m_observers.notify(events);
}

} // namespace Norvak::Communication
