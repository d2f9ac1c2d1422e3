#pragma once
#include "devices/serial/channel.h"
#include "toolkit/observer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Norvak::Communication {

class CommPortAbs;

// The serial port that drivers, the ANT channel and the receivers' listeners
// hold by value. It owns one platform port and forwards every call to it.
class CommPort : public IChannel {
public:
    // Events a port publishes to its observers; an empty set is never published.
    using EventSet = std::uint32_t;
    static constexpr EventSet EvReceived = 1;
    static constexpr EventSet EvSent = 2;
    static constexpr EventSet EvCts = 4;
    static constexpr EventSet EvDsr = 8;

    enum Parity : std::uint8_t { ParNone = 0, ParOdd = 1, ParEven = 2, ParMark = 3, ParSpace = 4 };
    enum StopBits : std::uint8_t { Stop1 = 0, Stop1_5 = 1, Stop2 = 2 };
    enum HandShake : std::uint8_t { HandShakeOff = 0, HandShakeHardware = 1 };

    using Observer = SwToolkit::IObserver<const EventSet&>;

    CommPort();
    ~CommPort() override;
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    bool open(int portNumber);
    bool isAvailable(int portNumber);
    bool close();
    bool configure(std::int32_t baudRate, std::uint8_t dataBits, std::uint8_t parity, std::uint8_t stopBits);
    bool setHandshake(std::uint8_t mode, bool halfDuplex, std::uint8_t xonChar, std::uint8_t xoffChar);
    bool isOpen() const;
    // The number the port is open on; 0 while closed.
    int openOn() const;
    bool getCts();
    // The code of the last failure, 0 after a success (and without a platform port).
    std::uint8_t lastError() const;

    void addObserver(Observer* observer);
    void removeObserver(Observer* observer);

    bool write(const std::uint8_t* data, std::size_t length) override;
    std::size_t read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) override;
    bool setup(const std::uint8_t* data, std::size_t length) override;

    // The platform port, or nullptr when the factory gave none.
    CommPortAbs* impl() { return m_pImpl.get(); }

private:
    std::unique_ptr<CommPortAbs> m_pImpl;
};

// Builds the platform port of every new CommPort. The default builds the POSIX
// port; tests install their own (one that yields nothing, or a fake) and reset
// it with an empty function.
using CommPortFactory = std::function<std::unique_ptr<CommPortAbs>()>;
void setCommPortFactory(CommPortFactory factory);
std::unique_ptr<CommPortAbs> createCommPort();

// What every platform port shares: line settings, handshake, open state, port
// number, the last error and the observers of port events. The platform
// operations are virtual.
class CommPortAbs : public IChannel {
public:
    static constexpr std::size_t MAX_NAME = 512;

    // Codes of lastError().
    enum Error : std::uint8_t {
        ErrNone = 0,
        ErrSystem = 2,
        ErrNotFound = 3,
        ErrAccessDenied = 5,
        ErrNotOpen = 6,
        ErrReadTimeout = 15,
        ErrInvalid = 16,
        ErrWrite = 17,
        ErrEcho = 18,
    };

    struct Configuration {
        std::int32_t m_baudRate = 9600;
        std::uint8_t m_dataBits = 8;
        std::uint8_t m_parity = CommPort::ParNone;
        std::uint8_t m_stopBits = CommPort::Stop1;
    };

    struct Handshake {
        std::uint8_t m_handshake = CommPort::HandShakeOff;
        // Every byte sent comes back as an echo.
        bool m_halfDuplex = false;
        // Kept for callers; the port applies no software flow control.
        std::uint8_t m_xonChar = 17;
        std::uint8_t m_xoffChar = 19;
    };

    CommPortAbs() = default;
    ~CommPortAbs() override = default;
    CommPortAbs(const CommPortAbs&) = delete;
    CommPortAbs& operator=(const CommPortAbs&) = delete;

    // Opens the port with this number (see buildFileName).
    bool open(int portNumber);
    // True when the port with this number exists and could be opened now.
    bool isAvailable(int portNumber);
    // Stores the line settings; applies them at once when the port is open.
    bool configure(std::int32_t baudRate, std::uint8_t dataBits, std::uint8_t parity, std::uint8_t stopBits);
    // Stores the handshake; applies it at once when the port is open. Half
    // duplex with a handshake is refused (error 16) and nothing is stored.
    bool setHandshake(std::uint8_t mode, bool halfDuplex, std::uint8_t xonChar, std::uint8_t xoffChar);
    // Applies the stored settings again; the arguments are not used.
    bool setup(const std::uint8_t* data, std::size_t length) override;

    void addObserver(CommPort::Observer* observer);
    void removeObserver(CommPort::Observer* observer);
    // Calls every observer with the set on the calling thread; nothing for an
    // empty set. A port thread that is asked to stop while it waits for the
    // observer lock gives up, so closing from an observer cannot deadlock.
    void notifyObservers(CommPort::EventSet events);

    bool isOpen() const { return m_open; }
    int portNumber() const { return m_portNumber; }
    std::uint8_t lastError() const { return m_lastError; }
    Configuration configuration() const;
    Handshake handshake() const;

    // Platform operations.
    virtual bool open(const char* fileName) = 0;
    virtual bool isAvailable(const char* fileName) = 0;
    virtual bool close() = 0;
    virtual std::size_t bytesAvailable() = 0;
    virtual void flushInput() = 0;
    // Both return the previous setting.
    virtual bool setRts(bool on) = 0;
    virtual bool setDtr(bool on) = 0;
    virtual bool getCts() = 0;
    virtual bool getDsr() = 0;
    virtual bool doConfigurate() = 0;
    virtual bool doSetHandshaking() = 0;
    virtual bool buildFileName(char* fileName, std::size_t nameSize, int portNumber) = 0;

protected:
    // Guards the settings, which callers may change from any thread while a
    // port thread applies them. Innermost: never held while calling out.
    mutable std::mutex m_settingsMutex;
    Configuration m_configuration;
    Handshake m_handshake;

    std::atomic<std::uint8_t> m_lastError{0};
    std::atomic<bool> m_open{false};
    std::atomic<int> m_portNumber{0};

private:
    std::recursive_timed_mutex m_observerMutex;
    SwToolkit::TPublisher<const CommPort::EventSet&> m_observers;
};

} // namespace Norvak::Communication
