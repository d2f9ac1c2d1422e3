/*
 * Downloads the logs of a wrist unit by alternating between two threads. Jobs on the worker
 * (openDevice, readLog) talk to the device and leave their results in members. Each then posts a
 * Step to the GUI thread (onDeviceOpened, onLogRead), which publishes progress, stores what was
 * read and posts the next job last of all. A download ends in finish(), or in postStep() when a
 * step cannot be delivered, and both clear m_downloading for the next request. Around this,
 * acquire() and release() start and stop the worker together with the receiver.
 */
#include "devices/devicemanager.h"

#include "devices/sdk/trdevice.h"
#include "devices/sdk/trerrors.h"
#include "managers/usermanager/usermanager.h"
#include "os/functormgr.h"
#include "storage/traininglog.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace Norvak::Training {

namespace {

// A step of the download on the GUI thread. It reaches the manager through
// the shared handle, which the manager clears when it goes, so a step that
// arrives late does nothing.
class Step final : public SwToolkit::FunctorAbs {
public:
    using Member = void (DeviceManager::*)(unsigned);
    Step(std::shared_ptr<DeviceManager*> self, Member member, unsigned argument)
        : m_self(std::move(self)), m_member(member), m_argument(argument) {}
    void operator()() override {
        if (DeviceManager* manager = *m_self)
            (manager->*m_member)(m_argument);
    }

private:
    // Shares the cell that holds the manager's address, not the manager itself: the cell outlives
    // the manager and reads null once that is gone.
    std::shared_ptr<DeviceManager*> m_self;
    Member m_member;
    unsigned m_argument;
};

// Moves a notification code over to the thread that runs the functors, so that observers are not
// called from inside the SDK's callback.
class PublishStateJob final : public SwToolkit::FunctorAbs {
public:
    explicit PublishStateJob(std::uint8_t code) : m_code(code) {}
    void operator()() override {
        DeviceManager::StateEvent event(DeviceStateChange{static_cast<DeviceStateCode>(m_code)});
    }

private:
    std::uint8_t m_code;
};

void publishState(DeviceStateCode code) {
    DeviceManager::StateEvent event(DeviceStateChange{code});
}

// A scaled record value, rounded down and kept inside 16 bits.
std::uint16_t scaled16(double value, double factor, double add) {
    // A weight of 72.5 with factor 100 and 0.5 added gives 7250.5, so 7250; 700 would give 70000
    // and is held at 65535.
    const double v = std::floor(value * factor + add);
    // Written as a negation so that NaN gives 0 as well. Converting NaN or a negative value of -1
    // or below to an unsigned type is undefined.
    if (!(v >= 0))
        return 0;
    return static_cast<std::uint16_t>(std::min(v, 65535.0));
}

// One minute, 5 seconds and 3 tenths give 65.3.
double lapSeconds(const TrDeviceLap& lap) {
    return lap.hour * 3600.0 + lap.minute * 60.0 + lap.second + lap.tenth * 0.1;
}

} // namespace

// Binds the three replaceable functions to the real driver. One left empty is tolerated: without
// openDevice a download ends as a device error, and without the receiver functions those jobs do
// nothing.
DeviceManagerLinks DeviceManagerLinks::sdk() {
    DeviceManagerLinks links;
    links.openDevice = [] { return std::make_unique<TrDevice>(DeviceManager::MODEL_LIST, nullptr); };
    links.startReceiver = [] { TrDevice::startReceiver(); };
    links.stopReceiver = [] { TrDevice::stopReceiver(); };
    return links;
}

DeviceManager::DeviceManager() : DeviceManager(DeviceManagerLinks::sdk()) {}

DeviceManager::DeviceManager(DeviceManagerLinks links)
    : m_links(std::move(links)), m_openJob(this, &DeviceManager::openDevice),
      m_self(std::make_shared<DeviceManager*>(this)),
      m_requestObserver(this, &DeviceManager::getLogsFromDevice) {
    TrDevice::setNotificationCallback(&DeviceManager::onNotification);
    // A worker is there from construction on, not only after acquire().
    m_worker = startWorker();
}

DeviceManager::~DeviceManager() {
    // The worker goes first, since its jobs use this object and can still queue a Step. Clearing
    // the handle then makes the Steps left in the queue do nothing.
    stopWorker();
    *m_self = nullptr;
}

// Both are only kept as pointers, so they must outlive the downloads. onDeviceOpened ends a
// download with Stopped while either is null.
void DeviceManager::setUserManager(ICheckUser* checkUser, ICreateLog* createLog) {
    m_checkUser = checkUser;
    m_createLog = createLog;
}

std::unique_ptr<DeviceManager::Worker> DeviceManager::startWorker() {
    auto worker = std::make_unique<Worker>();
    VERIFY(worker->start());
    return worker;
}

// Can be called at any time, also with no worker. On the worker's own thread the join is left out,
// because a thread cannot wait for its own end.
void DeviceManager::stopWorker() {
    if (!m_worker)
        return;
    m_worker->terminate();
    if (!m_worker->isCurrentThread())
        m_worker->join(Os::TThreadAbs::SHUTDOWN_PAUSE);
    m_worker.reset();
}

// Starts over with a new worker, whether one is running or release() has taken it away. The
// receiver is started as a job, so the caller does not wait for the SDK.
void DeviceManager::acquire() {
    stopWorker();
    m_worker = startWorker();
    DebugTrace() << "Initialising the receiver for the wrist units\n";
    VERIFY(postJob(&DeviceManager::startReceiver));
}

void DeviceManager::release() {
    DebugTrace() << "De-initialising the receiver of the wrist units\n";
    // Has to be queued before stopWorker(), after which postJob() has no worker and returns false.
    // Observers hear DownloadReleased before the worker is stopped and NoReceiver once it is gone.
    postJob(&DeviceManager::stopReceiver);
    publishState(DeviceStateCode::DownloadReleased);
    stopWorker();
    publishState(DeviceStateCode::NoReceiver);
}

void DeviceManager::startReceiver() {
    if (m_links.startReceiver)
        m_links.startReceiver();
}

void DeviceManager::stopReceiver() {
    if (m_links.stopReceiver)
        m_links.stopReceiver();
}

// False without a worker, as after release(), or when the worker does not take the job. The
// download steps answer that with finish().
bool DeviceManager::postJob(void (DeviceManager::*job)()) {
    return m_worker && m_worker->postCopy(this, job);
}

bool DeviceManager::postJob(void (DeviceManager::*job)(unsigned), unsigned argument) {
    return m_worker && m_worker->postCopy(this, job, argument);
}

// Touches no member of the manager. Only the low byte is passed on, so 0x0102 arrives as 2;
// without a functor manager the code is dropped.
void DeviceManager::onNotification(unsigned code) {
    if (Os::FunctorMgr* functors = SwToolkit::TSingleton<Os::FunctorMgr>::instance())
        functors->postOwned(std::make_unique<PublishStateJob>(static_cast<std::uint8_t>(code & 0xFF)));
}

// Takes the record by reference because an answer comes back in it: the download steps look at its
// cancel flag after the event.
void DeviceManager::publishProgress(DeviceProgress& progress) {
    ProgressEvent event(progress);
}

// Everything is reset before the event goes out, so an observer that asks for a new download on
// hearing of the end is not turned away. The log is let go before the device it came from.
void DeviceManager::finish(DownloadState state, std::uint32_t current, std::uint32_t total) {
    m_log = nullptr;
    m_device.reset();
    m_downloading = false;
    DeviceProgress progress{state, current, total, false, m_notStoredCount, m_storeError};
    publishProgress(progress);
}

// ---------------------------------------------------------------- the road

void DeviceManager::getLogsFromDevice(const RequestEvent&) {
    // One download at a time over one set of members: a second request would
    // reset the counters and open a second driver over the first.
    if (m_downloading) {
        DebugTrace() << "Download request ignored: a download is running\n";
        return;
    }
    m_readCount = 0;
    m_corruptedCount = 0;
    m_notStoredCount = 0;
    m_storeError = 0;
    m_error = 0;
    m_deviceInfo = {};
    m_settings = {};
    // Set before Requested is published, so a request made by an observer of that event is already
    // refused.
    m_downloading = true;
    DeviceProgress requested{DownloadState::Requested, 0, 0, false};
    publishProgress(requested);
    // The request does not wait for room: a busy or absent worker drops it,
    // and the screen must not go on saying that settings are being read.
    if (!m_worker || m_worker->isBusy() || !m_worker->post(&m_openJob)) {
        DebugTrace() << "Download request dropped: the device worker takes no job\n";
        finish(DownloadState::Stopped, 0, 0);
    }
}

// Runs on the worker. A missing device and any failed read end in the same m_error flag, and the
// step is posted in either case, because the GUI side has to end the download.
void DeviceManager::openDevice() {
    m_error = 0;
    m_device = m_links.openDevice ? m_links.openDevice() : nullptr;
    if (!m_device) {
        m_error = 1;
    } else {
        m_logCount = m_device->getLogCount();
        if (!m_device->getSettings(m_settings) || !m_device->getDevice(m_deviceInfo))
            m_error = 1;
        // Emptied first, so that a unit with no such entry, which is no error, does not keep the
        // one from an earlier download.
        m_vrex = {};
        if (m_device->getVrexCount() != 0 && !m_device->getVrex(m_vrex, 0))
            m_error = 1;
    }
    m_sdkVersion = TrDevice::sdkVersion();
    postStep(&DeviceManager::onDeviceOpened, 0);
}

void DeviceManager::postStep(void (DeviceManager::*step)(unsigned), unsigned argument) {
    Os::FunctorMgr* functors = SwToolkit::TSingleton<Os::FunctorMgr>::instance();
    if (functors && functors->postOwned(std::make_unique<Step>(m_self, step, argument)))
        return;
    // Nobody will take the step: end the download here, where the facade is
    // in use, so the next request can start afresh.
    DebugTrace() << "Download ended: its step cannot reach the GUI thread\n";
    // The same clean-up as finish(), but without its event, which would run the observers on the
    // worker thread.
    m_log = nullptr;
    m_device.reset();
    m_downloading = false;
}

void DeviceManager::onDeviceOpened(unsigned) {
    if (m_error) {
        finish(DownloadState::DeviceError, 0, 0);
        return;
    }
    const SwToolkit::time_type birthday{static_cast<std::int16_t>(m_settings.birthYear),
                                        static_cast<std::int16_t>(m_settings.birthMonth),
                                        static_cast<std::int16_t>(m_settings.birthDay),
                                        0,
                                        0,
                                        0,
                                        0};
    // Checked before the settings are published, so a refusal leaves the observers of
    // SettingsEvent untouched.
    if (!VERIFY(m_checkUser != nullptr && m_createLog != nullptr) ||
        !m_checkUser->checkUser(birthday, m_settings.gender != 0)) {
        finish(DownloadState::Stopped, 0, 0);
        return;
    }
    const DeviceSettings settings = makeDeviceSettings(m_settings, m_deviceInfo, m_vrex, m_sdkVersion);
    { SettingsEvent event(settings); }
    const std::uint32_t n = m_logCount;
    if (n == 0) {
        finish(DownloadState::Finished, 0, 0);
        return;
    }
    // Indexes run from n - 1 down to 0 while the shown position counts up: with 3 logs, index 2 is
    // shown as 1 of 3.
    DeviceProgress reading{DownloadState::Reading, 1, n, false};
    publishProgress(reading);
    // The question above runs an event loop: the link may have been released
    // meanwhile, and then there is no worker to read with.
    if (reading.cancel || !postJob(&DeviceManager::readLog, n - 1))
        finish(DownloadState::Stopped, 1, n);
}

// Runs on the worker and leaves the log in m_log for storeLog(). A failure is only flagged;
// onLogRead decides whether it ends the download.
void DeviceManager::readLog(unsigned index) {
    m_error = 0;
    m_log = m_device ? m_device->getLog(index) : nullptr;
    if (!m_log)
        m_error = 1;
    postStep(&DeviceManager::onLogRead, index);
}

void DeviceManager::onLogRead(unsigned index) {
    const std::uint32_t n = m_logCount;
    if (m_error) {
        // Invalid data costs only this one log. Any other error ends the download, while logs
        // stored before it stay stored. The device is tested first because getLastError() needs
        // it.
        if (!m_device || m_device->getLastError() != TR_ERR_INVALID_DATA) {
            finish(DownloadState::DeviceError, n - index, n);
            return;
        }
        DebugTrace() << "Corrupted log skipped!\n";
        ++m_corruptedCount;
    } else {
        // The result is not looked at: a log that is not stored does not stop the rest, and
        // finish() reports the failed stores.
        storeLog();
    }
    if (index == 0) {
        // With Finished the two numbers are not position and total but the logs stored and the
        // corrupted ones skipped.
        finish(DownloadState::Finished, m_readCount, m_corruptedCount);
        return;
    }
    // The position of the next log: after index 2 of 3 it is 3 - 2 + 1 = 2.
    DeviceProgress reading{DownloadState::Reading, n - index + 1, n, false};
    publishProgress(reading);
    if (reading.cancel || !postJob(&DeviceManager::readLog, index - 1))
        finish(DownloadState::Stopped, n - index + 1, n);
}

// False for an unreadable header, a log that createLog turns down, or a failed store. Only the
// last is counted in m_notStoredCount, and m_storeError keeps the latest error.
bool DeviceManager::storeLog() {
    TrDeviceLogHeader header{};
    if (!VERIFY(m_log != nullptr && m_log->getHeader(header)))
        return false;
    const NewLogHeader created = makeLogHeader(header);
    // Null for a start that is no date or that a stored log already has.
    const std::shared_ptr<TrainingLog> log = m_createLog->createLog(created);
    if (!log)
        return false;
    fillLog(*log, header, created, *m_log, m_settings.weight);
    // A log that is not stored is not indexed either: the next download brings it again.
    if (const int error = m_createLog->storeNewLog(log); error != 0) {
        DebugTrace() << "Downloaded log not stored: " << log->fileName() << ": " << std::strerror(error)
                     << "\n";
        ++m_notStoredCount;
        m_storeError = error;
        return false;
    }
    ++m_readCount;
    return true;
}

// ---------------------------------------------------------------- records

DeviceSettings DeviceManager::makeDeviceSettings(const TrDeviceSettings& s, const TrDeviceInfo& info,
                                                 const TrDeviceVrex& vrex, const std::string& sdkVersion) {
    DeviceSettings d;
    d.weight = scaled16(s.weight, 100.0, 0.5);
    d.height = scaled16(s.height, 10000.0, 0.5);
    // Tenths, rounded down with no half added: 7.25 gives 72. The result is held between 0 and 255
    // to fit the byte.
    const double activityClass = std::floor(s.activityClass * 10.0);
    d.activityClass = activityClass >= 0 ? static_cast<std::uint8_t>(std::min(activityClass, 255.0)) : 0;
    d.maxHr = s.maxHr;
    d.birthYear = s.birthYear;
    d.birthMonth = s.birthMonth;
    d.birthDay = s.birthDay;
    d.hrZone1 = s.hrZone1;
    d.hrZone2 = s.hrZone2;
    d.hrZone3 = s.hrZone3;
    d.hrZone4 = s.hrZone4;
    d.hrLowLimit = s.hrLowLimit;
    d.hrHighLimit = s.hrHighLimit;
    d.weightUnit = s.weightUnit;
    d.heightUnit = s.heightUnit;
    d.hrUnit = s.hrUnit;
    // strnlen stops at the end of the array, so a name that fills it without a closing zero is not
    // read past.
    d.modelName.assign(info.modelName, strnlen(info.modelName, sizeof info.modelName));
    d.deviceVersion = std::to_string(info.version[0]) + "." + std::to_string(info.version[1]) + "." +
                      std::to_string(info.version[2]);
    d.beltId = vrex.id;
    d.sdkVersion = sdkVersion;
    return d;
}

NewLogHeader DeviceManager::makeLogHeader(const TrDeviceLogHeader& h) {
    NewLogHeader created;
    // An effect above 5.0, or one with no energy used, counts as none: 6.0 is stored as 0.0.
    created.trainingEffect = (h.trainingEffect > 5.0 || h.energyConsumption == 0) ? 0.0 : h.trainingEffect;
    // Capped before the cast, so 3,000,000,000 becomes 2,147,483,647 and not a negative distance.
    const auto distance = static_cast<std::int32_t>(std::min<std::uint32_t>(h.distance, INT32_MAX));
    // The source decides which one of the three distances is set. With another source none is, but
    // fillLog still stores the total.
    switch (h.distanceSource) {
    case 1:
        created.footDistance = distance;
        break;
    case 2:
        created.bikeDistance = distance;
        break;
    case 3:
        created.gpsDistance = distance;
        break;
    default:
        break;
    }
    created.startTime = {static_cast<std::int16_t>(h.year),   h.month, h.day, h.hour, h.minute,
                         static_cast<std::int16_t>(h.second), 0};
    return created;
}

void DeviceManager::fillLog(TrainingLog& log, const TrDeviceLogHeader& h, const NewLogHeader& created,
                            const TrLog& downloaded, double weightKg) {
    log.startTime()->set(created.startTime);
    log.logType()->set(0);
    log.trainingEffect()->set(created.trainingEffect);
    // 1 h 2 min 3 s and 4 tenths give 3723.4 seconds.
    log.duration()->set((h.durationHours * 3600.0 + h.durationMinutes * 60.0 + h.durationSeconds) +
                        h.durationTenths * 0.1);
    log.distance()->set(static_cast<double>(h.distance));
    log.bikeDistance()->set(created.bikeDistance);
    log.footDistance()->set(created.footDistance);
    log.gpsDistance()->set(created.gpsDistance);
    log.avgSpeed()->set(h.avgSpeed);
    log.totalEnergyConsumption()->set(h.energyConsumption);
    log.avgHr()->set(h.hrAvg);
    log.maxHr()->set(h.hrMax);
    log.logHrZoneBelowTime()->set(h.hrZoneBelowTime);
    log.logHrZone1Time()->set(h.hrZone1Time);
    log.logHrZone2Time()->set(h.hrZone2Time);
    log.logHrZone3Time()->set(h.hrZone3Time);
    log.logHrZoneAboveTime()->set(h.hrZoneAboveTime);
    log.hrLimitBelowTime()->set(h.hrLimitBelowTime);
    log.hrLimitInTime()->set(h.hrLimitInTime);
    log.hrLimitAboveTime()->set(h.hrLimitAboveTime);
    log.peakEpoc()->set(h.peakEpoc);
    log.maxSpeed()->set(h.maxSpeed);
    log.hrZone1()->set(h.hrZone1);
    log.hrZone2()->set(h.hrZone2);
    log.hrZone3()->set(h.hrZone3);
    log.hrZoneAbove()->set(h.hrZoneAbove);
    log.hrLimitBelow()->set(h.hrLimitBelow);
    log.hrLimitAbove()->set(h.hrLimitAbove);
    log.activityLevel()->set(h.activityClass);
    // Comes from the unit's settings, read once per download, so all its logs get the same weight.
    log.logWeight()->set(weightKg);

    std::vector<TrainingLapData> laps;
    laps.reserve(downloaded.lapCount());
    double split = 0;
    for (unsigned k = 0; k < downloaded.lapCount(); ++k) {
        TrDeviceLap lap{};
        // Stops instead of skipping, since each later split would lack this lap's time. The laps
        // read so far are kept.
        if (!VERIFY(downloaded.getLap(lap, k)))
            break;
        TrainingLapData data;
        data.lapTime = lapSeconds(lap);
        // The split is summed up here from the lap times: laps of 60 and 65.5 seconds get splits
        // of 60 and 125.5.
        split += data.lapTime;
        data.splitTime = split;
        data.avgHr = lap.hrAvg;
        // The whole distance: the sample's word holds only its low 16 bits.
        data.distance = static_cast<std::int32_t>(std::min<std::uint32_t>(lap.distance, INT32_MAX));
        data.avgSpeed = lap.speedAvg;
        laps.push_back(data);
    }
    log.laps()->set(laps);
}

} // namespace Norvak::Training
