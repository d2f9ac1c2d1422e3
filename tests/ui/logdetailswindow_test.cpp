/*
 * Drives the log details window with simulated clicks and keys, then checks its layout, its edits
 * and what saving, printing or cancelling leaves behind. A typical test makes a log, opens a
 * window on its id, reaches through m_details to the widgets of one frame, and compares the log in
 * hand, a copy from reread() or the counts of an EventSpy. Edits wait in the widgets until a
 * commit in the window's own scope; the distance is the exception, going to the log while it is
 * typed and being taken back when the window closes unsaved. Part of the closing is deferred, so
 * settle() has to run before openWindowCount() or reread() is consulted.
 */
#include "logwindowfixture.h"
#include "platform/widgets/elidingcombo.h"
#include "platform/widgets/shapebutton.h"
#include "ui/charts/tlogminigraph.h"
#include "ui/logs/tlogdetails.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/logs/tlogvalactions.h"
#include "ui/logs/tlogvalgeneral.h"
#include "ui/logs/tlogvalhr.h"
#include "ui/logs/tlogvallaps.h"
#include "ui/logs/tlogvalnotes.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/commitdata.h"
#include "ui/toolkit/controltext.h"
#include "ui/toolkit/logdetailadapters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>

using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::StringManager;
using Test::EventSpy;

namespace {

class LogDetailsWindowTest : public Test::LogWindowTest {
protected:
    // Opens by id, yet the window edits the same log object the test holds: a distance typed later
    // shows up in the caller's log without a reread. The EXPECT here records a failure but does
    // not stop the test, so callers still need their own ASSERT_NE before using the pointer.
    TLogDetailsForm* openDetails(const Log& log) {
        TLogDetailsForm* window = open<TLogDetailsForm>(log->logId()->get());
        EXPECT_NE(window, nullptr);
        return window;
    }

    // Dereferences the window and two levels of members without a check, so it belongs after the
    // caller's ASSERT_NE.
    static TLogValGeneral& general(TLogDetailsForm* w) { return *w->m_details->m_general; }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

TEST_F(LogDetailsWindowTest, TheFramesStackAndTheWindowFollowsTheirHeights) {
    Log log = makeLog(0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    // A screen turned upright has room for every frame.
    window->fitInto(QRect(0, 0, 1440, 2560));
    // From here on the heights are exact pixel values, so a change to one frame's design height
    // has to be carried into the sums below as well.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Log Details"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // At least the designed width; wider where the laps need it (see below).
    EXPECT_GE(window->width(), 338);
    TLogDetails& details = *window->m_details;
    // Opened with the general values and the notes expanded.
    EXPECT_EQ(details.m_actions->height(), 25);
    EXPECT_EQ(details.m_general->height(), 355);
    EXPECT_EQ(details.m_hr->height(), 25);
    EXPECT_EQ(details.m_graph->height(), 25);
    EXPECT_EQ(details.m_laps->height(), 25);
    EXPECT_EQ(details.m_notes->height(), 241);
    // The first six terms are the frames in the order checked above, 696 in all; 49 + 5 + 5 is
    // what the total holds beyond them. That makes 755, and 785 for the window with its extra 30.
    EXPECT_EQ(details.totalHeight(), 25 + 355 + 25 + 25 + 25 + 241 + 49 + 5 + 5);
    EXPECT_EQ(window->height(), details.totalHeight() + 30);

    // The four frames that start collapsed, each with its expanded height. The general values and
    // the notes are left out because they are open already and a click on their title would not
    // expand them.
    const std::pair<TLogValues*, int> expanded[] = {
        {details.m_actions, 157}, {details.m_hr, 335}, {details.m_graph, 250}, {details.m_laps, 233}};
    int total = details.totalHeight();
    for (auto [frame, height] : expanded) {
        QTest::mouseClick(frame->lblTitle, Qt::LeftButton);
        EXPECT_EQ(frame->height(), height);
        // Expanding replaces the collapsed 25 by the full height, so the running total grows by
        // the difference: 755 + 132 = 887, then 1197, 1422 and 1630. The window follows at each
        // step, which needs a screen area taller than the final 1660.
        total += height - 25;
        EXPECT_EQ(details.totalHeight(), total);
        EXPECT_EQ(window->height(), total + 30);
    }
    details.m_general->HideDetails();
    // Collapsing the general values gives back 355 - 25 = 330, so the window ends at 1630 - 330 +
    // 30 = 1330. The variable total is not updated, hence the subtraction here.
    EXPECT_EQ(window->height(), total - 330 + 30);
}

// Covers the case where the open frames are taller than the screen allows: the window stops
// growing and the frames scroll inside it, until collapsing them makes the scroll bar unnecessary
// again.
TEST_F(LogDetailsWindowTest, OnALaptopScreenEveryFrameScrollsIntoView) {
    Log log = makeLog(0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    TLogDetails& details = *window->m_details;
    // With heart rate and laps present no frame hides itself, so all six have to be reachable; a
    // smaller count would let the next check pass on fewer frames.
    EXPECT_EQ(shownFrames(details).size(), 6u);
    expectEveryFrameReachable(*window, details, QRect(0, 0, 1366, 768));
    // Wheeled into view last, the notes take what is typed there.
    QPlainTextEdit* memo = details.m_notes->memo;
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    // The click went to the viewport, the child of a scroll area that receives the mouse, but the
    // focus has to end up on the edit itself for the keys to arrive.
    EXPECT_EQ(QApplication::focusWidget(), memo);
    QTest::keyClicks(memo, QStringLiteral("Easy run"));
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("Easy run")));
    // Collapsed again, the frames fit and the window is their height once more.
    for (TLogValues* frame : shownFrames(details))
        frame->HideDetails();
    // The same relation of window to content as on the upright screen, now written with the named
    // margin. It holds only while the frames fit; with scrolling frames the window is shorter than
    // their total.
    EXPECT_EQ(window->height(), details.totalHeight() + LogWindowBase::HEIGHT_MARGIN);
    EXPECT_FALSE(details.scrFrames->verticalScrollBar()->isVisible());
}

// Checks column widths by measuring the real texts with the tree's own font, so it holds for
// whatever font the platform picks, and then edits a note with the mouse as a user would.
TEST_F(LogDetailsWindowTest, TheLapListShowsWholeValuesAndTheNotesBesideThem) {
    Log log = makeLog(0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    window->fitInto(QRect(0, 0, 1366, 768));
    TLogValLaps& laps = *window->m_details->m_laps;
    // Pending layout work is run before the frame expands and again after it is wheeled into view,
    // since the widths and positions read below are meaningful only once the layout has settled.
    QCoreApplication::processEvents();
    laps.ShowDetails();
    ASSERT_TRUE(wheelIntoView(*window->m_details, &laps));
    QCoreApplication::processEvents();
    QTreeWidget* tree = laps.tree;
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(2)->text(GALogLapList::SPLIT), QStringLiteral("00:30:00,0"));
    // Each value column has room for its caption and each of its texts with
    // the margins the cells draw them in.
    const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    // Stops before NOTES, so it relies on the value columns having the indexes 0 to NOTES - 1. The
    // margin is the focus frame metric plus one pixel on both sides: a metric of 2 gives 2 * (2 +
    // 1) = 6 pixels on top of the text's advance.
    for (int c = 0; c < GALogLapList::NOTES; ++c) {
        EXPECT_GE(tree->columnWidth(c), tree->header()->sectionSizeHint(c)) << c;
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            const QString text = tree->topLevelItem(row)->text(c);
            EXPECT_GE(tree->columnWidth(c), tree->fontMetrics().horizontalAdvance(text) + margins)
                << text.toStdString();
        }
    }
    // At the window's width the notes column is in view beside them, without scrolling.
    QWidget* cells = tree->viewport();
    const int notesLeft = tree->header()->sectionViewportPosition(GALogLapList::NOTES);
    // sectionViewportPosition() already has the scroll offset taken off, so the notes could seem
    // in view just because the list was scrolled. An offset of 0 rules that out.
    EXPECT_EQ(tree->horizontalScrollBar()->value(), 0);
    EXPECT_LE(notesLeft + TLogValLaps::NOTES_MIN_WIDTH, cells->width());
    EXPECT_LE(window->frameGeometry().width(), 1366);
    // A click there edits the lap's note.
    const QRect cell = tree->visualItemRect(tree->topLevelItem(0));
    QTest::mouseClick(cells, Qt::LeftButton, {}, QPoint(notesLeft + 20, cell.center().y()));
    // The editor exists only after the click and has no name to look up, so it is found as the
    // widget that took the focus.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The window has other line edits; this makes sure the focused one belongs to the lap list
    // before its position is mapped into the viewport.
    ASSERT_TRUE(cells->isAncestorOf(editor));
    EXPECT_TRUE(cells->rect().contains(QRect(editor->mapTo(cells, QPoint(0, 0)), editor->size())));
    QTest::keyClicks(editor, QStringLiteral("windy"));
    // Equality rather than a contains check: the grey hint must not be left in the editor as text
    // in front of what is typed.
    EXPECT_EQ(editor->text(), QStringLiteral("windy"));
}

// The grey hint of an empty note is whole in its cell: beside a scroll bar
// that many laps bring, and in a window narrower than the list.
TEST_F(LogDetailsWindowTest, TheHintOfAnEmptyNoteIsNeverCut) {
    // The second argument is the number of laps, 20 here, enough to overflow the list and bring up
    // its vertical scroll bar, as asserted below.
    Log log = makeLog(0, 20);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    window->fitInto(QRect(0, 0, 1366, 768));
    TLogValLaps& laps = *window->m_details->m_laps;
    laps.ShowDetails();
    // More frames open than the window has room for: they scroll, and their
    // scroll bar takes its width off the lap list too.
    ASSERT_TRUE(Norvak::Test::processUntil(
        [&] { return window->m_details->scrFrames->verticalScrollBar()->isVisible(); }));
    ASSERT_TRUE(wheelIntoView(*window->m_details, &laps));
    QCoreApplication::processEvents();
    QTreeWidget* tree = laps.tree;
    ASSERT_EQ(tree->topLevelItemCount(), 20);
    ASSERT_TRUE(tree->verticalScrollBar()->isVisible());
    QWidget* cells = tree->viewport();
    const QString hint = QStringLiteral(" ( ") + BuilderToolkit::tableText(1917) + QStringLiteral(") ");
    // Pins the text before it is measured; an empty or changed string from the table would
    // otherwise make the width check easier to pass without notice.
    ASSERT_EQ(hint, QStringLiteral(" ( Type notes here) "));
    // The hint, and a blank of room before it where the cell starts it.
    const QFontMetrics drawn(cells->font());
    const int needed = drawn.horizontalAdvance(hint) + drawn.horizontalAdvance(QLatin1Char(' '));
    const QRect note = tree->visualItemRect(tree->topLevelItem(0));
    const int notesLeft = tree->header()->sectionViewportPosition(GALogLapList::NOTES);
    // The column may be wide enough and still run out of the viewport, so the cell is clipped to
    // what can be seen. A 200 pixel column starting at 300 in a 450 pixel viewport would count as
    // 150.
    const QRect shown = QRect(notesLeft, note.top(), tree->columnWidth(GALogLapList::NOTES), note.height())
                            .intersected(cells->rect());
    EXPECT_GE(shown.width(), needed) << "at the width the window opens with";
    EXPECT_EQ(tree->horizontalScrollBar()->value(), 0);

    // Narrower than the list: the note keeps its room, and the list scrolls.
    window->resize(LogWindowBase::DESIGN_WIDTH, window->height());
    QCoreApplication::processEvents();
    EXPECT_LT(cells->width(), tree->header()->length());
    // Here the full column width is compared and not the clipped one, because part of the list is
    // expected to lie outside the narrower viewport.
    EXPECT_GE(tree->columnWidth(GALogLapList::NOTES), needed);
}

// The arguments after the lap count of 0 are the weight and two zeros that leave the log without
// heart rate. Hidden frames have to drop out of the total height instead of leaving a gap.
TEST_F(LogDetailsWindowTest, ALogWithoutHeartRateHasNoHeartRateFrame) {
    Log log = makeLog(0, 0, 70.0, 0, 0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    TLogDetails& details = *window->m_details;
    EXPECT_TRUE(details.m_hr->isHidden());
    // Neither samples nor laps: the mini graph hides itself too.
    EXPECT_TRUE(details.m_graph->isHidden());
    // Two collapsed frames of 25 are gone from the 755 of a full log, which leaves 705.
    EXPECT_EQ(details.totalHeight(), 25 + 355 + 25 + 241 + 49 + 5 + 5);
    EXPECT_EQ(details.m_laps->tree->topLevelItemCount(), 0);
}

// Edits each kind of control once, checks that the log is untouched, saves, and then compares a
// copy read back from storage, so that both the commit and the store are covered.
TEST_F(LogDetailsWindowTest, SaveStoresEveryEditedValueAndClosesTheWindow) {
    Log log = makeLog(0);
    const int id = log->logId()->get();
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    TLogValGeneral& g = general(window);
    EXPECT_EQ(g.cmbActivity->cmb->currentText(), QStringLiteral("Running"));
    typeInto(g.edtName, QStringLiteral("Hill repeats"));
    g.cmbActivity->cmb->setFocus();
    QTest::keyClick(g.cmbActivity->cmb, Qt::Key_Down);
    EXPECT_EQ(g.cmbActivity->cmb->currentText(), QStringLiteral("Cycling"));
    QTest::keyClick(g.cmbFeeling->cmb, Qt::Key_Down);
    click(g.chbTestLog);
    typeInto(g.edtRestHR, QStringLiteral("55"));
    typeInto(g.edtWeight, QStringLiteral("72.5"));
    QPlainTextEdit* memo = window->m_details->m_notes->memo;
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("Easy run"));
    QTreeWidget* tree = window->m_details->m_laps->tree;
    // Opens the note of the second lap directly, without the mouse. Using the middle one of three
    // laps lets the checks at the end tell a note stored on the wrong lap.
    tree->editItem(tree->topLevelItem(1), GALogLapList::NOTES);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 30);
    QTest::keyClicks(editor, QStringLiteral("windy"));
    // Nothing reaches the log before the save.
    EXPECT_EQ(log->restingHr()->get(), 50);

    // The spies start after the edits and before the click, so they count just what the save
    // itself sends out.
    EventSpy<StoreLog> stored;
    EventSpy<RefreshLogViews> refreshed;
    click(window->m_details->btnSave);
    EXPECT_EQ(stored.count, 1);
    // At least one refresh is required, not an exact number, whereas a second StoreLog would fail
    // the check above.
    EXPECT_GE(refreshed.count, 1);
    EXPECT_FALSE(window->isVisible());
    // The window is hidden as soon as the click returns, but it leaves the list of open windows
    // only after the deferred work has run.
    settle();
    EXPECT_EQ(windows->openWindowCount(), 0);
    EXPECT_EQ(openWindow<TLogDetailsForm>(), nullptr);

    Log back = reread(log);
    ASSERT_NE(back, nullptr);
    char name[64];
    back->descriptiveLogName()->getText(name, sizeof name);
    EXPECT_STREQ(name, "Hill repeats");
    // Stored is the id of the chosen activity, 2 for Cycling, not its text.
    EXPECT_EQ(back->activityId()->get(), 2);
    EXPECT_EQ(back->feeling()->get(), 4);
    EXPECT_TRUE(back->isTestLog()->get());
    EXPECT_EQ(back->restingHr()->get(), 55);
    EXPECT_DOUBLE_EQ(back->logWeight()->get(), 72.5);
    char notes[64];
    back->logNotes()->getText(notes, sizeof notes);
    EXPECT_STREQ(notes, "Easy run");
    ASSERT_EQ(back->laps()->get().size(), 3u);
    EXPECT_EQ(back->laps()->get()[1].notesText(), "windy");
    EXPECT_EQ(back->laps()->get()[0].notesText(), "");
    // Saving has to update the log under its old id and not add another one.
    EXPECT_EQ(back->logId()->get(), id);
}

// One refused save. The name becomes part of the Google Test name, so it may hold letters and
// digits but no spaces; pounds selects the weight unit, and message is compared with the popup
// word for word.
struct Refusal {
    const char* name;
    bool pounds;
    QString restHr;
    QString weight;
    std::string message;
};

class LogDetailsRefusalTest : public LogDetailsWindowTest, public ::testing::WithParamInterface<Refusal> {};

// A commit is all or nothing: valid edits of the name and the notes are made next to the refused
// value, and none of them may reach the log, neither in memory nor in storage.
TEST_P(LogDetailsRefusalTest, ARefusedValueKeepsTheWindowOpenAndWritesNothing) {
    const Refusal& c = GetParam();
    // The unit has to be set before the window opens, as the weight limits and the message depend
    // on it: 30 to 250 in kilograms, 66 to 551 in pounds.
    if (c.pounds)
        Units::WeightUnit::currentUnit() = Units::WeightUnit::unit_type::lb;
    Log log = makeLog(0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    TLogValGeneral& g = general(window);
    typeInto(g.edtName, QStringLiteral("Changed"));
    typeInto(g.edtRestHR, c.restHr);
    typeInto(g.edtWeight, c.weight);
    QPlainTextEdit* memo = window->m_details->m_notes->memo;
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("note"));
    // Leaving an edit with a refused value can show its message at once, so popups from the typing
    // are dropped and the count below belongs to the save alone.
    popups.shown.clear();

    EventSpy<StoreLog> stored;
    click(window->m_details->btnSave);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0], c.message);
    EXPECT_EQ(stored.count, 0);
    EXPECT_TRUE(window->isVisible());
    // Nothing of the commit was written, not even the values before the refused one.
    char text[64];
    log->descriptiveLogName()->getText(text, sizeof text);
    EXPECT_STREQ(text, "Morning");
    log->logNotes()->getText(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(log->restingHr()->get(), 50);
    // Holds in the pounds case too: the log keeps its weight in kilograms whatever unit the edit
    // shows.
    EXPECT_DOUBLE_EQ(log->logWeight()->get(), 70.0);

    click(window->m_details->btnCancel);
    settle();
    EXPECT_EQ(windows->openWindowCount(), 0);
    Log back = reread(log);
    back->descriptiveLogName()->getText(text, sizeof text);
    EXPECT_STREQ(text, "Morning");
    back->logNotes()->getText(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(back->restingHr()->get(), 50);
    EXPECT_DOUBLE_EQ(back->logWeight()->get(), 70.0);
}

// Google Test builds these values before any fixture is set up, so StringManager must be able to
// answer by then. The weights lie just past a limit, such as 29.99 below 30 and 551.1 above 551.
// In the last case 151 and 251 are both too high, yet one message is expected, the weight's.
INSTANTIATE_TEST_SUITE_P(Refusals, LogDetailsRefusalTest,
                         ::testing::Values(Refusal{"RestHrBelowZero", false, "-5", "70",
                                                   StringManager::getString(1807, 0, 150)},
                                           Refusal{"WeightBelowKg", false, "50", "29.99",
                                                   StringManager::getString(4005, 30, 250, "Kg")},
                                           Refusal{"WeightAboveLbs", true, "50", "551.1",
                                                   StringManager::getString(4005, 66, 551, "Lbs")},
                                           Refusal{"BothWrongReportsWeight", false, "151", "251",
                                                   StringManager::getString(4005, 30, 250, "Kg")}),
                         [](const auto& info) { return std::string(info.param.name); });

// Zero lies outside 30 to 250 but stands for a weight that was not entered. Refusing it would
// block the saving of unrelated edits in such a log.
TEST_F(LogDetailsWindowTest, AWeightOfZeroPassesSoTheNotesCanBeSaved) {
    Log log = makeLog(0, 1, 0.0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    QPlainTextEdit* memo = window->m_details->m_notes->memo;
    // The hint is a placeholder, never text of the notes.
    EXPECT_EQ(memo->toPlainText(), QString());
    EXPECT_EQ(memo->placeholderText(), QStringLiteral("Type notes here"));
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("Legs heavy"));
    click(window->m_details->btnSave);
    EXPECT_TRUE(popups.shown.empty());
    settle();
    Log back = reread(log);
    char text[64];
    back->logNotes()->getText(text, sizeof text);
    EXPECT_STREQ(text, "Legs heavy");
    EXPECT_DOUBLE_EQ(back->logWeight()->get(), 0.0);
}

// The distance is written while it is typed, so closing without a save has to restore it actively.
// Typed 20 becomes 20000.0 in the log, and the close brings back 10000.0.
TEST_F(LogDetailsWindowTest, ATypedDistanceMovesTheSpeedAndTheTitleBarCloseTakesItBack) {
    Log log = makeLog(0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    TLogValGeneral& g = general(window);
    const QString before = g.lblSpeed->text();
    typeInto(g.edtDistance, QStringLiteral("20"));
    EXPECT_NE(g.lblSpeed->text(), before);
    EXPECT_DOUBLE_EQ(log->distance()->get(), 20000.0);
    EventSpy<StoreLog> stored;
    // As the window's close button does.
    window->QWidget::close();
    // Checked before settle(): the value is already restored when close() returns, and no store is
    // sent that would make the typed one permanent.
    EXPECT_EQ(stored.count, 0);
    EXPECT_DOUBLE_EQ(log->distance()->get(), 10000.0);
    settle();
    EXPECT_EQ(windows->openWindowCount(), 0);
    Log back = reread(log);
    EXPECT_DOUBLE_EQ(back->distance()->get(), 10000.0);
}

// Printing saves first, so the preview shows the edited values. The request is counted after
// settle(), when the window has finished closing.
TEST_F(LogDetailsWindowTest, PrintStoresClosesAndAsksForThePreview) {
    Log log = makeLog(0);
    const int id = log->logId()->get();
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    typeInto(general(window).edtRestHR, QStringLiteral("48"));
    EventSpy<ShowPrintPreview> previews;
    EventSpy<StoreLog> stored;
    click(window->m_details->m_actions->btnPrint);
    EXPECT_EQ(stored.count, 1);
    EXPECT_FALSE(window->isVisible());
    settle();
    ASSERT_EQ(previews.count, 1);
    EXPECT_EQ(previews.values[0].kind, ShowPrintPreview::Kind::LogDetails);
    EXPECT_EQ(previews.values[0].logIds, std::vector<int>{id});
    EXPECT_EQ(log->restingHr()->get(), 48);
}

// A rest heart rate of 160 exceeds the limit of 150, so the print is held up with one message and
// the window stays. Cancelling then drops the edit but not the print request: one preview, no
// store, and the log still at 50.
TEST_F(LogDetailsWindowTest, APrintRefusedAndThenCancelledStillAsksForThePreview) {
    Log log = makeLog(0);
    const int id = log->logId()->get();
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    typeInto(general(window).edtRestHR, QStringLiteral("160"));
    EventSpy<ShowPrintPreview> previews;
    EventSpy<StoreLog> stored;
    click(window->m_details->m_actions->btnPrint);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(popups.shown.size(), 1u);
    click(window->m_details->btnCancel);
    settle();
    EXPECT_EQ(stored.count, 0);
    ASSERT_EQ(previews.count, 1);
    EXPECT_EQ(previews.values[0].logIds, std::vector<int>{id});
    EXPECT_EQ(log->restingHr()->get(), 50);
}

// Commits are broadcast with a scope number, and adapters react to their own number alone. Two
// open windows sharing one would write each other's pending edits.
TEST_F(LogDetailsWindowTest, EachWindowCommitsInAScopeOfItsOwn) {
    Log first = makeLog(0);
    Log second = makeLog(1);
    TLogDetailsForm* a = openDetails(first);
    TLogDetailsForm* b = openDetails(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The high start keeps window scopes away from fixed scopes and from id + 1000, which stays
    // below 1000000 for ids under 999000.
    EXPECT_GE(a->scope(), 1000000);
    EXPECT_NE(a->scope(), b->scope());
    typeInto(general(a).edtRestHR, QStringLiteral("44"));
    // The upload dialog's scope, and the scope a log id would have given.
    BuilderToolkit::publishCommit(2000);
    BuilderToolkit::publishCommit(first->logId()->get() + 1000);
    BuilderToolkit::publishCommit(b->scope());
    // Three foreign scopes were committed and the typed 44 is still pending; the next commit, in
    // the window's own scope, writes it.
    EXPECT_EQ(first->restingHr()->get(), 50);
    BuilderToolkit::publishCommit(a->scope());
    EXPECT_EQ(first->restingHr()->get(), 44);
}

TEST_F(LogDetailsWindowTest, EnterMovesAlongTheGeneralValues) {
    Log log = makeLog(0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    TLogValGeneral& g = general(window);
    // Each pair ends where the next one starts, from the activity to the name. The loop sets the
    // focus afresh for every pair, so one broken step does not make the following ones fail.
    const std::pair<QWidget*, QWidget*> chain[] = {
        {g.cmbActivity->cmb, g.edtDistance}, {g.edtDistance, g.cmbFeeling->cmb},
        {g.cmbFeeling->cmb, g.edtRestHR},    {g.edtRestHR, g.edtWeight},
        {g.edtWeight, g.chbTestLog},         {g.chbTestLog, g.edtName}};
    for (auto [from, to] : chain) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), to) << from->objectName().toStdString();
    }
}

// Each edit is left with Tab. A value out of range brings its message and the focus back, while an
// empty edit turns into 0 and passes.
TEST_F(LogDetailsWindowTest, LeavingAnEditTellsAtOnceButWritesNothing) {
    Log log = makeLog(0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    TLogValGeneral& g = general(window);
    struct Case {
        QLineEdit* edit;
        QString typed;
        std::string message; // empty: passes
        QString shown;
    };
    // Each refused value is followed by the empty, accepted one for the same edit, so the focus
    // can move on to the next edit without a refusal still standing there.
    const Case cases[] = {{g.edtRestHR, "-5", StringManager::getString(1807, 0, 150), "-5"},
                          {g.edtRestHR, "", "", "0"},
                          {g.edtWeight, "29.99", StringManager::getString(4005, 30, 250, "Kg"), "29.99"},
                          {g.edtWeight, "", "", "0"},
                          {g.edtDistance, "", "", "0"}};
    for (const Case& c : cases) {
        typeInto(c.edit, c.typed);
        // Cleared after the typing, so that the count covers just the Tab that leaves the edit.
        popups.shown.clear();
        c.edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.edit, Qt::Key_Tab);
        const std::string name = c.edit->objectName().toStdString() + " '" + c.typed.toStdString() + "'";
        if (c.message.empty()) {
            EXPECT_TRUE(popups.shown.empty()) << name;
        } else {
            ASSERT_EQ(popups.shown.size(), 1u) << name;
            EXPECT_EQ(popups.shown[0], c.message) << name;
            EXPECT_EQ(QApplication::focusWidget(), c.edit) << name;
        }
        EXPECT_EQ(c.edit->text(), c.shown) << name;
    }
    // Only the distance is written while typed.
    EXPECT_EQ(log->restingHr()->get(), 50);
    EXPECT_DOUBLE_EQ(log->logWeight()->get(), 70.0);
    EXPECT_DOUBLE_EQ(log->distance()->get(), 0.0);
}

TEST_F(LogDetailsWindowTest, WithoutActivitiesTheLogKeepsItsActivity) {
    // Opens a user with no activities; this comes before makeLog() so that the log belongs to that
    // user.
    openUser({});
    Log log = makeLog(0);
    log->activityId()->set(7);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    // With no entries the box has no current activity. The save must then leave the 7 alone
    // instead of writing a default over it.
    EXPECT_EQ(general(window).cmbActivity->cmb->count(), 0);
    click(window->m_details->btnSave);
    settle();
    EXPECT_EQ(windows->openWindowCount(), 0);
    EXPECT_EQ(log->activityId()->get(), 7);
}

// Goes from a name that fits to 51 wide letters, more than the widest box can show. The tip
// appears just when the text is cut, so it stays empty for the first name.
TEST_F(LogDetailsWindowTest, TheActivityBoxShowsANameWholeOrCutWithTheWholeNameAsItsTip) {
    const std::string longest(51, 'W');
    openUser({activity(1, "Undefined Activity", 255), activity(2, longest, 65280)});
    Log log = makeLog(0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    window->fitInto(QRect(0, 0, 1366, 768));
    TtfraCombo* frame = general(window).cmbActivity;
    auto* box = dynamic_cast<Platform::ElidingComboBox*>(frame->cmb);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->currentText(), QStringLiteral("Undefined Activity"));
    EXPECT_TRUE(box->showsWholeText());
    EXPECT_TRUE(box->toolTip().isEmpty());
    // Too long for any box: cut at the widest the box grows, whole in its tip.
    box->setCurrentIndex(1);
    EXPECT_EQ(frame->width(), TtfraCombo::MAX_FIT_WIDTH);
    EXPECT_FALSE(box->showsWholeText());
    EXPECT_EQ(box->toolTip().toStdString(), longest);
    // The grown box stays inside its frame, beside the values it lines up with.
    EXPECT_LE(frame->geometry().right(), general(window).width());
}

TEST_F(LogDetailsWindowTest, UntilTheWindowManagerFramesItTheWindowKeepsRoomForItsFrame) {
    Log log = makeLog(0);
    // Built but not shown: no frame is known yet.
    TLogDetailsForm window(log);
    // With all frames expanded the content is taller than the area, so the fitted height is
    // decided by the screen and not by the content.
    for (TLogValues* frame : shownFrames(*window.m_details))
        frame->ShowDetails();
    const QRect area(0, 0, 1366, 768);
    const QMargins frame = LogWindowBase::RESERVED_FRAME;
    // The height left for the window itself once the reserved frame is taken off; margins of 31
    // above and 5 below, for example, would leave 768 - 36 = 732.
    const int fullHeight = area.height() - frame.top() - frame.bottom();
    struct Case {
        int top;       // where the window was put
        int fittedTop; // where it is after the fit
        int fittedHeight;
    };
    // The lower edge of the frame meets the bottom of the area in all four cases. At 55 the window
    // gives up 55 pixels of height; from 300 and 900 it would fall below its designed height, so
    // it keeps that and moves up instead.
    const Case cases[] = {
        {0, 0, fullHeight},
        // Below the main window's menu it stays there, shorter.
        {55, 55, fullHeight - 55},
        // Too little room below for its designed height: up as far as needed.
        {300, fullHeight - LogWindowBase::DESIGN_HEIGHT, LogWindowBase::DESIGN_HEIGHT},
        {900, fullHeight - LogWindowBase::DESIGN_HEIGHT, LogWindowBase::DESIGN_HEIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        // The left edge at 1300 leaves 66 pixels up to 1366, less than the window's width, so the
        // fit has to move it sideways as well; the contains check below covers that.
        window.placeFrameAt(QPoint(1300, c.top));
        window.fitInto(area);
        // geometry() excludes the frame, so the reserved margins are added to get the outer
        // rectangle that has to fit the area.
        const QRect outer = window.geometry().marginsAdded(frame);
        EXPECT_EQ(window.outerRect(), outer);
        EXPECT_EQ(outer.top(), c.fittedTop);
        EXPECT_EQ(window.height(), c.fittedHeight);
        EXPECT_TRUE(area.contains(outer));
        // Room enough for a title bar and border as window managers draw them.
        EXPECT_TRUE(area.contains(window.geometry().marginsAdded(QMargins(4, 30, 4, 4))));
    }
}

} // namespace
