#include "monitoring/controller/beltmanager.h"

#include "monitoring/sdk/devicetracker.h"
#include "monitoring/sdk/hrbelt.h"
#include "monitoring/sdk/teamvrexconfig.h"
#include "os/functormgr.h"
#include "toolkit/clock.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"

namespace Norvak::Training {

using Monitoring::HrBelt;
using Monitoring::VrexConnectionState;

namespace {

// Marks the belt question as open for as long as it lasts, also when it throws.
class CheckingGuard {
public:
    explicit CheckingGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CheckingGuard() { m_flag = false; }
    CheckingGuard(const CheckingGuard&) = delete;
    CheckingGuard& operator=(const CheckingGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

struct BeltManager::Token {
    BeltManager* owner = nullptr;
};

class BeltManager::StateJob final : public SwToolkit::FunctorAbs {
public:
    StateJob(std::shared_ptr<Token> token, DeviceStateCode code, unsigned run)
        : m_token(std::move(token)), m_code(code), m_run(run) {}
    void operator()() override {
        BeltManager* owner = m_token->owner;
        // A report of an ended run would call a released belt side listening.
        if (owner && owner->m_run.load() == m_run)
            owner->publishDeviceState(m_code);
    }

private:
    std::shared_ptr<Token> m_token;
    DeviceStateCode m_code;
    unsigned m_run;
};

BeltManager::BeltManager() : BeltManager(nullptr) {}

BeltManager::BeltManager(Monitoring::TeamVrexConfig* config)
    : m_config(config), m_token(std::make_shared<Token>(Token{this})),
      m_connectionObserver(this, &BeltManager::onConnectionData),
      m_configObserver(this, &BeltManager::onConfigData) {}

BeltManager::~BeltManager() {
    m_token->owner = nullptr;
    // Still holding the link: the receiver must not announce belts to a tracker going away.
    if (m_tracker) {
        if (Monitoring::TeamVrexConfig* c = config())
            c->stop();
    }
    // The registry owns the belts.
    m_belts.clear();
}

Monitoring::TeamVrexConfig* BeltManager::config() {
    if (!m_config)
        m_config = SwToolkit::TSingleton<Monitoring::TeamVrexConfig>::instance();
    return m_config;
}

void BeltManager::acquire() {
    DebugTrace() << "Initializing vrex for monitoring\n";
    ++m_run;
    // Before the receiver starts, so no new belt goes unseen.
    if (!m_tracker)
        m_tracker = std::make_unique<Monitoring::DeviceTracker>();
    if (Monitoring::TeamVrexConfig* c = config())
        c->start();
    m_startClock = SwToolkit::clock().monotonicNow();
    // The start emptied the registry: the belts seen before are gone, the accepted one too.
    m_belts.clear();
    m_accepted = -1;
}

void BeltManager::release() {
    ++m_run;
    m_listening = false;
    if (Monitoring::TeamVrexConfig* c = config())
        c->stop();
    // After the stop, so no announcement reaches a tracker going away.
    m_tracker.reset();
}

int BeltManager::secondsSinceStart() const {
    const auto span = SwToolkit::clock().monotonicNow() - m_startClock;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(span).count());
}

int BeltManager::getHeartRate() {
    // A tick that comes while the belt question is open must not touch the
    // list the outer call walks.
    if (m_checking)
        return NO_RATE;
    if (m_accepted < 0 && m_listening) {
        if (m_tracker) {
            while (HrBelt* belt = m_tracker->nextHrBelt())
                m_belts.push_back(belt);
        }
        const unsigned run = m_run.load();
        for (std::size_t i = 0; m_checkBelt && m_accepted < 0 && i < m_belts.size(); ++i) {
            HrBelt* belt = m_belts[i];
            bool accepted = false;
            {
                CheckingGuard guard(m_checking);
                accepted = m_checkBelt->checkBelt(static_cast<std::uint16_t>(belt->getId() & 0xFFFF),
                                                  secondsSinceStart());
            }
            // The question may have ended the run (Cancel leaves the view).
            if (m_run.load() != run || !m_listening)
                return NO_RATE;
            if (accepted) {
                m_accepted = static_cast<int>(i);
                belt->startRecording();
            }
        }
    }
    if (m_accepted < 0 || !m_listening)
        return NO_RATE;
    postDeviceState(DeviceStateCode::BeltAccepted);
    const int rate = m_belts[static_cast<std::size_t>(m_accepted)]->heartRate();
    return rate < 0 ? NO_RATE : rate;
}

std::vector<int> BeltManager::getBeatIntervals() {
    std::vector<int> intervals;
    if (m_accepted >= 0 && static_cast<std::size_t>(m_accepted) < m_belts.size()) {
        HrBelt* belt = m_belts[static_cast<std::size_t>(m_accepted)];
        belt->stopRecording();
        while (const int interval = belt->popBeatInterval())
            intervals.push_back(interval);
    }
    m_accepted = -1;
    m_startClock = SwToolkit::clock().monotonicNow();
    return intervals;
}

void BeltManager::publishDeviceState(DeviceStateCode code) {
    m_listening = code == DeviceStateCode::BeltListening || code == DeviceStateCode::BeltAccepted;
    StateEvent event(DeviceStateChange{code});
}

void BeltManager::postDeviceState(DeviceStateCode code) {
    Os::FunctorMgr* functors = SwToolkit::TSingleton<Os::FunctorMgr>::instance();
    if (VERIFY(functors != nullptr))
        functors->postOwned(std::make_unique<StateJob>(m_token, code, m_run.load()));
}

void BeltManager::onConnectionData(const Monitoring::VrexConnectionEvent& e) {
    switch (static_cast<VrexConnectionState>(e.value.state)) {
    case VrexConnectionState::Opening:
        postDeviceState(DeviceStateCode::NoReceiver);
        return;
    case VrexConnectionState::Checking:
    case VrexConnectionState::Failed:
        postDeviceState(DeviceStateCode::BeltConnecting);
        return;
    case VrexConnectionState::Running:
        postDeviceState(DeviceStateCode::BeltListening);
        return;
    }
    postDeviceState(DeviceStateCode::BeltClosed);
}

void BeltManager::onConfigData(const Monitoring::VrexConfigEvent& e) {
    if (e.value.listenerCount == 0)
        postDeviceState(DeviceStateCode::NoReceiver);
}

} // namespace Norvak::Training
