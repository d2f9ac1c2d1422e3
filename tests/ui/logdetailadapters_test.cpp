/*
 * Runs the adapters for manual speed, activity level and laps against real training logs and Qt
 * widgets. A test sets values on a log's models, builds an adapter over them and a widget, then
 * reads the widget, publishes a commit or cancel for a scope and reads the log again, in several
 * tests also from its saved file. Model changes reach the widget at once, while an adapter's own
 * result reaches the log only through a commit of its scope. The current speed and distance units
 * are program-wide state, so a test sets them before it builds the adapter and the fixture puts
 * them back afterwards.
 */
#include "adapterwindow.h"
#include "managers/logdistanceunitmodel.h"
#include "storage/traininglog.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textmodel.h"
#include "toolkit/units.h"
#include "ui/toolkit/logdetailadapters.h"
#include "ui/toolkit/logeditadapters.h"
#include "userfolderfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;
using BuilderToolkit::publishCancel;
using BuilderToolkit::publishCommit;
using SwToolkit::StringManager;
using SwToolkit::time_type;
using Units::DistanceUnit;
using Units::LengthUnit;
using Units::SpeedUnit;

namespace {

// The two scopes only need to differ: adapters here listen on SCOPE, and a publish on OTHER_SCOPE
// must leave them untouched.
constexpr int SCOPE = 1000001;
constexpr int OTHER_SCOPE = 1000002;

// Real logs of a user in a temporary data folder, and a window for the
// controls under test.
class LogDetailAdaptersTest : public Test::UserFolderTest, protected Test::ControlColumn {
protected:
    // The user has to be open before makeLog can create anything, and the window comes last
    // because only the controls need it.
    void SetUp() override {
        UserFolderTest::SetUp();
        create("Anna");
        ASSERT_TRUE(userManager->isUserOpen());
        buildWindow();
    }

    // The window and logs go while the user still exists. The units are reset because they outlive
    // the fixture, and a test that left km/h behind would change the texts expected by the next
    // one.
    void TearDown() override {
        window.reset();
        logs.clear();
        Units::CurrentSpeedUnit() = SpeedUnit::unit_type::mps;
        Units::CurrentDistanceUnit() = DistanceUnit::unit_type::m;
        UserFolderTest::TearDown();
    }

    // Each log a start of its own: a user never has two logs of one start.
    std::shared_ptr<TrainingLog> makeLog() {
        ICreateLog& creator = *userManager;
        // The count of logs kept so far serves as the minute, so the first log starts at 7:00, the
        // second at 7:01. This holds for up to 60 logs in one test.
        const auto minute = static_cast<std::int16_t>(logs.size());
        auto log = creator.createLog(NewLogHeader{1.0, 0, 0, 0, time_type{2024, 5, 6, 7, minute, 0, 0}});
        // A fatal assertion cannot be used in a function that returns a value, so a failed
        // creation gives back null and the caller has to assert on the result.
        EXPECT_NE(log, nullptr);
        if (log)
            logs.push_back(log);
        return log;
    }

    // The log as its file holds it.
    std::unique_ptr<TrainingLog> reread(TrainingLog& log) {
        // Saving first and then building a second object from the file shows what was written, not
        // what the first object still has in memory. The id is appended directly to the folder to
        // form the path.
        EXPECT_TRUE(log.save());
        return std::make_unique<TrainingLog>(userManager->getUserFolder() +
                                             std::to_string(log.logId()->get()));
    }

    // Times are in seconds, the distance in metres and the speed in metres per second. The split
    // counts from the start of the log, the lap time from the end of the previous lap.
    static TrainingLapData lap(double split, double time, int hr, int metres, double speed,
                               const char* note) {
        TrainingLapData l;
        l.splitTime = split;
        l.lapTime = time;
        l.avgHr = hr;
        l.distance = metres;
        l.avgSpeed = speed;
        l.setNotes(note);
        return l;
    }

    std::vector<std::shared_ptr<TrainingLog>> logs;
};

// ---- average speed of a manual log ----

TEST_F(LogDetailAdaptersTest, ManualSpeedIsDistanceOverDurationAndCommittedOnlyInItsScope) {
    Units::CurrentSpeedUnit() = SpeedUnit::unit_type::kmh;
    // The speed is kept in m/s and only the text is converted: 42195 / 9000 = 4.688 m/s, times 3.6
    // gives 16.88 km/h. A zero or negative duration must give 0, not a division by zero or a
    // negative speed.
    const struct {
        double distance;
        double duration;
        double speed;
        const char* text;
    } cases[] = {
        {10000, 3600, 10000.0 / 3600, "10.00 km/h"},
        {5000, 0, 0, "0.00 km/h"},
        {5000, -60, 0, "0.00 km/h"},
        {0, 1800, 0, "0.00 km/h"},
        {42195, 9000, 42195.0 / 9000, "16.88 km/h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto log = makeLog();
        ASSERT_TRUE(log);
        // 1.5 equals none of the expected speeds, so an early write by the adapter would show.
        log->avgSpeed()->set(1.5);
        log->distance()->set(c.distance);
        log->duration()->set(c.duration);
        QLabel label;
        GAManualLogSpeed<QLabel> adapter(&label, SCOPE, log->distance(), log->duration(), log->avgSpeed());
        EXPECT_EQ(label.text(), c.text);
        EXPECT_DOUBLE_EQ(adapter.speed(), c.speed);

        // Neither a commit of another scope nor a cancel may write. The cancel does not disarm the
        // adapter either, as the commit after it still stores the speed.
        publishCommit(OTHER_SCOPE);
        publishCancel(SCOPE);
        EXPECT_DOUBLE_EQ(log->avgSpeed()->get(), 1.5);
        EXPECT_EQ(publishCommit(SCOPE), nullptr);
        EXPECT_DOUBLE_EQ(log->avgSpeed()->get(), c.speed);
        EXPECT_DOUBLE_EQ(reread(*log)->avgSpeed()->get(), c.speed);
    }
}

TEST_F(LogDetailAdaptersTest, ATypedDistanceMovesTheSpeedAtOnceAndCancelBringsItBack) {
    Units::CurrentSpeedUnit() = SpeedUnit::unit_type::kmh;
    auto log = makeLog();
    ASSERT_TRUE(log);
    log->distance()->set(10000);
    log->duration()->set(3600);
    // Typed text passes through this text model into log->distance(), which the speed adapter
    // watches, so the label moves before any commit. The text model is declared before the edit
    // adapter that points to it and is therefore destroyed after it.
    ModelToolkit::TValueTextModel<double> distanceText(log->distance(), 0);
    auto* edtDistance = addWidget<QLineEdit>("edtDistance");
    auto* lblSpeed = addWidget<QLabel>("lblSpeed");
    TCancelingEditAdapter<QLineEdit> distance(edtDistance, &distanceText, SCOPE, true);
    GAManualLogSpeed<QLabel> speed(lblSpeed, SCOPE, log->distance(), log->duration(), log->avgSpeed());
    showWindow();
    EXPECT_EQ(lblSpeed->text(), "10.00 km/h");

    // Selecting the old text makes the typing replace it. The result is 15000 m in 3600 s, or 4.17
    // m/s, which is 15.00 km/h.
    edtDistance->selectAll();
    QTest::keyClicks(edtDistance, "15000");
    EXPECT_EQ(lblSpeed->text(), "15.00 km/h");
    // Another unit shows once the log's values move again.
    Units::CurrentSpeedUnit() = SpeedUnit::unit_type::mps;
    log->duration()->set(1500);
    EXPECT_EQ(lblSpeed->text(), "10.00 m/s");

    // Only the distance goes back, as the duration was set on the model directly and not through a
    // cancelling adapter. The label therefore shows 10000 / 1500 = 6.67 m/s, and the stored
    // average is still 0 because nothing was committed.
    publishCancel(SCOPE);
    EXPECT_DOUBLE_EQ(log->distance()->get(), 10000);
    EXPECT_EQ(lblSpeed->text(), "6.67 m/s");
    EXPECT_DOUBLE_EQ(log->avgSpeed()->get(), 0);
}

TEST_F(LogDetailAdaptersTest, ADestroyedSpeedAdapterNoLongerListensNorCommits) {
    auto log = makeLog();
    ASSERT_TRUE(log);
    log->distance()->set(1000);
    log->duration()->set(100);
    {
        // The label is declared first so that it outlives the adapter inside this block.
        QLabel label;
        GAManualLogSpeed<QLabel> adapter(&label, SCOPE, log->distance(), log->duration(), log->avgSpeed());
    }
    // An adapter still listening would now write to a destroyed label, and the commit would store
    // 2000 / 100 = 20 instead of leaving 0.
    log->distance()->set(2000);
    publishCommit(SCOPE);
    EXPECT_DOUBLE_EQ(log->avgSpeed()->get(), 0);
}

// ---- activity level ----

TEST_F(LogDetailAdaptersTest, ActivityLevelItemsAreTheLevelValues) {
    auto log = makeLog();
    ASSERT_TRUE(log);
    QComboBox combo;
    GALogActivityLevel adapter(&combo, log->activityLevel(), SCOPE);
    const char* texts[] = {"1", "2", "3", "4", "5", "6", "7", "7.5", "8", "8.5", "9", "9.5", "10"};
    ASSERT_EQ(combo.count(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(combo.itemText(i), texts[i]) << i;
        // The item data is the position counted from 1, not the level itself: "7.5" carries 8 and
        // "10" carries 13.
        EXPECT_EQ(combo.itemData(i).toInt(), i + 1) << i;
    }
}

TEST_F(LogDetailAdaptersTest, ActivityLevelSelectsTheMatchingLevelAndItsHint) {
    // A null item with hint 0 marks a value that has no entry. Matching is exact, so 7.25 selects
    // nothing rather than being rounded to 7 or 7.5.
    const struct {
        double value;
        const char* item;
        int hint;
    } cases[] = {
        {8.5, "8.5", 1567}, {7.5, "7.5", 1600}, {1, "1", 1565},     {10, "10", 1571},   {0, nullptr, 0},
        {10.5, nullptr, 0}, {-1, nullptr, 0},   {7.25, nullptr, 0}, {9.5, "9.5", 1569},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto log = makeLog();
        ASSERT_TRUE(log);
        log->activityLevel()->set(c.value);
        QComboBox combo;
        GALogActivityLevel adapter(&combo, log->activityLevel(), SCOPE);
        if (c.item) {
            EXPECT_EQ(combo.currentText(), c.item);
            EXPECT_EQ(combo.toolTip().toStdString(), StringManager::getString(c.hint));
        } else {
            // Qt uses index -1 for a combo box with no selection. An unknown level must not fall
            // back to the first item, which would show it as level 1.
            EXPECT_EQ(combo.currentIndex(), -1);
            EXPECT_TRUE(combo.toolTip().isEmpty());
        }
        // A commit writes the value back as it was, matched or not.
        publishCommit(SCOPE);
        EXPECT_DOUBLE_EQ(log->activityLevel()->get(), c.value);
    }
}

TEST_F(LogDetailAdaptersTest, AChosenActivityLevelIsWrittenOnlyByACommitOfItsScope) {
    auto log = makeLog();
    ASSERT_TRUE(log);
    log->activityLevel()->set(7);
    auto* combo = addWidget<QComboBox>("cmbLevel");
    GALogActivityLevel adapter(combo, log->activityLevel(), SCOPE);
    showWindow();
    combo->setFocus();
    EXPECT_EQ(combo->currentText(), "7");
    EXPECT_EQ(combo->toolTip().toStdString(), StringManager::getString(1595));

    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), "7.5");
    EXPECT_EQ(combo->toolTip().toStdString(), StringManager::getString(1600));
    // The choice waits in the adapter while the model still holds 7.
    EXPECT_DOUBLE_EQ(adapter.pending(), 7.5);

    publishCommit(OTHER_SCOPE);
    // The cancel writes nothing but also keeps the pending 7.5, which the next commit stores.
    publishCancel(SCOPE);
    EXPECT_DOUBLE_EQ(log->activityLevel()->get(), 7);
    EXPECT_EQ(publishCommit(SCOPE), nullptr);
    EXPECT_DOUBLE_EQ(log->activityLevel()->get(), 7.5);
    EXPECT_DOUBLE_EQ(reread(*log)->activityLevel()->get(), 7.5);

    // The model moving on shows its level and drops the earlier choice.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), "8");
    // The uncommitted 8 is replaced by the model's new value, so the commit below writes 9.5 and
    // not the stale choice.
    log->activityLevel()->set(9.5);
    EXPECT_EQ(combo->currentText(), "9.5");
    EXPECT_EQ(combo->toolTip().toStdString(), StringManager::getString(1569));
    publishCommit(SCOPE);
    EXPECT_DOUBLE_EQ(log->activityLevel()->get(), 9.5);
}

// ---- laps ----

class LapListTest : public LogDetailAdaptersTest {
protected:
    void SetUp() override {
        LogDetailAdaptersTest::SetUp();
        log = makeLog();
        ASSERT_TRUE(log);
        // The splits are running sums of the lap times: 600.4 + 724.6 = 1325.0, and 1325.0 +
        // 2400.9 = 3725.9.
        log->laps()->set({lap(600.4, 600.4, 140, 2000, 2000 / 600.4, ""),
                          lap(1325.0, 724.6, 152, 2512, 2512 / 724.6, "Hill"),
                          lap(3725.9, 2400.9, 147, 8006, 8006 / 2400.9, "")});
        tree = addWidget<QTreeWidget>("tree");
        tree->setColumnCount(GALogLapList::COLUMN_COUNT);
        distanceUnit = std::make_unique<LogDistanceUnitModel>(&userManager->getLengthUnit());
    }

    void TearDown() override {
        // The list goes first because it was given pointers to the tree, the laps and the unit
        // model. The unit model in turn points into the user manager, which the base class takes
        // down last.
        lapList.reset();
        distanceUnit.reset();
        log.reset();
        LogDetailAdaptersTest::TearDown();
    }

    // Kept out of SetUp so that a test can choose units and laps before the rows are first
    // written.
    void build(int scope = SCOPE) {
        lapList = std::make_unique<GALogLapList>(tree, log->laps(), &userManager->getSpeedUnit(),
                                                 distanceUnit.get(), scope);
    }

    QString cell(int row, int column) const { return tree->topLevelItem(row)->text(column); }

    // Opens the note of a row for typing as the user does: the cell made
    // current, then F2.
    void startNote(int row) {
        // The window must already be shown, since the key press and the search for the editor both
        // depend on keyboard focus.
        tree->setFocus();
        tree->setCurrentItem(tree->topLevelItem(row), GALogLapList::NOTES);
        QTest::keyClick(tree, Qt::Key_F2);
        ASSERT_NE(editor(), nullptr);
    }

    // The open cell editor is found as the focused widget. The result is null when the focus is on
    // the tree itself or nowhere.
    QLineEdit* editor() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

    std::shared_ptr<TrainingLog> log;
    QTreeWidget* tree = nullptr;
    std::unique_ptr<LogDistanceUnitModel> distanceUnit;
    std::unique_ptr<GALogLapList> lapList;
};

TEST_F(LapListTest, EveryLapIsARowWithItsValues) {
    Units::CurrentSpeedUnit() = SpeedUnit::unit_type::kmh;
    Units::CurrentDistanceUnit() = DistanceUnit::unit_type::km;
    build();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // Distances drop trailing zeros, so 2000 m is "2 km" while 2512 m is "2.51 km", but speeds
    // keep two decimals, as in "12.00 km/h". A split of 3725.9 s is 1 h, 2 min and 5.9 s.
    const char* rows[][7] = {
        {"1", "00:10:00,4", "00:10:00,4", "140", "2 km", "11.99 km/h", ""},
        {"2", "00:22:05,0", "00:12:04,6", "152", "2.51 km", "12.48 km/h", "Hill"},
        {"3", "01:02:05,9", "00:40:00,9", "147", "8.01 km", "12.00 km/h", ""},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(cell(r, c), rows[r][c]) << r << "," << c;
}

TEST_F(LapListTest, ALogWithoutLapsShowsNoRows) {
    log->laps()->set({});
    build();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(publishCommit(SCOPE), nullptr);
    EXPECT_TRUE(log->laps()->get().empty());
}

TEST_F(LapListTest, UnitChangesRewriteTheirColumns) {
    Units::CurrentSpeedUnit() = SpeedUnit::unit_type::kmh;
    Units::CurrentDistanceUnit() = DistanceUnit::unit_type::km;
    build();
    ASSERT_EQ(cell(2, GALogLapList::DISTANCE), "8.01 km");

    // The distance column follows the program-wide unit, rewritten when the
    // user's length unit is touched.
    Units::CurrentDistanceUnit() = DistanceUnit::unit_type::mi;
    // Assigning the program-wide unit notifies nobody, so the cell keeps its old text until the
    // next line touches the length unit.
    EXPECT_EQ(cell(2, GALogLapList::DISTANCE), "8.01 km");
    userManager->getLengthUnit().set(LengthUnit::unit_type::ft);
    EXPECT_EQ(static_cast<int>(distanceUnit->get()), 7);
    EXPECT_EQ(cell(0, GALogLapList::DISTANCE), "1.24 mi");
    EXPECT_EQ(cell(2, GALogLapList::DISTANCE), "4.97 mi");
    userManager->getLengthUnit().set(LengthUnit::unit_type::cm);
    EXPECT_EQ(static_cast<int>(distanceUnit->get()), 1);

    // The speed column needs no second step: setting the user's unit also changes what FormatSpeed
    // uses. 2000 / 600.4 = 3.331 m/s, which is 7.45 mph.
    userManager->getSpeedUnit().set(SpeedUnit::unit_type::mph);
    EXPECT_EQ(cell(0, GALogLapList::SPEED).toStdString(),
              Units::FormatSpeed(2000 / 600.4, 2) + " " + Units::SpeedUnitLabel());
    EXPECT_EQ(cell(0, GALogLapList::SPEED), "7.45 mph");
}

TEST_F(LapListTest, ATypedNoteReachesTheLapOnlyByACommitOfItsScope) {
    // A note is stored only when a commit and the list's own scope come together; each of the
    // other two cases breaks one of these conditions.
    const struct {
        const char* name;
        bool commit;
        int scope;
        bool stored;
    } cases[] = {
        {"commit", true, SCOPE, true},
        {"cancel", false, SCOPE, false},
        {"other scope", true, OTHER_SCOPE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a user, a log and a window of its own.
        TearDown();
        // Every manual TearDown is paired with a SetUp, so the framework's own closing TearDown
        // finds a complete fixture.
        SetUp();
        log->laps()->set({lap(600.4, 600.4, 140, 2000, 3.3, ""), lap(1325.0, 724.6, 152, 2512, 3.4, "Hill")});
        // This is a copy, so later changes to the model do not alter what the laps are compared
        // with.
        const auto before = log->laps()->get();
        build();
        showWindow();
        startNote(0);
        QTest::keyClicks(editor(), "Easy start");
        // No Enter: the edit still open is taken by the commit.
        if (c.commit)
            publishCommit(c.scope);
        else
            publishCancel(c.scope);
        auto laps = log->laps()->get();
        ASSERT_EQ(laps.size(), 2u);
        EXPECT_EQ(laps[0].notesText(), c.stored ? "Easy start" : "");
        EXPECT_EQ(laps[1], before[1]);
        if (c.stored) {
            EXPECT_EQ(cell(0, GALogLapList::NOTES), "Easy start");
            // The laps are copied out because the reread log is a temporary that is gone at the
            // end of this statement.
            auto onDisk = reread(*log)->laps()->get();
            ASSERT_EQ(onDisk.size(), 2u);
            EXPECT_EQ(onDisk[0].notesText(), "Easy start");
            EXPECT_EQ(onDisk[1].notesText(), "Hill");
        } else {
            EXPECT_EQ(laps, before);
        }
    }
}

TEST_F(LapListTest, ANoteChangedAndEndedWithEnterIsStoredWithTheOthersKept) {
    build();
    showWindow();
    startNote(1);
    editor()->selectAll();
    QTest::keyClicks(editor(), "Hill repeats");
    QTest::keyClick(editor(), Qt::Key_Return);
    // The view takes an ended edit from the event loop.
    QCoreApplication::processEvents();
    startNote(2);
    QTest::keyClicks(editor(), "Cool down");
    QTest::keyClick(editor(), Qt::Key_Return);
    // The view takes an ended edit from the event loop.
    QCoreApplication::processEvents();
    // Ended edits stay in the tree until the commit.
    EXPECT_EQ(log->laps()->get()[1].notesText(), "Hill");

    EXPECT_EQ(publishCommit(SCOPE), nullptr);
    const auto laps = reread(*log)->laps()->get();
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_EQ(laps[0].notesText(), "");
    EXPECT_EQ(laps[1].notesText(), "Hill repeats");
    EXPECT_EQ(laps[2].notesText(), "Cool down");
    // A commit changes notes only; distance and time must keep their stored values and not be read
    // back from the formatted cells.
    EXPECT_EQ(laps[2].distance, 8006);
    EXPECT_DOUBLE_EQ(laps[2].lapTime, 2400.9);
}

TEST_F(LapListTest, ALongNoteIsCutToWhatALapHolds) {
    build();
    // Setting the cell text directly goes past the editor, so the limit cannot depend on typing.
    // Of the 600 characters, 511 remain.
    tree->topLevelItem(0)->setText(GALogLapList::NOTES, QString(600, QLatin1Char('n')));
    publishCommit(SCOPE);
    EXPECT_EQ(log->laps()->get()[0].notesText(), std::string(511, 'n'));
}

TEST_F(LapListTest, TheListFollowsTheModelAndADestroyedListNoLongerListens) {
    build();
    log->laps()->set({lap(300, 300, 120, 1000, 3.3, "Only")});
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(cell(0, GALogLapList::NOTES), "Only");
    // The row stays because the tree belongs to the window, not to the list. A list still
    // listening would clear it when the laps are emptied.
    lapList.reset();
    log->laps()->set({});
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    publishCommit(SCOPE);
    EXPECT_TRUE(log->laps()->get().empty());
}

} // namespace
