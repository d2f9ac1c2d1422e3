/*
 * Tests a framed combo box, its language variant and the adapters that tie them to models and
 * settings. Picks are made by real mouse or key events, since a pick reaches the change callback
 * while SelectObject() does not. In the adapter tests a pick travels from the combo to the model
 * and then to the owner, and a changed model travels back to the combo silently. The language
 * tests work on a temporary folder of language files and a settings file, and reset the
 * process-wide string table before and after, so that no test sees another's language.
 */
#include "common/combopick.h"
#include "platform/languagechoice.h"
#include "platform/widgets/elidingcombo.h"
#include "platform/widgets/filledpanel.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/stringmanager.h"
#include "toolkit/valuemodel.h"
#include "ui/main/gazoltlanguagecombo.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/comboadapters.h"
#include "uitestapp.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace Norvak;
using namespace Norvak::Training;
using ModelToolkit::TMutableValueSelectionModel;
using ModelToolkit::TValueModel;

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<int, std::string>>;

// A shown combo frame with "Run" (10), "Bike" (20), "Swim" (30) and counters
// of its change callback.
struct FrameFixture {
    // The callback below captures this, so a fixture has to stay where it was built; the tests
    // keep it as a local and pass it by reference.
    TtfraCombo frame;
    int changes = 0;
    TtfraCombo* changed = nullptr;

    FrameFixture() {
        frame.AddItem({"Run", 10, -1});
        frame.AddItem({"Bike", 20, -1});
        frame.AddItem({"Swim", 30, -1});
        frame.setChangeCallback([this](TtfraCombo* f) {
            ++changes;
            changed = f;
        });
        frame.show();
        // An ASSERT macro returns from its function and cannot be used in a constructor, so a
        // failure is recorded here and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame, Norvak::Test::WAIT_LIMIT_MS));
    }

    // The user opens the list with the mouse and clicks an item of it.
    void clickItem(int index) { Norvak::Test::pickWithMouse(frame.cmb, index); }
};

// One row of the table: act drives a fresh fixture, and the fields after it are what must hold
// afterwards. An index or id of -1 means that nothing is chosen.
struct FrameCase {
    const char* name;
    std::function<int(FrameFixture&)> act; // answers what SelectObject answered, else -99
    int answer;
    int currentIndex;
    int selectedId;
    int changes;
};

class TtfraComboTest : public Test::UiTest, public ::testing::WithParamInterface<FrameCase> {};

// act must run first, because the other checks read the state it leaves. The frame passed to the
// callback is compared too, and stays null in rows that expect no call.
TEST_P(TtfraComboTest, Case) {
    const FrameCase& c = GetParam();
    FrameFixture f;
    EXPECT_EQ(c.act(f), c.answer);
    EXPECT_EQ(f.frame.cmb->currentIndex(), c.currentIndex);
    EXPECT_EQ(f.frame.selectedId(), c.selectedId);
    EXPECT_EQ(f.changes, c.changes);
    EXPECT_EQ(f.changed, c.changes ? &f.frame : nullptr);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, TtfraComboTest,
                         ::testing::Values(FrameCase{"selectMinusOneClears",
                                                     [](FrameFixture& f) {
                                                         // Chooses an entry first, so that there is a choice
                                                         // for -1 to clear. Neither call may reach the
                                                         // callback, hence 0 changes.
                                                         f.frame.SelectObject(20);
                                                         return f.frame.SelectObject(-1);
                                                     },
                                                     0, -1, -1, 0},
                                           FrameCase{"selectUnknownIdClears",
                                                     [](FrameFixture& f) {
                                                         f.frame.SelectObject(30);
                                                         // 25 lies between the ids 20 and 30, so this also
                                                         // shows that a near id is not taken. The answer 0
                                                         // means not found.
                                                         return f.frame.SelectObject(25);
                                                     },
                                                     0, -1, -1, 0},
                                           FrameCase{"selectObjectCallsNoCallback",
                                                     [](FrameFixture& f) { return f.frame.SelectObject(20); },
                                                     2, 1, 20, 0},
                                           FrameCase{"mousePickCallsBackOnce",
                                                     [](FrameFixture& f) {
                                                         f.clickItem(2);
                                                         return -99;
                                                     },
                                                     -99, 2, 30, 1},
                                           FrameCase{"keyPickCallsBackOnce",
                                                     [](FrameFixture& f) {
                                                         // Starts from index 0, so one Down lands on index 1,
                                                         // id 20. The expected single change comes from the
                                                         // key alone, as SelectObject() adds none.
                                                         f.frame.SelectObject(10);
                                                         f.frame.cmb->setFocus();
                                                         QTest::keyClick(f.frame.cmb, Qt::Key_Down);
                                                         return -99;
                                                     },
                                                     -99, 1, 20, 1},
                                           FrameCase{"clearForgetsTheChoice",
                                                     [](FrameFixture& f) {
                                                         // The same id is asked for before and after Clear().
                                                         // The second search answers 0 because the entries
                                                         // are gone, not just the choice.
                                                         f.frame.SelectObject(20);
                                                         f.frame.Clear();
                                                         return f.frame.SelectObject(20);
                                                     },
                                                     0, -1, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class ComboFrameTest : public Test::UiTest {};

TEST_F(ComboFrameTest, KeepsItsDesignedPlacesWhenResized) {
    TtfraCombo frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, Norvak::Test::WAIT_LIMIT_MS));
    EXPECT_EQ(frame.size(), QSize(155, 28));
    // The combo keeps 2 pixels free left and right and 3 above and below: 155 - 4 = 151 and 28 - 6
    // = 22.
    EXPECT_EQ(frame.cmb->geometry(), QRect(2, 3, 151, 22));
    EXPECT_EQ(frame.AddItem({"Run", 10, -1}), 0);
    EXPECT_EQ(frame.AddItem({"Bike", 20, -1}), 1);
    frame.SelectObject(20);
    EXPECT_EQ(frame.GetText(), "Bike");
    frame.resize(255, 40);
    // The margins stay and the combo takes up the growth: 255 - 4 = 251 and 40 - 6 = 34. The fill
    // panel keeps its height of 3 and sticks to the bottom edge, at 40 - 3 = 37.
    EXPECT_EQ(frame.cmb->geometry(), QRect(2, 3, 251, 34));
    EXPECT_EQ(frame.LMDPanelFill23->geometry(), QRect(0, 37, 255, 3));
}

TEST_F(ComboFrameTest, AFittingFrameIsAsWideAsItsLongestEntryUpToItsCap) {
    QWidget parent;
    parent.resize(600, 100);
    auto* frame = new TtfraCombo(&parent);
    // Fitting is switched on while the list is still empty, so the widths below must follow from
    // later changes to the entries.
    frame->fitEntries();
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, Norvak::Test::WAIT_LIMIT_MS));
    auto* box = dynamic_cast<Platform::ElidingComboBox*>(frame->cmb);
    ASSERT_NE(box, nullptr);
    // Short entries keep the designed width.
    frame->AddItem({"Run", 10, -1});
    EXPECT_EQ(frame->width(), TtfraCombo::WIDTH);
    EXPECT_EQ(frame->cmb->width(), TtfraCombo::WIDTH - 4);

    // Longer ones widen it until each shows whole, entered in any order.
    const QString names[] = {QStringLiteral("Undefined Activity"),
                             QStringLiteral("Cross-country skiing, classic"),
                             QStringLiteral("Mountain biking")};
    // The longest name comes second, so the shorter one after it must not shrink the frame again.
    // The names share id 20, which does no harm here because the loop below chooses by index.
    for (const QString& name : names)
        frame->AddItem({name, 20, -1});
    EXPECT_GT(frame->width(), TtfraCombo::WIDTH);
    EXPECT_LT(frame->width(), TtfraCombo::MAX_FIT_WIDTH);
    for (int i = 0; i < frame->cmb->count(); ++i) {
        frame->cmb->setCurrentIndex(i);
        EXPECT_TRUE(box->showsWholeText()) << frame->cmb->currentText().toStdString();
        EXPECT_TRUE(box->toolTip().isEmpty()) << frame->cmb->currentText().toStdString();
    }

    // A name past the cap is cut, with the whole name as the tip.
    const QString longest(51, QLatin1Char('W'));
    // Fifty-one wide letters need more room than the cap allows, whereas the names above had to
    // stay below it.
    frame->AddItem({longest, 30, -1});
    EXPECT_EQ(frame->width(), TtfraCombo::MAX_FIT_WIDTH);
    frame->SelectObject(30);
    EXPECT_FALSE(box->showsWholeText());
    EXPECT_EQ(box->toolTip(), longest);

    // Renamed short and emptied, it goes back to what it needs.
    frame->cmb->setItemText(frame->cmb->count() - 1, QStringLiteral("Walk"));
    // The rename went to the combo itself and not through the frame, so the frame has to notice
    // changes of the list on its own. The renamed entry is also the current one, so its tip must
    // go as well.
    EXPECT_LT(frame->width(), TtfraCombo::MAX_FIT_WIDTH);
    EXPECT_TRUE(box->toolTip().isEmpty());
    frame->Clear();
    EXPECT_EQ(frame->width(), TtfraCombo::WIDTH);
}

// The adapter bound to the frame's combo: the user's pick goes to the model,
// then the owner hears of it.
TEST_F(ComboFrameTest, AdapterPassesTheUsersPickToTheModelThenToItsOwner) {
    // The models are declared before the selection that points to them, and the frame before its
    // adapter. Locals are destroyed in reverse, so the adapter goes first and the models last.
    TValueModel<Entries> choices(Entries{{5, "Running"}, {6, "Cycling"}, {7, "Skiing"}});
    TValueModel<int> activity(6);
    TMutableValueSelectionModel<int> selection(&activity, &choices);
    FrameFixture f;
    GAZoltCombo adapter(f.frame.cmb, &selection);
    // The frame also had three entries before the adapter came, so it is the text below that
    // proves they were replaced.
    ASSERT_EQ(f.frame.cmb->count(), 3);
    EXPECT_EQ(f.frame.GetText(), "Cycling");
    // With the adapter the frame's id is the entry's place in the list: Cycling has id 6 in the
    // model but stands at index 1.
    EXPECT_EQ(f.frame.selectedId(), 1);

    std::vector<int> seenByOwner;
    QComboBox* ownerCombo = nullptr;
    adapter.setChangeCallback([&](QComboBox* combo) {
        ownerCombo = combo;
        // The model already holds the choice when the owner is told.
        seenByOwner.push_back(activity.get());
    });

    f.clickItem(2);
    EXPECT_EQ(activity.get(), 7);
    EXPECT_EQ(seenByOwner, std::vector<int>{7});
    EXPECT_EQ(ownerCombo, f.frame.cmb);
    // The frame's own callback still runs beside the adapter's; binding an adapter does not
    // replace it.
    EXPECT_EQ(f.changes, 1);

    // Picking the item already chosen still tells the owner.
    f.clickItem(2);
    EXPECT_EQ(seenByOwner, (std::vector<int>{7, 7}));

    // A change of the model is shown and tells nobody.
    activity.set(5);
    EXPECT_EQ(f.frame.GetText(), "Running");
    EXPECT_EQ(seenByOwner.size(), 2u);
    // Two mouse picks were made, so a count of 2 shows that setting the model did not reach the
    // frame's callback either.
    EXPECT_EQ(f.changes, 2);

    // New entries fill the combo again.
    choices.set(Entries{{5, "Running"}, {8, "Rowing"}});
    // Id 5 is in the old and the new list, so Running stays chosen while the entries around it
    // change.
    ASSERT_EQ(f.frame.cmb->count(), 2);
    EXPECT_EQ(f.frame.cmb->itemText(1), "Rowing");
    EXPECT_EQ(f.frame.GetText(), "Running");
}

TEST_F(ComboFrameTest, AModelWithoutEntriesGivesAnEmptyCombo) {
    TValueModel<Entries> choices{Entries{}};
    TValueModel<int> activity(6);
    TMutableValueSelectionModel<int> selection(&activity, &choices);
    TtfraCombo frame;
    // An entry added by hand must vanish when the adapter fills the combo, even though it has
    // nothing to put in its place.
    frame.AddItem({"left over", 3, -1});
    GAZoltCombo adapter(frame.cmb, &selection);
    EXPECT_EQ(frame.cmb->count(), 0);
    EXPECT_EQ(frame.selectedId(), -1);
    EXPECT_EQ(frame.GetText(), "");
}

// ---- language combo ----

class LanguageComboTest : public Test::UiTest {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart. The folder is emptied
        // first in case an earlier run left one of the same name.
        dir = fs::temp_directory_path() / ("zolt-languagecombo-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "lang");
        // A language file holds a number, a tab and the text on each line. The temporary stream
        // closes at the end of the statement, so the file is complete before a test reads it.
        std::ofstream(dir / "lang" / "de_DE.txt") << "1913\tNeuer Benutzer\n";
        std::ofstream(dir / "lang" / "fr.txt") << "1913\tNouvel utilisateur\n";
        settingsFile = QString::fromStdString((dir / "kelvadozolt.ini").string());
        SwToolkit::StringManager::resetLanguage();
    }
    void TearDown() override {
        SwToolkit::StringManager::resetLanguage();
        fs::remove_all(dir);
    }

    // Takes the system locale as an argument, so the results do not depend on the machine's own
    // language.
    Platform::LanguageChoice choice(const QString& system) const {
        return Platform::LanguageChoice(QString::fromStdString(dir.string()), settingsFile, QLocale(system));
    }
    // Gives an empty string when no language has been stored.
    QString stored() const {
        return QSettings(settingsFile, QSettings::IniFormat).value("Settings/Language").toString();
    }
    void remember(const QString& locale) const {
        // The temporary QSettings writes its change when it is destroyed, at the end of this
        // statement.
        QSettings(settingsFile, QSettings::IniFormat).setValue("Settings/Language", locale);
    }

    fs::path dir;
    QString settingsFile;
};

// English needs no file, so it is offered even though the folder is gone and the system language
// is German.
TEST_F(LanguageComboTest, WithoutLanguageFilesShowsEnglishAlone) {
    fs::remove_all(dir / "lang");
    TtfraLanguageCombo frame;
    GAZoltLanguageCombo adapter(&frame, choice("de_DE"));
    ASSERT_EQ(frame.cmb->count(), 1);
    EXPECT_EQ(frame.GetText(), "English");
    EXPECT_EQ(frame.languages(), std::vector<QString>{"en"});
}

struct ShownCase {
    const char* name;
    const char* remembered;
    const char* system;
    const char* shown;
};

class LanguageComboShownTest : public LanguageComboTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(LanguageComboShownTest, ShowsTheFirstLanguageThatHasAFile) {
    const ShownCase& c = GetParam();
    // The language has to be stored before the adapter is built, as the list is checked right
    // after that without a further call.
    remember(c.remembered);
    TtfraLanguageCombo frame;
    GAZoltLanguageCombo adapter(&frame, choice(c.system));
    // English and the two files from SetUp make three entries, whichever of them is shown.
    ASSERT_EQ(frame.cmb->count(), 3);
    EXPECT_EQ(frame.GetText(), QString::fromUtf8(c.shown));
}

// The stored language comes first, then the system's, then English. With it stored but no such
// file, de_DE finds its own file, fr_BE settles for fr.txt, and es_ES matches neither file and
// ends at English.
INSTANTIATE_TEST_SUITE_P(EdgeCases, LanguageComboShownTest,
                         ::testing::Values(ShownCase{"remembered", "fr", "de_DE", "français"},
                                           ShownCase{"goneUserLanguage", "it", "de_DE", "Deutsch"},
                                           ShownCase{"gonePrimaryLanguage", "it", "fr_BE", "français"},
                                           ShownCase{"goneEnglish", "it", "es_ES", "English"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanguageComboTest, AChoiceLoadsTheLanguageAndRemembersIt) {
    TtfraLanguageCombo frame;
    GAZoltLanguageCombo adapter(&frame, choice("es_ES"));
    // The owner's change handler calls the adapter, as the settings frame does.
    int switched = 0;
    // Counts just the calls that really switched, so the failed choice further down leaves the
    // number at 1.
    frame.setChangeCallback([&](TtfraCombo*) { switched += adapter.languageChanged() ? 1 : 0; });
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, Norvak::Test::WAIT_LIMIT_MS));
    EXPECT_EQ(frame.GetText(), "English");

    frame.cmb->setFocus();
    // The list runs English, Deutsch, français, so each Down moves on by one language.
    QTest::keyClick(frame.cmb, Qt::Key_Down);
    EXPECT_EQ(frame.GetText(), "Deutsch");
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(SwToolkit::StringManager::getString(1913), "Neuer Benutzer");
    EXPECT_EQ(stored(), "de_DE");

    // A file gone meanwhile: nothing loads, the stored choice stays.
    fs::remove(dir / "lang" / "fr.txt");
    QTest::keyClick(frame.cmb, Qt::Key_Down);
    // The combo shows the new pick although its file could not be loaded; the strings and the
    // stored choice remain German.
    EXPECT_EQ(frame.GetText(), QString::fromUtf8("français"));
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(SwToolkit::StringManager::getString(1913), "Neuer Benutzer");
    EXPECT_EQ(stored(), "de_DE");
}

TEST_F(LanguageComboTest, WithoutTheSwitchAChoiceOnlyFillsTheListAgain) {
    TtfraLanguageCombo frame;
    // The last argument turns switching off, so languageChanged() answers false and neither loads
    // nor stores a language.
    GAZoltLanguageCombo adapter(&frame, choice("es_ES"), false);
    frame.setChangeCallback([&](TtfraCombo*) { EXPECT_FALSE(adapter.languageChanged()); });
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, Norvak::Test::WAIT_LIMIT_MS));
    // Removing a file after the list was filled makes the refill visible: the count drops from 3
    // to 2. It would stay at 3 if the callback did not run.
    fs::remove(dir / "lang" / "fr.txt");
    frame.cmb->setFocus();
    QTest::keyClick(frame.cmb, Qt::Key_Down);
    EXPECT_EQ(frame.cmb->count(), 2);
    // The pick itself is lost in the refill: nothing is stored and es_ES has no file, so English
    // is shown again.
    EXPECT_EQ(frame.GetText(), "English");
    EXPECT_EQ(SwToolkit::StringManager::getString(1913), "New User");
    EXPECT_EQ(stored(), "");
}

TEST_F(LanguageComboTest, RendersForALookAtIt) {
    TtfraLanguageCombo frame;
    GAZoltLanguageCombo adapter(&frame, choice("de_DE"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, Norvak::Test::WAIT_LIMIT_MS));
    const QImage image = frame.grab().toImage();
    // grab() returns device pixels, so the designed size is scaled by the picture's ratio.
    EXPECT_EQ(image.size(), QSize(155, 28) * image.devicePixelRatio());
    // Without this variable the test checks the size alone; with it, the picture is also written
    // to that folder for a person to view.
    if (const QByteArray out = qgetenv("ZOLT_RENDER_DIR"); !out.isEmpty())
        image.save(QString::fromLocal8Bit(out) + "/languagecombo.png");
}

} // namespace
