#pragma once
#include "devices/serial/commport.h"
#include "devices/serial/posixcommthread.h"
#include "os/queue.h"
#include "os/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Norvak::Communication {

// The serial port on a POSIX terminal device. An open port has two threads: a
// reader that moves received bytes into a queue (reads are served from it with
// a time-out) and an event thread that watches the modem lines and the
// draining of the transmitter. Observers of port events run on these threads.
//
// The device is opened exclusively and in raw mode. A device that goes away
// (a USB adapter unplugged, the other side of a pseudo-terminal closed) ends
// the threads; the next write, read, flush or settings call closes the port.
// Its path is then forgotten by the port enumeration, so nothing opens it
// again until the enumeration finds a device there anew.
//
// Locks, in the order taken: write lock, read lock, then the queue's lock. An
// observer may close the port from inside a notification; it must not destroy
// the port there.
class PosixCommPort final : public CommPortAbs, private IPortThreadClient {
public:
    // The waits of the port; tests shorten them.
    struct Timing {
        // Lets the device settle after open.
        std::chrono::milliseconds openPause{100};
        // A thread pauses this long after an unexpected failure before it goes on.
        std::chrono::milliseconds errorPause{100};
        // How long each echoed byte of a half-duplex write may take.
        std::chrono::milliseconds halfDuplexTimeout{1000};
        // The pause after a failed echo, so the line is quiet before the next try.
        std::chrono::milliseconds echoErrorPause{150};
        // How often the event thread reads the modem lines and the output queue.
        std::chrono::milliseconds modemPollPeriod{50};
        // How long close lets a thread end by itself before waiting for it.
        std::chrono::milliseconds joinPause{500};
        // How often a waiting read looks whether the device went away.
        std::chrono::milliseconds vanishCheckPeriod{50};
    };

    PosixCommPort();
    explicit PosixCommPort(const Timing& timing);
    ~PosixCommPort() override;

    using CommPortAbs::isAvailable;
    using CommPortAbs::open;

    bool write(const std::uint8_t* data, std::size_t length) override;
    std::size_t read(std::uint8_t* dest, std::size_t length, unsigned timeoutMs) override;

    bool open(const char* fileName) override;
    bool isAvailable(const char* fileName) override;
    bool close() override;
    std::size_t bytesAvailable() override;
    void flushInput() override;
    bool setRts(bool on) override;
    bool setDtr(bool on) override;
    bool getCts() override;
    bool getDsr() override;
    bool doConfigurate() override;
    bool doSetHandshaking() override;
    // The device path of a port number handed out by the port enumeration.
    bool buildFileName(char* fileName, std::size_t nameSize, int portNumber) override;

    // The threads of the open port (default ids while closed).
    std::thread::id readerThreadId();
    std::thread::id eventThreadId();

    // errno of the last failure of a system call on the device; 0 after open and close.
    int lastSystemError() const { return m_lastSysError.load(); }

private:
    static constexpr unsigned EV_RXCHAR = PosixCommThread::EV_RXCHAR;
    static constexpr unsigned EV_TXEMPTY = PosixCommThread::EV_TXEMPTY;
    static constexpr unsigned EV_CTS = PosixCommThread::EV_CTS;
    static constexpr unsigned EV_DSR = PosixCommThread::EV_DSR;

    // What the threads report: bytes arrived, line events, failures.
    void received(const std::uint8_t* data, std::size_t n) override;
    void onCommEvent(unsigned mask) override;
    // Records a failed system call; the port's error becomes 2. Answers `err`.
    int onError(int err) override;
    // The device is gone: the threads end and the next use closes the port.
    void markVanished(int err) override;
    void recordError(int err);
    void closeIfDenied();

    bool writeBytes(const std::uint8_t* data, std::size_t n);
    bool writeHalfDuplex(const std::uint8_t* data, std::size_t n);
    bool checkEcho(const std::uint8_t* data, std::size_t count);
    // Records a failed call on the device (error 2); a vanished device is marked.
    void deviceCallFailed(int err);
    bool getModemLine(int bit);
    // False when the device refused; a device without modem lines is no failure.
    bool driveModemLine(int bit, bool on);
    void charTimePause();

    bool onOwnThread() const;
    // Ends a stopped thread; one that is the caller is kept until another
    // thread can wait for it.
    void finishThread(std::unique_ptr<PosixCommThread> thread);
    void joinFinishedThreads();
    // False when the caller is a port thread and a close is still winding down.
    bool waitForTeardown();

    const Timing m_timing;
    Os::Queue<std::uint8_t> m_queue;
    Os::TMutex m_writeLock;
    Os::TMutex m_readLock;

    // The device; changed under the write and read locks and this mutex, so
    // holding either lock or the mutex keeps it valid.
    std::mutex m_fdMutex;
    int m_fd = -1;

    std::unique_ptr<PosixCommThread> m_pEventThread;
    std::unique_ptr<PosixCommThread> m_pReaderThread;

    std::atomic<int> m_lastSysError{0};
    std::atomic<bool> m_vanished{false};
    // The device path of the open port, for telling the enumeration it went away.
    std::mutex m_pathMutex;
    std::string m_path;
    // Set before the last byte of a half-duplex write; taken by the next drain.
    std::atomic<int> m_txPending{0};
    // Bytes were written and the drain has not been reported yet.
    std::atomic<bool> m_txBusy{false};
    std::atomic<bool> m_rts{false};
    std::atomic<bool> m_dtr{true};

    std::mutex m_teardownMutex;
    std::condition_variable m_teardownDone;
    int m_teardowns = 0;
    std::vector<std::unique_ptr<PosixCommThread>> m_finishedThreads;
};

} // namespace Norvak::Communication
