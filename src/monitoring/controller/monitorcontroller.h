#pragma once
#include "managers/deviceevents.h"
#include "managers/userevents.h"
#include "monitoring/controller/beltinterfaces.h"
#include "monitoring/controller/monitormodels.h"
#include "toolkit/textmodel.h"
#include "toolkit/valueevent.h"
#include "toolkit/valuemodel.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace Norvak::Os {
class RepeatTimer;
}
namespace Norvak::SwToolkit {
class FunctorAbs;
}

namespace Norvak::Training {

class ICreateLog;
class IGetMonitorUserData;

// The fixed times of a monitoring run.
struct MonitorSettings {
    // How often the run reads the belt. Zero starts no timer: the owner ticks.
    std::chrono::milliseconds tickPeriod{1000};
    // A belt that is not the user's own is put to the person only when it is
    // heard later than this after the belt side took the link.
    int askAfterSeconds = 10;
};

// One live monitoring run at a time: it starts when the live view is entered
// and ends when it is left, reads the accepted belt once a tick, keeps the
// run's figures in models and stores a run that had a belt as a new log.
// Everything but the timer's wake-up runs on the GUI thread.
class MonitorControllerImp final : public ICheckBelt, public IMonitorModels {
public:
    using LinkChoiceEvent = SwToolkit::TValueEvent<int>;
    using AcceptBeltEvent = SwToolkit::TValueEvent<AcceptBelt&>;

    explicit MonitorControllerImp(const MonitorSettings& settings = {});
    ~MonitorControllerImp();
    MonitorControllerImp(const MonitorControllerImp&) = delete;
    MonitorControllerImp& operator=(const MonitorControllerImp&) = delete;

    // The user manager's two interfaces (not owned); reads the user at once.
    void setUserManager(IGetMonitorUserData* userData, ICreateLog* createLog);
    // The belt side (not owned); null reads no belt.
    void setBeltSource(IBeltHeartRate* belts);

    bool checkBelt(std::uint16_t beltId, int secondsSinceAcquire) override;

    // One reading of the belt; the timer posts it to the GUI thread.
    void tick();
    bool isActive() const { return m_active; }
    const std::vector<std::uint8_t>& hrSamples() const { return m_hrSamples; }

    ModelToolkit::IValueModel<int>& heartRate() override { return m_heartRate; }
    ModelToolkit::IValueModel<int>& percentOfMax() override { return m_percentOfMax; }
    ModelToolkit::ITextModel& percentOfMaxText() override { return m_percentOfMaxText; }
    ModelToolkit::IValueModel<int>& elapsedSeconds() override { return m_elapsedSeconds; }
    ModelToolkit::IValueModel<int>& averageHr() override { return m_averageHr; }
    ModelToolkit::IValueModel<int>& maxHr() override { return m_maxHr; }
    ModelToolkit::IValueModel<int>& lowerLimit() override { return m_lowerLimit; }
    ModelToolkit::IValueModel<int>& upperLimit() override { return m_upperLimit; }
    ModelToolkit::IValueModel<int>& zone1Percent() override { return m_zone1Percent; }
    ModelToolkit::IValueModel<int>& zone2Percent() override { return m_zone2Percent; }
    ModelToolkit::IValueModel<int>& zone3Percent() override { return m_zone3Percent; }
    ModelToolkit::IValueModel<int>& topPercent() override { return m_topPercent; }
    ModelToolkit::IValueModel<int>& zone1Bpm() override { return m_zone1Bpm; }
    ModelToolkit::IValueModel<int>& zone2Bpm() override { return m_zone2Bpm; }
    ModelToolkit::IValueModel<int>& zone3Bpm() override { return m_zone3Bpm; }
    ModelToolkit::IValueModel<int>& topBpm() override { return m_topBpm; }
    ModelToolkit::IValueModel<int>& belowLimitCount() override { return m_belowLimitCount; }
    ModelToolkit::IValueModel<int>& inLimitCount() override { return m_inLimitCount; }
    ModelToolkit::IValueModel<int>& aboveLimitCount() override { return m_aboveLimitCount; }
    ModelToolkit::IValueModel<int>& belowZoneCount() override { return m_belowZoneCount; }
    ModelToolkit::IValueModel<int>& zone1Count() override { return m_zone1Count; }
    ModelToolkit::IValueModel<int>& zone2Count() override { return m_zone2Count; }
    ModelToolkit::IValueModel<int>& zone3Count() override { return m_zone3Count; }
    ModelToolkit::IValueModel<int>& aboveZoneCount() override { return m_aboveZoneCount; }
    ModelToolkit::IValueModel<bool>& recording() override { return m_recording; }

private:
    void onLinkChoice(const LinkChoiceEvent& e);
    void onTimer();
    void reset();
    bool acceptBelt();
    void storeRun();
    // Counts a valid reading; its limit and zone classes get `seconds`.
    void countValid(int hr, int seconds);
    static void add(ModelToolkit::TValueModel<int>& count, int seconds);

    SwToolkit::TValueEventObserverProxy<MonitorControllerImp, LinkChoiceEvent> m_linkChoiceObserver;

    ModelToolkit::TValueModel<int> m_heartRate;
    ModelToolkit::TValueModel<int> m_percentOfMax;
    ModelToolkit::HrTextModel m_percentOfMaxText;
    ModelToolkit::TValueModel<int> m_elapsedSeconds;
    ModelToolkit::TValueModel<int> m_averageHr;
    ModelToolkit::TValueModel<int> m_maxHr;
    ModelToolkit::TValueModel<int> m_lowerLimit;
    ModelToolkit::TValueModel<int> m_upperLimit;
    ModelToolkit::TValueModel<int> m_zone1Percent;
    ModelToolkit::TValueModel<int> m_zone2Percent;
    ModelToolkit::TValueModel<int> m_zone3Percent;
    ModelToolkit::TValueModel<int> m_topPercent;
    ModelToolkit::TValueModel<int> m_zone1Bpm;
    ModelToolkit::TValueModel<int> m_zone2Bpm;
    ModelToolkit::TValueModel<int> m_zone3Bpm;
    ModelToolkit::TValueModel<int> m_topBpm;
    ModelToolkit::TValueModel<int> m_belowLimitCount;
    ModelToolkit::TValueModel<int> m_inLimitCount;
    ModelToolkit::TValueModel<int> m_aboveLimitCount;
    ModelToolkit::TValueModel<int> m_belowZoneCount;
    ModelToolkit::TValueModel<int> m_zone1Count;
    ModelToolkit::TValueModel<int> m_zone2Count;
    ModelToolkit::TValueModel<int> m_zone3Count;
    ModelToolkit::TValueModel<int> m_aboveZoneCount;
    ModelToolkit::TValueModel<bool> m_recording;

    const MonitorSettings m_settings;
    IGetMonitorUserData* m_userData = nullptr;
    ICreateLog* m_createLog = nullptr;
    IBeltHeartRate* m_belts = nullptr;
    MonitorUserData m_user{};

    bool m_active = false;
    // m_active as the timer thread reads it.
    std::atomic<bool> m_running{false};
    // Counts the runs, so that code resumed after the modal belt question
    // sees whether its run ended (or a new one began) meanwhile.
    unsigned m_run = 0;
    int m_validCount = 0;
    int m_validSum = 0;
    bool m_asking = false;
    // Elapsed time and duration run on the monotonic clock; the log's start
    // is the wall clock's date at acceptance.
    bool m_accepted = false;
    std::chrono::steady_clock::time_point m_startMono{};
    // The whole seconds since acceptance that the limit and zone times hold.
    // A reading gets the seconds that passed since the one before, on the
    // clock of the elapsed time, so those times never run ahead of it.
    int m_countedSeconds = 0;
    SwToolkit::time_type m_startDate{};
    std::vector<std::uint16_t> m_askedBelts;
    std::vector<std::uint8_t> m_hrSamples;

    // A posted tick may still wait in the GUI queue when the controller goes:
    // it holds only this weak reference and then does nothing.
    std::shared_ptr<MonitorControllerImp*> m_self;
    std::unique_ptr<SwToolkit::FunctorAbs> m_timerJob;
    std::unique_ptr<Os::RepeatTimer> m_timer;
};

// What the rest of the program holds: every operation goes to the one
// process-wide implementation, which the first setUserManager builds.
class MonitorController : public ICheckBelt, public IMonitorModels {
public:
    MonitorController() = default;
    ~MonitorController() = default;
    MonitorController(const MonitorController&) = delete;
    MonitorController& operator=(const MonitorController&) = delete;

    void setUserManager(IGetMonitorUserData* userData, ICreateLog* createLog);
    void setBeltSource(IBeltHeartRate* belts);
    bool checkBelt(std::uint16_t beltId, int secondsSinceAcquire) override;

    ModelToolkit::IValueModel<int>& heartRate() override { return imp().heartRate(); }
    ModelToolkit::IValueModel<int>& percentOfMax() override { return imp().percentOfMax(); }
    ModelToolkit::ITextModel& percentOfMaxText() override { return imp().percentOfMaxText(); }
    ModelToolkit::IValueModel<int>& elapsedSeconds() override { return imp().elapsedSeconds(); }
    ModelToolkit::IValueModel<int>& averageHr() override { return imp().averageHr(); }
    ModelToolkit::IValueModel<int>& maxHr() override { return imp().maxHr(); }
    ModelToolkit::IValueModel<int>& lowerLimit() override { return imp().lowerLimit(); }
    ModelToolkit::IValueModel<int>& upperLimit() override { return imp().upperLimit(); }
    ModelToolkit::IValueModel<int>& zone1Percent() override { return imp().zone1Percent(); }
    ModelToolkit::IValueModel<int>& zone2Percent() override { return imp().zone2Percent(); }
    ModelToolkit::IValueModel<int>& zone3Percent() override { return imp().zone3Percent(); }
    ModelToolkit::IValueModel<int>& topPercent() override { return imp().topPercent(); }
    ModelToolkit::IValueModel<int>& zone1Bpm() override { return imp().zone1Bpm(); }
    ModelToolkit::IValueModel<int>& zone2Bpm() override { return imp().zone2Bpm(); }
    ModelToolkit::IValueModel<int>& zone3Bpm() override { return imp().zone3Bpm(); }
    ModelToolkit::IValueModel<int>& topBpm() override { return imp().topBpm(); }
    ModelToolkit::IValueModel<int>& belowLimitCount() override { return imp().belowLimitCount(); }
    ModelToolkit::IValueModel<int>& inLimitCount() override { return imp().inLimitCount(); }
    ModelToolkit::IValueModel<int>& aboveLimitCount() override { return imp().aboveLimitCount(); }
    ModelToolkit::IValueModel<int>& belowZoneCount() override { return imp().belowZoneCount(); }
    ModelToolkit::IValueModel<int>& zone1Count() override { return imp().zone1Count(); }
    ModelToolkit::IValueModel<int>& zone2Count() override { return imp().zone2Count(); }
    ModelToolkit::IValueModel<int>& zone3Count() override { return imp().zone3Count(); }
    ModelToolkit::IValueModel<int>& aboveZoneCount() override { return imp().aboveZoneCount(); }
    ModelToolkit::IValueModel<bool>& recording() override { return imp().recording(); }

private:
    static MonitorControllerImp& imp();
};

} // namespace Norvak::Training
