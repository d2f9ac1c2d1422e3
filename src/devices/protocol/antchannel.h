#pragma once
#include "devices/serial/channel.h"
#include "devices/serial/portenumeration.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Norvak {

class AntThread;
class AntChannelImp;

// The waits of the ANT link. The program keeps the defaults; tests shorten them.
struct AntChannelSettings {
    // The receiver restarts after a reset request.
    std::chrono::milliseconds resetPause{6000};
    // While waiting for the receiver: version requests, and how long each waits for its answer.
    int receiverWaitTries = 25;
    std::chrono::milliseconds receiverWaitTimeout{400};
    // How long a request to the receiver waits for its answer.
    std::chrono::milliseconds replyTimeout{2000};
    // A link without traffic for longer than this is pinged at the next broadcast.
    std::chrono::milliseconds pingIdle{1000};
};

// The byte channel to a Q5 or Q7 wrist unit over the USB ANT receiver: it owns
// the receiver's port, runs ANT channel 0 as a transmitting master, tells when
// a unit answers (found) or stops answering (lost), carries each command frame
// in one acknowledged message or a burst, and queues the unit's replies for
// `read`. The receiver manager calls everything but `write` and `read` on its
// ANT thread; the command protocol writes and reads from the download worker.
class AntChannel final : public Communication::IChannel {
public:
    // `thread` runs the parsing of receiver input; `running` is the receiver
    // manager's flag (parsing stops once it is cleared). Neither is owned. The
    // port is set up but not opened.
    AntChannel(AntThread* thread, const std::atomic<bool>* running, const AntChannelSettings& settings = {});
    ~AntChannel() override;
    AntChannel(const AntChannel&) = delete;
    AntChannel& operator=(const AntChannel&) = delete;

    // Opens the port `portNumber` and sets the receiver up; false (port closed) on failure.
    bool configure(int portNumber);
    // Probes the port, which closes itself when its device is gone.
    bool isOpen();
    // The channel's port is open, or the port `portNumber` could be opened now.
    bool isAvailable(int portNumber);
    // The port in use, or the empty record.
    Communication::PortInfo portInfo();
    // One receiver check: counts a suspension down and reopens channel 0 at its end.
    void tick();
    // Closes channel 0 for the next four checks.
    void suspend();
    // Closes channel 0 and stops listening to the port.
    void detach();
    // Closes channel 0 and the port.
    void close();

    // One command frame of at most 255 bytes; false while no unit answers.
    bool write(const std::uint8_t* data, std::size_t n) override;
    // Reply bytes of the unit, waiting at most `timeoutMs` in all.
    std::size_t read(std::uint8_t* dest, std::size_t n, unsigned timeoutMs) override;
    // Nothing to set up.
    bool setup(const std::uint8_t* data, std::size_t length) override;

private:
    std::unique_ptr<AntChannelImp> m_pImp;
};

} // namespace Norvak

namespace Norvak::Communication {

// A channel that goes nowhere: the receiver manager hands it out while it is
// stopped, so a driver built then finds no unit.
class NullChannel final : public IChannel {
public:
    bool write(const std::uint8_t*, std::size_t) override { return false; }
    std::size_t read(std::uint8_t*, std::size_t, unsigned) override { return 0; }
    bool setup(const std::uint8_t*, std::size_t) override { return false; }
};

} // namespace Norvak::Communication
