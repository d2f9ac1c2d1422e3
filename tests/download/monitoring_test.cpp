// Live monitoring end to end: the real main window and composition root, the
// simulated team receiver on a pseudo-terminal with a group of belts, and the
// run stored by the real user manager and read back from its file.
#include "downloadfixture.h"

#include "managers/presentationmanager.h"
#include "managers/userevents.h"
#include "monitoring/controller/monitorcontroller.h"
#include "sim/simbelt.h"
#include "storage/traininglog.h"
#include "ui/main/ttfrmacceptbelt.h"
#include "ui/monitoring/ttframonitoring.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Norvak::Training {
namespace {

using namespace DownloadFixture;
using Norvak::Test::processFor;
using Norvak::Test::processUntil;

constexpr std::uint16_t OWN_BELT = 4711;
constexpr int MAX_HR = 200;
constexpr int LOW_LIMIT = 100;
constexpr int HIGH_LIMIT = 140;
// Zone bounds in percent of the maximum: 110, 130, 150 and 170 bpm.
constexpr int ZONES[4] = {55, 65, 75, 85};

// The scripted curve in belt time: 80 bpm climbing to 160 over 30 s, then
// held. The simulated belts' clocks run ten times as fast as the real one.
constexpr double LOW_RATE = 80;
constexpr double HIGH_RATE = 160;
constexpr double RAMP_SECONDS = 30;

// The own belt's curve: the low rate until the test lets it climb, then the
// ramp from there. The climb starts once the run records, however long a busy
// machine took to get there. The curve is only read under the receiver's lock.
class HeldRamp {
public:
    Sim::HeartRateCurve curve() const {
        return [state = m_state](double seconds) {
            if (!state->released)
                return LOW_RATE;
            if (state->from < 0)
                state->from = seconds;
            return Sim::rampRate(LOW_RATE, HIGH_RATE, RAMP_SECONDS)(seconds - state->from);
        };
    }
    void release() { m_state->released = true; }

private:
    struct State {
        std::atomic<bool> released{false};
        double from = -1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The last broadcast of one belt the program has published; its beat count
// tells how far the program has heard the belt.
class LastBroadcast {
public:
    explicit LastBroadcast(std::uint16_t belt) : m_id(Sim::teamSensorId(Sim::BELT_SENSOR, belt)) {}
    // The beat count of the last broadcast heard; -1 before the first.
    int beatCount() const { return m_count.load(); }

private:
    void onData(const Monitoring::VrexDataEvent& e) {
        if (e.value.sensorId == m_id && e.value.data.size() > 1)
            m_count = e.value.data[1];
    }
    std::uint32_t m_id;
    std::atomic<int> m_count{-1};
    SwToolkit::TValueEventObserverProxy<LastBroadcast, Monitoring::VrexDataEvent> m_proxy{
        this, &LastBroadcast::onData};
};

// The device-state values the displays show, as they change.
class DeviceStateValues final : public ModelToolkit::ISelectionModel::Observer {
public:
    DeviceStateValues() : m_model(TSingleton<PresentationManager>::instance()->getDeviceState()) {
        m_model->attach(this);
    }
    ~DeviceStateValues() { m_model->detach(this); }
    DeviceStateValues(const DeviceStateValues&) = delete;
    DeviceStateValues& operator=(const DeviceStateValues&) = delete;

    void notify(const ModelToolkit::ISelectionModel::Event&) override {
        const int v = m_model->selected();
        if (values.empty() || values.back() != v)
            values.push_back(v);
    }
    // The values hold `wanted` in this order, others between allowed.
    bool passedThrough(const std::vector<int>& wanted) const {
        std::size_t k = 0;
        for (int v : values)
            if (k < wanted.size() && v == wanted[k])
                ++k;
        return k == wanted.size();
    }
    std::string text() const {
        std::string out = "device-state values:";
        for (int v : values)
            out += " " + std::to_string(v);
        return out;
    }
    std::vector<int> values;

private:
    ModelToolkit::ISelectionModel* m_model;
};

// Answers the belt question as soon as it is open: the test's own timer runs
// inside the dialog's modal loop.
class BeltQuestion {
public:
    using Answer = std::function<void(TTfrmAcceptBelt&)>;
    explicit BeltQuestion(Answer answer) : m_answer(std::move(answer)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(20);
    }
    std::vector<int> askedBelts;
    std::function<void()> whileOpen;

private:
    void poll() {
        if (m_busy)
            return;
        auto* dialog = dynamic_cast<TTfrmAcceptBelt*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || m_open == dialog->lblBeltId->text())
            return;
        m_busy = true;
        m_open = dialog->lblBeltId->text();
        askedBelts.push_back(m_open.toInt());
        if (whileOpen)
            whileOpen();
        // Let the run tick a few times while the question is open.
        processFor(std::chrono::milliseconds(300));
        m_answer(*dialog);
        m_open.clear();
        m_busy = false;
    }
    Answer m_answer;
    QTimer m_timer;
    QString m_open;
    bool m_busy = false;
};

void pressKey(TTfrmAcceptBelt& dialog, Qt::Key key) {
    QTest::keyClick(&dialog, key);
}

class MonitoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadEnvironment::ensureUser(USER);
        // The user's settings as a download from the wrist unit stores them, the belt id among them.
        DeviceSettings settings;
        settings.maxHr = MAX_HR;
        settings.hrZone1 = ZONES[0];
        settings.hrZone2 = ZONES[1];
        settings.hrZone3 = ZONES[2];
        settings.hrZone4 = ZONES[3];
        settings.hrLowLimit = LOW_LIMIT;
        settings.hrHighLimit = HIGH_LIMIT;
        settings.beltId = OWN_BELT;
        { SwToolkit::TValueEvent<const DeviceSettings&> stored(settings); }
        ASSERT_TRUE(m_receiver.start());
        m_ports.set(TeamTest::TEAM_RECEIVER + "=" + m_receiver.devicePath());
        // The start-up view chooses the first view when its time is up; the run starts from the calendar.
        ASSERT_TRUE(processUntil([] { return mainView() != PresentationManager::Splash; }));
        window().findChild<QAction*>(QStringLiteral("actTraining"))->trigger();
        ASSERT_EQ(mainView(), PresentationManager::Training);
    }
    void TearDown() override {
        { SwToolkit::TValueEvent<int> closing(-1); }
        processFor(std::chrono::milliseconds(50));
        m_receiver.stop();
    }

    static TTfrmZoltMain& window() { return DownloadEnvironment::window(); }
    static MonitorControllerImp& controller() { return *TSingleton<MonitorControllerImp>::instance(); }
    static int mainView() { return TSingleton<PresentationManager>::instance()->getMainView()->get(); }

    // Eight belts in the group; the user's among them unless told otherwise.
    void addGroup(bool withOwn) {
        for (std::uint16_t n = 0; n < 8; ++n) {
            const std::uint16_t number = withOwn && n == 5 ? OWN_BELT : static_cast<std::uint16_t>(300 + n);
            m_receiver.addBelt(number, number == OWN_BELT ? m_ownCurve.curve() : Sim::steadyRate(70 + 5 * n));
        }
    }
    void enterView() {
        QAction* act = window().findChild<QAction*>(QStringLiteral("actMonitoring"));
        ASSERT_NE(act, nullptr);
        ASSERT_TRUE(act->isEnabled());
        act->trigger();
        ASSERT_EQ(mainView(), PresentationManager::Monitoring);
        auto* frame = window().findChild<TTfraMonitoring*>(QStringLiteral("TTfraMonitoring"));
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(processUntil([&] { return frame->isVisible(); }));
    }
    void leaveView() { window().findChild<QAction*>(QStringLiteral("actTraining"))->trigger(); }

    static std::set<std::string> storedFiles() {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(DownloadEnvironment::userFolder()))
            if (entry.path().extension() == ".dat")
                out.insert(entry.path().stem().string());
        return out;
    }
    static std::vector<std::string> newFiles(const std::set<std::string>& before) {
        std::vector<std::string> out;
        for (const std::string& name : storedFiles())
            if (!before.count(name))
                out.push_back(name);
        return out;
    }

    AntTest::ScopedEnv m_ports{Communication::PORTS_VARIABLE, ""};
    HeldRamp m_ownCurve;
    Sim::AntReceiverSim m_receiver{Sim::AntSimTiming::fast()};
    Norvak::Test::EventSpy<RefreshTimeWindow> m_refresh;
    Norvak::Test::EventSpy<DeviceStateChange> m_states;
    Norvak::Test::EventSpy<DeviceProgress&> m_progress;
    std::string codes() const {
        std::string out = "device states:";
        for (const auto& s : m_states.values)
            out += " " + std::to_string(static_cast<int>(s.code));
        out += " progress:";
        for (const auto& s : m_progress.values)
            out += " " + std::to_string(static_cast<int>(s.state));
        out += " view " + std::to_string(mainView());
        return out;
    }
};

// Counts of the stored samples as the run counts them, from the samples alone.
struct Counts {
    int below = 0, in = 0, above = 0;
    int zoneBelow = 0, zone1 = 0, zone2 = 0, zone3 = 0, zoneAbove = 0;
    int valid = 0, sum = 0, max = 0;
};
Counts countSamples(const std::vector<unsigned char>& samples) {
    const int bpm[4] = {MAX_HR * ZONES[0] / 100, MAX_HR * ZONES[1] / 100, MAX_HR * ZONES[2] / 100,
                        MAX_HR * ZONES[3] / 100};
    Counts c;
    for (const int hr : samples) {
        if (hr < 30 || hr > 240)
            continue;
        ++c.valid;
        c.sum += hr;
        c.max = std::max(c.max, hr);
        (hr < LOW_LIMIT ? c.below : hr <= HIGH_LIMIT ? c.in : c.above)++;
        if (hr < bpm[0])
            ++c.zoneBelow;
        else if (hr < bpm[1])
            ++c.zone1;
        else if (hr < bpm[2])
            ++c.zone2;
        else if (hr < bpm[3])
            ++c.zone3;
        else if (hr > bpm[3])
            ++c.zoneAbove;
    }
    return c;
}

// Where `run` sits in `all` as one unbroken stretch; -1 when it does not.
long findStretch(const std::vector<int>& all, const std::vector<int>& run) {
    const auto at = std::search(all.begin(), all.end(), run.begin(), run.end());
    return at == all.end() ? -1 : static_cast<long>(at - all.begin());
}

TEST_F(MonitoringTest, TheOwnBeltIsTakenAtOnceAndTheRunIsStoredWhole) {
    addGroup(true);
    LastBroadcast heard(OWN_BELT);
    DeviceStateValues states;
    const std::set<std::string> before = storedFiles();
    const int refreshes = m_refresh.count;
    enterView();

    // The rate is known at the low end before the belt climbs; sixty ticks
    // after, each a second of belt time or more, the ramp is long over.
    ASSERT_TRUE(processUntil([&] { return controller().recording().get(); }))
        << states.text() << " " << codes() << " scan " << m_receiver.stats().scanMode << " sensor messages "
        << m_receiver.stats().sensorMessages << "\n"
        << DownloadEnvironment::errorLog();
    ASSERT_TRUE(processUntil([&] {
        const std::vector<unsigned char>& s = controller().hrSamples();
        return std::any_of(s.begin(), s.end(), [](unsigned char hr) { return hr != 255; });
    }));
    m_ownCurve.release();
    const std::size_t atRelease = controller().hrSamples().size();
    ASSERT_TRUE(processUntil([&] { return controller().hrSamples().size() >= atRelease + 60; }));
    EXPECT_TRUE(states.passedThrough({11, 9, 10})) << states.text();
    EXPECT_EQ(states.values.back(), 10) << states.text();
    auto* frame = window().findChild<TTfraMonitoring*>(QStringLiteral("TTfraMonitoring"));
    auto* deviceState = frame->findChild<QLabel*>(QStringLiteral("pnlDeviceState"));
    ASSERT_NE(deviceState, nullptr);
    EXPECT_EQ(deviceState->text(), QStringLiteral("Receiving Heart Rate"));
    auto* lblHR = frame->findChild<QLabel*>(QStringLiteral("lblHR"));
    ASSERT_NE(lblHR, nullptr);
    EXPECT_EQ(lblHR->text(), QString::number(controller().heartRate().get()));

    // The belt goes quiet and the program hears the rest of what it sent,
    // so the run holds every beat the belt made.
    m_receiver.silenceSensor(Sim::teamSensorId(Sim::BELT_SENSOR, OWN_BELT), std::chrono::minutes(10));
    const std::size_t beatsBeforeLeaving = m_receiver.trueIntervals(OWN_BELT).size();
    // Three beats come before the belt is put on and are not counted.
    const int lastCount = static_cast<int>((m_receiver.trueBeats(OWN_BELT).size() - 3) & 0xFF);
    ASSERT_TRUE(processUntil([&] { return heard.beatCount() == lastCount; })) << heard.beatCount();
    // What the run holds the moment the view is left, right after a tick;
    // no tick runs in between.
    const std::size_t ticked = controller().hrSamples().size();
    ASSERT_TRUE(processUntil([&] { return controller().hrSamples().size() > ticked; }));
    const std::vector<unsigned char> samples = controller().hrSamples();
    const int elapsed = controller().elapsedSeconds().get();
    leaveView();
    ASSERT_EQ(mainView(), PresentationManager::Training);
    const std::vector<int> truth = m_receiver.trueIntervals(OWN_BELT);

    // The rate follows the curve: it climbs, never falls back by more than
    // the estimate's wobble, and ends at the curve's top.
    ASSERT_GE(samples.size(), 60u);
    int valid = 0;
    int last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        if (samples[i] == 255) {
            EXPECT_EQ(valid, 0) << "a gap in the rate once it was known";
            continue;
        }
        ++valid;
        EXPECT_GE(samples[i], LOW_RATE - 4);
        EXPECT_LE(samples[i], HIGH_RATE + 4);
        EXPECT_GE(samples[i] + 4, last);
        last = samples[i];
    }
    ASSERT_GE(valid, 55);
    for (std::size_t i = samples.size() - 5; i < samples.size(); ++i)
        EXPECT_NEAR(samples[i], HIGH_RATE, 4) << i;
    EXPECT_LT(*std::find_if(samples.begin(), samples.end(), [](unsigned char s) { return s != 255; }),
              HIGH_RATE - 20);

    // One log, read back from its file.
    const std::vector<std::string> added = newFiles(before);
    ASSERT_EQ(added.size(), 1u);
    TrainingLog log((DownloadEnvironment::userFolder() / added.front()).string());
    const Counts c = countSamples(samples);
    EXPECT_EQ(log.logType()->get(), 1);
    EXPECT_EQ(log.hrLimitBelow()->get(), LOW_LIMIT);
    EXPECT_EQ(log.hrLimitAbove()->get(), HIGH_LIMIT);
    EXPECT_EQ(log.avgHr()->get(), c.sum / c.valid);
    EXPECT_EQ(log.maxHr()->get(), c.max);
    EXPECT_NEAR(log.duration()->get(), elapsed, 1.0);
    // No shorter than the ticks it holds; a busy machine only delays ticks.
    EXPECT_GE(log.duration()->get(), samples.size() * 0.1 - 1.5);
    EXPECT_EQ(log.hrZone1()->get(), ZONES[0]);
    EXPECT_EQ(log.hrZone2()->get(), ZONES[1]);
    EXPECT_EQ(log.hrZone3()->get(), ZONES[2]);
    EXPECT_EQ(log.hrZoneAbove()->get(), ZONES[3]);
    // The limit and zone times are seconds of the run's own clock, here ten
    // readings a second: they fill the duration but for the seconds before the
    // rate was known and after the last reading, and lie only in the classes
    // the readings fell in.
    const std::vector<std::pair<int, int>> limitTimes{{log.hrLimitBelowTime()->get(), c.below},
                                                      {log.hrLimitInTime()->get(), c.in},
                                                      {log.hrLimitAboveTime()->get(), c.above}};
    const std::vector<std::pair<int, int>> zoneTimes{{log.logHrZoneBelowTime()->get(), c.zoneBelow},
                                                     {log.logHrZone1Time()->get(), c.zone1},
                                                     {log.logHrZone2Time()->get(), c.zone2},
                                                     {log.logHrZone3Time()->get(), c.zone3},
                                                     {log.logHrZoneAboveTime()->get(), c.zoneAbove}};
    for (const auto* times : {&limitTimes, &zoneTimes}) {
        int total = 0;
        for (const auto& [seconds, readings] : *times) {
            total += seconds;
            EXPECT_TRUE(seconds == 0 || readings > 0) << seconds << " s without a reading";
        }
        EXPECT_LE(total, log.duration()->get());
        EXPECT_GE(total, log.duration()->get() - 2.0);
    }
    EXPECT_EQ(log.trainingEffect()->get(), 0.0);
    EXPECT_EQ(log.logFbMaxHr()->get(), MAX_HR);
    EXPECT_EQ(log.hrSamples()->get(), samples);

    // The belt's true intervals from the acceptance on, none lost, then the
    // rest up to the stop.
    const std::vector<int> ibi = log.ibiSamples()->get();
    ASSERT_GE(ibi.size(), 20u);
    const std::vector<int> beats(ibi.begin(), ibi.end() - 1);
    const long at = findStretch(truth, beats);
    ASSERT_GE(at, 0) << "the stored intervals are not the belt's";
    // The stretch reaches every beat the belt had made when the view was
    // left, but for the last ones not yet measured.
    EXPECT_GE(at + beats.size() + 3, beatsBeforeLeaving);
    EXPECT_GT(ibi.back(), 0);
    EXPECT_LT(ibi.back(), 1000);

    EXPECT_EQ(m_refresh.count, refreshes + 1);
}

// How the person answers, and what follows.
struct ForeignCase {
    const char* name;
    BeltQuestion::Answer answer;
    bool records;
    bool backToCalendar;
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignBeltTest : public MonitoringTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignBeltTest, IsPutToThePersonAfterTheWait) {
    const ForeignCase& c = GetParam();
    m_receiver.addBelt(301, Sim::steadyRate(120));
    const std::set<std::string> before = storedFiles();
    const int refreshes = m_refresh.count;
    BeltQuestion question(c.answer);
    // A belt comes while the question is open.
    question.whileOpen = [&] { m_receiver.addBelt(302, Sim::steadyRate(90)); };
    const auto start = std::chrono::steady_clock::now();
    enterView();

    ASSERT_TRUE(processUntil([&] { return !question.askedBelts.empty(); }));
    // Not before the wait the settings give.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(fastMonitor().askAfterSeconds));
    EXPECT_EQ(question.askedBelts.front(), 301);
    if (c.backToCalendar) {
        ASSERT_TRUE(processUntil([&] { return mainView() == PresentationManager::Training; }));
        EXPECT_FALSE(controller().isActive());
        processFor(std::chrono::milliseconds(300));
        EXPECT_TRUE(newFiles(before).empty());
        EXPECT_EQ(m_refresh.count, refreshes);
        return;
    }
    if (c.records) {
        ASSERT_TRUE(processUntil([&] { return controller().hrSamples().size() >= 10; }));
        EXPECT_TRUE(controller().recording().get());
        EXPECT_NEAR(controller().heartRate().get(), 120, 3);
    } else {
        // The belt that came meanwhile is asked about; the refused one never again.
        ASSERT_TRUE(processUntil([&] { return question.askedBelts.size() >= 2; }));
        processFor(std::chrono::milliseconds(1000));
        EXPECT_EQ(question.askedBelts, (std::vector<int>{301, 302}));
        EXPECT_FALSE(controller().recording().get());
    }
    leaveView();
    EXPECT_EQ(newFiles(before).size(), c.records ? 1u : 0u);
    EXPECT_EQ(m_refresh.count, refreshes + (c.records ? 1 : 0));
    if (c.records)
        return;
    // The next run asks again.
    question.askedBelts.clear();
    enterView();
    ASSERT_TRUE(processUntil([&] { return !question.askedBelts.empty(); }));
    EXPECT_TRUE(question.askedBelts.front() == 301 || question.askedBelts.front() == 302);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ForeignBeltTest,
    ::testing::Values(
        ForeignCase{"YesClicked", [](TTfrmAcceptBelt& d) { QTest::mouseClick(d.btnYes, Qt::LeftButton); },
                    true, false},
        ForeignCase{"Enter", [](TTfrmAcceptBelt& d) { pressKey(d, Qt::Key_Return); }, true, false},
        ForeignCase{"NoClicked", [](TTfrmAcceptBelt& d) { QTest::mouseClick(d.btnNo, Qt::LeftButton); },
                    false, false},
        ForeignCase{"Escape", [](TTfrmAcceptBelt& d) { pressKey(d, Qt::Key_Escape); }, false, false},
        ForeignCase{"Cancel", [](TTfrmAcceptBelt& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); },
                    false, true}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Norvak::Training
