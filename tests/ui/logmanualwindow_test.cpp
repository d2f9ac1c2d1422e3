/*
 * Drives the manual-log window on the real user, window and log managers: a test creates the
 * window, enters values by simulated keys and mouse, and checks the cached log, the log's file or
 * the recorded popup messages. The window manager learns of a closed window only when settle()
 * delivers the posted report, so open windows are counted after it. Log pointers are shared, and a
 * pointer still held keeps a log alive, so tests that look at the file let go of theirs first. One
 * parameterised suite runs the check made on leaving an edit over a table of values.
 */
#include "logwindowfixture.h"
#include "platform/widgets/shapebutton.h"
#include "ui/logs/tlogvalactions.h"
#include "ui/logs/tlogvalnotes.h"
#include "ui/logs/tmanuallogdetails.h"
#include "ui/logs/tmanuallogvalgeneral.h"
#include "ui/main/tfracombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::StringManager;
using Test::EventSpy;

namespace {

// Adds the steps of a manual log to the shared fixture: create one, save and reopen it, and reach
// its value frames through the window's m_details.
class ManualLogWindowTest : public Test::LogWindowTest {
protected:
    // "Create log": the window of a new manual log.
    TfrmManualLogDetails* createManual() {
        // An earlier window that was closed may still be among the top-level widgets. The snapshot
        // keeps it from being taken for the new one.
        const QWidgetList before = QApplication::topLevelWidgets();
        windows->createManualLog();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<TfrmManualLogDetails*>(w); window && !before.contains(w)) {
                // QApplication::focusWidget() follows setFocus() only in the active window, so the
                // focus checks of the tests depend on this wait.
                window->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(window, Norvak::Test::WAIT_LIMIT_MS));
                return window;
            }
        // ADD_FAILURE() marks the test as failed but lets it run on, so callers still have to
        // check for null.
        ADD_FAILURE() << "no manual-log window";
        return nullptr;
    }

    // Returns a reference without a check: the window has to be tested for null before.
    static TManualLogValGeneral& general(TfrmManualLogDetails* w) { return *w->m_details->m_general; }
    static TManualLogValHR& hr(TfrmManualLogDetails* w) { return *w->m_details->m_hr; }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // A new manual log saved and opened again.
    TfrmManualLogDetails* savedAndOpened() {
        // Nothing is typed before Save, so this also relies on the values of a new log being
        // accepted as they stand.
        TfrmManualLogDetails* created = createManual();
        if (!created)
            return nullptr;
        click(created->m_details->btnSave);
        // The first window has to be gone from the manager before the same log is asked for again,
        // because open() accepts only a window that wasn't there before.
        settle();
        Log log = onlyLog();
        return log ? open<TfrmManualLogDetails>(log->logId()->get()) : nullptr;
    }

    // The only log of the user, as the cache has it.
    Log onlyLog() {
        const auto descriptors = users->getLogDescriptors().get();
        // With several logs the test fails but goes on with the first one; with none, the caller
        // gets null instead of an access past the end.
        EXPECT_EQ(descriptors.size(), 1u);
        if (descriptors.empty())
            return nullptr;
        return SwToolkit::TSingleton<LogManager>::instance()->getLog(descriptors[0].logId);
    }

    // Leaves the edit as Tab does.
    static void leave(QLineEdit* edit) {
        // The edit needs the focus first, so that the Tab key makes it lose the focus, which is
        // when its value is checked.
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Tab);
    }
};

// Runs both ways of giving up a new log. The second pass also relies on the first having removed
// its log, since onlyLog() expects exactly one.
TEST_F(ManualLogWindowTest, ANewLogNeverSavedIsDeletedAgain) {
    for (bool byCloseButton : {false, true}) {
        TfrmManualLogDetails* window = createManual();
        ASSERT_NE(window, nullptr);
        Log log = onlyLog();
        ASSERT_NE(log, nullptr);
        const int id = log->logId()->get();
        const std::string file = folder + std::to_string(id) + ".dat";
        // The log is listed for the user even before Save, so the empty list at the end shows a
        // deletion and not a log that was never entered.
        EXPECT_EQ(users->getLogDescriptors().get().size(), 1u);
        // The test's own pointer would keep the log alive beyond the closing of the window.
        log.reset();
        // A typed value makes sure that a log with changes is dropped as well, not just an
        // untouched one.
        typeInto(general(window).edtDistance, QStringLiteral("5"));
        if (byCloseButton)
            window->QWidget::close();
        else
            click(window->m_details->btnCancel);
        settle();
        EXPECT_EQ(windows->openWindowCount(), 0);
        // Emptying the cache before looking for the file matters: a log that writes its changes
        // when the last holder lets go would bring the file back here.
        SwToolkit::TSingleton<LogManager>::instance()->clear();
        EXPECT_FALSE(std::filesystem::exists(file)) << byCloseButton;
        EXPECT_TRUE(users->getLogDescriptors().get().empty()) << byCloseButton;
    }
}

TEST_F(ManualLogWindowTest, SaveStoresTheTypedValuesAndZeroesTheSensorDistances) {
    TfrmManualLogDetails* window = createManual();
    ASSERT_NE(window, nullptr);
    // A log without actions: nothing to print or send before it was saved.
    EXPECT_EQ(window->m_details->m_actions, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Manual Log"));
    Log log = onlyLog();
    ASSERT_NE(log, nullptr);
    // Values other than zero are set first, so the zeros read back for these two must come from
    // saving.
    log->footDistance()->set(1200.0);
    log->gpsDistance()->set(800.0);
    TManualLogValGeneral& g = general(window);
    g.cmbActivity->cmb->setFocus();
    // One step down from the first activity, id 1, reaches the second of the fixture's list, id 2,
    // which is the id expected below.
    QTest::keyClick(g.cmbActivity->cmb, Qt::Key_Down);
    typeInto(g.edtName, QStringLiteral("Rowing"));
    typeInto(g.edtTrainingEffect, QStringLiteral("3.2"));
    typeInto(g.edtDistance, QStringLiteral("12"));
    typeInto(g.edtWeight, QStringLiteral("68"));
    typeInto(g.edtEnergy, QStringLiteral("650"));
    g.dxDuration->setFocus();
    // Typing starts at the front of the field, so the six digits fill hours, minutes and seconds
    // in turn: 013000 becomes 01:30'00, or 3600 + 1800 = 5400 seconds.
    g.dxDuration->setCursorPosition(0);
    QTest::keyClicks(g.dxDuration, QStringLiteral("013000"));
    typeInto(hr(window).edtAvgHr, QStringLiteral("132"));
    // Created after the typing, the spy counts only what clicking Save sends.
    EventSpy<StoreLog> stored;
    click(window->m_details->btnSave);
    EXPECT_TRUE(popups.shown.empty()) << (popups.shown.empty() ? "" : popups.shown[0]);
    EXPECT_EQ(stored.count, 1);
    settle();
    EXPECT_EQ(windows->openWindowCount(), 0);

    // Lets go of the log and empties the cache, so the values compared below come from the file
    // and not from the object that was edited.
    Log back = reread(log);
    ASSERT_NE(back, nullptr);
    char name[64];
    back->descriptiveLogName()->getText(name, sizeof name);
    EXPECT_STREQ(name, "Rowing");
    EXPECT_EQ(back->activityId()->get(), 2);
    EXPECT_DOUBLE_EQ(back->trainingEffect()->get(), 3.2);
    // The edit holds the distance in the displayed unit, so it is divided by the conversion factor
    // to get the stored one. With a factor of 0.001, for example, the typed 12 would be stored as
    // 12000.
    EXPECT_DOUBLE_EQ(back->distance()->get(), 12.0 / Units::ConvertDistance(1.0));
    EXPECT_DOUBLE_EQ(back->logWeight()->get(), 68.0);
    EXPECT_EQ(back->totalEnergyConsumption()->get(), 650);
    EXPECT_DOUBLE_EQ(back->duration()->get(), 5400.0);
    EXPECT_EQ(back->avgHr()->get(), 132);
    EXPECT_EQ(back->logType()->get(), 1);
    EXPECT_DOUBLE_EQ(back->footDistance()->get(), 0.0);
    EXPECT_DOUBLE_EQ(back->bikeDistance()->get(), 0.0);
    EXPECT_DOUBLE_EQ(back->gpsDistance()->get(), 0.0);
    // No speed was typed, so a value above zero has to be worked out while the log is edited or
    // saved.
    EXPECT_GT(back->avgSpeed()->get(), 0.0);
    // Saved, the log stays.
    EXPECT_EQ(users->getLogDescriptors().get().size(), 1u);
}

TEST_F(ManualLogWindowTest, AnAverageHeartRateOutOfRangeIsShownInTheExpandedFrame) {
    TfrmManualLogDetails* window = createManual();
    ASSERT_NE(window, nullptr);
    TManualLogValHR& h = hr(window);
    EXPECT_FALSE(h.isExpanded());
    // Other refused values too: the heart rate is reported first.
    typeInto(general(window).edtEnergy, QStringLiteral("5"));
    // setText() changes the text without moving the focus, so 99999 and 300 are both in place when
    // Save is clicked.
    general(window).edtEnergy->setText(QStringLiteral("99999"));
    h.edtAvgHr->setText(QStringLiteral("300"));
    popups.shown.clear();
    EventSpy<StoreLog> stored;
    click(window->m_details->btnSave);
    // Exactly one message: saving stops at the first refused value and doesn't go on to report the
    // energy.
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0], StringManager::getString(1807, 0, 255));
    EXPECT_TRUE(h.isExpanded());
    EXPECT_EQ(QApplication::focusWidget(), h.edtAvgHr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(stored.count, 0);

    // The same window has to accept corrected values after a refusal. The spy is still the one
    // from above, so a count of 1 covers both clicks.
    h.edtAvgHr->setText(QStringLiteral("150"));
    general(window).edtEnergy->setText(QStringLiteral("700"));
    click(window->m_details->btnSave);
    EXPECT_EQ(stored.count, 1);
    settle();
    EXPECT_EQ(windows->openWindowCount(), 0);
    EXPECT_EQ(onlyLog()->avgHr()->get(), 150);
}

// One row of the table: what is typed into which edit, and what leaving it should bring.
struct LeaveCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    bool pounds;
    // The edit's object name, by which findChild() looks it up.
    const char* edit;
    QString typed;
    std::string message; // empty: passes
    QString shown;       // the edit's text afterwards
};

class ManualLeaveTest : public ManualLogWindowTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(ManualLeaveTest, LeavingAnEditChecksItsValue) {
    const LeaveCase& c = GetParam();
    // The unit is chosen before the window is built, and TearDown() sets it back to kg for the
    // tests that follow.
    if (c.pounds)
        Units::WeightUnit::currentUnit() = Units::WeightUnit::unit_type::lb;
    TfrmManualLogDetails* window = createManual();
    ASSERT_NE(window, nullptr);
    auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(c.edit));
    ASSERT_NE(edit, nullptr);
    // The heart-rate frame starts collapsed; Tab reaches its edits all the same.
    TManualLogValHR& h = hr(window);
    // Only an edit inside the heart-rate frame can be hidden by the collapsed state, so only there
    // does a refusal have to expand the frame.
    const bool inHrFrame = h.isAncestorOf(edit);
    ASSERT_FALSE(h.isExpanded());
    typeInto(edit, c.typed);
    popups.shown.clear();
    leave(edit);
    if (c.message.empty()) {
        EXPECT_TRUE(popups.shown.empty());
    } else {
        // Stops the test here if no message came, because the next line reads the first one.
        ASSERT_EQ(popups.shown.size(), 1u);
        EXPECT_EQ(popups.shown[0], c.message);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        // The refused edit is put where it can be seen.
        if (inHrFrame) {
            EXPECT_TRUE(h.isExpanded()) << "the refused edit stays hidden in the collapsed frame";
        }
    }
    // A refused text stays as typed, ready to be corrected, while an edit left empty is filled
    // with 0.
    EXPECT_EQ(edit->text(), c.shown);
}

// The weight limit follows the unit: 300 is over 250 kg but passes in pounds, where the limit is
// 551 (250 kg is about 551.2 lb), and 600 is over that too. The heart rates 256 and 151 lie one
// above their limits of 255 and 150.
INSTANTIATE_TEST_SUITE_P(Edits, ManualLeaveTest,
                         ::testing::Values(LeaveCase{"Weight300Kg", false, "edtWeight", "300",
                                                     StringManager::getString(4005, 0, 250, "Kg"), "300"},
                                           LeaveCase{"Weight300Lbs", true, "edtWeight", "300", "", "300"},
                                           LeaveCase{"Weight600Lbs", true, "edtWeight", "600",
                                                     StringManager::getString(4005, 0, 551, "Lbs"), "600"},
                                           LeaveCase{"TrainingEffect51", false, "edtTrainingEffect", "5.1",
                                                     "Training Effect should be between 0.0 - 5.0", "5.1"},
                                           LeaveCase{"EmptyTrainingEffect", false, "edtTrainingEffect", "",
                                                     "", "0"},
                                           LeaveCase{"EmptyWeight", false, "edtWeight", "", "", "0"},
                                           LeaveCase{"EmptyEnergy", false, "edtEnergy", "", "", "0"},
                                           LeaveCase{"EmptyAvgHr", false, "edtAvgHr", "", "", "0"},
                                           LeaveCase{"AvgHr256", false, "edtAvgHr", "256",
                                                     StringManager::getString(1807, 0, 255), "256"},
                                           LeaveCase{"RestHr151", false, "edtRestHr", "151",
                                                     StringManager::getString(1807, 0, 150), "151"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks both directions: a duration set in the log appears in the edit, and a text set in the
// edit reaches the log at once, without leaving the field.
TEST_F(ManualLogWindowTest, TheDurationReadsAndShowsHoursMinutesAndSeconds) {
    TfrmManualLogDetails* window = createManual();
    ASSERT_NE(window, nullptr);
    Log log = onlyLog();
    QLineEdit* duration = general(window).dxDuration;
    log->duration()->set(5400.0);
    EXPECT_EQ(duration->text(), QStringLiteral("01:30'00"));
    // Blank hours make the whole text count as 0, not as 1800 seconds. The case follows one of
    // 5400, so the 0 has to be written and can't be left over.
    const std::pair<QString, double> cases[] = {{"01:30'00", 5400.0}, {"  :30'00", 0.0}, {"00:00'45", 45.0}};
    for (const auto& [text, seconds] : cases) {
        duration->setText(text);
        EXPECT_DOUBLE_EQ(log->duration()->get(), seconds) << text.toStdString();
    }
}

TEST_F(ManualLogWindowTest, AFieldEnteredWithTheMouseIsTypedOverWhole) {
    TfrmManualLogDetails* window = createManual();
    ASSERT_NE(window, nullptr);
    TManualLogValGeneral& g = general(window);
    struct Case {
        QLineEdit* edit;
        QString shown;
        QString typed;
        QString result;
    };
    // The second column is also a check of what a new log shows in each edit before anything is
    // typed.
    const Case cases[] = {{g.edtTrainingEffect, "0.0", "5", "5"},
                          {g.edtDistance, "0.00", "12.5", "12.5"},
                          {g.edtEnergy, "0", "650", "650"},
                          {g.edtWeight, "0.00", "72.5", "72.5"},
                          {g.dxDuration, "00:00'00", "013000", "01:30'00"}};
    for (const Case& c : cases) {
        // Moves the focus out of the previous edit, so that each click enters its edit from
        // outside.
        g.edtName->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(c.edit->text(), c.shown) << c.edit->objectName().toStdString();
        QTest::mouseClick(c.edit, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), c.edit) << c.edit->objectName().toStdString();
        // The click has to select the whole text; otherwise the typed digits would be added to the
        // old ones instead of replacing them.
        EXPECT_EQ(c.edit->selectedText(), c.shown) << c.edit->objectName().toStdString();
        QTest::keyClicks(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.result) << c.edit->objectName().toStdString();
    }
    // A part chosen by dragging stays the part.
    g.edtName->setFocus(Qt::TabFocusReason);
    g.edtWeight->setText(QStringLiteral("72.50"));
    const QRect box = g.edtWeight->contentsRect();
    const int y = box.center().y();
    const QPoint from(box.left() + 2, y);
    // Ends the drag a few pixels beyond the width of "72" in the edit's own font, so the selection
    // stops before the decimal point.
    const QPoint to(box.left() + 4 + g.edtWeight->fontMetrics().horizontalAdvance(QStringLiteral("72")), y);
    QTest::mousePress(g.edtWeight, Qt::LeftButton, {}, from);
    // A move has no button of its own, but it must report the left one as held down: QLineEdit
    // extends a selection only then.
    QMouseEvent drag(QEvent::MouseMove, to, g.edtWeight->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(g.edtWeight, &drag);
    QTest::mouseRelease(g.edtWeight, Qt::LeftButton, {}, to);
    EXPECT_EQ(g.edtWeight->selectedText(), QStringLiteral("72"));
}

TEST_F(ManualLogWindowTest, EnterMovesAlongTheChain) {
    TfrmManualLogDetails* window = createManual();
    ASSERT_NE(window, nullptr);
    TManualLogValGeneral& g = general(window);
    TManualLogValHR& h = hr(window);
    h.ShowDetails();
    // The pairs are separate steps, not one unbroken run. The last two show that Enter goes round
    // between the two heart-rate edits and doesn't leave their frame.
    const std::pair<QWidget*, QWidget*> chain[] = {
        {g.cmbActivity->cmb, g.dateFrom}, {g.dateFrom, g.edtTime},   {g.edtTime, g.edtTrainingEffect},
        {g.cmbFeeling->cmb, g.edtWeight}, {g.chbTestLog, g.edtName}, {h.edtAvgHr, h.edtRestHr},
        {h.edtRestHr, h.edtAvgHr}};
    for (auto [from, to] : chain) {
        // Every step starts from its own edit, so a wrong step doesn't spoil the ones after it.
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), to) << from->objectName().toStdString();
    }
}

// The counterpart of a new log, whose m_actions is null: once saved, the window has the actions
// frame, with printing, export and e-mail enabled.
TEST_F(ManualLogWindowTest, ASavedManualLogOpensWithItsActions) {
    TfrmManualLogDetails* window = savedAndOpened();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->m_details->m_actions, nullptr);
    EXPECT_TRUE(window->m_details->m_actions->btnPrint->isEnabled());
    EXPECT_TRUE(window->m_details->m_actions->btnExport->isEnabled());
    EXPECT_TRUE(window->m_details->m_actions->btnEmail->isEnabled());
    EXPECT_TRUE(window->m_details->m_actions->btnWebvo->isHidden());
    // An existing log is never deleted by closing its window.
    window->QWidget::close();
    settle();
    EXPECT_EQ(users->getLogDescriptors().get().size(), 1u);
}

TEST_F(ManualLogWindowTest, OnALaptopScreenEveryFrameScrollsIntoView) {
    TfrmManualLogDetails* window = savedAndOpened();
    ASSERT_NE(window, nullptr);
    // Actions, general values, heart rate and notes; no samples, so no graph.
    EXPECT_EQ(shownFrames(*window->m_details).size(), 4u);
    // The helper expands the four frames itself and asserts that together they need more than the
    // 768 pixels of height.
    expectEveryFrameReachable(*window, *window->m_details, QRect(0, 0, 1366, 768));
}

TEST_F(ManualLogWindowTest, AnUnsavedLogOfAUserNoLongerOpenIsLeftAlone) {
    TfrmManualLogDetails* window = createManual();
    ASSERT_NE(window, nullptr);
    const int id = onlyLog()->logId()->get();
    // Without this the cache could still hand out the first user's log under the id that both
    // users share.
    SwToolkit::TSingleton<LogManager>::instance()->clear();
    // Another user, whose first log gets the same id.
    openUser({activity(1, "Running", 255)});
    Log other = makeLog(0);
    // The test means something only if the ids are equal: then a deletion by id alone would hit
    // the second user's log.
    ASSERT_EQ(other->logId()->get(), id);
    const std::string file = folder + std::to_string(id) + ".dat";
    EventSpy<LogsDeleted> deleted;
    window->QWidget::close();
    settle();
    EXPECT_EQ(windows->openWindowCount(), 0);
    // Neither a deletion is announced nor are the file and the list entry of the other user's log
    // touched.
    EXPECT_EQ(deleted.count, 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(users->getLogDescriptors().get().size(), 1u);
}

} // namespace
