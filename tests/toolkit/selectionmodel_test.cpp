/*
 * Checks the selection model that ties a value model to a list of value and text pairs. The
 * selected index is derived: it is the first entry whose value equals the current value, or -1.
 * Selecting an index sets the value model, whose notification makes the selection look up its
 * index again. Observers get kind 0 for changes that come from the value or the index and kind 1
 * when the entries are replaced. The selection is given pointers to both models and detaches from
 * them when destroyed, so they have to outlive it.
 */
#include "toolkit/selectionmodel.h"
#include "toolkit/units.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Norvak::ModelToolkit;
using Norvak::SwToolkit::IFunction1;

namespace {

using IntEntries = std::vector<std::pair<int, std::string>>;

// Also asks for the index from inside the callback, which shows whether the selection was already
// up to date when it notified.
struct KindRecorder : ISelectionModel::Observer {
    void notify(const ISelectionModel::Event& e) override {
        kinds.push_back(e.kind);
        selectedSeen.push_back(e.source->selected());
    }
    std::vector<int> kinds;
    std::vector<int> selectedSeen;
};

// Counts the value model's own notifications, apart from those the selection passes on.
struct ValueCounter : IValueModel<int>::Observer {
    void notify(const IValueModel<int>::Event&) override { ++calls; }
    int calls = 0;
};

class IntSelection : public ::testing::Test {
protected:
    // Fills both models before the selection is made, and attaches the recorder last, so kinds
    // holds only what happens after this call.
    void build(int value, const IntEntries& entries) {
        m_value.set(value);
        m_list.set(entries);
        m_selection = std::make_unique<TMutableValueSelectionModel<int>>(&m_value, &m_list);
        m_selection->attach(&m_recorder);
    }
    // The recorder is declared last and so destroyed first; without the detach the selection would
    // still hold a pointer to it. The check covers a test that never got as far as build().
    void TearDown() override {
        if (m_selection)
            m_selection->detach(&m_recorder);
    }

    // The order matters: members are destroyed from last to first, so both models still exist when
    // the selection detaches from them.
    TValueModel<int> m_value;
    TValueModel<IntEntries> m_list;
    std::unique_ptr<TMutableValueSelectionModel<int>> m_selection;
    KindRecorder m_recorder;
};

// The buffer starts with a text of its own, so a call that writes nothing can be told from one
// that writes an empty text.
std::string textOf(const ISelection& s, int index) {
    char buffer[64] = "unchanged";
    s.getText(index, buffer, sizeof buffer);
    return buffer;
}

} // namespace

TEST_F(IntSelection, ValueInNoEntryGivesMinusOneAndEmptyText) {
    build(7, {{1, "one"}, {2, "two"}});
    EXPECT_EQ(m_selection->selected(), -1);
    EXPECT_EQ(m_selection->count(), 2);
    // An index just outside either end clears the buffer instead of leaving it alone.
    EXPECT_EQ(textOf(*m_selection, -1), "");
    EXPECT_EQ(textOf(*m_selection, 2), "");
    EXPECT_EQ(textOf(*m_selection, 1), "two");
    EXPECT_TRUE(m_recorder.kinds.empty()); // construction does not notify
}

TEST_F(IntSelection, SelectingADuplicateValueEndsOnItsFirstEntry) {
    build(1, {{1, "a"}, {2, "b"}, {2, "c"}});
    // Index 2 sets the value 2, and the lookup by value then stops at the first entry that has it,
    // index 1.
    m_selection->select(2);
    EXPECT_EQ(m_value.get(), 2);
    EXPECT_EQ(m_selection->selected(), 1);
    // Once from the value model's notification, once because the index moved from 0.
    EXPECT_EQ(m_recorder.kinds, (std::vector<int>{0, 0}));
    // Both callbacks already see the final index.
    EXPECT_EQ(m_recorder.selectedSeen, (std::vector<int>{1, 1}));
}

TEST_F(IntSelection, SelectNotifiesByTheRulesOfTheAlgorithm) {
    struct Case {
        const char* name;
        int startValue;
        int index;
        std::vector<int> kinds;
        int selectedAfter;
        int valueAfter;
        int valueNotifications;
    };
    const IntEntries entries{{10, "ten"}, {20, "twenty"}, {30, "thirty"}};
    // An index outside the list does nothing at all, without a notification. Choosing the selected
    // entry again still sets the value, so one notification comes back. A moved index adds a
    // second: from value 99, which is in no entry, the index goes from -1 to 0 and kinds is {0,
    // 0}.
    const std::vector<Case> cases{
        {"minus one", 20, -1, {}, 1, 20, 0},
        {"count", 20, 3, {}, 1, 20, 0},
        {"very negative", 20, std::numeric_limits<int>::min(), {}, 1, 20, 0},
        {"already selected", 20, 1, {0}, 1, 20, 1},
        {"another index", 20, 2, {0, 0}, 2, 30, 1},
        {"from no selection", 99, 0, {0, 0}, 0, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New models for each case, so that counts and indexes do not carry over.
        TValueModel<int> value(c.startValue);
        TValueModel<IntEntries> list(entries);
        TMutableValueSelectionModel<int> selection(&value, &list);
        KindRecorder recorder;
        ValueCounter valueCounter;
        selection.attach(&recorder);
        value.attach(&valueCounter);
        selection.select(c.index);
        EXPECT_EQ(recorder.kinds, c.kinds);
        EXPECT_EQ(selection.selected(), c.selectedAfter);
        EXPECT_EQ(value.get(), c.valueAfter);
        EXPECT_EQ(valueCounter.calls, c.valueNotifications);
        value.detach(&valueCounter);
        selection.detach(&recorder);
    }
}

TEST(SelectionModel, RefusedValueKeepsTheIndexAndNotifiesOnce) {
    struct RefuseAbove : IFunction1<bool, int> {
        bool operator()(int v) override { return v <= 20; }
    } refuse;
    TValueModel<int> value(10, &refuse);
    TValueModel<IntEntries> list(IntEntries{{10, "ten"}, {20, "twenty"}, {30, "thirty"}});
    TMutableValueSelectionModel<int> selection(&value, &list);
    KindRecorder recorder;
    selection.attach(&recorder);
    // Entry 2 stands for 30, which the validator refuses. One notification still arrives, but the
    // second one, sent for a moved index, does not, since the index stays 0.
    selection.select(2);
    EXPECT_EQ(value.get(), 10);
    EXPECT_EQ(selection.selected(), 0);
    EXPECT_EQ(recorder.kinds, (std::vector<int>{0}));
    selection.detach(&recorder);
}

TEST_F(IntSelection, SettingTheValueDirectlyFollowsWithKindZero) {
    build(1, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    // One notification, not the two of select(): the extra one for a moved index comes only from
    // there.
    m_value.set(4);
    EXPECT_EQ(m_selection->selected(), 3);
    EXPECT_EQ(m_recorder.kinds, (std::vector<int>{0}));
    // A value set again that changes nothing still notifies.
    m_value.set(4);
    EXPECT_EQ(m_recorder.kinds, (std::vector<int>{0, 0}));
}

TEST_F(IntSelection, NewListWithoutTheValueGivesKindOneAndNoSelection) {
    build(2, {{1, "a"}, {2, "b"}});
    m_list.set({{5, "x"}, {6, "y"}, {7, "z"}});
    EXPECT_EQ(m_recorder.kinds, (std::vector<int>{1}));
    EXPECT_EQ(m_selection->selected(), -1);
    EXPECT_EQ(m_selection->count(), 3);
    EXPECT_EQ(textOf(*m_selection, 2), "z");
    // Losing its entry does not touch the value. That is why the selection comes back by itself,
    // at index 1, once a later list holds the value 2 again.
    EXPECT_EQ(m_value.get(), 2);

    m_list.set({{9, "nine"}, {2, "two again"}});
    EXPECT_EQ(m_recorder.kinds, (std::vector<int>{1, 1}));
    EXPECT_EQ(m_selection->selected(), 1);
}

TEST_F(IntSelection, SetItemsReplacesTheOwnCopyOnly) {
    build(3, {{1, "a"}});
    // The value 3 is in no entry at first, so the index goes from -1 to 1 as soon as the
    // selection's own copy has it.
    m_selection->setItems({{2, "b"}, {3, "c"}});
    EXPECT_EQ(m_recorder.kinds, (std::vector<int>{1}));
    EXPECT_EQ(m_selection->selected(), 1);
    EXPECT_EQ(m_selection->count(), 2);
    EXPECT_EQ(m_list.get().size(), 1u);
}

TEST_F(IntSelection, GetTextCutsToTheBuffer) {
    build(1, {{1, "abcde"}});
    char buffer[8] = "zzzzzzz";
    // The size includes the terminator: with 4, "abcde" is cut to three characters and buffer[4]
    // must stay as it was.
    m_selection->getText(0, buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'z');

    char one[2] = "z";
    // A size of 1 has room for the terminator only, while a size of 0 must not write even that.
    m_selection->getText(0, one, 1);
    EXPECT_STREQ(one, "");

    char untouched[4] = "zzz";
    m_selection->getText(0, untouched, 0);
    EXPECT_STREQ(untouched, "zzz");
    m_selection->getText(0, nullptr, 4); // must not crash
}

TEST(SelectionModel, DestructionDetachesFromBothModels) {
    TValueModel<int> value(1);
    TValueModel<IntEntries> list(IntEntries{{1, "a"}});
    {
        TMutableValueSelectionModel<int> selection(&value, &list);
        EXPECT_EQ(value.observerCount(), 1u);
        EXPECT_EQ(list.observerCount(), 1u);
    }
    EXPECT_EQ(value.observerCount(), 0u);
    EXPECT_EQ(list.observerCount(), 0u);
    // Would call into the destroyed selection if it were still registered with either model.
    value.set(1);
    list.set({});
}

TEST(SelectionModel, DoubleValuesMatchEqualOrUnordered) {
    using Entries = std::vector<std::pair<double, std::string>>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int selected;
    };
    const Entries entries{{1.0, "low"}, {2.5, "mid"}, {4.0, "high"}};
    // NaN is neither less than, equal to nor greater than any number, and such an unordered pair
    // counts as a match, so NaN selects the first entry, index 0. Otherwise there is no tolerance:
    // 2.4999 does not match 2.5.
    for (const Case& c : std::vector<Case>{{2.5, 1}, {4.0, 2}, {nan, 0}, {2.4999, -1}}) {
        SCOPED_TRACE(c.value);
        TValueModel<double> value(c.value);
        TValueModel<Entries> list(entries);
        TMutableValueSelectionModel<double> selection(&value, &list);
        EXPECT_EQ(selection.selected(), c.selected);
    }
}

TEST(SelectionModel, UnitChoicesMatchTheUnitCode) {
    using Unit = Norvak::Units::SpeedUnit::unit_type;
    using Entries = std::vector<std::pair<Unit, std::string>>;
    TValueModel<Unit> value(Unit::minPerMile);
    TValueModel<Entries> list(Entries{
        {Unit::kmh, "km/h"}, {Unit::mph, "mph"}, {Unit::minPerMile, "min/mi"}, {Unit::minPerKm, "min/km"}});
    TMutableValueSelectionModel<Unit> selection(&value, &list);
    // The index is the position in the list, whatever number the unit has in its enum.
    EXPECT_EQ(selection.selected(), 2);
    selection.select(3);
    EXPECT_EQ(value.get(), Unit::minPerKm);
    EXPECT_EQ(textOf(selection, selection.selected()), "min/km");
}

namespace {
// Has no operator==, so the selection can compare two of these only through the specialization
// below.
struct Tagged {
    int id;
    std::string name;
};
} // namespace

// A record type brings its own equality: here only the id counts.
template <> struct Norvak::ModelToolkit::SelectionEquality<Tagged> {
    // Must come before the first use of the selection model with Tagged, because C++ does not
    // allow a specialization after the general template was instantiated for that type.
    static bool equal(const Tagged& value, const Tagged& entry) { return value.id == entry.id; }
};

TEST(SelectionModel, ARecordTypeUsesItsOwnEquality) {
    using Entries = std::vector<std::pair<Tagged, std::string>>;
    // The name matches no entry, so finding index 1 shows that the id alone decided.
    TValueModel<Tagged> value(Tagged{2, "renamed"});
    TValueModel<Entries> list(Entries{{{1, "one"}, "one"}, {{2, "two"}, "two"}});
    TMutableValueSelectionModel<Tagged> selection(&value, &list);
    EXPECT_EQ(selection.selected(), 1);
}
