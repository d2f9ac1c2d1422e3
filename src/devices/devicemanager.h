#pragma once
#include "devices/ivrexresource.h"
#include "devices/sdk/trlog.h"
#include "devices/sdk/trrecords.h"
#include "managers/deviceevents.h"
#include "managers/userevents.h"
#include "os/functor.h"
#include "os/functorthread.h"
#include "toolkit/valueevent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Norvak {
class TrDevice;
}

namespace Norvak::Training {

class ICheckUser;
class ICreateLog;
class TrainingLog;

// What the device manager reaches beyond itself. The program keeps the
// defaults (the SDK's factory for the Q5 and Q7, the SDK's receiver manager);
// tests hand in their own.
struct DeviceManagerLinks {
    // Opens the unit for one download; a facade without a driver fails every call.
    std::function<std::unique_ptr<TrDevice>()> openDevice;
    std::function<void()> startReceiver;
    std::function<void()> stopReceiver;

    static DeviceManagerLinks sdk();
};

// The download side of the device link. On GetLogsFromDevice it opens the
// wrist unit on its worker, asks the user manager whether the unit belongs to
// the current user, publishes the unit's settings and then reads the logs one
// at a time, oldest first, storing each as a training log of the current user.
// The work alternates between the worker (device calls) and the GUI thread
// (questions, storage, events); exactly one job or step of a download is
// pending at a time. Progress goes out as TValueEvent<DeviceProgress&>, the
// receiver's states as TValueEvent<DeviceStateChange>. While it holds the
// link (acquire) the receiver manager runs. GUI thread only, apart from the
// worker's jobs. The program reaches it through TSingleton<DeviceManager>.
class DeviceManager final : public IVrexResource {
public:
    using RequestEvent = SwToolkit::TValueEvent<GetLogsFromDevice>;
    using ProgressEvent = SwToolkit::TValueEvent<DeviceProgress&>;
    using StateEvent = SwToolkit::TValueEvent<DeviceStateChange>;
    using SettingsEvent = SwToolkit::TValueEvent<const DeviceSettings&>;

    // The models a download asks the SDK for.
    static constexpr const char* MODEL_LIST = "Q5;Q7";

    // Starts a worker at once; the receiver manager is not started.
    DeviceManager();
    explicit DeviceManager(DeviceManagerLinks links);
    // Stops the worker without posting or publishing anything.
    ~DeviceManager() override;
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // Called once by the composition root before the first download.
    void setUserManager(ICheckUser* checkUser, ICreateLog* createLog);

    // Takes the link: a fresh worker starts the receiver manager.
    void acquire() override;
    // Gives the link back: the receiver manager stops (state 8), the worker
    // ends, then state 2 (no receiver).
    void release() override;

    // A download is between its request and its end.
    bool isDownloading() const { return m_downloading; }

    void getLogsFromDevice(const RequestEvent& event);

    // The SDK's receiver notification, on the receiver's thread: only hands
    // the code to the GUI thread, which publishes it as DeviceStateChange.
    static void onNotification(unsigned code);

    // The record published for the unit's settings.
    static DeviceSettings makeDeviceSettings(const TrDeviceSettings& settings, const TrDeviceInfo& info,
                                             const TrDeviceVrex& vrex, const std::string& sdkVersion);
    // The new log's header: a training effect above 5 or without energy is
    // 0, the distance goes to the field of its source.
    static NewLogHeader makeLogHeader(const TrDeviceLogHeader& header);
    // Writes a downloaded log's values and laps into a new training log; a
    // value its field refuses leaves the field as it was.
    static void fillLog(TrainingLog& log, const TrDeviceLogHeader& header, const NewLogHeader& created,
                        const TrLog& downloaded, double weightKg);

private:
    using Worker = Os::FunctorThread<10>;

    // Worker jobs.
    void openDevice();
    void readLog(unsigned index);
    void startReceiver();
    void stopReceiver();

    // GUI steps.
    void onDeviceOpened(unsigned);
    void onLogRead(unsigned index);
    void postStep(void (DeviceManager::*step)(unsigned), unsigned argument);

    std::unique_ptr<Worker> startWorker();
    void stopWorker();
    // Posts a job into the worker's ring, waiting while it is full; false
    // when there is no worker or it is stopping.
    bool postJob(void (DeviceManager::*job)());
    bool postJob(void (DeviceManager::*job)(unsigned), unsigned argument);
    void publishProgress(DeviceProgress& progress);
    // Ends the download with `state`, deleting the device facade.
    void finish(DownloadState state, std::uint32_t current, std::uint32_t total);
    bool storeLog();

    const DeviceManagerLinks m_links;
    std::unique_ptr<Worker> m_worker;
    SwToolkit::TMemberFunctor0<DeviceManager, void> m_openJob;
    std::uint8_t m_error = 0;
    std::unique_ptr<TrDevice> m_device;
    TrLog* m_log = nullptr;
    TrDeviceSettings m_settings{};
    TrDeviceInfo m_deviceInfo{};
    TrDeviceVrex m_vrex{};
    std::string m_sdkVersion;
    ICheckUser* m_checkUser = nullptr;
    ICreateLog* m_createLog = nullptr;
    std::uint32_t m_logCount = 0;
    std::uint32_t m_readCount = 0;
    std::uint32_t m_corruptedCount = 0;
    std::uint32_t m_notStoredCount = 0;
    int m_storeError = 0;
    // Also cleared on the worker when a step cannot reach the GUI thread.
    std::atomic<bool> m_downloading{false};
    // GUI steps hold this and find null once the manager is gone.
    std::shared_ptr<DeviceManager*> m_self;
    // Last, so it subscribes when everything else is ready.
    SwToolkit::TValueEventObserverProxy<DeviceManager, RequestEvent> m_requestObserver;
};

} // namespace Norvak::Training
