/*
 * Drives the activity list through a real QTreeWidget with mouse and key events, then compares the
 * rows with what the user's file holds. The fixture opens a user whose list starts with three
 * activities and builds the adapter over the user manager's models. A row's index is also the
 * index selected in the activity editor model. Names and colours reach the file only when the name
 * edit ends, so many tests open an edit, look at the rows, press Return and read the file again.
 */
#include "managers/usermanagertestutil.h"
#include "platform/wincolour.h"
#include "ui/main/gaactivitylist.h"
#include "uitestapp.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;
using UserManagerTesting::UserManagerFixture;

namespace {

struct Stored {
    std::string name;
    // Red sits in the lowest byte, then green, then blue: 255 is pure red, and 0x8C3A03 is red 3,
    // green 58, blue 140.
    int colour;
};

class ActivityListTest : public UserManagerFixture {
protected:
    // Runs before the first test's SetUp, because Qt needs its application object before a widget
    // is built.
    static void SetUpTestSuite() { Norvak::Test::uiTestApp(); }

    void SetUp() override {
        UserManagerFixture::SetUp();
        // The user must be open before the list is built, since the list shows that user's
        // activities from the start.
        manager().openUser(makeUser("Anna"), true);
        tree = std::make_unique<QTreeWidget>();
        tree->resize(280, 160);
        list = std::make_unique<GAActivityList>(
            tree.get(), &manager().getActivityEditor(), &manager().getActivityChoices(),
            &manager().getActivityEditName(), &manager().getActivityEditColour());
        tree->show();
        tree->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get(), Norvak::Test::WAIT_LIMIT_MS));
    }

    // The list goes first, as it works on the tree and on the manager's models, and the base
    // fixture is torn down last. Resetting a pointer that a test has already emptied does nothing.
    void TearDown() override {
        list.reset();
        tree.reset();
        UserManagerFixture::TearDown();
    }

    // The activities as the user's file holds them.
    std::vector<Stored> stored() const {
        // Opens the file separately instead of asking the manager, so a change that is only shown
        // or held in memory does not appear here.
        UserData user(userFile("Anna"));
        std::vector<Stored> result;
        for (const ActivityDataType& a : user.activities()->get())
            result.push_back({a.nameText(), a.colour});
        return result;
    }
    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        for (const Stored& s : stored())
            names.push_back(s.name);
        return names;
    }
    std::vector<std::string> shownNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            names.push_back(tree->topLevelItem(i)->text(0).toStdString());
        return names;
    }

    void clickRow(int row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
        ASSERT_NE(item, nullptr);
        const QRect r = tree->visualItemRect(item);
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
    }

    // The editor commits an Enter only once the key has been handled, through
    // the event loop.
    static void pressReturn(QWidget* w) {
        QTest::keyClick(w, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Types as a keyboard would, letters outside ASCII included.
    static void typeText(QWidget* w, const QString& text) {
        for (const QChar c : text) {
            // The char form of keyClick is for ASCII only. Other characters are sent as an event
            // with an unknown key, and the editor takes the letter from the event's text.
            if (c.unicode() < 0x80)
                QTest::keyClick(w, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // The open name editor, if any.
    QLineEdit* editor() const {
        for (QLineEdit* edit : tree->findChildren<QLineEdit*>()) {
            // A closed editor can remain a hidden child until Qt deletes it from the event loop,
            // so only a visible one counts as open.
            if (edit->isVisible())
                return edit;
        }
        return nullptr;
    }

    // Focuses the row with the mouse, opens its editor with F2 and types.
    void typeName(int row, const QString& text) {
        clickRow(row);
        QTest::keyClick(tree->viewport(), Qt::Key_F2);
        QLineEdit* edit = editor();
        ASSERT_NE(edit, nullptr);
        // Typing then replaces the old name. An empty text has no keys to type, so Delete has to
        // clear the selection.
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            typeText(edit, text);
        pressReturn(edit);
    }

    void clickAdd() { list->addActivity(); }
    // Ends the name edit that adding opened, keeping the proposed text.
    void acceptOpenEdit() {
        QLineEdit* edit = editor();
        ASSERT_NE(edit, nullptr);
        pressReturn(edit);
    }

    // The swatch shown in front of a row's name, at its centre.
    QColor shownSwatch(int row) const {
        const QImage image = tree->topLevelItem(row)->icon(0).pixmap(16, 16).toImage();
        return QColor(image.pixel(7, 7));
    }

    // Answers the colour dialog that the next action opens.
    void answerColourDialog(const QColor& colour, bool accept) {
        // Call this directly before the action that opens the dialog. The action blocks while the
        // dialog is open, so the answer is queued first and the zero timer fires in the dialog's
        // own event loop. If events were processed in between, it would fire with no dialog there.
        // The colour and the choice are captured by value because this function has returned by
        // then.
        QTimer::singleShot(0, [colour, accept] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setCurrentColor(colour);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    }

    std::unique_ptr<QTreeWidget> tree;
    std::unique_ptr<GAActivityList> list;
};

TEST_F(ActivityListTest, ShowsEveryActivityWithItsColourSwatchAndFocusesTheEditedOne) {
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Undefined Activity", "Running", "Biking"}));
    const std::vector<Stored> activities = stored();
    ASSERT_EQ(activities.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QColor expected = Platform::fromWinColour(static_cast<std::uint32_t>(activities[i].colour));
        EXPECT_EQ(shownSwatch(i), expected) << i;
        EXPECT_EQ(list->swatch(i).pixelColor(7, 7), expected) << i;
        // The border stays black and the corners white.
        EXPECT_EQ(list->swatch(i).pixelColor(1, 7), QColor(Qt::black)) << i;
        EXPECT_EQ(list->swatch(i).pixelColor(1, 1), QColor(Qt::white)) << i;
        EXPECT_EQ(list->swatch(i).pixelColor(0, 0), QColor(Qt::white)) << i;
        // Column 1 holds the button that opens the colour dialog.
        EXPECT_NE(qobject_cast<QToolButton*>(tree->itemWidget(tree->topLevelItem(i), 1)), nullptr) << i;
    }
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(manager().getActivityEditor().selected()));
}

TEST_F(ActivityListTest, ClickingARowSelectsItsActivity) {
    clickRow(2);
    EXPECT_EQ(manager().getActivityEditor().selected(), 2);
    clickRow(1);
    EXPECT_EQ(manager().getActivityEditor().selected(), 1);
}

// Names typed into rows, in order (rows 3 and above are added first), and
// what the user's file then holds.
struct NameCase {
    // Also becomes the test's name, so titles must still differ once their other characters are
    // replaced by underscores.
    const char* title;
    int added;
    std::vector<std::pair<int, QString>> typed;
    std::vector<std::string> expected;
};

class ActivityNameTest : public ActivityListTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ActivityNameTest, TypedNamesAreStoredTrimmedAndUnique) {
    const NameCase& c = GetParam();
    // Each edit is closed before the next add, which would otherwise do nothing. With added at 2,
    // row 3 becomes New Activity and row 4 New Activity2. Typing Run into rows 1 to 3 then gives
    // Run, Run2 and Run3, and row 4 keeps its number although New Activity is free again.
    for (int i = 0; i < c.added; ++i) {
        clickAdd();
        acceptOpenEdit();
    }
    for (const auto& [row, text] : c.typed)
        typeName(row, text);
    EXPECT_EQ(storedNames(), c.expected);
    EXPECT_EQ(shownNames(), c.expected);
}

// 25 two-byte characters make 50 bytes in UTF-8. The first name is expected back as 24 characters,
// 48 bytes, and the second as the same 24 with a 2 added, 49 bytes. The cut falls between
// characters, never inside one.
const QString A25 = QString(25, QChar(0xE4));
const std::string A24 = [] {
    std::string s;
    for (int i = 0; i < 24; ++i)
        s += "\xC3\xA4";
    return s;
}();

// A cleared name becomes Activity, and the second one Activity2. Of the 30 characters typed in the
// length case, those after Y, the 25th, are lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityNameTest,
    ::testing::Values(
        NameCase{"another's name gets 2", 0, {{1, "Biking"}}, {"Undefined Activity", "Biking2", "Biking"}},
        NameCase{"Run, Run2, Run3",
                 2,
                 {{1, "Run"}, {2, "Run"}, {3, "Run"}},
                 {"Undefined Activity", "Run", "Run2", "Run3", "New Activity2"}},
        NameCase{"blanks are trimmed", 0, {{2, "  Swim  "}}, {"Undefined Activity", "Running", "Swim"}},
        NameCase{"case counts", 0, {{1, "biking"}}, {"Undefined Activity", "biking", "Biking"}},
        NameCase{"cleared name", 0, {{1, ""}, {2, ""}}, {"Undefined Activity", "Activity", "Activity2"}},
        NameCase{
            "first row cannot be typed over", 0, {{0, "Yoga"}}, {"Undefined Activity", "Running", "Biking"}},
        NameCase{"at most 25 characters typed",
                 0,
                 {{1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}},
                 {"Undefined Activity", "ABCDEFGHIJKLMNOPQRSTUVWXY", "Biking"}},
        NameCase{
            "unique as stored, cut to fit", 0, {{1, A25}, {2, A25}}, {"Undefined Activity", A24, A24 + "2"}}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        std::string name;
        // Test names may hold only letters, digits and underscores: "case counts" becomes
        // case_counts. The cast matters because isalnum is undefined for negative char values.
        for (const char* p = info.param.title; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(ActivityListTest, AddingTwiceGivesTwoNewActivitiesWithTheSameName) {
    clickAdd();
    // While a name is being edited, adding does nothing.
    clickAdd();
    // Three activities from the start and one added; the second call left no trace.
    EXPECT_EQ(storedNames().size(), 4u);
    // The new activity's name is open for typing at once.
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "New Activity");
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(3));
    pressReturn(editor());
    ASSERT_EQ(editor(), nullptr);
    clickAdd();
    // Both are stored as "New Activity" while the second name is open.
    ASSERT_NE(editor(), nullptr);
    const std::vector<Stored> activities = stored();
    ASSERT_EQ(activities.size(), 5u);
    EXPECT_EQ(activities[3].name, "New Activity");
    EXPECT_EQ(activities[4].name, "New Activity");
    // New activities start out red, the same colour as the swatch checked below.
    EXPECT_EQ(activities[4].colour, 255);
    // Ending the edit, even with Escape, makes the name unique.
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(storedNames()[4], "New Activity2");
    EXPECT_EQ(shownSwatch(4), QColor(255, 0, 0));
}

TEST_F(ActivityListTest, ControlCharactersNeverStayInTheNameEditor) {
    clickRow(1);
    QTest::keyClick(tree->viewport(), Qt::Key_F2);
    QLineEdit* edit = editor();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Run");
    // Each insert is refused whole: the letters beside the control character do not stay either.
    edit->insert(QStringLiteral("x\x1Ey"));
    edit->insert(QStringLiteral("\tz"));
    EXPECT_EQ(edit->text(), "Run");
    pressReturn(edit);
    EXPECT_EQ(storedNames()[1], "Run");
}

TEST_F(ActivityListTest, AColourChosenShowsAtOnceAndIsStoredWhenTheEditEnds) {
    const int before = stored()[2].colour;
    clickRow(2);
    // Queued before the click, since the click does not return until the dialog is closed.
    answerColourDialog(QColor(3, 58, 140), true);
    QTest::mouseClick(qobject_cast<QToolButton*>(tree->itemWidget(tree->topLevelItem(2), 1)), Qt::LeftButton);
    EXPECT_EQ(shownSwatch(2), QColor(3, 58, 140));
    // The swatch has already changed, but the file waits for the name edit that the dialog leaves
    // open.
    EXPECT_EQ(stored()[2].colour, before);
    ASSERT_NE(editor(), nullptr);
    pressReturn(editor());
    // 140 is 0x8C, 58 is 0x3A and 3 is 0x03, with blue in the highest byte.
    EXPECT_EQ(stored()[2].colour, 0x8C3A03);
    EXPECT_EQ(stored()[2].name, "Biking");
    EXPECT_EQ(shownSwatch(2), QColor(3, 58, 140));
    // Takes the activity's id, which is 3 for row 2, and not the row.
    EXPECT_EQ(manager().getActivityColour(3), 0x8C3A03);
}

TEST_F(ActivityListTest, TheFirstActivityCanBeRecolouredAndACancelledDialogChangesNothing) {
    clickRow(0);
    answerColourDialog(QColor(0, 0, 0), true);
    list->editColour();
    ASSERT_NE(editor(), nullptr);
    pressReturn(editor());
    EXPECT_EQ(stored()[0].colour, 0);
    EXPECT_EQ(stored()[0].name, "Undefined Activity");
    // A black activity keeps the swatch's border for the rows after it.
    EXPECT_EQ(list->swatch(1).pixelColor(1, 7), QColor(Qt::black));
    // 0xFFFF00 is red 0, green 255, blue 255.
    EXPECT_EQ(list->swatch(1).pixelColor(7, 7), Platform::fromWinColour(0xFFFF00));

    clickRow(1);
    answerColourDialog(QColor(10, 20, 30), false);
    list->editColour();
    // The name editor opens after a cancelled dialog too, so the edit still has to be ended before
    // the file is read.
    ASSERT_NE(editor(), nullptr);
    pressReturn(editor());
    EXPECT_EQ(stored()[1].colour, 0xFFFF00);
    EXPECT_EQ(shownSwatch(1), Platform::fromWinColour(0xFFFF00));
}

TEST_F(ActivityListTest, TheDialogOffersTheSixteenCustomColours) {
    // QColorDialog keeps its custom colours in static storage, so they can be read without opening
    // a dialog.
    ASSERT_EQ(QColorDialog::customCount(), 16);
    EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 138, 0));
    EXPECT_EQ(QColorDialog::customColor(7), QColor(240, 240, 150));
    EXPECT_EQ(QColorDialog::customColor(8), QColor(175, 58, 0));
    EXPECT_EQ(QColorDialog::customColor(15), QColor(160, 160, 70));
}

TEST_F(ActivityListTest, DeleteRemovesTheFocusedActivityButNeverTheFirst) {
    clickRow(0);
    list->removeActivity();
    EXPECT_EQ(storedNames().size(), 3u);
    EXPECT_EQ(shownNames().size(), 3u);

    clickRow(1);
    list->removeActivity();
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Undefined Activity", "Biking"}));
    EXPECT_EQ(shownNames(), storedNames());
    // The entry before the removed one is chosen.
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(manager().getActivityEditor().selected(), 0);
}

TEST_F(ActivityListTest, RemovingASensorsDefaultActivityLeavesTheSensorWithoutOne) {
    manager().getFootVrexActivity().select(2);
    // The choice is made by index, but the file holds the activity's id: index 2 is stored as 3.
    // Once that activity is removed, both the stored id and the selected index are -1.
    ASSERT_EQ(UserData(userFile("Anna")).footVrexActivityId()->get(), 3);
    clickRow(2);
    list->removeActivity();
    EXPECT_EQ(UserData(userFile("Anna")).footVrexActivityId()->get(), -1);
    EXPECT_EQ(manager().getFootVrexActivity().selected(), -1);
}

TEST_F(ActivityListTest, EditNameOpensTheSelectedActivitysEditor) {
    // Selected through the model and not with a click, so the tree's current row has to follow by
    // itself.
    manager().getActivityEditor().select(2);
    list->editName();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(2));
    editor()->selectAll();
    QTest::keyClicks(editor(), "Rowing");
    pressReturn(editor());
    EXPECT_EQ(storedNames()[2], "Rowing");
}

TEST_F(ActivityListTest, OnlyNewEntriesRebuildTheRows) {
    // The item's address stands for the row, as a rebuild would create new items. It is not used
    // after the removal below, which may delete it.
    QTreeWidgetItem* first = tree->topLevelItem(0);
    manager().getActivityEditor().select(2);
    // A new selection alone keeps the rows.
    EXPECT_EQ(tree->topLevelItem(0), first);
    clickRow(1);
    list->removeActivity();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Undefined Activity", "Biking"}));
}

TEST_F(ActivityListTest, OutlivesItsTreeList) {
    tree.reset();
    list->addActivity();
    list->removeActivity();
    list->editName();
    list->editColour();
    // Without its tree list the adapter changes nothing.
    EXPECT_EQ(storedNames().size(), 3u);
    // Destroyed here by hand, so the destructor is also run without a tree.
    list.reset();
}

} // namespace
