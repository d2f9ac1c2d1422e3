/*
 * Runs a live heart-rate session from the link choice becoming 1 until it becomes something else.
 * A timer thread posts ticks to the GUI thread, where a tick asks the belt source for a rate and
 * turns it into model figures and a sample. Until a belt is accepted, that same call can come back
 * in through checkBelt, which may open a modal question, so the run can end in the middle of a
 * tick. Acceptance starts the clocks, and the end of the run copies the figures into a new log
 * before they are reset.
 */
#include "monitoring/controller/monitorcontroller.h"

#include "managers/popupmessagemanager.h"
#include "managers/usermanager/usermanager.h"
#include "os/functor.h"
#include "os/functormgr.h"
#include "os/repeattimer.h"
#include "storage/traininglog.h"
#include "toolkit/clock.h"
#include "toolkit/datetime.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"

#include <algorithm>

namespace Norvak::Training {

namespace {

using ModelToolkit::TValueModel;

// Must equal the belt side's NO_RATE. It lies above HIGHEST_VALID, so the range test in tick keeps
// it out of the averages and times.
constexpr int NO_HEART_RATE = 255;
constexpr int LOWEST_VALID = 30;
constexpr int HIGHEST_VALID = 240;
constexpr int RECORDED_LOG_TYPE = 1;

// The tick as the GUI thread runs it: the controller, if it is still there.
class TickJob final : public SwToolkit::FunctorAbs {
public:
    explicit TickJob(std::weak_ptr<MonitorControllerImp*> controller) : m_controller(std::move(controller)) {}
    // Locking keeps only the shared pointer cell alive, not the controller itself. That is enough
    // because ticks and the controller's end share the GUI thread.
    void operator()() override {
        if (auto alive = m_controller.lock())
            (*alive)->tick();
    }

private:
    std::weak_ptr<MonitorControllerImp*> m_controller;
};

// Multiplies before dividing and drops the fraction: 65 % of 185 is 12025 / 100, so 120.
int bpmOf(int maxHr, int percent) {
    return maxHr * percent / 100;
}

} // namespace

MonitorControllerImp::MonitorControllerImp(const MonitorSettings& settings)
    : m_linkChoiceObserver(this, &MonitorControllerImp::onLinkChoice),
      m_percentOfMaxText(&m_percentOfMax, "%d %%"), m_settings(settings),
      m_self(std::make_shared<MonitorControllerImp*>(this)) {
    if (m_settings.tickPeriod.count() > 0) {
        m_timerJob = std::make_unique<SwToolkit::TMemberFunctor0<MonitorControllerImp>>(
            this, &MonitorControllerImp::onTimer);
        // The timer gets a plain pointer to the job, so the job is built first and has to outlive
        // the timer.
        m_timer = std::make_unique<Os::RepeatTimer>(m_timerJob.get(), m_settings.tickPeriod);
    }
}

MonitorControllerImp::~MonitorControllerImp() {
    // The timer thread ends before anything it reaches goes; ticks already
    // posted find the controller gone.
    m_timer.reset();
    m_self.reset();
}

// With a null userData, reset still clears the figures but leaves the limits and zones as they
// were.
void MonitorControllerImp::setUserManager(IGetMonitorUserData* userData, ICreateLog* createLog) {
    m_userData = userData;
    m_createLog = createLog;
    reset();
    m_elapsedSeconds.set(0);
}

void MonitorControllerImp::setBeltSource(IBeltHeartRate* belts) {
    m_belts = belts;
}

void MonitorControllerImp::onTimer() {
    // Timer thread: only hands the tick on, and only during a run (a tick
    // outside one does nothing). The GUI thread owns the job.
    if (!m_running.load())
        return;
    // Without a functor manager the tick is dropped. Its seconds are not lost, since the next tick
    // takes them from the clock.
    Os::FunctorMgr* functors = SwToolkit::TSingleton<Os::FunctorMgr>::instance();
    if (functors)
        functors->postOwned(std::make_unique<TickJob>(m_self));
}

void MonitorControllerImp::onLinkChoice(const LinkChoiceEvent& e) {
    const int value = e.value;
    if (value != 1 && m_active) {
        // Cleared before storing, so a tick or belt check that arrives during storeRun does
        // nothing.
        m_active = false;
        m_running.store(false);
        // Has to come before reset, which zeroes the times and averages the log takes, and before
        // m_accepted is cleared, without which nothing is stored.
        storeRun();
        reset();
        m_accepted = false;
    } else if (value == 1 && !m_active) {
        m_active = true;
        m_running.store(true);
        ++m_run;
        // reset leaves the sum and the count alone, so a new run clears them here; otherwise its
        // average would include the previous run.
        m_validSum = 0;
        m_validCount = 0;
        m_accepted = false;
        reset();
        m_askedBelts.clear();
        m_hrSamples.clear();
    }
}

// Also called by checkBelt before a belt is accepted, so it must not touch the run's own state,
// such as m_active or the list of asked belts.
void MonitorControllerImp::reset() {
    m_heartRate.set(NO_HEART_RATE);
    m_percentOfMax.set(0);
    m_elapsedSeconds.set(0);
    m_averageHr.set(0);
    m_maxHr.set(0);
    for (TValueModel<int>* count :
         {&m_belowLimitCount, &m_inLimitCount, &m_aboveLimitCount, &m_belowZoneCount, &m_zone1Count,
          &m_zone2Count, &m_zone3Count, &m_aboveZoneCount})
        count->set(0);
    m_recording.set(false);
    if (!m_userData)
        return;
    // Without an open user the record keeps what it held.
    m_userData->getMonitorUserData(m_user);
    m_lowerLimit.set(m_user.hrLowLimit);
    m_upperLimit.set(m_user.hrHighLimit);
    m_zone1Percent.set(m_user.hrZone1);
    m_zone2Percent.set(m_user.hrZone2);
    m_zone3Percent.set(m_user.hrZone3);
    // hrZone4 is the upper edge of zone 3; there is no fourth zone with a time of its own.
    m_topPercent.set(m_user.hrZone4);
    m_zone1Bpm.set(bpmOf(m_user.maxHr, m_user.hrZone1));
    m_zone2Bpm.set(bpmOf(m_user.maxHr, m_user.hrZone2));
    m_zone3Bpm.set(bpmOf(m_user.maxHr, m_user.hrZone3));
    m_topBpm.set(bpmOf(m_user.maxHr, m_user.hrZone4));
    DebugTrace() << "IGetMonitorUserData() returned BeltID:" << m_user.beltId << "\n";
}

void MonitorControllerImp::tick() {
    if (!m_active)
        return;
    const unsigned run = m_run;
    // The belt side may put a belt to the person here; the modal question
    // runs further ticks and may end the run before it returns.
    const int reading = m_belts ? m_belts->getHeartRate() : NO_HEART_RATE;
    if (!m_active || run != m_run)
        return;
    // Keeps the reading within the one byte a sample has; a -1 would become 255, which is no rate.
    const int hr = reading & 0xFF;
    m_heartRate.set(hr);
    // Ticks without a rate add a 255, so gaps stay visible in the list. The tick that accepts a
    // belt gets here after acceptBelt emptied the list, so its reading is the first one kept.
    m_hrSamples.push_back(static_cast<std::uint8_t>(hr));
    // Whole percent, rounded down: 150 of 190 gives 78. No rate or an unset maximum shows 0, which
    // also avoids dividing by zero.
    m_percentOfMax.set(m_user.maxHr != 0 && hr != NO_HEART_RATE ? hr * 100 / m_user.maxHr : 0);
    int seconds = 0;
    if (m_accepted) {
        const auto elapsed = SwToolkit::clock().monotonicNow() - m_startMono;
        const int whole = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
        m_elapsedSeconds.set(whole);
        // A late tick gets all the seconds since the last one: with 4 counted and 7 elapsed it
        // adds 3. A second tick within the same second adds 0.
        seconds = std::max(0, whole - m_countedSeconds);
        // Moves on even if the reading is out of range, so the seconds of a lost signal go to no
        // class instead of to the next valid reading.
        m_countedSeconds += seconds;
    } else {
        m_elapsedSeconds.set(0);
    }
    if (hr >= LOWEST_VALID && hr <= HIGHEST_VALID)
        countValid(hr, seconds);
    // An average over valid readings, not weighted by their seconds, and rounded down: 120 and 121
    // give 120.
    m_averageHr.set(m_validCount != 0 ? m_validSum / m_validCount : 0);
}

void MonitorControllerImp::add(TValueModel<int>& count, int seconds) {
    if (seconds > 0)
        count.set(count.get() + seconds);
}

void MonitorControllerImp::countValid(int hr, int seconds) {
    ++m_validCount;
    m_validSum += hr;
    if (hr > m_maxHr.get())
        m_maxHr.set(hr);

    // Both limits count as inside: with 120 and 150, either rate is in range. With both limits 0
    // the reading counts in none of the three.
    if (hr < m_lowerLimit.get())
        add(m_belowLimitCount, seconds);
    else if (hr <= m_upperLimit.get())
        add(m_inLimitCount, seconds);
    else if (m_upperLimit.get() != 0)
        add(m_aboveLimitCount, seconds);

    // A rate equal to the top of zone 3 belongs to no zone.
    if (hr < m_zone1Bpm.get())
        add(m_belowZoneCount, seconds);
    else if (hr < m_zone2Bpm.get())
        add(m_zone1Count, seconds);
    else if (hr < m_zone3Bpm.get())
        add(m_zone2Count, seconds);
    else if (hr < m_topBpm.get())
        add(m_zone3Count, seconds);
    else if (m_topBpm.get() != 0 && hr > m_topBpm.get())
        add(m_aboveZoneCount, seconds);
}

// Called from within the belt source's getHeartRate. False only means not now: a belt that was not
// yet put to the person can be offered again on the next tick.
bool MonitorControllerImp::checkBelt(std::uint16_t beltId, int secondsSinceAcquire) {
    if (!m_active || m_asking)
        return false;
    if (std::find(m_askedBelts.begin(), m_askedBelts.end(), beltId) != m_askedBelts.end())
        return false;
    // Read the user again: a belt id changed during the run counts.
    reset();
    if (beltId == m_user.beltId) {
        DebugTrace() << "Belt equals expected. ID: " << beltId << "\n";
        return acceptBelt();
    }
    // With the default of 10, a strange belt is still passed over at 10 seconds and asked about at
    // 11, which gives the user's own belt time to be heard first.
    if (secondsSinceAcquire <= m_settings.askAfterSeconds)
        return false;
    // Noted before the question opens, so a refusal holds for the rest of the run.
    m_askedBelts.push_back(beltId);
    const unsigned run = m_run;
    // The event carries a reference, so the answer is written into this object. If nobody answers
    // it stays false and the belt is refused.
    AcceptBelt question{beltId, false};
    m_asking = true;
    { AcceptBeltEvent asked(question); }
    m_asking = false;
    // Cancel, or the window closing, ended the run while the question was open.
    if (!m_active || run != m_run || !question.answer)
        return false;
    DebugTrace() << "Belt accepted from dialog. ID: " << beltId << "\n";
    return acceptBelt();
}

bool MonitorControllerImp::acceptBelt() {
    m_accepted = true;
    m_startMono = SwToolkit::clock().monotonicNow();
    // Counted seconds and start time are reset together; an old count would hold back the limit
    // and zone times until the new run had caught up.
    m_countedSeconds = 0;
    m_startDate = SwToolkit::NowTimeType();
    m_startDate.millisecond = 0;
    m_recording.set(true);
    // What was read while waiting is not part of the run.
    m_hrSamples.clear();
    return true;
}

void MonitorControllerImp::storeRun() {
    // Taken first, so that reading the intervals and creating the log do not lengthen the
    // duration.
    const auto now = SwToolkit::clock().monotonicNow();
    // Reading the intervals ends the belt's recording, so it is done in every case.
    std::vector<int> intervals = m_belts ? m_belts->getBeatIntervals() : std::vector<int>{};
    if (!m_createLog || !m_accepted)
        return;

    NewLogHeader header;
    header.trainingEffect = 0.0;
    header.startTime = m_startDate;
    // A null log ends the storing here, with a message and without a refresh event.
    std::shared_ptr<TrainingLog> log = m_createLog->createLog(header);
    if (!log) {
        DebugTrace() << "Monitoring run not stored: no log for its start\n";
        if (auto* popups = SwToolkit::TSingleton<PopupMessageManager>::instance())
            popups->showMessage(SwToolkit::StringManager::getString(TEXT_RUN_NOT_STORED));
        return;
    }
    const double duration =
        static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(now - m_startMono).count());
    log->logType()->set(RECORDED_LOG_TYPE);
    log->hrLimitBelow()->set(m_user.hrLowLimit);
    log->hrLimitAbove()->set(m_user.hrHighLimit);
    log->hrLimitBelowTime()->set(m_belowLimitCount.get());
    log->hrLimitInTime()->set(m_inLimitCount.get());
    log->hrLimitAboveTime()->set(m_aboveLimitCount.get());
    log->avgHr()->set(m_averageHr.get());
    log->duration()->set(duration);
    log->maxHr()->set(m_maxHr.get());
    log->hrZone1()->set(m_zone1Percent.get());
    log->hrZone2()->set(m_zone2Percent.get());
    log->hrZone3()->set(m_zone3Percent.get());
    log->hrZoneAbove()->set(m_topPercent.get());
    log->logHrZoneBelowTime()->set(m_belowZoneCount.get());
    log->logHrZone1Time()->set(m_zone1Count.get());
    log->logHrZone2Time()->set(m_zone2Count.get());
    log->logHrZone3Time()->set(m_zone3Count.get());
    log->logHrZoneAboveTime()->set(m_aboveZoneCount.get());
    log->trainingEffect()->set(0.0);
    log->ibiSamples()->set(intervals);
    // These are the samples since acceptance, including the 255s of ticks without a rate.
    log->hrSamples()->set(std::vector<unsigned char>(m_hrSamples.begin(), m_hrSamples.end()));
    log->logFbMaxHr()->set(m_user.maxHr);
    // A run that is not written leaves the index again, as a download does.
    if (const int error = m_createLog->storeNewLog(log); error != 0) {
        DebugTrace() << "Monitoring run not stored: log " << log->logId()->get() << " not written\n";
        // Dropped only after the trace has read the log's id.
        log.reset();
        if (auto* popups = SwToolkit::TSingleton<PopupMessageManager>::instance())
            popups->showMessage(SwToolkit::StringManager::getString(TEXT_RUN_NOT_STORED));
    }
    // The index changed either way; the views read it again.
    SwToolkit::TValueEvent<RefreshTimeWindow> refresh(RefreshTimeWindow{});
}

// --- MonitorController ---

MonitorControllerImp& MonitorController::imp() {
    // Looked up on each call instead of being kept, so a call after the exit clean-up gets the
    // idle controller and not a dangling pointer.
    if (MonitorControllerImp* p = SwToolkit::TSingleton<MonitorControllerImp>::instance())
        return *p;
    // Only after the exit clean-up: a controller that ticks nothing.
    static MonitorControllerImp idle(MonitorSettings{std::chrono::milliseconds(0), 10});
    return idle;
}

void MonitorController::setUserManager(IGetMonitorUserData* userData, ICreateLog* createLog) {
    imp().setUserManager(userData, createLog);
}

void MonitorController::setBeltSource(IBeltHeartRate* belts) {
    imp().setBeltSource(belts);
}

bool MonitorController::checkBelt(std::uint16_t beltId, int secondsSinceAcquire) {
    return imp().checkBelt(beltId, secondsSinceAcquire);
}

} // namespace Norvak::Training
