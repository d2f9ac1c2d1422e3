#pragma once
#include "devices/protocol/antchannel.h"
#include "devices/serial/channel.h"
#include "devices/serial/portenumeration.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Norvak {

class VrexManagerImp;

// The waits of the receiver manager. The program keeps the defaults; tests shorten them.
struct VrexManagerSettings {
    // How often the receiver ports are checked.
    std::chrono::milliseconds checkPeriod{2000};
    // How long a stop lets each thread end by itself before it waits for it.
    std::chrono::milliseconds stopPause{500};
    AntChannelSettings channel;
    // The wrist-unit driver's waits and tries on this link.
    std::uint32_t unitOpenTimeoutMs = 1000;
    std::uint32_t unitReplyTimeoutMs = 2500;
    std::int32_t unitRetries = 10;
};

// Keeps the USB ANT receiver ready for the Q5 and Q7 while the download side
// holds the device link: every check period it keeps the open ANT channel while
// its port is still listed, and otherwise picks a receiver port by its friendly
// name (an ordinary receiver before a team receiver) and sets the channel up on
// it. Its states go out as TValueEvent<TrNotificationData>: 2 no receiver,
// 5 receiver found and being set up, 1 channel open; the channel adds 3 and 4.
// The program reaches it through TSingleton<VrexManager>::instance().
class VrexManager {
public:
    // Publishes code 2, then starts.
    VrexManager();
    explicit VrexManager(const VrexManagerSettings& settings);
    ~VrexManager();
    VrexManager(const VrexManager&) = delete;
    VrexManager& operator=(const VrexManager&) = delete;

    // Starts when stopped; publishes nothing.
    void start();
    // Stops when running; waits for its threads to end.
    void stop();
    bool isRunning();
    const VrexManagerSettings& settings() const { return m_settings; }

    // The ANT channel while running, otherwise a channel whose writes fail. The
    // pointer is valid until the next stop.
    Communication::IChannel* channel();
    // The receiver port in use; the empty record while stopped or without a receiver.
    Communication::PortInfo portInfo();
    // A driver is done with the channel: channel 0 closes and reopens on the fourth check.
    void suspendChannel();

private:
    const VrexManagerSettings m_settings;
    std::mutex m_mutex;
    std::unique_ptr<VrexManagerImp> m_pImp;
};

} // namespace Norvak
