#pragma once
#include "devices/ivrexresource.h"
#include "managers/deviceevents.h"
#include "monitoring/controller/beltinterfaces.h"
#include "monitoring/sdk/teamvrexdataprovider.h"
#include "toolkit/valueevent.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace Norvak::Monitoring {
class DeviceTracker;
class HrBelt;
class TeamVrexConfig;
} // namespace Norvak::Monitoring

namespace Norvak::Training {

// The monitoring side of the device link. Acquiring it starts the team
// receiver and a tracker of the belts it hears; once a second during a run the
// monitor controller asks it for the heart rate, and it offers the belts seen
// so far to the belt check until one is accepted, then answers that belt's
// rate. At the end of the run it hands out the accepted belt's beat intervals.
// The receiver's progress becomes device states on the GUI thread.
//
// Everything but the two receiver observers runs on the GUI thread, the tick
// included, so its own state needs no lock; the belts guard theirs. The
// registry owns the belts: they stay valid until the next acquire.
// The program reaches it through TSingleton<BeltManager>::instance().
class BeltManager final : public IVrexResource, public IBeltHeartRate {
public:
    using StateEvent = SwToolkit::TValueEvent<DeviceStateChange>;
    static constexpr int NO_RATE = 255;

    // Uses TSingleton<TeamVrexConfig>.
    BeltManager();
    // Uses this configuration root (not owned); tests give their own.
    explicit BeltManager(Monitoring::TeamVrexConfig* config);
    ~BeltManager() override;
    BeltManager(const BeltManager&) = delete;
    BeltManager& operator=(const BeltManager&) = delete;

    void acquire() override;
    void release() override;

    // The monitor controller's belt check (not owned).
    void setCheckBelt(ICheckBelt* checkBelt) { m_checkBelt = checkBelt; }

    int getHeartRate() override;
    std::vector<int> getBeatIntervals() override;

    // GUI thread: remembers whether the belt side listens and publishes the state.
    void publishDeviceState(DeviceStateCode code);
    bool isListening() const { return m_listening; }

private:
    struct Token;
    class StateJob;

    Monitoring::TeamVrexConfig* config();
    void onConnectionData(const Monitoring::VrexConnectionEvent& e);
    void onConfigData(const Monitoring::VrexConfigEvent& e);
    // Any thread: has the GUI thread publish the state, unless the run ended meanwhile.
    void postDeviceState(DeviceStateCode code);
    int secondsSinceStart() const;

    Monitoring::TeamVrexConfig* m_config = nullptr;
    ICheckBelt* m_checkBelt = nullptr;
    std::unique_ptr<Monitoring::DeviceTracker> m_tracker;
    std::vector<Monitoring::HrBelt*> m_belts;
    int m_accepted = -1;
    bool m_listening = false;
    std::chrono::steady_clock::time_point m_startClock{};
    // The belt check may ask the person; ticks keep coming meanwhile.
    bool m_checking = false;
    // Counts acquires and releases: a job or a question of an ended run is stale.
    std::atomic<unsigned> m_run{0};
    // Jobs on their way to the GUI thread reach the manager through it.
    std::shared_ptr<Token> m_token;
    SwToolkit::TValueEventObserverProxy<BeltManager, Monitoring::VrexConnectionEvent> m_connectionObserver;
    SwToolkit::TValueEventObserverProxy<BeltManager, Monitoring::VrexConfigEvent> m_configObserver;
};

} // namespace Norvak::Training
