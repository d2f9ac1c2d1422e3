#include "monitoring/sdk/teamvrexdataprovider.h"

#include "devices/protocol/antcodec.h"
#include "devices/serial/commport.h"
#include "devices/serial/portenumeration.h"
#include "monitoring/sdk/sensormessage.h"
#include "monitoring/sdk/vrexdata.h"
#include "os/functorthread.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <string>
#include <vector>

namespace Norvak::Monitoring {

using namespace Communication;

namespace {

// The team receiver's scan channel: network, channel id, search time-out,
// period (1/32768 s) and RF frequency (2400 + n MHz).
constexpr std::uint8_t ANT_NETWORK = 1;
constexpr std::uint16_t DEVICE_NUMBER = 0;
constexpr std::uint8_t DEVICE_TYPE = 0;
constexpr std::uint8_t TRANSMISSION_TYPE = 2;
constexpr std::uint8_t SEARCH_TIMEOUT = 12;
constexpr std::uint16_t CHANNEL_PERIOD = 6554;
constexpr std::uint8_t RF_FREQUENCY = 65;

constexpr std::size_t READ_CHUNK = 100;

bool isReceiverName(const std::string& name) {
    return name.find("Norvak") != std::string::npos && name.find("Vrex") != std::string::npos;
}

bool isTeamReceiverName(const std::string& name) {
    return name.find("Team") != std::string::npos;
}

void publishConnection(VrexConnectionState state, int step = 0, int total = 0) {
    VrexConnectionEvent event(VrexConnectionData{static_cast<std::uint8_t>(state), step, total});
}

} // namespace

// One opened receiver port. It is set up on the job thread and lives there:
// only the job thread probes it, reads it and destroys it. The port's own
// thread only reads the open flag and posts a receive job.
class VrexListener final : public CommPort::Observer, public std::enable_shared_from_this<VrexListener> {
public:
    VrexListener(TeamVrexDataProviderImp& owner, int portNumber);
    ~VrexListener();
    VrexListener(const VrexListener&) = delete;
    VrexListener& operator=(const VrexListener&) = delete;

    // Opens the port and sets the receiver up; the open flag tells the outcome.
    void openPort();
    // Job thread: probes the port, which notices a vanished device.
    bool isOpen();
    int portNumber() const { return m_portNumber; }

    void notify(const CommPort::EventSet& events) override;
    // The receive job: reads what is waiting and parses it.
    void receive();

private:
    // Holds the listener weakly, so a job that outlives it finds nothing.
    class ReceiveJob final : public SwToolkit::FunctorAbs {
    public:
        explicit ReceiveJob(std::weak_ptr<VrexListener> listener) : m_listener(std::move(listener)) {}
        void operator()() override {
            if (std::shared_ptr<VrexListener> l = m_listener.lock())
                l->receive();
        }

    private:
        std::weak_ptr<VrexListener> m_listener;
    };

    bool checkConnection(int& count);
    bool waitAfterReset(int count);
    // A set-up request answered by a channel response: it must echo the
    // request's id with code 0, or the receiver refused it.
    template <class Request> bool channelRequest(std::uint8_t messageId, Request request);
    void onFrame(const AntMessage& m);

    TeamVrexDataProviderImp& m_owner;
    // Set once the set-up succeeded, cleared for good when the port is found closed.
    std::atomic<bool> m_open{false};
    // A receive job is queued and has not started reading yet.
    std::atomic<bool> m_receivePending{false};
    CommPort m_port;
    const int m_portNumber;
    AntProtocol m_protocol;
    AntFrameParser m_parser;
};

class TeamVrexDataProviderImp final : public Os::TThreadAbs {
public:
    explicit TeamVrexDataProviderImp(const TeamVrexSettings& settings);
    ~TeamVrexDataProviderImp() override;
    TeamVrexDataProviderImp(const TeamVrexDataProviderImp&) = delete;
    TeamVrexDataProviderImp& operator=(const TeamVrexDataProviderImp&) = delete;

    bool running() const { return m_running.load(); }
    const TeamVrexSettings& settings() const { return m_settings; }
    Os::FunctorThread<20>& jobThread() { return m_thread; }
    // Sleeps `span` unless the provider stops first; answers whether it still runs.
    bool pause(std::chrono::milliseconds span);

protected:
    void run() override;
    void stop() override;

private:
    void scanJob();
    void scan();
    void torpedo();

    const TeamVrexSettings m_settings;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_scanPending{false};
    Os::FunctorThread<20> m_thread;
    // Job thread only.
    std::vector<std::shared_ptr<VrexListener>> m_listeners;
    bool m_teamFound = false;
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};

// ---- listener ----

VrexListener::VrexListener(TeamVrexDataProviderImp& owner, int portNumber)
    : m_owner(owner), m_portNumber(portNumber),
      m_protocol(&m_port, nullptr, static_cast<unsigned>(owner.settings().replyTimeout.count())) {
    m_port.configure(115200, 8, CommPort::ParNone, CommPort::Stop1);
    m_port.setHandshake(CommPort::HandShakeOff, false, 17, 19);
    m_port.addObserver(this);
}

VrexListener::~VrexListener() {
    // Waits for a notification under way, so none runs on a dying listener.
    m_port.removeObserver(this);
    m_port.close();
    DebugTrace() << "VrexListener at COM" << m_portNumber << " closed\n";
}

void VrexListener::openPort() {
    m_port.open(m_portNumber);
    if (!m_port.isOpen())
        DebugTrace() << "Cannot open port " << m_portNumber << "\n";
    if (!VERIFY(m_port.isOpen()))
        return;
    int count = 0;
    const bool answered = checkConnection(count);
    // A stop is no failure of the receiver: it leaves no trace.
    if (!m_owner.running() || !VERIFY(answered))
        return;
    if (!m_owner.running() || !VERIFY(m_protocol.reset()))
        return;
    if (!waitAfterReset(count))
        return;
    std::array<unsigned char, MESG_VERSION_SIZE> versionInfo{};
    if (!m_owner.running() || !VERIFY(m_protocol.readVersion(versionInfo.data())))
        return;
    std::array<unsigned char, MESG_CAPABILITIES_SIZE> capabilities{};
    if (!m_owner.running() || !VERIFY(m_protocol.readCapabilities(capabilities.data())))
        return;
    AntProtocol& p = m_protocol;
    const bool ok =
        VERIFY(channelRequest(
            MESG_ASSIGN_CHANNEL_ID,
            [&](auto* out) { return p.assignChannel(CHANNEL_0, PARAMETER_RX, ANT_NETWORK, out); })) &&
        VERIFY(channelRequest(MESG_CHANNEL_ID_ID,
                              [&](auto* out) {
                                  return p.setChannelId(CHANNEL_0, DEVICE_NUMBER, DEVICE_TYPE,
                                                        TRANSMISSION_TYPE, out);
                              })) &&
        VERIFY(
            channelRequest(MESG_CHANNEL_SEARCH_TIMEOUT_ID,
                           [&](auto* out) { return p.setSearchTimeout(CHANNEL_0, SEARCH_TIMEOUT, out); })) &&
        VERIFY(
            channelRequest(MESG_CHANNEL_MESG_PERIOD_ID,
                           [&](auto* out) { return p.setChannelPeriod(CHANNEL_0, CHANNEL_PERIOD, out); })) &&
        VERIFY(channelRequest(MESG_CHANNEL_RADIO_FREQ_ID,
                              [&](auto* out) { return p.setRFFrequency(CHANNEL_0, RF_FREQUENCY, out); })) &&
        VERIFY(channelRequest(MESG_OPEN_RX_SCAN_ID,
                              [&](auto* out) { return p.openRxScanModeChannel(CHANNEL_0, out); }));
    m_parser.reset();
    m_open = ok;
}

bool VrexListener::checkConnection(int& count) {
    const TeamVrexSettings& s = m_owner.settings();
    const unsigned saved = m_protocol.replyTimeout();
    std::array<unsigned char, MESG_VERSION_SIZE> versionInfo{};
    bool answered = false;
    for (count = 1; count <= s.connectionTries && m_owner.running(); ++count) {
        publishConnection(VrexConnectionState::Checking, count, s.progressTotal);
        m_protocol.setReplyTimeout(static_cast<unsigned>(s.connectionTimeout.count()));
        answered = m_protocol.readVersion(versionInfo.data());
        m_protocol.setReplyTimeout(saved);
        if (answered)
            return true;
    }
    count = s.connectionTries;
    if (m_owner.running())
        VERIFY(0);
    return false;
}

bool VrexListener::waitAfterReset(int count) {
    const TeamVrexSettings& s = m_owner.settings();
    for (int i = 0; i < s.resetWaitSteps; ++i) {
        publishConnection(VrexConnectionState::Checking, count + i, s.progressTotal);
        if (!m_owner.pause(s.resetWaitStep))
            return false;
    }
    return true;
}

template <class Request> bool VrexListener::channelRequest(std::uint8_t messageId, Request request) {
    if (!m_owner.running())
        return false;
    std::array<std::uint8_t, MESG_RESPONSE_EVENT_SIZE> response{};
    if (!request(response.data()))
        return false;
    return response[1] == messageId && response[2] == RESPONSE_NO_ERROR;
}

bool VrexListener::isOpen() {
    if (m_open && m_port.isOpen()) {
        // A read of nothing lets a port whose device has vanished close itself.
        std::uint8_t none = 0;
        m_port.read(&none, 0, 0);
    }
    if (m_open && !m_port.isOpen())
        m_open = false;
    return m_open;
}

void VrexListener::notify(const CommPort::EventSet& events) {
    if (!m_owner.running() || !(events & CommPort::EvReceived) || !m_open.load())
        return;
    // One receive job at a time: it reads everything that has come.
    if (m_receivePending.exchange(true))
        return;
    if (!m_owner.jobThread().postCopy(ReceiveJob(weak_from_this())))
        m_receivePending = false;
}

void VrexListener::receive() {
    // Cleared before reading, so bytes that come during the read post again.
    m_receivePending = false;
    if (!m_owner.running() || !m_open || !m_port.isOpen())
        return;
    std::array<std::uint8_t, READ_CHUNK> buffer{};
    for (;;) {
        const std::size_t got = m_port.read(buffer.data(), buffer.size(), 0);
        if (got == 0)
            break;
        m_parser.feed(buffer.data(), got, [this](const AntMessage& m) { onFrame(m); });
        if (!m_owner.running())
            break;
    }
}

void VrexListener::onFrame(const AntMessage& m) {
    // Other messages, and broadcasts too short for a sensor message, are skipped.
    if (std::optional<VrexData> message = decodeSensorMessage(m))
        VrexDataEvent event(*message);
}

// ---- provider ----

TeamVrexDataProviderImp::TeamVrexDataProviderImp(const TeamVrexSettings& settings) : m_settings(settings) {
    VERIFY(m_thread.start());
    VERIFY(start());
}

TeamVrexDataProviderImp::~TeamVrexDataProviderImp() {
    m_running = false;
    DebugTrace() << "Enter ~TeamVrexDataProviderImp()\n";
    terminate();
    VERIFY(join());
    DebugTrace() << "Timer thread killed\n";
    if (m_thread.isStarted() && m_thread.postCopy(this, &TeamVrexDataProviderImp::torpedo))
        DebugTrace() << "Torpedo launched to kill VrexListeners\n";
    m_thread.terminate();
    VERIFY(m_thread.join());
    // Without a job thread nobody else holds a listener.
    m_listeners.clear();
    DebugTrace() << "FunctorThread terminated\n";
    DebugTrace() << "Leave ~TeamVrexDataProviderImp()\n";
}

bool TeamVrexDataProviderImp::pause(std::chrono::milliseconds span) {
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    return !m_wake.wait_for(lock, span, [this] { return !running(); });
}

void TeamVrexDataProviderImp::run() {
    while (!stopRequested() && running()) {
        if (!m_scanPending.exchange(true) && !m_thread.postCopy(this, &TeamVrexDataProviderImp::scanJob))
            m_scanPending = false;
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        m_wake.wait_for(lock, m_settings.scanPeriod, [this] { return stopRequested() || !running(); });
    }
}

void TeamVrexDataProviderImp::stop() {
    // Taking the mutex orders the flags before a sleeper's look at them; it
    // also ends a set-up's wait after the reset.
    { std::lock_guard<std::mutex> lock(m_sleepMutex); }
    m_wake.notify_all();
}

void TeamVrexDataProviderImp::scanJob() {
    if (running())
        scan();
    m_scanPending = false;
}

void TeamVrexDataProviderImp::scan() {
    if (!running())
        return;
    const std::size_t before = m_listeners.size();
    std::erase_if(m_listeners, [](const std::shared_ptr<VrexListener>& l) { return !l->isOpen(); });
    const bool changed = m_listeners.size() != before;
    if (!m_listeners.empty())
        return;

    std::vector<PortInfo> ports;
    enumeratePorts(ports, true);
    m_teamFound = false;
    PortInfo candidate;
    for (const PortInfo& port : ports) {
        if (!isReceiverName(port.m_friendlyName))
            continue;
        candidate = port;
        m_teamFound = isTeamReceiverName(port.m_friendlyName);
        if (m_teamFound)
            break;
    }
    const bool tried = candidate.m_portNumber != 0;
    if (tried) {
        publishConnection(VrexConnectionState::Opening);
        auto listener = std::make_shared<VrexListener>(*this, candidate.m_portNumber);
        listener->openPort();
        const bool open = listener->isOpen();
        publishConnection(open ? VrexConnectionState::Running : VrexConnectionState::Failed);
        if (open) {
            m_listeners.push_back(std::move(listener));
            DebugTrace() << "Added COM" << candidate.m_portNumber << " - " << candidate.m_friendlyName
                         << " to vrex listeners\n";
        }
    }
    if (tried || changed)
        VrexConfigEvent event(VrexConfigData{static_cast<int>(m_listeners.size()), m_teamFound});
}

void TeamVrexDataProviderImp::torpedo() {
    DebugTrace() << "Torpedo starts elimination of listeners\n";
    m_listeners.clear();
    DebugTrace() << "Torpedo destroyed listeners\n";
}

// ---- facade ----

TeamVrexDataProvider::TeamVrexDataProvider() : TeamVrexDataProvider(TeamVrexSettings()) {}

// Built stopped: a receiver present at start-up is not set up only to be
// stopped again at once.
TeamVrexDataProvider::TeamVrexDataProvider(const TeamVrexSettings& settings) : m_settings(settings) {}

TeamVrexDataProvider::~TeamVrexDataProvider() {
    stop();
}

void TeamVrexDataProvider::start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pImp)
        m_pImp = std::make_unique<TeamVrexDataProviderImp>(m_settings);
}

void TeamVrexDataProvider::stop() {
    std::unique_ptr<TeamVrexDataProviderImp> imp;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        imp = std::move(m_pImp);
    }
    imp.reset();
}

bool TeamVrexDataProvider::isRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pImp != nullptr;
}

} // namespace Norvak::Monitoring
