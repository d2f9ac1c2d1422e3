#pragma once
#include "toolkit/valueevent.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Norvak::Monitoring {

// The set-up progress of a team receiver.
enum class VrexConnectionState : std::uint8_t {
    Opening = 0,  // a candidate port is about to be opened
    Checking = 1, // connection check or the wait after the reset, at step of total
    Running = 2,  // the listener is set up and reading
    Failed = 3,   // the port failed
};

struct VrexConnectionData {
    std::uint8_t state = 0; // a VrexConnectionState
    int step = 0;
    int total = 0;
};

// The outcome of a search: the open listeners after it, and whether the
// chosen port is named a team receiver.
struct VrexConfigData {
    int listenerCount = 0;
    bool teamReceiver = false;
};

} // namespace Norvak::Monitoring

namespace Norvak::SwToolkit {
// Both are published on the receiver's job thread.
template <> struct EventLockPolicy<Monitoring::VrexConnectionData> { using type = std::recursive_mutex; };
template <> struct EventLockPolicy<Monitoring::VrexConfigData> { using type = std::recursive_mutex; };
} // namespace Norvak::SwToolkit

namespace Norvak::Monitoring {

using VrexConnectionEvent = SwToolkit::TValueEvent<VrexConnectionData>;
using VrexConfigEvent = SwToolkit::TValueEvent<VrexConfigData>;

// The waits and tries of the team receiver's search and set-up. The program
// keeps the defaults; tests shorten them.
struct TeamVrexSettings {
    // How often the ports are searched while no receiver is open.
    std::chrono::milliseconds scanPeriod{2000};
    // Version requests before a receiver counts as silent, and how long each waits.
    int connectionTries = 14;
    std::chrono::milliseconds connectionTimeout{1000};
    // How long every other set-up request waits for its answer.
    std::chrono::milliseconds replyTimeout{2000};
    // The receiver restarts after the reset: so many steps of this length.
    int resetWaitSteps = 6;
    std::chrono::milliseconds resetWaitStep{1000};
    // The total the progress reports count against.
    int progressTotal = 20;
};

class TeamVrexDataProviderImp;

// Finds the team receiver among the serial ports (a name with "Norvak" and
// "Vrex", one with "Team" preferred), sets its ANT channel up in receive-scan
// mode and publishes every sensor broadcast it hears as a VrexDataEvent, on
// its own job thread. Progress goes out as VrexConnectionEvent and
// VrexConfigEvent on the same thread.
//
// It is built stopped and runs between `start` and `stop` (GUI thread). A stop
// during a receiver's set-up returns within one reply time-out.
class TeamVrexDataProvider {
public:
    TeamVrexDataProvider();
    explicit TeamVrexDataProvider(const TeamVrexSettings& settings);
    ~TeamVrexDataProvider();
    TeamVrexDataProvider(const TeamVrexDataProvider&) = delete;
    TeamVrexDataProvider& operator=(const TeamVrexDataProvider&) = delete;

    // Starts searching when stopped.
    void start();
    // When running: ends the search and the job thread and closes the receiver;
    // returns once both threads have ended.
    void stop();
    bool isRunning() const;

    const TeamVrexSettings& settings() const { return m_settings; }

private:
    const TeamVrexSettings m_settings;
    mutable std::mutex m_mutex;
    std::unique_ptr<TeamVrexDataProviderImp> m_pImp;
};

} // namespace Norvak::Monitoring
