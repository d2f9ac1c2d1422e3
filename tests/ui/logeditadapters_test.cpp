/*
 * Exercises the adapters that tie line edits and date and time pickers to value models, by typing
 * into real widgets and publishing commits and cancels by scope number. Committing adapters hold
 * the typed text back until their scope is committed, and range edits among them can refuse it
 * with a message. Canceling adapters write to the model at once and remember the opening value for
 * a cancel. In each test the models are declared before the adapters that point to them, so the
 * adapters are destroyed first.
 */
#include "adapterwindow.h"
#include "fakepresenter.h"
#include "toolkit/localesettings.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/committingadapters.h"
#include "ui/toolkit/logeditadapters.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <QWidget>

using namespace Norvak;
using namespace Norvak::Training;
using BuilderToolkit::publishCancel;
using BuilderToolkit::publishCommit;
using ModelToolkit::TValueModel;
using ModelToolkit::TValueTextModel;
using SwToolkit::time_type;
using Test::CountingObserver;

namespace {

// The text models take the address of a validator owned by locale, which as a fixture member
// outlives the locals of a test. popup records the messages that refusals show.
class LogEditAdaptersTest : public Test::AdapterWindowTest {
protected:
    SwToolkit::LocaleSettingsImp locale;
    Norvak::Test::FakePresenter popup;
};

TEST_F(LogEditAdaptersTest, ValuesOutsideTheRangeAreRefusedWithTheMessage) {
    struct Case {
        const char* typed;
        bool taken;
        double stored;
    };
    // Both limits are inclusive: 30 and 250 are taken, 29.99 and 250.01 are not. An empty edit
    // counts as 0 and is refused here.
    const Case cases[] = {{"29.99", false, 70},  {"30", true, 30}, {"250", true, 250},
                          {"250.01", false, 70}, {"", false, 70},  {"75.5", true, 75.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Called by hand so that every case starts with a new window; the widgets, models and
        // adapter of the previous case are not reused.
        SetUp();
        popup.shown.clear();
        TValueModel<double> weight(70);
        TValueTextModel<double> weightText(&weight, 2, &locale.realValidator());
        auto* edtWeight = addWidget<QLineEdit>("edtWeight");
        GACommittingEditErrMsgAdapter<QLineEdit, double> adapter(edtWeight, &weightText, 30, 250, 1001,
                                                                 "Weight must be 30 - 250 kg");
        showWindow();
        EXPECT_EQ(edtWeight->text(), "70.00");
        edtWeight->selectAll();
        if (*c.typed)
            QTest::keyClicks(edtWeight, c.typed);
        else
            QTest::keyClick(edtWeight, Qt::Key_Delete);

        // A commit returns the widget that refused, or null when all values in the scope were
        // taken.
        QWidget* failed = publishCommit(1001);
        EXPECT_DOUBLE_EQ(weight.get(), c.stored);
        if (c.taken) {
            EXPECT_EQ(failed, nullptr);
            EXPECT_TRUE(popup.shown.empty());
            // After a successful commit the edit shows the model's own format, so a typed 30 turns
            // into 30.00.
            EXPECT_EQ(edtWeight->text().toStdString(), ModelToolkit::formatDouble(c.stored, 2));
        } else {
            EXPECT_EQ(failed, edtWeight);
            ASSERT_EQ(popup.shown.size(), 1u);
            EXPECT_EQ(popup.shown[0], "Weight must be 30 - 250 kg");
            // The refused text stays for the user to mend, selected.
            EXPECT_EQ(edtWeight->text(), *c.typed ? c.typed : "0");
            EXPECT_TRUE(edtWeight->hasFocus());
            EXPECT_EQ(edtWeight->selectedText(), edtWeight->text());
        }
    }
}

// All four adapters share scope 4 and answer a commit in the order they subscribed, which is the
// order of their construction. Moving one of the declarations changes which refusal comes first.
TEST_F(LogEditAdaptersTest, OnlyTheFirstRefusalOfACommitIsShownAndLaterRangeEditsWriteNothing) {
    TValueModel<double> weight(70), effect(2.5), energy(300);
    TValueTextModel<double> weightText(&weight, 2), effectText(&effect, 1);
    TValueTextModel<double> energyText(&energy, 0);
    TValueModel<int> hr(60);
    TValueTextModel<int> hrText(&hr);
    auto* edtWeight = addWidget<QLineEdit>("edtWeight");
    auto* edtEffect = addWidget<QLineEdit>("edtEffect");
    auto* edtEnergy = addWidget<QLineEdit>("edtEnergy");
    auto* edtHr = addWidget<QLineEdit>("edtHr");
    // Subscription order: weight, effect, plain heart rate, energy.
    GACommittingEditErrMsgAdapter<QLineEdit, double> a(edtWeight, &weightText, 30, 250, 4, "weight");
    GACommittingEditErrMsgAdapter<QLineEdit, double> b(edtEffect, &effectText, 0, 5, 4, "effect");
    BuilderToolkit::TCommittingEditAdapter<QLineEdit> c(edtHr, &hrText, 4, true);
    GACommittingEditErrMsgAdapter<QLineEdit, double> d(edtEnergy, &energyText, 0, 9999, 4, "energy");
    showWindow();

    typeInto(edtWeight, "300");
    typeInto(edtEffect, "7");
    typeInto(edtHr, "55");
    typeInto(edtEnergy, "500");
    // Both 300 and 7 are out of range, but the weight subscribed first, so it is the widget
    // returned and the one message shown.
    EXPECT_EQ(publishCommit(4), edtWeight);
    EXPECT_EQ(popup.shown, std::vector<std::string>{"weight"});
    EXPECT_DOUBLE_EQ(weight.get(), 70);
    EXPECT_DOUBLE_EQ(effect.get(), 2.5);
    EXPECT_DOUBLE_EQ(energy.get(), 300); // in range, but the commit has failed already
    EXPECT_EQ(hr.get(), 55);             // plain committing edits still write
    EXPECT_EQ(edtEffect->text(), "7");   // still pending

    // Cancel reloads every one of them.
    publishCancel(4);
    EXPECT_EQ(edtWeight->text(), "70.00");
    EXPECT_EQ(edtEffect->text(), "2.5");
    EXPECT_EQ(edtEnergy->text(), "300");

    // A commit of another scope touches none of them.
    typeInto(edtWeight, "80");
    EXPECT_EQ(publishCommit(5), nullptr);
    EXPECT_DOUBLE_EQ(weight.get(), 70);
    // Passes because the cancel put the effect back to 2.5; with the 7 still pending this commit
    // would be refused again.
    EXPECT_EQ(publishCommit(4), nullptr);
    EXPECT_DOUBLE_EQ(weight.get(), 80);
    EXPECT_EQ(popup.shown.size(), 1u);
}

// Characters are checked while typing, the range not before the commit: the letter vanishes with
// the cursor kept in place, whereas 605 stays pending although the limit is 150.
TEST_F(LogEditAdaptersTest, ALetterInARangeEditIsUndoneAtOnce) {
    TValueModel<int> hr(60);
    TValueTextModel<int> hrText(&hr, ModelToolkit::NO_PRECISION, &locale.integerValidator());
    auto* edtHr = addWidget<QLineEdit>("edtHr");
    GACommittingEditErrMsgAdapter<QLineEdit, double> adapter(edtHr, &hrText, 0, 150, 8, "hr");
    showWindow();
    edtHr->end(false);
    QTest::keyClicks(edtHr, "b");
    EXPECT_EQ(edtHr->text(), "60");
    EXPECT_EQ(edtHr->cursorPosition(), 2);
    QTest::keyClicks(edtHr, "5");
    EXPECT_EQ(adapter.pending(), "605");
}

TEST_F(LogEditAdaptersTest, CancelingEditWritesAtOnceAndPutsTheOpeningTextBack) {
    TValueModel<double> distance(12.5);
    TValueTextModel<double> distanceText(&distance, 2, &locale.realValidator());
    auto* edtDistance = addWidget<QLineEdit>("edtDistance");
    TCancelingEditAdapter<QLineEdit> adapter(edtDistance, &distanceText, 30, true);
    showWindow();
    EXPECT_EQ(edtDistance->text(), "12.50");
    EXPECT_EQ(adapter.savedText(), "12.50");

    // The model has 15 at once, while the edit keeps the bare text; rewriting it to 15.00 here
    // would disturb the next keystroke.
    typeInto(edtDistance, "15");
    EXPECT_DOUBLE_EQ(distance.get(), 15);
    EXPECT_EQ(edtDistance->text(), "15"); // the edit is not rewritten under the typing
    QTest::keyClicks(edtDistance, "x");
    EXPECT_EQ(edtDistance->text(), "15.00"); // refused: the model's text comes back
    EXPECT_EQ(adapter.savedText(), "12.50");

    EXPECT_EQ(publishCommit(30), nullptr);
    EXPECT_DOUBLE_EQ(distance.get(), 15);
    publishCancel(31);
    EXPECT_DOUBLE_EQ(distance.get(), 15);
    // The opening text survives the commit above, so a cancel in the same scope still goes back to
    // 12.5.
    publishCancel(30);
    EXPECT_DOUBLE_EQ(distance.get(), 12.5);
    EXPECT_EQ(edtDistance->text(), "12.50");
}

// The old value is restored by parsing the saved text, so a text cut short would come back as a
// different number. All three decimals of 1234567.891 have to survive.
TEST_F(LogEditAdaptersTest, CancelingEditKeepsALongOpeningTextWhole) {
    TValueModel<double> distance(1234567.891);
    TValueTextModel<double> distanceText(&distance, 3);
    auto* edit = addWidget<QLineEdit>("edtDistance");
    TCancelingEditAdapter<QLineEdit> adapter(edit, &distanceText, 30, false);
    distance.set(1);
    publishCancel(30);
    EXPECT_DOUBLE_EQ(distance.get(), 1234567.891);
}

TEST_F(LogEditAdaptersTest, DurationTextsAndTheirParsing) {
    EXPECT_EQ(GACancelingLogDuration<QLineEdit>::formatText(3725), "01:02'05");
    EXPECT_EQ(GACancelingLogDuration<QLineEdit>::formatText(0), "00:00'00");
    // Fractions of a second are cut, not rounded: 59.9 shows as 59. Hours may grow past two
    // digits, as 100 does next.
    EXPECT_EQ(GACancelingLogDuration<QLineEdit>::formatText(36000 + 59.9), "10:00'59");
    EXPECT_EQ(GACancelingLogDuration<QLineEdit>::formatText(360000), "100:00'00");

    struct Case {
        const char* text;
        double seconds;
    };
    // Missing parts count as zero, a fourth part is ignored, and text that does not start with a
    // number gives 0. Minutes above 59 are carried over: 75 minutes are 4500 seconds.
    const Case cases[] = {{"01:02'05", 3725}, {"1:2", 3720}, {"  02:00'00 ", 7200}, {"1:2:3:4", 3723},
                          {"x1:00'00", 0},    {"", 0},       {"00:75'00", 4500},    {"00:00'07", 7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GACancelingLogDuration<QLineEdit>::parseText(c.text), c.seconds) << c.text;
}

TEST_F(LogEditAdaptersTest, DurationEditWritesAtOnceAndCancelRestoresTheOpeningDuration) {
    TValueModel<double> duration(3725);
    auto* dxDuration = addWidget<QLineEdit>("dxDuration");
    dxDuration->setInputMask("00:00'00;_");
    GACancelingLogDuration<QLineEdit> adapter(dxDuration, &duration, 40);
    showWindow();
    EXPECT_EQ(dxDuration->text(), "01:02'05");

    CountingObserver<ModelToolkit::IValueModel<double>::Event> seen;
    duration.attach(&seen);
    publishCancel(40); // nothing typed yet
    // A cancel without typing must not write to the model at all, not even the same value, as
    // observers would be notified for nothing.
    EXPECT_EQ(seen.count, 0);

    // Digit by digit over the mask: every keystroke reaches the model, and
    // the typing is not disturbed by the model's own text.
    dxDuration->setCursorPosition(0);
    QTest::keyClicks(dxDuration, "007500");
    EXPECT_TRUE(adapter.changed());
    EXPECT_EQ(dxDuration->text(), "00:75'00");
    EXPECT_DOUBLE_EQ(duration.get(), 4500);
    // A change from elsewhere is shown.
    duration.set(4500);
    // The model was set to the 4500 it already held. That still notifies, and the edit changes
    // from 00:75'00 to the normalized 01:15'00.
    EXPECT_EQ(dxDuration->text(), "01:15'00");
    EXPECT_DOUBLE_EQ(duration.get(), 4500);

    publishCommit(40);
    EXPECT_DOUBLE_EQ(duration.get(), 4500);
    publishCancel(41);
    EXPECT_DOUBLE_EQ(duration.get(), 4500);
    publishCancel(40);
    EXPECT_DOUBLE_EQ(duration.get(), 3725);
    EXPECT_EQ(dxDuration->text(), "01:02'05");
    EXPECT_FALSE(adapter.changed());
    // The observer is declared after the model and so destroyed before it; detaching keeps the
    // model from holding a pointer to it.
    duration.detach(&seen);
}

TEST_F(LogEditAdaptersTest, StartPickersCommitThePickedDateAndTimeChangedOrNot) {
    const time_type start{2007, 9, 25, 14, 5, 30, 250};
    TValueModel<time_type> startTime(start);
    auto* dateFrom = addWidget<QDateEdit>("dateFrom");
    auto* edtTime = addWidget<QTimeEdit>("edtTime");
    TCommittingTimeTypeDateAdapter<QDateEdit, QTimeEdit> adapter(dateFrom, edtTime, &startTime, 50);
    EXPECT_EQ(dateFrom->date(), QDate(2007, 9, 25));
    EXPECT_EQ(edtTime->time(), QTime(14, 5, 30, 250));

    CountingObserver<ModelToolkit::IValueModel<time_type>::Event> seen;
    startTime.attach(&seen);
    publishCommit(50);
    // Nothing was picked, yet the commit writes once, with the 250 milliseconds intact.
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(startTime.get(), start);

    dateFrom->setDate(QDate(2007, 10, 1));
    edtTime->setTime(QTime(7, 30, 0));
    // A cancel does not reset the pickers and a foreign scope does not write them, so the commit
    // that follows still stores the picked 1 October, 7:30.
    publishCancel(50);
    publishCommit(51);
    EXPECT_EQ(startTime.get(), start);
    publishCommit(50);
    EXPECT_EQ(startTime.get(), (time_type{2007, 10, 1, 7, 30, 0, 0}));

    // A change of the model from outside moves both pickers; the leap day shows that the date
    // arrives whole.
    startTime.set(time_type{2008, 2, 29, 23, 59, 59, 0});
    EXPECT_EQ(dateFrom->date(), QDate(2008, 2, 29));
    EXPECT_EQ(edtTime->time(), QTime(23, 59, 59));
    EXPECT_EQ(adapter.pickedDate(), QDate(2008, 2, 29));
    startTime.detach(&seen);
}

} // namespace
