/*
 * Tests the adapters that keep what is entered in an edit, memo or check box as pending until
 * publishCommit with their scope number writes it to the model, or publishCancel loads the model's
 * value back. A commit returns null when no control of the scope failed, else the first one whose
 * value was refused or came back altered. Adapters are given pointers to both controls and models,
 * so the tests declare models first and adapters after them, which makes the adapters go first;
 * the window with its controls belongs to the fixture.
 */
#include "adapterwindow.h"
#include "toolkit/localesettings.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/committingadapters.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

using namespace Norvak;
using namespace Norvak::BuilderToolkit;
using ModelToolkit::TRangeAcceptor;
using ModelToolkit::TTextModel;
using ModelToolkit::TValueModel;
using ModelToolkit::TValueTextModel;
using Test::CountingObserver;

namespace {

class CommittingAdaptersTest : public Test::AdapterWindowTest {
protected:
    static std::string modelText(const ModelToolkit::ITextModel& m) {
        char buffer[256];
        m.getText(buffer, sizeof buffer);
        return buffer;
    }
};

// Two windows' worth of edits: scope 1001 and 1002.
TEST_F(CommittingAdaptersTest, ACommitWritesOnlyTheModelsOfItsScope) {
    TValueModel<int> rest1(50), rest2(60);
    TValueTextModel<int> restText1(&rest1), restText2(&rest2);
    TTextModel<> name1, name2;
    name1.setText("Morning run");
    name2.setText("Evening ride");

    auto* edtRest1 = addWidget<QLineEdit>("edtRest1");
    auto* edtName1 = addWidget<QLineEdit>("edtName1");
    auto* edtRest2 = addWidget<QLineEdit>("edtRest2");
    auto* edtName2 = addWidget<QLineEdit>("edtName2");
    // The last argument makes the adapter follow the edit's changes by itself; with false the
    // owner has to call onEditChange.
    TCommittingEditAdapter<QLineEdit> a1(edtRest1, &restText1, 1001, true);
    TCommittingEditAdapter<QLineEdit> b1(edtName1, &name1, 1001, true);
    TCommittingEditAdapter<QLineEdit> a2(edtRest2, &restText2, 1002, true);
    TCommittingEditAdapter<QLineEdit> b2(edtName2, &name2, 1002, true);
    showWindow();
    EXPECT_EQ(edtRest1->text(), "50");
    EXPECT_EQ(edtName2->text(), "Evening ride");

    typeInto(edtRest1, "55");
    typeInto(edtName1, "Long run");
    typeInto(edtRest2, "65");
    typeInto(edtName2, "Hill ride");
    // Typing alone writes nothing.
    EXPECT_EQ(rest1.get(), 50);
    EXPECT_EQ(name1.text(), "Morning run");

    EXPECT_EQ(publishCommit(1001), nullptr);
    EXPECT_EQ(rest1.get(), 55);
    EXPECT_EQ(name1.text(), "Long run");
    EXPECT_EQ(rest2.get(), 60);
    EXPECT_EQ(name2.text(), "Evening ride");
    // The other window keeps its typing pending.
    EXPECT_EQ(edtRest2->text(), "65");
    EXPECT_EQ(edtName2->text(), "Hill ride");
    EXPECT_TRUE(a2.pendingDiffers());

    publishCancel(1002);
    EXPECT_EQ(edtRest2->text(), "60");
    EXPECT_EQ(edtName2->text(), "Evening ride");
    EXPECT_EQ(rest2.get(), 60);
    EXPECT_FALSE(a2.pendingDiffers());
    EXPECT_FALSE(b2.pendingDiffers());
    // The committed window is untouched by the other's cancel.
    EXPECT_EQ(edtRest1->text(), "55");
}

// A refused or altered value reloads its edit; the first of them in
// subscription order is named, whatever the order of the edits on screen.
TEST_F(CommittingAdaptersTest, TheFirstRefusedControlInSubscriptionOrderIsNamed) {
    for (const bool rangeFirst : {true, false}) {
        SCOPED_TRACE(rangeFirst ? "range edit subscribed first" : "int edit subscribed first");
        // GoogleTest has run SetUp once already; this call replaces the window, and the old one
        // deletes its controls, so that neither pass sees the other's edits.
        SetUp(); // a fresh window
        TRangeAcceptor<int> range(0, 100);
        TValueModel<int> ranged(40, &range), plain(7), later(3);
        TValueTextModel<int> rangedText(&ranged), plainText(&plain), laterText(&later);
        auto* edtRanged = addWidget<QLineEdit>("edtRanged");
        auto* edtPlain = addWidget<QLineEdit>("edtPlain");
        auto* edtLater = addWidget<QLineEdit>("edtLater");
        std::vector<std::unique_ptr<TCommittingEditAdapter<QLineEdit>>> adapters;
        // The subscription order is the order in which the adapters are built, so these two are
        // called in either order while the edits keep their places on screen.
        auto bindRanged = [&] {
            adapters.push_back(
                std::make_unique<TCommittingEditAdapter<QLineEdit>>(edtRanged, &rangedText, 7, true));
        };
        auto bindPlain = [&] {
            adapters.push_back(
                std::make_unique<TCommittingEditAdapter<QLineEdit>>(edtPlain, &plainText, 7, true));
        };
        if (rangeFirst) {
            bindRanged();
            bindPlain();
        } else {
            bindPlain();
            bindRanged();
        }
        // Bound last in both passes, to show that a failure before it does not stop the commit.
        adapters.push_back(
            std::make_unique<TCommittingEditAdapter<QLineEdit>>(edtLater, &laterText, 7, true));
        showWindow();

        // 150 is outside 0 to 100 and is refused, 12.5 is cut to 12 by the int model, and 250 goes
        // in unchanged.
        typeInto(edtRanged, "150");
        typeInto(edtPlain, "12.5");
        typeInto(edtLater, "250");

        QWidget* failed = publishCommit(7);
        // Both the range edit and the int edit fail; only the one bound first is returned.
        EXPECT_EQ(failed, rangeFirst ? static_cast<QWidget*>(edtRanged) : edtPlain);
        // Refused by the acceptor: the old value comes back into the edit.
        EXPECT_EQ(ranged.get(), 40);
        EXPECT_EQ(edtRanged->text(), "40");
        // Stored as an int: the edit shows what the model made of it.
        EXPECT_EQ(plain.get(), 12);
        EXPECT_EQ(edtPlain->text(), "12");
        // The edits after the failure still commit.
        EXPECT_EQ(later.get(), 250);
        EXPECT_EQ(edtLater->text(), "250");
        EXPECT_TRUE(failed->hasFocus());

        // The adapters go while the edits they point to still exist; the next pass's SetUp deletes
        // those.
        adapters.clear();
    }
}

TEST_F(CommittingAdaptersTest, CancelRestoresTheEditsAndWithoutTypingTouchesNothing) {
    TValueModel<int> hr(140);
    TValueTextModel<int> hrText(&hr);
    TTextModel<> note;
    note.setText("easy");
    auto* edtHr = addWidget<QLineEdit>("edtHr");
    auto* memo = addWidget<QPlainTextEdit>("memo");
    TCommittingEditAdapter<QLineEdit> hrAdapter(edtHr, &hrText, 3, true);
    TCommittingMemoAdapter<QPlainTextEdit> noteAdapter(memo, &note, 3);
    showWindow();

    CountingObserver<ModelToolkit::IValueModel<int>::Event> hrSeen;
    CountingObserver<ModelToolkit::ITextModel::Event> noteSeen;
    // Attached after the adapters have loaded the controls, so that the counts and the spies below
    // leave that first load out.
    hr.attach(&hrSeen);
    note.attach(&noteSeen);
    QSignalSpy editChanges(edtHr, &QLineEdit::textChanged);
    QSignalSpy memoChanges(memo, &QPlainTextEdit::textChanged);

    // Nothing was typed, so the cancel must not rewrite the controls and the commit must leave the
    // models alone.
    publishCancel(3);
    publishCommit(3);
    EXPECT_EQ(hrSeen.count, 0);
    EXPECT_EQ(noteSeen.count, 0);
    EXPECT_EQ(editChanges.count(), 0);
    EXPECT_EQ(memoChanges.count(), 0);

    typeInto(edtHr, "150");
    memo->selectAll();
    QTest::keyClicks(memo, "hard");
    EXPECT_EQ(noteAdapter.pending(), "hard");
    publishCancel(3);
    EXPECT_EQ(edtHr->text(), "140");
    EXPECT_EQ(memo->toPlainText(), "easy");
    EXPECT_EQ(hr.get(), 140);
    EXPECT_EQ(note.text(), "easy");
    // The cancel reloads the controls only; the models are not set again, so their observers hear
    // nothing.
    EXPECT_EQ(hrSeen.count, 0);
    EXPECT_EQ(noteSeen.count, 0);

    // The observers are declared after the models and so die first; left attached, they would
    // leave dangling pointers in the models.
    hr.detach(&hrSeen);
    note.detach(&noteSeen);
}

TEST_F(CommittingAdaptersTest, LongNotesSurviveACommitWhole) {
    const std::string longNote(5000, 'n');
    TTextModel<> note, name;
    note.setText(longNote.c_str());
    name.setText(std::string(4500, 'x').c_str());
    auto* memo = addWidget<QPlainTextEdit>("memo");
    auto* edtName = addWidget<QLineEdit>("edtName");
    TCommittingMemoAdapter<QPlainTextEdit> memoAdapter(memo, &note, 11);
    TCommittingEditAdapter<QLineEdit> nameAdapter(edtName, &name, 11, true);
    showWindow();
    EXPECT_EQ(memo->toPlainText().size(), 5000);
    EXPECT_EQ(edtName->text().size(), 4500);

    // Typing goes on at the end here, as typeInto would select and replace the whole text.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "!");
    edtName->end(false);
    QTest::keyClicks(edtName, "?");
    EXPECT_EQ(publishCommit(11), nullptr);
    EXPECT_EQ(note.text(), longNote + "!");
    EXPECT_EQ(name.text(), std::string(4500, 'x') + "?");

    // A commit of an untouched long text changes nothing either.
    EXPECT_FALSE(memoAdapter.pendingDiffers());
    EXPECT_FALSE(nameAdapter.pendingDiffers());
}

TEST_F(CommittingAdaptersTest, ALetterInAnIntegerEditIsUndoneWithTheCaretAtTheEnd) {
    // Must outlive the text model, which is given a pointer to its validator.
    SwToolkit::LocaleSettingsImp locale;
    TValueModel<int> energy(42);
    TValueTextModel<int> energyText(&energy, ModelToolkit::NO_PRECISION, &locale.integerValidator());
    auto* edit = addWidget<QLineEdit>("edtEnergy");
    TCommittingEditAdapter<QLineEdit> adapter(edit, &energyText, 5, true);
    showWindow();
    edit->end(false);

    QTest::keyClicks(edit, "a");
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_EQ(adapter.pending(), "42");

    // In the middle too: the old text comes back whole.
    edit->setCursorPosition(1);
    // Typed at position 1 this makes "4x2", which the validator refuses; the reload puts the caret
    // at 2, the end, not back at 1.
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(edit->cursorPosition(), 2);

    edit->end(false);
    // A digit passes the validator, so 427 becomes pending, but the model keeps 42 until the
    // commit.
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(edit->text(), "427");
    EXPECT_EQ(adapter.pending(), "427");
    EXPECT_EQ(energy.get(), 42);
    publishCommit(5);
    EXPECT_EQ(energy.get(), 427);
}

TEST_F(CommittingAdaptersTest, AModelChangeReplacesThePendingText) {
    TValueModel<int> hr(100);
    TValueTextModel<int> hrText(&hr);
    auto* edit = addWidget<QLineEdit>("edtHr");
    TCommittingEditAdapter<QLineEdit> adapter(edit, &hrText, 9, true);
    showWindow();
    typeInto(edit, "120");
    // The model's change wins over the uncommitted 120: edit and pending text both become 130, and
    // the commit has nothing older to write.
    hr.set(130);
    EXPECT_EQ(edit->text(), "130");
    EXPECT_EQ(adapter.pending(), "130");
    publishCommit(9);
    EXPECT_EQ(hr.get(), 130);
}

TEST_F(CommittingAdaptersTest, WithoutTheHookTheOwnerFeedsTheChanges) {
    SwToolkit::LocaleSettingsImp locale;
    TValueModel<int> hr(100);
    TValueTextModel<int> hrText(&hr, ModelToolkit::NO_PRECISION, &locale.integerValidator());
    auto* edit = addWidget<QLineEdit>("edtHr");
    TCommittingEditAdapter<QLineEdit> adapter(edit, &hrText, 9, false);
    showWindow();
    typeInto(edit, "1x");
    EXPECT_EQ(adapter.pending(), "100"); // nobody told the adapter
    // The adapter still has 100 pending, so this commit succeeds and leaves the model at 100 while
    // the edit shows "1x".
    EXPECT_EQ(publishCommit(9), nullptr);
    EXPECT_EQ(hr.get(), 100);

    adapter.onEditChange(); // "1x" is refused
    EXPECT_EQ(edit->text(), "100");
    typeInto(edit, "110");
    adapter.onEditChange();
    EXPECT_EQ(adapter.pending(), "110");
    publishCommit(9);
    EXPECT_EQ(hr.get(), 110);
}

// An edit that cannot hold the model's whole text shows it cut, but the cut
// text is not the user's input and must not be committed over the value.
TEST_F(CommittingAdaptersTest, AnEditTooShortForTheTextDoesNotCommitItCut) {
    TValueModel<double> effect(2.5);
    TValueTextModel<double> effectText(&effect);
    auto* edit = addWidget<QLineEdit>("edtTrainingEffect");
    edit->setMaxLength(3);
    TCommittingEditAdapter<QLineEdit> adapter(edit, &effectText, 12, true);
    showWindow();
    EXPECT_EQ(edit->text(), "2.5");
    // The pending text is the model's whole text, not the three characters that fit. The edit's
    // "2.5" differs from it but is not taken for typing, so the commit below reports no failure.
    EXPECT_EQ(adapter.pending(), "2.500000");
    EXPECT_EQ(publishCommit(12), nullptr);
    EXPECT_DOUBLE_EQ(effect.get(), 2.5);

    typeInto(edit, "3.1");
    EXPECT_EQ(publishCommit(12), edit); // stored, but it reads back as 3.100000
    EXPECT_DOUBLE_EQ(effect.get(), 3.1);
}

TEST_F(CommittingAdaptersTest, ACheckBoxCommitsOrCancelsItsState) {
    TValueModel<bool> testLog(false), other(false);
    auto* box = addWidget<QCheckBox>("chbTestLog");
    auto* otherBox = addWidget<QCheckBox>("chbOther");
    TCommittingBooleanAdapter<QCheckBox> adapter(box, &testLog, 21);
    TCommittingBooleanAdapter<QCheckBox> otherAdapter(otherBox, &other, 22);
    showWindow();
    EXPECT_FALSE(box->isChecked());

    // The space key toggles a check box as a click would, which changes only the pending state.
    QTest::keyClick(box, Qt::Key_Space);
    QTest::keyClick(otherBox, Qt::Key_Space);
    ASSERT_TRUE(box->isChecked());
    EXPECT_FALSE(testLog.get());
    // Scope 21 only: the first box goes back to the model's false, the second, in scope 22, stays
    // ticked.
    publishCancel(21);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(otherBox->isChecked());

    // The cancel cleared the box, so this key ticks it again and the commit writes true.
    QTest::keyClick(box, Qt::Key_Space);
    publishCommit(21);
    EXPECT_TRUE(testLog.get());
    EXPECT_FALSE(other.get());

    testLog.set(false);
    EXPECT_FALSE(box->isChecked());
}

} // namespace
