// The download road end to end: the real main window and composition root, a
// real user in a temporary data folder, and a simulated USB receiver with a
// Q5 or Q7 behind it on a pseudo-terminal, found by its friendly name.
#include "devices/anttestsupport.h"
#include "devices/devicecontroller.h"
#include "devices/devicemanager.h"
#include "devices/protocol/vrexmanager.h"
#include "managers/appmanager.h"
#include "managers/deviceevents.h"
#include "managers/eventspy.h"
#include "managers/popupmessagemanager.h"
#include "managers/usermanager/usermanager.h"
#include "sim/antreceiver.h"
#include "sim/q5q7unit.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"

#include "common/filesizelimit.h"
#include "downloadfixture.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace Norvak::Sim {
// Names the unit in test listings instead of dumping its bytes.
void PrintTo(const Q5Q7Unit::Config& config, std::ostream* out) {
    *out << Q5Q7Unit::modelName(config.modelCode) << (config.generation == OLD_UNIT ? " old" : " new");
}
} // namespace Norvak::Sim

namespace Norvak::Training {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace DownloadFixture;
using Norvak::Test::EventSpy;
using Norvak::Test::processUntil;
using Sim::AntReceiverSim;
using Sim::AntSimTiming;
using Sim::Q5Q7AntUnit;
using Sim::seriesLog;
using Sim::SimLog;
using SwToolkit::TSingleton;
using Config = Sim::Q5Q7Unit::Config;
using Progress = std::tuple<int, std::uint32_t, std::uint32_t>;

// What the stored log must hold for a log of the unit.
void expectStored(TrainingLog& stored, const SimLog& log, bool oldUnit) {
    // The seventh field is fixed at 0, so the stored start has to match the unit's clock exactly,
    // down to the second. The same seven fields are built again in expectAllStored and in the
    // index check below, where the start serves as the key of a log.
    const SwToolkit::time_type start{
        static_cast<std::int16_t>(log.year), log.month, log.day, log.hour, log.minute, log.second, 0};
    EXPECT_EQ(stored.startTime()->get(), start);
    EXPECT_EQ(stored.logType()->get(), 0);
    // A training effect above 5.0, or one from a log with zero energy, is expected to be stored as
    // 0. An effect of 5.0 stays 5.0, 5.1 becomes 0, and 3.2 with energy 0 becomes 0 too.
    const double effect = log.trainingEffect() > 5.0 || log.energy == 0 ? 0.0 : log.trainingEffect();
    EXPECT_NEAR(stored.trainingEffect()->get(), effect, 1e-9);
    // Compared with a tolerance because tenths times 0.1 is not exact in binary. 1 h 2 min 3 s and
    // 4 tenths gives 3723.4 seconds.
    EXPECT_NEAR(stored.duration()->get(),
                log.durationHours * 3600.0 + log.durationMinutes * 60.0 + log.durationSeconds +
                    log.durationTenths * 0.1,
                1e-9);
    const double distance = log.distanceMetres();
    EXPECT_DOUBLE_EQ(stored.distance()->get(), distance);
    // The source number picks one of three fields to repeat the whole distance: 1 foot, 2 bike, 3
    // GPS. The other two must be 0, and with any other source all three are 0 while the total
    // still holds the distance.
    EXPECT_DOUBLE_EQ(stored.footDistance()->get(), log.distanceSource == 1 ? distance : 0.0);
    EXPECT_DOUBLE_EQ(stored.bikeDistance()->get(), log.distanceSource == 2 ? distance : 0.0);
    EXPECT_DOUBLE_EQ(stored.gpsDistance()->get(), log.distanceSource == 3 ? distance : 0.0);
    EXPECT_DOUBLE_EQ(stored.avgSpeed()->get(), log.avgSpeed());
    EXPECT_DOUBLE_EQ(stored.maxSpeed()->get(), log.maxSpeed(oldUnit));
    EXPECT_EQ(stored.totalEnergyConsumption()->get(), log.energy);
    EXPECT_EQ(stored.avgHr()->get(), log.hrAvg);
    EXPECT_EQ(stored.maxHr()->get(), log.hrMax);
    EXPECT_DOUBLE_EQ(stored.peakEpoc()->get(), log.deliveredEpoc());
    EXPECT_NEAR(stored.activityLevel()->get(), log.activityClass(), 1e-9);
    EXPECT_EQ(stored.hrLimitBelow()->get(), log.hrLimitBelow);
    EXPECT_EQ(stored.hrLimitAbove()->get(), log.hrLimitAbove);
    // The cast cuts off the fraction instead of rounding, so 90.9 seconds is expected as 90. The
    // three entries are the time below, within and above the limits.
    EXPECT_EQ(stored.hrLimitBelowTime()->get(), static_cast<int>(SimLog::seconds(log.limitMinutes[0])));
    EXPECT_EQ(stored.hrLimitInTime()->get(), static_cast<int>(SimLog::seconds(log.limitMinutes[1])));
    EXPECT_EQ(stored.hrLimitAboveTime()->get(), static_cast<int>(SimLog::seconds(log.limitMinutes[2])));
    // Four zone borders split the heart rate into five ranges, which is why hrZones has indexes 0
    // to 3 here and zoneMinutes below has 0 to 4.
    EXPECT_EQ(stored.hrZone1()->get(), log.hrZones[0]);
    EXPECT_EQ(stored.hrZone2()->get(), log.hrZones[1]);
    EXPECT_EQ(stored.hrZone3()->get(), log.hrZones[2]);
    EXPECT_EQ(stored.hrZoneAbove()->get(), log.hrZones[3]);
    EXPECT_EQ(stored.logHrZoneBelowTime()->get(), static_cast<int>(SimLog::seconds(log.zoneMinutes[0])));
    EXPECT_EQ(stored.logHrZone1Time()->get(), static_cast<int>(SimLog::seconds(log.zoneMinutes[1])));
    EXPECT_EQ(stored.logHrZone2Time()->get(), static_cast<int>(SimLog::seconds(log.zoneMinutes[2])));
    EXPECT_EQ(stored.logHrZone3Time()->get(), static_cast<int>(SimLog::seconds(log.zoneMinutes[3])));
    EXPECT_EQ(stored.logHrZoneAboveTime()->get(), static_cast<int>(SimLog::seconds(log.zoneMinutes[4])));
    // The expected weight comes from default settings, in hundredths, so 7250 would mean 72.5. A
    // test that gives its unit another weight cannot use this function unchanged.
    EXPECT_DOUBLE_EQ(stored.logWeight()->get(), Sim::SimSettings{}.weight100 / 100.0);

    const std::vector<TrainingLapData> laps = stored.laps()->get();
    // The loop indexes both lists with the same n, so unequal sizes must end the function here.
    // ASSERT leaves only this function; the calling test runs on.
    ASSERT_EQ(laps.size(), log.laps.size());
    double split = 0;
    for (std::size_t n = 0; n < laps.size(); ++n) {
        SCOPED_TRACE(n);
        const Sim::SimLap& want = log.laps[n];
        const double lapTime = want.hours * 3600.0 + want.minutes * 60.0 + want.seconds + want.tenths * 0.1;
        // Split times are running totals: laps of 60.5 and 61.0 seconds must show splits of 60.5
        // and 121.5. Rounding errors add up along the way, hence the wider tolerance for the
        // split.
        split += lapTime;
        EXPECT_NEAR(laps[n].lapTime, lapTime, 1e-9);
        EXPECT_NEAR(laps[n].splitTime, split, 1e-6);
        EXPECT_EQ(laps[n].avgHr, want.hrAvg);
        // Lap distance is kept in whole units with the fraction dropped, so 1234.9 is expected as
        // 1234.
        EXPECT_EQ(laps[n].distance, static_cast<std::int32_t>(want.distanceMetres()));
        EXPECT_DOUBLE_EQ(laps[n].avgSpeed, want.speed());
    }
}

// Runs during static initialisation, since an environment must be registered before the tests are
// started. GoogleTest takes ownership and deletes the object, so s_env only borrows it. The comma
// operator throws the pointer away and makes the constant true.
const bool registered = (DownloadEnvironment::s_env = static_cast<DownloadEnvironment*>(
                             ::testing::AddGlobalTestEnvironment(new DownloadEnvironment)),
                         true);

// A test attaches a unit, fills it with logs, calls takeLink once and then pressAndWait for each
// download. The recorded progress keeps growing over the whole test, so a test with two downloads
// remembers the size of the record in between and compares only what follows.
class DownloadTest : public ReceiverTest {
protected:
    // The user is put in place before the base set-up, so whatever that starts already finds one.
    void SetUp() override {
        DownloadEnvironment::ensureUser(USER);
        ReceiverTest::SetUp();
    }

    // Hands the link to the download side and waits for the receiver to be ready.
    void takeLink() {
        // Creating the event object is what announces the choice; nothing else is done with it.
        // The value 0 selects the download side, 1 live monitoring and -1 closes the link.
        SwToolkit::TValueEvent<int> choice(0);
        // hasRun looks through the states recorded so far. A second takeLink in one test therefore
        // needs m_states cleared first, or the old run would satisfy the wait at once.
        ASSERT_TRUE(processUntil([&] { return hasRun({5, 1}); })) << codes();
    }

    // The user presses the unit's button; the download runs to its end.
    void pressAndWait() {
        // Taken before the press, so that the end of an earlier download is not mistaken for the
        // end of this one.
        const std::size_t before = m_progress.values.size();
        m_receiver.pressButton();
        ASSERT_TRUE(processUntil([&] { return finishedSince(before); })) << codes();
    }

    // The unit leaves the receiver's range and the user presses its button again.
    void loseAndPressAgain() {
        m_receiver.setUnitPresent(false);
        // The loss must be the latest state, not just one seen at some time. Pressing earlier
        // could meet a connection that still counts as alive. Nothing here puts the unit back in
        // range explicitly: the button press alone is expected to get it found again.
        ASSERT_TRUE(processUntil([&] {
            return !m_states.values.empty() && m_states.values.back().code == DeviceStateCode::UnitLost;
        })) << codes();
        pressAndWait();
    }

    // Relies on the order of the enum: every state from DeviceError on counts as an end. The tests
    // below see 3 for a lost link, 4 for a cancelled download and 5 for a completed one, while 1
    // and 2 are still under way.
    bool finishedSince(std::size_t from) const {
        for (std::size_t i = from; i < m_progress.values.size(); ++i)
            if (m_progress.values[i].state >= DownloadState::DeviceError)
                return true;
        return false;
    }

    // Flattens each report to state, current and total, which GoogleTest can compare and print. In
    // a closing report with state 5 the two numbers mean something else: new logs stored and
    // corrupted logs skipped.
    std::vector<Progress> progress(std::size_t from = 0) const {
        std::vector<Progress> out;
        for (std::size_t i = from; i < m_progress.values.size(); ++i)
            out.emplace_back(static_cast<int>(m_progress.values[i].state), m_progress.values[i].current,
                             m_progress.values[i].total);
        return out;
    }

    // The expected run of a download that reads n logs and ends in `last`.
    static std::vector<Progress> readingAll(std::uint32_t n, Progress last) {
        // readingAll(3, {5, 3, 0}) gives {1,0,0}, {2,1,3}, {2,2,3}, {2,3,3}, {5,3,0}. The lists
        // are compared whole, so a missing, repeated or extra report fails the test.
        std::vector<Progress> out{{1, 0, 0}};
        for (std::uint32_t i = 1; i <= n; ++i)
            out.emplace_back(2, i, n);
        out.push_back(last);
        return out;
    }

    // The stored log files of the user, read afresh from disk.
    static std::set<std::string> storedFiles() {
        // Directory iteration has no defined order; the set gives a stable one and quick lookup
        // for storedSince.
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(DownloadEnvironment::userFolder()))
            if (entry.path().extension() == ".dat")
                out.insert(entry.path().filename().string());
        return out;
    }

    // The stored log files that were not there before.
    static std::set<std::string> storedSince(const std::set<std::string>& before) {
        // Finds new names only. A file that was rewritten or deleted does not show up here, which
        // is why some tests also compare the total count.
        std::set<std::string> added;
        for (const std::string& f : storedFiles())
            if (!before.count(f))
                added.insert(f);
        return added;
    }

    // Each log of the unit has exactly one stored file with its start, and
    // that file holds the unit's values.
    static void expectAllStored(const std::vector<SimLog>& logs, bool oldUnit,
                                const std::set<std::string>& files) {
        std::vector<std::unique_ptr<TrainingLog>> stored;
        for (const std::string& name : files) {
            // TrainingLog is given the path without its extension, so 42.dat is opened as 42 in
            // the user's folder.
            const fs::path p = DownloadEnvironment::userFolder() / fs::path(name).stem();
            stored.push_back(std::make_unique<TrainingLog>(p.string()));
        }
        for (const SimLog& log : logs) {
            SCOPED_TRACE(log.year);
            const SwToolkit::time_type start{
                static_cast<std::int16_t>(log.year), log.month, log.day, log.hour, log.minute, log.second, 0};
            // Takes the first file with a matching start and does not look for a second. That
            // there is just one follows from the callers, which first assert as many new files as
            // logs: with distinct starts, each file is then used up by one log.
            const auto found = std::find_if(stored.begin(), stored.end(),
                                            [&](const auto& s) { return s->startTime()->get() == start; });
            ASSERT_NE(found, stored.end());
            // A stored file is named after its log id: id 42 must sit in 42.dat.
            EXPECT_EQ(fs::path((*found)->fileName()).filename().string(),
                      std::to_string((*found)->logId()->get()) + ".dat");
            expectStored(**found, log, oldUnit);
        }
    }
};

class DownloadByUnitTest : public DownloadTest, public ::testing::WithParamInterface<Config> {};

TEST_P(DownloadByUnitTest, FifteenLogsAroundTheRingAreStoredAndASecondDownloadAddsNone) {
    const Config config = GetParam();
    const bool oldUnit = config.generation == Sim::OLD_UNIT;
    // Gives each unit its own range of start years: an old Q5 begins at 2000, and a new unit lies
    // 40 years above an old one of the same model. A log whose start is already stored is not
    // stored again, so tests sharing a user must not share starts.
    const unsigned base = 2000 + 20u * (config.modelCode - Sim::Q5_MODEL) + (oldUnit ? 0u : 40u);
    Config wrapped = config;
    // Starting late in the ring makes the series run over its end and go on at its beginning.
    wrapped.firstSlot = 12;
    Q5Q7AntUnit& unit = attach(wrapped);
    for (unsigned k = 0; k < 17; ++k)
        ASSERT_TRUE(unit.unit().addLog(seriesLog(k, base, oldUnit))) << k;
    // Read back after all 17 were added, because the unit keeps only 15. The expected values are
    // those of the logs that survived.
    const std::vector<SimLog> logs = unit.unit().logs();
    ASSERT_EQ(logs.size(), 15u);
    const std::set<std::string> before = storedFiles();

    takeLink();
    pressAndWait();
    EXPECT_TRUE(hasRun({3})) << codes();
    EXPECT_EQ(progress(), readingAll(15, {5, 15, 0}));
    const std::set<std::string> added = storedSince(before);
    ASSERT_EQ(added.size(), 15u);
    expectAllStored(logs, oldUnit, added);

    // Pressed again: every log is read and none is new.
    const std::size_t from = m_progress.values.size();
    loseAndPressAgain();
    // All 15 logs are still read, but the closing report counts 0 new ones.
    EXPECT_EQ(progress(from), readingAll(15, {5, 0, 0}));
    EXPECT_EQ(storedFiles().size(), before.size() + 15);
}

INSTANTIATE_TEST_SUITE_P(Units, DownloadByUnitTest,
                         ::testing::Values(Config::q7(Sim::NEW_UNIT), Config::q5(Sim::OLD_UNIT)),
                         [](const ::testing::TestParamInfo<Config>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique. The two cases become Q7New and Q5Old.
                             return std::string(info.param.modelCode == Sim::Q5_MODEL ? "Q5" : "Q7") +
                                    (info.param.generation == Sim::OLD_UNIT ? "Old" : "New");
                         });

TEST_F(DownloadTest, ALostLinkKeepsWhatWasStoredAndTheNextFindBringsTheRest) {
    Q5Q7AntUnit& unit = attach(Config::q7(Sim::NEW_UNIT));
    for (unsigned k = 0; k < 6; ++k)
        ASSERT_TRUE(unit.unit().addLog(seriesLog(k, 2090, false)));
    const std::vector<SimLog> logs = unit.unit().logs();
    const std::set<std::string> before = storedFiles();
    // The unit leaves the receiver's range just before the third log is read.
    bool lost = false;
    // The callback runs inside the report, before log 3 is fetched, so exactly two logs are stored
    // by then. The spy stays active until the test ends, and the flag keeps it from breaking the
    // second download at the same place.
    EventSpy<DeviceProgress&> walkAway([&](DeviceProgress& p) {
        if (p.state == DownloadState::Reading && p.current == 3 && !lost) {
            lost = true;
            m_receiver.setUnitPresent(false);
        }
    });
    takeLink();
    pressAndWait();
    // The closing report keeps the position of the break, log 3 of 6.
    EXPECT_EQ(progress(), (std::vector<Progress>{{1, 0, 0}, {2, 1, 6}, {2, 2, 6}, {2, 3, 6}, {3, 3, 6}}));
    EXPECT_EQ(storedFiles().size(), before.size() + 2);

    // Back in range: the next find reads all six and stores the four missing.
    const std::size_t from = m_progress.values.size();
    // A plain press is enough, as the unit has already left the range.
    pressAndWait();
    EXPECT_EQ(progress(from), readingAll(6, {5, 4, 0}));
    const std::set<std::string> added = storedSince(before);
    ASSERT_EQ(added.size(), 6u);
    expectAllStored(logs, false, added);
}

TEST_F(DownloadTest, ACorruptedLogIsSkippedAndCounted) {
    Q5Q7AntUnit& unit = attach(Config::q7(Sim::NEW_UNIT));
    for (unsigned k = 0; k < 4; ++k)
        ASSERT_TRUE(unit.unit().addLog(seriesLog(k, 2080, false)));
    ASSERT_TRUE(unit.unit().corruptLog(1, Sim::Q5Q7Unit::LogFault::BadStartMonth));
    std::vector<SimLog> logs = unit.unit().logs();
    // Index 1 is the log corrupted above; the unit still lists it, so it has to be taken out of
    // the expected values by hand.
    logs.erase(logs.begin() + 1);
    const std::set<std::string> before = storedFiles();
    takeLink();
    pressAndWait();
    // Four logs read, three stored, one skipped as corrupted.
    EXPECT_EQ(progress(), readingAll(4, {5, 3, 1}));
    const std::set<std::string> added = storedSince(before);
    ASSERT_EQ(added.size(), 3u);
    expectAllStored(logs, false, added);
    EXPECT_NE(DownloadEnvironment::errorLog().find("Corrupted log skipped!"), std::string::npos);
}

TEST_F(DownloadTest, LogsThatCannotBeStoredAreToldAboutAndComeWithTheNextDownload) {
    Q5Q7AntUnit& unit = attach(Config::q7(Sim::NEW_UNIT));
    for (unsigned k = 0; k < 6; ++k)
        ASSERT_TRUE(unit.unit().addLog(seriesLog(k, 2030, false)));
    const std::vector<SimLog> logs = unit.unit().logs();
    const std::set<std::string> before = storedFiles();
    // The logs of the unit that the index, in memory or on disk, holds.
    const auto indexed = [&logs](const std::vector<LogDescriptor>& index) {
        std::size_t n = 0;
        for (const SimLog& log : logs) {
            const SwToolkit::time_type start{
                static_cast<std::int16_t>(log.year), log.month, log.day, log.hour, log.minute, log.second, 0};
            // Counts every match, so a log indexed twice would raise the sum and fail the exact
            // comparisons below.
            n += static_cast<std::size_t>(std::count_if(
                index.begin(), index.end(), [&](const LogDescriptor& d) { return d.startTime == start; }));
        }
        return n;
    };
    const auto indexOnDisk = [] {
        // A fresh UserData reads the file itself, so the result does not depend on what the
        // running program holds in memory.
        UserData user((DownloadEnvironment::userFolder() / UserData::FILE_NAME).string());
        return user.logDescriptors()->get();
    };
    // In the first download the disk is full while the second and the fifth
    // log are stored.
    bool diskFills = true;
    std::optional<Norvak::Test::FileSizeLimit> full;
    // Each report first lifts the limit, so it lasts only from the report of log 2 or 5 to the
    // next one. Other writes, such as that of the index, are not hindered. The limit is declared
    // before the spy and so outlives the callback that refers to it.
    EventSpy<DeviceProgress&> disk([&](DeviceProgress& p) {
        full.reset();
        if (diskFills && p.state == DownloadState::Reading && (p.current == 2 || p.current == 5))
            full.emplace(1);
    });
    // What the program's popups show.
    struct Told final : IPopupPresenter {
        // The presenter is a local object, so it signs itself off in its destructor; otherwise the
        // manager would keep a pointer to a dead object.
        Told() { TSingleton<PopupMessageManager>::instance()->setPresenter(this); }
        ~Told() override { TSingleton<PopupMessageManager>::instance()->setPresenter(nullptr); }
        void present(const std::string& text) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } popups;
    const std::vector<std::string>& told = popups.shown;

    takeLink();
    pressAndWait();
    // The spy stays active for the second download, which must find room for every log.
    diskFills = false;
    full.reset();
    // Six read, four stored. The last number stays 0 because it counts corrupted logs; failed
    // writes are reported separately in notStored.
    EXPECT_EQ(progress(), readingAll(6, {5, 4, 0}));
    EXPECT_EQ(m_progress.values.back().notStored, 2u);
    // EFBIG is what the system reports when a write passes the file size limit, which plays the
    // full disk here.
    EXPECT_EQ(m_progress.values.back().storeError, EFBIG);
    auto* line = DownloadEnvironment::window().findChild<QLabel*>(QStringLiteral("deviceStatePanel"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), "Completed: 4 new logs. 2 not stored.");
    // The popup may come after the closing report, so it is waited for instead of checked at once.
    ASSERT_TRUE(processUntil([&told] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<std::string>{"2 of the downloaded logs could not be stored: " +
                                             std::string(std::strerror(EFBIG)) + "."});
    // Neither the views nor the stored index count the two as stored.
    EXPECT_EQ(storedFiles().size(), before.size() + 4);
    EXPECT_EQ(indexed(TSingleton<UserManager>::instance()->getLogDescriptors().get()), 4u);
    EXPECT_EQ(indexed(indexOnDisk()), 4u);

    // The next download offers the two again and stores them.
    const std::size_t from = m_progress.values.size();
    loseAndPressAgain();
    EXPECT_EQ(progress(from), readingAll(6, {5, 2, 0}));
    EXPECT_EQ(m_progress.values.back().notStored, 0u);
    const std::set<std::string> added = storedSince(before);
    ASSERT_EQ(added.size(), 6u);
    expectAllStored(logs, false, added);
    EXPECT_EQ(indexed(indexOnDisk()), 6u);
    // Still the one message from the first download: a run that stores everything raises no popup.
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(DownloadTest, DecliningThePairingStoresNothing) {
    // The user's own unit pairs without a question and gives the user its birthday.
    Q5Q7AntUnit& own = attach(Config::q7(Sim::NEW_UNIT));
    ASSERT_TRUE(own.unit().addLog(seriesLog(0, 2096, false)));
    takeLink();
    pressAndWait();
    ASSERT_EQ(progress().back(), (Progress{5, 1, 0}));
    const std::size_t before = storedFiles().size();

    // Somebody else's unit: another birthday. The question is answered with Cancel.
    Config other = Config::q7(Sim::NEW_UNIT);
    other.settings.birthYear = 1955;
    Q5Q7AntUnit& foreign = attach(other);
    ASSERT_TRUE(foreign.unit().addLog(seriesLog(1, 2096, false)));
    int questions = 0;
    QTimer answer;
    // A modal box runs its own event loop and holds up the code that opened it, so the answer must
    // come from a timer firing inside that loop. It looks every 20 ms; with no box open the cast
    // yields null and nothing happens.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++questions;
            box->button(QMessageBox::Cancel)->click();
        }
    });
    answer.start(20);
    const std::size_t from = m_progress.values.size();
    // Created only after the first download, so the settings of the user's own unit are not
    // counted. A count of 0 shows that the declined unit's settings were not passed on.
    EventSpy<const DeviceSettings&> settings;
    loseAndPressAgain();
    // The download ends as cancelled straight after its start, with no log read.
    EXPECT_EQ(progress(from), (std::vector<Progress>{{1, 0, 0}, {4, 0, 0}}));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(settings.count, 0);
    EXPECT_EQ(storedFiles().size(), before);
}

TEST_F(DownloadTest, AnObserverCancelsTheDownload) {
    Q5Q7AntUnit& unit = attach(Config::q7(Sim::NEW_UNIT));
    for (unsigned k = 0; k < 3; ++k)
        ASSERT_TRUE(unit.unit().addLog(seriesLog(k, 2070, false)));
    const std::size_t before = storedFiles().size();
    // The report is passed by reference, and the download looks at the cancel flag once the
    // observers return. Set at log 2 of 3, it leaves only log 1 stored.
    EventSpy<DeviceProgress&> canceller([](DeviceProgress& p) {
        if (p.state == DownloadState::Reading && p.current == 2)
            p.cancel = true;
    });
    takeLink();
    pressAndWait();
    EXPECT_EQ(progress(), (std::vector<Progress>{{1, 0, 0}, {2, 1, 3}, {2, 2, 3}, {4, 2, 3}}));
    EXPECT_EQ(storedFiles().size(), before + 1);
}

TEST_F(DownloadTest, LinkChoicesTakeAndGiveTheReceiver) {
    DeviceController* link = TSingleton<DeviceController>::instance();
    ASSERT_NE(link, nullptr);
    takeLink();
    EXPECT_EQ(link->active(), 0);
    EXPECT_TRUE(m_receiver.stats().channelOpen);

    // Live monitoring: the download side lets go; no monitoring side exists yet.
    m_states.values.clear();
    { SwToolkit::TValueEvent<int> choice(1); }
    EXPECT_TRUE(hasRun({8, 2})) << codes();
    // The state codes are there as soon as the choice has been announced, but the simulated
    // receiver handles the close in its own time, so this is waited for.
    EXPECT_TRUE(m_receiver.waitFor([](const Sim::AntSimStats& s) { return !s.channelOpen; }, 5s));
    EXPECT_FALSE(TSingleton<VrexManager>::instance()->isRunning());

    m_states.values.clear();
    takeLink();
    EXPECT_TRUE(m_receiver.stats().channelOpen);
    // Counted over the whole test: exactly one opening for each of the two takeLink calls.
    EXPECT_EQ(m_receiver.stats().channelOpens, 2u);

    m_states.values.clear();
    { SwToolkit::TValueEvent<int> closing(-1); }
    EXPECT_TRUE(hasRun({8, 2})) << codes();
    EXPECT_EQ(link->active(), -1);
    EXPECT_FALSE(TSingleton<VrexManager>::instance()->isRunning());
    // One close for the switch to monitoring and one for the closing of the link.
    EXPECT_TRUE(m_receiver.waitFor([](const Sim::AntSimStats& s) { return s.channelCloses >= 2; }, 5s));
}

} // namespace
} // namespace Norvak::Training
