/*
 * Tests the adapters that tie a combo box to a model, with keys pressed on a real combo. Two of
 * them hold a picked item as pending until a commit with their scope number arrives; the third
 * writes it at once. Each shows a change made in the model, and in the committing two that change
 * also replaces the pending choice.
 */
#include "toolkit/selectionmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/comboadapters.h"
#include "uitestapp.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Norvak;
using namespace Norvak::Training;
using BuilderToolkit::publishCancel;
using BuilderToolkit::publishCommit;
using ModelToolkit::TMutableValueSelectionModel;
using ModelToolkit::TValueModel;

namespace {

// Counts the proposals a model gets, taken or not.
struct CountingAcceptor : SwToolkit::IFunction1<bool, int> {
    // Returns true so that the proposed value is taken; counting here also catches proposals equal
    // to the current value.
    bool operator()(int) override {
        ++calls;
        return true;
    }
    int calls = 0;
};

using Entries = std::vector<std::pair<int, std::string>>;

class ComboAdaptersTest : public Test::UiTest {
protected:
    void SetUp() override {
        combo = std::make_unique<QComboBox>();
        combo->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(combo.get(), Norvak::Test::WAIT_LIMIT_MS));
    }

    // The user moves the choice one item down, as with the arrow key.
    void userPicksNext() { QTest::keyClick(combo.get(), Qt::Key_Down); }

    // Outlives the adapters, which are locals of the test bodies and so go before the fixture's
    // members.
    std::unique_ptr<QComboBox> combo;
};

TEST_F(ComboAdaptersTest, SelectObjectFindsItemsByTheirIdWithoutCallingBack) {
    combo->addItem("a", 10);
    combo->addItem("b", 20);
    combo->addItem("c", 20);
    QSignalSpy activated(combo.get(), &QComboBox::activated);
    // The result is the position counted from 1, with 0 for an id not found: the first item with
    // id 20 is at index 1, so 2 comes back. The second item with that id is passed over.
    EXPECT_EQ(comboSelectObject(combo.get(), 20), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(comboSelectedId(combo.get()), 20);
    EXPECT_EQ(comboSelectObject(combo.get(), 30), 0);
    EXPECT_EQ(comboSelectedId(combo.get()), -1);
    EXPECT_EQ(comboSelectObject(combo.get(), -1), 0);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(ComboAdaptersTest, IntComboCommitsItsPendingIndexEvenWhenUnchanged) {
    combo->addItems({"bad", "fair", "good", "great"});
    CountingAcceptor proposals;
    TValueModel<int> feeling(1, &proposals);
    GACommittingValueModelZoltCombo<int> adapter(combo.get(), &feeling, 1001);
    EXPECT_EQ(combo->currentIndex(), 1);

    publishCommit(1002);
    EXPECT_EQ(proposals.calls, 0);
    // The index is still 1 and yet is proposed again, so the acceptor sees one call.
    publishCommit(1001);
    EXPECT_EQ(proposals.calls, 1);
    EXPECT_EQ(feeling.get(), 1);

    userPicksNext();
    EXPECT_EQ(adapter.pending(), 2);
    EXPECT_EQ(feeling.get(), 1);
    // A cancel does not drop the pending index here: the commit after it still writes 2.
    publishCancel(1001);
    EXPECT_EQ(feeling.get(), 1);
    publishCommit(1001);
    EXPECT_EQ(feeling.get(), 2);

    // A change of the model is shown, and is what a commit writes.
    userPicksNext();
    feeling.set(0);
    EXPECT_EQ(combo->currentIndex(), 0);
    publishCommit(1001);
    EXPECT_EQ(feeling.get(), 0);
}

TEST_F(ComboAdaptersTest, CommittingChoiceComboWritesTheChoiceOnCommitOnly) {
    TValueModel<Entries> choices(Entries{{5, "Running"}, {6, "Cycling"}, {7, "Skiing"}});
    TValueModel<int> activity(6);
    TMutableValueSelectionModel<int> selection(&activity, &choices);
    GACommittingZoltCombo adapter(combo.get(), &selection, 1001);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "Skiing");
    EXPECT_EQ(combo->currentText(), "Cycling");
    // The pending value is a position in the list, not an entry's id: Cycling has id 6 but
    // position 1.
    EXPECT_EQ(adapter.pendingId(), 1);

    userPicksNext();
    EXPECT_EQ(adapter.pendingId(), 2);
    EXPECT_EQ(activity.get(), 6);
    publishCancel(1001);
    publishCommit(1002);
    EXPECT_EQ(activity.get(), 6);
    publishCommit(1001);
    EXPECT_EQ(activity.get(), 7);

    // New entries fill the combo again.
    choices.set(Entries{{7, "Skiing"}, {8, "Rowing"}});
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "Skiing");
    // Value 7 moved from position 2 to position 0 in the new list, and the pending position
    // follows it.
    EXPECT_EQ(adapter.pendingId(), 0);

    // The model's own change is what a later commit keeps.
    userPicksNext();
    // The model already holds 7; setting it again must still bring the combo back from Rowing.
    activity.set(7);
    EXPECT_EQ(combo->currentText(), "Skiing");
    publishCommit(1001);
    EXPECT_EQ(activity.get(), 7);
}

TEST_F(ComboAdaptersTest, ImmediateComboWritesTheChoiceAtOnceAndFollowsTheModel) {
    TValueModel<Entries> users(Entries{{0, "Anna"}, {1, "Ben"}, {2, "New User"}});
    TValueModel<int> current(0);
    TMutableValueSelectionModel<int> selection(&current, &users);
    GAZoltCombo adapter(combo.get(), &selection);
    EXPECT_EQ(combo->currentText(), "Anna");

    userPicksNext();
    EXPECT_EQ(current.get(), 1);
    current.set(2);
    EXPECT_EQ(combo->currentText(), "New User");
    current.set(9); // in no entry
    EXPECT_EQ(combo->currentIndex(), -1);

    users.set(Entries{});
    EXPECT_EQ(combo->count(), 0);
}

} // namespace
