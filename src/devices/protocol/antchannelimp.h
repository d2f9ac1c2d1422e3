#pragma once
#include "devices/protocol/antchannel.h"
#include "devices/protocol/antcodec.h"
#include "devices/serial/commport.h"
#include "os/functor.h"
#include "os/queue.h"
#include "toolkit/function.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Norvak {

class AntThread;

// The ANT channel's work. Set-up, state changes and parsing run on the ANT
// thread; `write` and `read` on the download worker; `notify` on a port thread.
class AntChannelImp final : public Communication::CommPort::Observer {
public:
    static constexpr std::size_t READ_CHUNK = 100;

    AntChannelImp(AntThread* thread, const std::atomic<bool>* running, const AntChannelSettings& settings);
    ~AntChannelImp();
    AntChannelImp(const AntChannelImp&) = delete;
    AntChannelImp& operator=(const AntChannelImp&) = delete;

    bool configure(int portNum);
    bool isOpen();
    bool isAvailable(int portNumber);
    Communication::PortInfo portInfo();
    void tick();
    void suspend();
    void detach();
    void close();
    bool write(const std::uint8_t* data, std::size_t n);
    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs);

    // Runs on a port thread: only looks at flags and posts the parsing job. The probe
    // of the port (`isOpen`) may close it, which must not happen on the port's own thread.
    void notify(const Communication::CommPort::EventSet& events) override;

    // Parses receiver input as the ANT thread does: frames, channel responses and
    // events, the unit's replies and bursts. The parsing job and the wait for a
    // channel response feed it; fuzzing feeds it directly, without port or threads.
    void parseInput(const std::uint8_t* bytes, std::size_t n);

private:
    bool running() const { return m_running->load(); }
    // Sleeps `duration` unless the running flag is cleared first; answers the flag.
    bool pauseWhileRunning(std::chrono::milliseconds duration);

    bool checkConnection();
    bool runSetUp();
    bool waitForReceiver();

    void readInput();
    void handleMessage(const Communication::AntMessage& m);
    void handleResponse(const Communication::AntChannelResponse& r);
    void handleEvent(std::uint8_t code);
    void handleAcknowledged(const Communication::AntDataMessage& a);
    void handleBurst(const Communication::AntBurstPacket& p);
    void resetBurst();
    void deliver(const std::uint8_t* bytes, std::size_t n);

    // Requests answered by a channel response; true only for the response to this very
    // request with code 0.
    bool channelRequest(Communication::AntProtocol::Message message);
    void awaitResponse();
    bool assignChannel(std::uint8_t channel, std::uint8_t type, std::uint8_t network);
    bool setChannelId(std::uint8_t channel, std::uint16_t deviceNumber, std::uint8_t deviceType,
                      std::uint8_t transmissionType);
    bool setChannelPeriod(std::uint8_t channel, std::uint16_t period);
    bool setRFFrequency(std::uint8_t channel, std::uint8_t frequency);
    bool openChannel(std::uint8_t channel);
    bool closeChannel(std::uint8_t channel);

    // Writes one message; the caller holds m_sendLock where messages could interleave.
    bool sendMessage(Communication::AntProtocol::Message message, const char* label);
    bool sendBCData();
    bool sendAckData();
    void waitClearToSend();
    std::uint8_t nextSequence();

    void touch();
    bool idleLongerThan(std::chrono::milliseconds span) const;

    void dumpMessage(const char* label, const std::uint8_t* bytes, std::size_t count);

    SwToolkit::TMemberFunction0<AntChannelImp, void> m_waitCallback;
    AntThread* const m_thread;
    const std::atomic<bool>* const m_running;
    const AntChannelSettings m_settings;
    Communication::CommPort m_port;
    Communication::AntProtocol m_protocol;
    Os::Queue<unsigned char> m_input;
    Communication::AntFrameParser m_parser;
    // Also read by the download worker, which takes no lock.
    std::atomic<bool> m_lost{true};
    std::atomic<unsigned> m_sequence{0};
    unsigned m_failedTransfers = 0;
    std::atomic<bool> m_open{false};
    std::vector<std::uint8_t> m_burst;
    std::size_t m_burstRemaining = 0;
    std::uint8_t m_lastBurstSequence = 0;
    std::mutex m_readLock;
    std::atomic<std::int64_t> m_lastActivity{0};
    int m_reopenCountdown = 0;

    // Channel 0 is open on the receiver, so closing it is due.
    bool m_channelOpen = false;
    // One message or burst at a time: a ping must not land between the packets of a burst.
    std::mutex m_sendLock;
    // A parsing job is queued and has not started reading yet; further input needs no other.
    std::atomic<bool> m_readPending{false};
    SwToolkit::TMemberFunctor0<AntChannelImp, void> m_readJob;
    // During the set-up only the awaited answer counts; everything else is skipped.
    bool m_configuring = false;
    // The channel response awaited (its message id, 0 for none) and what came.
    std::uint8_t m_awaitedId = 0;
    bool m_responseSeen = false;
    std::uint8_t m_responseCode = 0;
};

} // namespace Norvak
