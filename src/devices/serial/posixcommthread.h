#pragma once
#include "os/thread.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Norvak::Communication {

// What the threads of a port report to it. Every call comes on the reporting
// thread.
class IPortThreadClient {
public:
    // Line events, as masks of PosixCommThread::EV_... values.
    virtual void onCommEvent(unsigned mask) = 0;
    // Bytes arrived; the port queues them and then reports EV_RXCHAR.
    virtual void received(const std::uint8_t* data, std::size_t n) = 0;
    // A system call failed unexpectedly (errno); the thread goes on after a
    // pause. Answers the code recorded.
    virtual int onError(int err) = 0;
    // The device went away (errno); the thread ends.
    virtual void markVanished(int err) = 0;

protected:
    ~IPortThreadClient() = default;
};

// A thread of an open port. It waits in poll on the device and on an eventfd
// that a stop request signals, so stopping ends any wait at once. On start it
// raises its own priority as far as the system grants (the reader a little,
// the event thread more); the thread that opened the port keeps its own.
class PosixCommThread : public Os::TThreadAbs {
public:
    static constexpr unsigned EV_RXCHAR = 0x1;
    static constexpr unsigned EV_TXEMPTY = 0x4;
    static constexpr unsigned EV_CTS = 0x8;
    static constexpr unsigned EV_DSR = 0x10;

    ~PosixCommThread() override;

    // False when the stop signal could not be made; such a thread is not started.
    bool valid() const { return m_stopFd >= 0; }
    const IPortThreadClient& client() const { return m_client; }

protected:
    PosixCommThread(IPortThreadClient& client, int fd, signed char priority, const char* name,
                    std::chrono::milliseconds errorPause);

    void run() override;
    void stop() override;
    virtual void loop() = 0;

    // Waits for `events` on the device (hang-ups are always reported) up to
    // timeoutMs (-1: no limit). False when the thread is to end.
    bool wait(short events, int timeoutMs, short& revents);
    // An unexpected failure: reported, then a pause that a stop cuts short.
    void failed(int err);

    IPortThreadClient& m_client;
    const int m_fd;

private:
    const char* m_name;
    const std::chrono::milliseconds m_errorPause;
    const int m_stopFd;
};

// Moves whatever the device receives to its client as soon as it arrives.
class PosixReaderThread final : public PosixCommThread {
public:
    PosixReaderThread(IPortThreadClient& client, int fd, std::chrono::milliseconds errorPause);

protected:
    void loop() override;
};

// Reads the modem lines and the transmitter's queue every `period`: changes of
// CTS and DSR and a drained transmitter become events.
class PosixEventThread final : public PosixCommThread {
public:
    // `txBusy` is set by the port after each write and taken here when the
    // output queue is empty.
    PosixEventThread(IPortThreadClient& client, int fd, std::atomic<bool>& txBusy,
                     std::chrono::milliseconds period, std::chrono::milliseconds errorPause);

protected:
    void loop() override;

private:
    std::atomic<bool>& m_txBusy;
    const std::chrono::milliseconds m_period;
};

} // namespace Norvak::Communication
