#include "devices/protocol/vrexmanager.h"

#include "devices/protocol/antthread.h"
#include "devices/protocol/trnotification.h"
#include "os/thread.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <string>
#include <vector>

namespace Norvak {

using namespace Communication;

namespace {

// Receivers are told apart by the names their USB driver gives their ports; the
// case is as enumerated.
bool isReceiverName(const std::string& name) {
    return name.find("Norvak") != std::string::npos && name.find("Vrex") != std::string::npos;
}

bool isTeamReceiverName(const std::string& name) {
    return name.find("Team") != std::string::npos;
}

NullChannel& nullChannel() {
    static NullChannel channel;
    return channel;
}

} // namespace

// One run of the receiver manager. Its own thread only posts a check every
// check period; checks, set-up, ticks, suspension, parsing and closing all run
// on the ANT thread, one after another.
class VrexManagerImp final : public Os::TThreadAbs {
public:
    explicit VrexManagerImp(const VrexManagerSettings& settings);
    ~VrexManagerImp() override;
    VrexManagerImp(const VrexManagerImp&) = delete;
    VrexManagerImp& operator=(const VrexManagerImp&) = delete;

    // Ends both threads; the channel is closed on the ANT thread as its last job.
    void shutdown();

    AntChannel& channel() { return m_channel; }
    PortInfo portInfo();
    void suspendChannel();

protected:
    void run() override;
    // Wakes the check thread from its sleep.
    void stop() override;

private:
    void checkJob();
    void check();
    void suspendJob();
    void closeJob();
    void setPortInfo(const PortInfo& info);

    const VrexManagerSettings m_settings;
    // True until the stop begins; the channel reads it through a pointer.
    std::atomic<bool> m_running{true};
    AntThread m_antThread;
    AntChannel m_channel;
    // Written on the ANT thread only, read by drivers on the download worker.
    std::mutex m_portInfoMutex;
    PortInfo m_portInfo;
    // A check is queued or running; no other is posted meanwhile.
    std::atomic<bool> m_checking{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepWake;
};

VrexManagerImp::VrexManagerImp(const VrexManagerSettings& settings)
    : m_settings(settings), m_channel(&m_antThread, &m_running, settings.channel) {
    VERIFY(m_antThread.start());
    VERIFY(start());
}

VrexManagerImp::~VrexManagerImp() {
    shutdown();
}

void VrexManagerImp::shutdown() {
    if (!m_running.exchange(false))
        return;
    terminate();
    if (!isCurrentThread())
        join(m_settings.stopPause);
    const bool posted = m_antThread.isStarted() && m_antThread.postCopy(this, &VrexManagerImp::closeJob);
    m_antThread.terminate();
    if (!m_antThread.isCurrentThread())
        m_antThread.join(m_settings.stopPause);
    // Without an ANT thread nobody else can be using the channel.
    if (!posted)
        closeJob();
}

void VrexManagerImp::run() {
    while (!stopRequested()) {
        if (!m_checking.exchange(true) && !m_antThread.postCopy(this, &VrexManagerImp::checkJob))
            m_checking = false;
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        m_sleepWake.wait_for(lock, m_settings.checkPeriod, [this] { return stopRequested(); });
    }
}

void VrexManagerImp::stop() {
    // Taking the mutex orders the stop flag before the sleeper's look at it.
    { std::lock_guard<std::mutex> lock(m_sleepMutex); }
    m_sleepWake.notify_all();
}

void VrexManagerImp::checkJob() {
    if (m_running)
        check();
    m_checking = false;
}

void VrexManagerImp::check() {
    std::vector<PortInfo> ports;
    enumeratePorts(ports, false);

    if (m_channel.isOpen()) {
        const auto iter = std::find(ports.begin(), ports.end(), m_portInfo);
        if (!VERIFY(iter != ports.end()))
            return;
        m_channel.tick();
        return;
    }
    if (m_portInfo.m_portNumber > 0) {
        // The receiver in use is gone, or its channel failed.
        setPortInfo(PortInfo());
        publishTrNotification(NOTIFY_NO_RECEIVER);
    }
    VERIFY(m_portInfo.m_portNumber == 0);

    // The list goes up by number: the first ordinary receiver wins, a team receiver only
    // when there is none (then the last one).
    PortInfo choice;
    for (const PortInfo& port : ports) {
        if (!isReceiverName(port.m_friendlyName) || !m_channel.isAvailable(port.m_portNumber))
            continue;
        choice = port;
        if (!isTeamReceiverName(port.m_friendlyName))
            break;
    }
    if (choice.m_portNumber == 0)
        return;

    publishTrNotification(NOTIFY_RECEIVER_FOUND);
    m_channel.configure(choice.m_portNumber);
    setPortInfo(m_channel.portInfo());
    publishTrNotification(m_channel.isOpen() ? NOTIFY_CHANNEL_OPEN : NOTIFY_NO_RECEIVER);
}

void VrexManagerImp::suspendChannel() {
    if (m_running)
        m_antThread.postCopy(this, &VrexManagerImp::suspendJob);
}

void VrexManagerImp::suspendJob() {
    if (m_running)
        m_channel.suspend();
}

void VrexManagerImp::closeJob() {
    m_channel.detach();
    m_channel.close();
}

PortInfo VrexManagerImp::portInfo() {
    std::lock_guard<std::mutex> lock(m_portInfoMutex);
    return m_portInfo;
}

void VrexManagerImp::setPortInfo(const PortInfo& info) {
    std::lock_guard<std::mutex> lock(m_portInfoMutex);
    m_portInfo = info;
}

// ---- facade ----

VrexManager::VrexManager() : VrexManager(VrexManagerSettings()) {}

VrexManager::VrexManager(const VrexManagerSettings& settings) : m_settings(settings) {
    // Before the first check can run, so observers see the starting state first.
    publishTrNotification(NOTIFY_NO_RECEIVER);
    start();
}

VrexManager::~VrexManager() {
    stop();
}

void VrexManager::start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pImp)
        m_pImp = std::make_unique<VrexManagerImp>(m_settings);
}

// Held across the whole stop, so a start cannot build a second channel on the
// receiver while the first one is still closing.
void VrexManager::stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pImp.reset();
}

bool VrexManager::isRunning() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pImp != nullptr;
}

IChannel* VrexManager::channel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pImp)
        return &m_pImp->channel();
    return &nullChannel();
}

PortInfo VrexManager::portInfo() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pImp ? m_pImp->portInfo() : PortInfo();
}

void VrexManager::suspendChannel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pImp)
        m_pImp->suspendChannel();
}

} // namespace Norvak
