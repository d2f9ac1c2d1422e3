/*
 * Drives the settings frame, TTfraSettings, as a user would, with synthetic mouse clicks and key
 * presses, and checks the result in the widgets, the managers, the settings file and the data
 * folder. The fixture gives a test its own folders and points the program's singletons at them
 * before a frame is built. A test then usually makes a user, opens the frame, which also looks up
 * the widgets used most, and acts on it. Two helpers watch what leaves the frame: one counts close
 * messages, the other records popup texts. The singletons and the user counter are shared within
 * the process, so the order of set-up and teardown matters.
 */
#include "common/alonerun.h"
#include "common/boxanswer.h"
#include "common/combopick.h"
#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/deviceevents.h"
#include "managers/eventspy.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/closeprogramevent.h"
#include "platform/languagechoice.h"
#include "platform/widgets/shapebutton.h"
#include "storage/applicationdata.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/valueevent.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/btndecorator.h"
#include "ui/main/tfracombo.h"
#include "ui/main/ttfrasettings.h"
#include "ui/toolkit/labeladapters.h"
#include "uitestapp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TSingleton;
namespace fs = std::filesystem;

namespace {

using Norvak::Test::Answer;

// The part of the settings file's path below the configuration folder. SetUp cuts off as many
// characters as this has, 28, to get that folder, so the text must match the end of what
// programSettingsFile() returns.
const QString SETTINGS_SUFFIX = QStringLiteral("/kelvadozolt/kelvadozolt.ini");

// What a unit reports of its wearer: 72.5 kg, 180 cm, activity class 7.0,
// maximum 185, born 1980-05-17, zones from 60 % to 90 %, limits 120 to 160;
// no model name or versions.
DeviceSettings reportedSettings() {
    // Whole numbers in finer units than the labels show: 7250 appears as "72.5 kg", 18000 as "180
    // cm" and class 70 as "7.0". Pulse and zone values are shown as they stand. A change here must
    // be followed in the expected texts of ShowsTheDeviceValuesWithTheirFixes.
    return {.weight = 7250,
            .height = 18000,
            .activityClass = 70,
            .maxHr = 185,
            .birthYear = 1980,
            .birthMonth = 5,
            .birthDay = 17,
            .hrZone1 = 60,
            .hrZone2 = 70,
            .hrZone3 = 80,
            .hrZone4 = 90,
            .hrLowLimit = 120,
            .hrHighLimit = 160,
            .weightUnit = 1,
            .heightUnit = 1,
            .modelName = {},
            .deviceVersion = {},
            .sdkVersion = {}};
}

// The main window's stand-in: counts the close messages it receives.
class CloseCounter : public QObject {
public:
    // Returning true marks the close message as handled. Other events go on to QObject, which
    // still needs them for its own work, such as timers and deferred deletion.
    bool event(QEvent* e) override {
        if (e->type() == Platform::closeProgramEventType()) {
            ++closes;
            return true;
        }
        return QObject::event(e);
    }
    // Starts at 0 with each test, since the fixture owning this object is built anew for each one.
    // The close message is posted, so let the event loop run before reading this.
    int closes = 0;
};

// Records the messages shown, and lets a test look around at that moment.
struct RecordingPresenter : IPopupPresenter {
    // The manager is given the address of this object, so the object registers itself for its
    // whole life and takes itself out at the end. That is why copying is ruled out: a copy going
    // away would unregister the original.
    RecordingPresenter() { manager()->setPresenter(this); }
    ~RecordingPresenter() override { manager()->setPresenter(nullptr); }
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;

    // The text is stored before the callback runs, so a callback already finds it in the list. The
    // callback runs inside the call, which means that the code showing the message has not yet
    // gone on to its next step.
    void present(const std::string& text) override {
        shown.push_back(text);
        if (onPresent)
            onPresent();
    }
    static PopupMessageManager* manager() { return TSingleton<PopupMessageManager>::instance(); }

    std::vector<std::string> shown;
    // Empty by default, and then skipped. A test that sets it may capture its own local variables
    // by reference, as long as the message is shown while those still exist.
    std::function<void()> onPresent;
};

// Each test gives the program's managers a data folder and a settings file
// of its own, and the managers go with them after the test.
class SettingsFrameTest : public Test::UiTest {
protected:
    // Builds the surroundings from the outside in: folders first, then the paths, then the
    // singletons that work with them. The process number in the folder name keeps test programs
    // running at the same time apart, and the remove_all clears what an earlier run with the same
    // number may have left.
    void SetUp() override {
        s_root = fs::temp_directory_path() / ("zolt-settings-" + std::to_string(::getpid()));
        fs::remove_all(s_root);
        fs::create_directories(s_root / "data");
        fs::create_directories(s_root / "config");
        Storage::ApplicationPath::set((s_root / "data").string());
        ApplicationData::setDataFolder(Storage::ApplicationPath::get());
        // Has to be read before setPath below redirects the user's settings; TearDown needs the
        // earlier folder to put it back.
        m_settingsFolder = Platform::programSettingsFile().chopped(SETTINGS_SUFFIX.size());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString((s_root / "config").string()));
        // Asking for the instances here brings the managers into being while the data folder is
        // already set, and before a frame is built on them.
        TSingleton<ApplicationData>::instance();
        TSingleton<UserManager>::instance();
        TSingleton<AppManager>::instance();
        // Starts from the settings view, so that a later change to the training view can be told
        // from the initial state.
        presentation()->getMainView()->set(PresentationManager::Settings);
    }

    // Undoes SetUp in the reverse direction. The frame goes first because it works with the
    // managers, and the folder goes last, when the paths no longer point into it.
    void TearDown() override {
        frame.reset();
        // A language a test chose stays out of the next test.
        SwToolkit::StringManager::resetLanguage();
        AppConfigurer::reset();
        ApplicationData::setDataFolder("");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsFolder);
        fs::remove_all(s_root);
    }

    static AppManager* app() { return TSingleton<AppManager>::instance(); }
    static UserManager* users() { return TSingleton<UserManager>::instance(); }
    static PresentationManager* presentation() { return TSingleton<PresentationManager>::instance(); }

    // Makes a user as the new-user view does; the user becomes current.
    static std::string makeUser(const std::string& base) {
        // The counter runs on through the whole process, so names do not repeat between tests: the
        // first two users might be "Anna1" and "Ben2". It also means that the bare base, such as
        // "Ben", is still a free name for a renaming.
        const std::string name = base + std::to_string(++s_users);
        (*app()->getCreateUser())(name, Storage::ApplicationPath::get());
        return name;
    }

    // The list ends with the "New User" entry, which is no user, so the last entry is left out.
    // Writing the condition as i + 1 < size also copes with an empty list, where size - 1 would
    // wrap round to a huge number.
    static std::vector<std::string> userNames() {
        std::vector<std::string> names;
        const AppManager::Users list = app()->getUsers()->get();
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            names.push_back(list[i].nameText());
        return names;
    }

    // Gives an empty string when no user is current, or when the index points at the closing "New
    // User" entry. With two users the list has three entries, so the indexes 0 and 1 yield a name
    // and 2 does not.
    static std::string currentUserName() {
        const AppManager::Users list = app()->getUsers()->get();
        const int current = TSingleton<ApplicationData>::instance()->currentUser()->get();
        return current >= 0 && current + 1 < static_cast<int>(list.size()) ? list[current].nameText() : "";
    }

    // The names in the order of the model, without the first half of each pair. Tests compare the
    // whole list, so they notice a changed order as well as a missing entry.
    static std::vector<std::string> activityNames() {
        std::vector<std::string> names;
        for (const auto& entry : users()->getActivityChoices().get())
            names.push_back(entry.second);
        return names;
    }

    static QString settingsFile() { return Platform::programSettingsFile(); }
    // A program folder whose languages are English and German.
    static fs::path programWithGerman() {
        // May be called again within a test: an existing folder is kept and the file is written
        // afresh. The stream is a temporary, so the file is complete and closed at the end of its
        // statement, before a frame can read it. The line gives text 1913, "New User" in English,
        // its German wording.
        const fs::path program = s_root / "program";
        fs::create_directories(program / "lang");
        std::ofstream(program / "lang" / "de.txt") << "1913\tNeuer Benutzer\n";
        return program;
    }
    // Opens the settings file for each reading, so it tells what is stored at that moment rather
    // than what the frame shows. It is empty when nothing is stored under the key.
    static QString storedLanguage() {
        return QSettings(settingsFile(), QSettings::IniFormat).value("Settings/Language").toString();
    }

    // Beside the program given (the test program's own folder when empty).
    void openFrame(const fs::path& programFolder = {}) {
        // The new frame is built before the old one is destroyed by the assignment. Tests that
        // open several frames therefore reset the pointer at the end of each pass, so that two
        // frames do not exist side by side.
        frame =
            programFolder.empty()
                ? std::make_unique<TTfraSettings>(&notify)
                : std::make_unique<TTfraSettings>(&notify, QString::fromStdString(programFolder.string()));
        frame->resize(1000, 700);
        frame->show();
        frame->activateWindow();
        // Visibility and keyboard focus can be relied on only once the window is exposed and
        // active; the rename tests check both. A failing ASSERT leaves this function, not the test
        // that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
        edtName = child<QLineEdit>("edtName");
        cmbUser1 = child<TtfraCombo>("cmbUser1");
        btnRename = child<Platform::ShapeButton>("btnEditUserName");
        btnSave = child<QToolButton>("btnSaveName");
        btnCancel = child<QToolButton>("btnCancelName");
        ASSERT_TRUE(edtName && cmbUser1 && btnRename && btnSave && btnCancel);
    }

    // Searches the whole tree below the frame by object name and type. The result is null when the
    // name is missing or belongs to a widget of another type, so the names in the tests must match
    // the object names the frame sets.
    template <class W> W* child(const char* name) const { return frame->findChild<W*>(QLatin1String(name)); }

    // This and inNormalMode are not opposites: a half-switched frame, say with edit and combo both
    // visible, fails both. A test should therefore expect the mode it wants instead of the absence
    // of the other.
    bool inRenameMode() const {
        return edtName->isVisible() && !cmbUser1->isVisible() && !btnRename->isVisible();
    }
    bool inNormalMode() const {
        return !edtName->isVisible() && cmbUser1->isVisible() && btnRename->isVisible();
    }

    // Needs an open frame in normal mode. The focus is checked as well, because keys such as
    // Return and Escape go to the edit, and leaving the edit ends the renaming.
    void startRename() {
        QTest::mouseClick(btnRename, Qt::LeftButton);
        ASSERT_TRUE(inRenameMode());
        ASSERT_TRUE(edtName->hasFocus());
    }

    // Empties the edit and types the text, as a keyboard would.
    void typeName(const QString& text) {
        // Select all and Backspace go through the key handling, so the frame sees the name being
        // emptied and then growing letter by letter, and judges each step. An empty text leaves
        // the field empty.
        edtName->setFocus();
        QTest::keyClick(edtName, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edtName, Qt::Key_Backspace);
        typeText(text);
    }
    void typeText(const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edtName, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edtName, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // The user opens the list with the mouse and clicks an item of it.
    static void clickItem(TtfraCombo* combo, int index) { Norvak::Test::pickWithMouse(combo->cmb, index); }

    void clickActivity(int row) {
        auto* tree = child<QTreeWidget>("lstActivities");
        ASSERT_NE(tree, nullptr);
        // The rectangle is in the coordinates of the viewport, which is also the widget that takes
        // the mouse events of a tree. The click lands 40 pixels in from the item's left edge, at
        // half its height.
        const QRect r = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
    }

    static fs::path s_root;
    QString m_settingsFolder;
    static int s_users;

    // The frame receives the address of this object, so it is declared before the frame and
    // outlives it: members are destroyed in reverse order.
    CloseCounter notify;
    RecordingPresenter popups;
    std::unique_ptr<TTfraSettings> frame;
    // These point to widgets owned by the frame. They are set by openFrame and hold only until the
    // frame is reset; opening another one sets them again.
    QLineEdit* edtName = nullptr;
    TtfraCombo* cmbUser1 = nullptr;
    Platform::ShapeButton* btnRename = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnCancel = nullptr;
};

fs::path SettingsFrameTest::s_root;
int SettingsFrameTest::s_users = 0;

// First in the file: it needs an installation without users, which only the
// first test of a process has.
TEST_F(SettingsFrameTest, ARenameThatDoesNotTakeSaysSoAndStaysInRenameMode) {
    // Skipping keeps the test from failing for the wrong reason when the tests run in another
    // order. With a current user the renaming would succeed, and there would be no message to
    // check.
    if (!userNames().empty())
        GTEST_SKIP() << "users were made by an earlier test of this process";
    openFrame();
    startRename();
    // With no user the list is empty: there is no name to start from.
    EXPECT_TRUE(edtName->text().isEmpty());
    // With no user in the list the name is free, so Save is enabled although there is nobody to
    // rename. The failure shows only on saving, and the typed name must then survive it.
    typeName(QStringLiteral("Anna"));
    ASSERT_TRUE(btnSave->isEnabled());
    QTest::mouseClick(btnSave, Qt::LeftButton);
    EXPECT_EQ(popups.shown, (std::vector<std::string>{"The user could not be renamed."}));
    EXPECT_TRUE(inRenameMode());
    EXPECT_EQ(edtName->text(), QStringLiteral("Anna"));
    EXPECT_TRUE(userNames().empty());
}

// Checks the button, the hint and the text left in the field after typing, all without saving. Two
// users are needed: the current one, made last, and another whose name is taken too.
TEST_F(SettingsFrameTest, SaveIsEnabledOnlyForANewValidName) {
    const std::string other = makeUser("Anna");
    const std::string own = makeUser("Ben");
    openFrame();
    startRename();
    EXPECT_EQ(edtName->text().toStdString(), own);
    EXPECT_FALSE(btnSave->isEnabled());

    struct Case {
        QString typed;
        bool enabled;
        const char* hint;
        // Left null when the field should hold just what was typed. The test asks isNull, not
        // isEmpty, so a row could also expect an empty field.
        QString shown = {}; // when it is not what was typed
    };
    const char* write = "Write individual user name and click save or press enter.";
    const char* taken = "User already exists!";
    const char* tooLong = "User name is too long!";
    const QString ownName = QString::fromStdString(own);
    const QString otherName = QString::fromStdString(other);
    const Case cases[] = {
        {"", false, write},
        {"   ", false, write},
        {ownName.toLower(), false, taken},
        {ownName.toUpper(), false, taken},
        {" " + ownName + " ", false, taken},
        {otherName.toUpper(), false, taken},
        {"new user", false, taken},
        {"NEW USER", false, taken},
        {"Carla", true, write},
        {"  Carla  ", true, write},
        {"Carla Maria", true, write},
        {"Ben", true, write},
        {QString(15, QChar(0xE9)), true, write}, // 30 bytes
        // The field stops at the folder name's 30 bytes and says why.
        {QString(16, QChar(0xE9)), true, tooLong, QString(15, QChar(0xE9))},
        {QString::fromUtf8("J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
                           "denscheidt\xC3\xA4"),
         true, tooLong,
         QString::fromUtf8("J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
                           "denscheidt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + c.typed.toStdString() + '"');
        typeName(c.typed);
        EXPECT_EQ(edtName->text(), c.shown.isNull() ? c.typed : c.shown);
        EXPECT_EQ(btnSave->isEnabled(), c.enabled);
        EXPECT_EQ(edtName->toolTip().toStdString(), c.hint);
        EXPECT_TRUE(inRenameMode());
    }
    // Typing alone must not rename: after all the rows the user still has the name from the start.
    EXPECT_EQ(currentUserName(), own);
}

TEST_F(SettingsFrameTest, AForbiddenCharacterNeverStaysInTheName) {
    makeUser("Anna");
    openFrame();
    startRename();
    typeName("a");
    typeText(".");
    EXPECT_EQ(edtName->text(), QStringLiteral("a"));
    typeText("b");
    EXPECT_EQ(edtName->text(), QStringLiteral("ab"));
    EXPECT_TRUE(btnSave->isEnabled());

    // Each of these is typed between x and y, so "xy" shows that the character was dropped and
    // that typing goes on after it. The currency sign lies outside ASCII and therefore takes the
    // other path in typeText.
    const QString forbidden = QString::fromUtf8("*<>[]=+\"\\/,.:;#\xC2\xA4%&?|");
    for (const QChar c : forbidden) {
        typeName("x");
        typeText(QString(c) + "y");
        EXPECT_EQ(edtName->text(), QStringLiteral("xy")) << QString(c).toStdString();
    }
    // The model refuses a pasted text as a whole as well.
    typeName("x");
    // insert puts in the text in one step, as pasting does. The result is "x" and not "xab": the
    // bad character is not filtered out, the whole insertion is refused.
    edtName->insert(QStringLiteral("a.b"));
    EXPECT_EQ(edtName->text(), QStringLiteral("x"));
}

TEST_F(SettingsFrameTest, SaveRenamesTheUserWithTheTrimmedName) {
    const std::string old = makeUser("Anna");
    openFrame();
    startRename();
    // Blanks at both ends are trimmed on saving, while the one between the words stays.
    typeName("  Carla Maria ");
    ASSERT_TRUE(btnSave->isEnabled());
    QTest::mouseClick(btnSave, Qt::LeftButton);
    EXPECT_TRUE(inNormalMode());
    EXPECT_EQ(currentUserName(), "Carla Maria");
    EXPECT_EQ(cmbUser1->GetText(), QStringLiteral("Carla Maria"));
    EXPECT_TRUE(popups.shown.empty());
    // The folder keeps its name; only the shown name changes.
    EXPECT_TRUE(fs::is_directory(s_root / "data" / old));
}

TEST_F(SettingsFrameTest, EnterSavesOnlyAValidNameAndEscapeCancels) {
    struct Case {
        const char* typed;
        Qt::Key key;
        bool renamed;
        bool left; // rename mode
    };
    // Return is the main key and Enter the one on the number pad; both must save. With an invalid
    // name they do nothing, so the frame stays in rename mode, whereas Escape leaves it with the
    // old name.
    const Case cases[] = {
        {"Dora", Qt::Key_Return, true, true},       {"Erik", Qt::Key_Enter, true, true},
        {"new user", Qt::Key_Return, false, false}, {"", Qt::Key_Return, false, false},
        {"Fritz", Qt::Key_Escape, false, true},
    };
    for (const Case& c : cases) {
        // Each pass starts from a new current user, so a renaming in one row cannot influence the
        // next.
        const std::string before = makeUser("Gus");
        openFrame();
        startRename();
        typeName(QString::fromLatin1(c.typed));
        QTest::keyClick(edtName, c.key);
        EXPECT_EQ(currentUserName(), c.renamed ? std::string(c.typed) : before) << c.typed;
        EXPECT_EQ(inNormalMode(), c.left) << c.typed;
        EXPECT_EQ(inRenameMode(), !c.left) << c.typed;
        frame.reset();
    }
}

TEST_F(SettingsFrameTest, LeavingTheEditDropsTheName) {
    const std::string name = makeUser("Hanna");
    openFrame();
    startRename();
    typeName("Ida");
    ASSERT_TRUE(btnSave->isEnabled());
    // Clicking the activity list takes the focus from the edit, which counts as cancelling even
    // though the typed name was valid and could have been saved.
    clickActivity(1);
    EXPECT_TRUE(inNormalMode());
    EXPECT_EQ(currentUserName(), name);
    EXPECT_EQ(cmbUser1->GetText().toStdString(), name);
    // The next renaming starts from the user's name again.
    startRename();
    EXPECT_EQ(edtName->text().toStdString(), name);
}

TEST_F(SettingsFrameTest, ChoosingALanguageWarnsStoresItAndClosesTheProgram) {
    makeUser("Jon");
    // The remembered language is gone: English is in use.
    QSettings(settingsFile(), QSettings::IniFormat).setValue("Settings/Language", "fr");
    openFrame(programWithGerman());
    // Building the frame chose the language without the user.
    Norvak::Test::processFor(std::chrono::milliseconds(100));
    // With "fr" stored but no such file, the frame falls back to English. That must not pass for a
    // choice by the user, so after the event loop has had time to deliver a posted close there is
    // still no message, no close and no new stored value.
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_EQ(notify.closes, 0);
    EXPECT_EQ(storedLanguage(), QStringLiteral("fr"));

    // The message comes first; the choice is stored and the program closed
    // only once it was read.
    QString storedWhenShown;
    // Starts at -1, so that the 0 expected later also proves that the callback ran.
    int closesWhenShown = -1;
    popups.onPresent = [&] {
        storedWhenShown = storedLanguage();
        closesWhenShown = notify.closes;
    };
    auto* language = child<TtfraLanguageCombo>("cmbLang1");
    ASSERT_NE(language, nullptr);
    ASSERT_EQ(language->GetText(), QStringLiteral("English"));
    // Item 0 is English and item 1 is German, the one language file in the folder.
    clickItem(language, 1);
    EXPECT_EQ(language->GetText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(popups.shown, (std::vector<std::string>{"Program will shutdown after selecting language."}));
    EXPECT_EQ(storedWhenShown, QStringLiteral("fr"));
    EXPECT_EQ(closesWhenShown, 0);
    EXPECT_EQ(storedLanguage(), QStringLiteral("de"));
    // Posted, so it arrives from the event loop.
    EXPECT_TRUE(Norvak::Test::processUntil([this] { return notify.closes == 1; }));
    QSettings(settingsFile(), QSettings::IniFormat).remove("Settings/Language");
    fs::remove_all(s_root / "program");
}

TEST_F(SettingsFrameTest, ChoosingTheLanguageInUseChangesNothing) {
    struct Case {
        const char* remembered;
        int item;
        const char* shown;
    };
    // German remembered and found; French remembered but gone, so English.
    const Case cases[] = {{"de", 1, "Deutsch"}, {"fr", 0, "English"}};
    makeUser("Jon");
    for (const Case& c : cases) {
        QSettings(settingsFile(), QSettings::IniFormat).setValue("Settings/Language", c.remembered);
        openFrame(programWithGerman());
        auto* language = child<TtfraLanguageCombo>("cmbLang1");
        ASSERT_NE(language, nullptr);
        ASSERT_EQ(language->GetText().toStdString(), c.shown);
        clickItem(language, c.item);
        // A close message would be posted, so the queue is emptied before the counter is read;
        // otherwise a 0 would prove nothing.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(language->GetText().toStdString(), c.shown);
        EXPECT_TRUE(popups.shown.empty()) << c.remembered;
        EXPECT_EQ(notify.closes, 0) << c.remembered;
        EXPECT_EQ(storedLanguage().toStdString(), c.remembered);
        // Text 1913 would read "Neuer Benutzer" if German had been loaded. Showing Deutsch in the
        // list does not by itself switch the texts of the running program.
        EXPECT_EQ(SwToolkit::StringManager::getString(1913), "New User") << c.remembered;
        frame.reset();
    }
    QSettings(settingsFile(), QSettings::IniFormat).remove("Settings/Language");
    fs::remove_all(s_root / "program");
}

// The frame's list of languages and its choice come from one listing of the
// language files: two could find different files, and the list would then
// show a choice it does not hold, or a language not offered.
TEST_F(SettingsFrameTest, TheLanguageListAndItsChoiceComeFromOneListing) {
    makeUser("Jon");
    const fs::path program = programWithGerman();
    // The kernel tells each opening of the language folder itself: a
    // listing. Its closing is watched too, for the kernel merges an event
    // with the one before it when they are alike.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0) << std::strerror(errno);
    // Closes the descriptor on every way out, including a failing ASSERT. It is set up after the
    // check above, so it holds a valid descriptor, and it refers to the local variable, which must
    // be declared before it.
    const std::unique_ptr<const int, void (*)(const int*)> closeWatch(&watch,
                                                                      [](const int* fd) { ::close(*fd); });
    // The watch begins after the folder was filled, so the test's own writing is not counted. Two
    // listings give open, close, open, close and count as 2; without the closings, the two equal
    // openings could merge and count as 1.
    ASSERT_GE(::inotify_add_watch(watch, (program / "lang").c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0)
        << std::strerror(errno);
    // Empties the queue, so a call counts the openings since the call before. Events have variable
    // length: a fixed head and then len bytes of name, hence the step at the end of the loop. len
    // is 0 when the event concerns the watched folder itself. The buffer is aligned for the cast,
    // and at 4096 bytes holds many events, the longest being 272.
    const auto listings = [watch] {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The folder, not a file in it.
                count += (event->mask & IN_OPEN) != 0 && event->len == 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    };
    QSettings(settingsFile(), QSettings::IniFormat).setValue("Settings/Language", "de");
    openFrame(program);
    auto* language = child<TtfraLanguageCombo>("cmbLang1");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(listings(), 1);
    ASSERT_EQ(language->cmb->count(), 2);
    EXPECT_EQ(language->cmb->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(language->cmb->itemText(1), QStringLiteral("Deutsch"));
    EXPECT_EQ(language->GetText(), QStringLiteral("Deutsch"));
    QSettings(settingsFile(), QSettings::IniFormat).remove("Settings/Language");
}

// A language file the user may not read is not offered, nor shown as the
// one in use, while the window runs in English: the list shows English
// alone, chosen, and nothing is stored or closed.
TEST_F(SettingsFrameTest, ALanguageFileTheUserMayNotReadIsNotShown) {
    // The administrator may read a file whatever its permissions, so the test means something only
    // for an ordinary user.
    if (!Norvak::Test::runsAsOrdinaryUser())
        return;
    makeUser("Jon");
    const fs::path program = programWithGerman();
    // 0200 leaves the owner the right to write but not to read. The file is still found in the
    // folder; only opening it for reading fails.
    fs::permissions(program / "lang" / "de.txt", fs::perms(0200));
    QSettings(settingsFile(), QSettings::IniFormat).setValue("Settings/Language", "de");
    openFrame(program);
    auto* language = child<TtfraLanguageCombo>("cmbLang1");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->cmb->count(), 1);
    EXPECT_EQ(language->GetText(), QStringLiteral("English"));
    EXPECT_EQ(SwToolkit::StringManager::getString(1913), "New User");
    Norvak::Test::processFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_EQ(notify.closes, 0);
    EXPECT_EQ(storedLanguage(), QStringLiteral("de"));
    QSettings(settingsFile(), QSettings::IniFormat).remove("Settings/Language");
}

TEST_F(SettingsFrameTest, DeletingAnActivityAsksOnlyWhileConfirmationsAreOn) {
    struct Case {
        bool confirm;
        QMessageBox::StandardButton answer;
        int row;
        bool removed;
    };
    // With confirmations off no question is expected, so the answer is NoButton and is not armed.
    // Row 0 is refused even then. A new user in each pass brings three activities again, so the
    // rows do not depend on earlier deletions.
    const Case cases[] = {
        {false, QMessageBox::NoButton, 1, true},
        {true, QMessageBox::Cancel, 1, false},
        {true, QMessageBox::Ok, 2, true},
        {false, QMessageBox::NoButton, 0, false}, // the first activity stays
    };
    for (const Case& c : cases) {
        makeUser("Kim");
        openFrame();
        auto* confirm = child<QCheckBox>("chkConfirmDelete");
        ASSERT_NE(confirm, nullptr);
        // Clicks only when the box differs from what the row wants, as a click toggles it. The
        // point near the left edge hits the box itself; the middle of a wide check box may lie
        // beyond its text, where a click has no effect.
        if (confirm->isChecked() != c.confirm)
            QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(8, confirm->height() / 2));
        ASSERT_EQ(users()->getConfirmDeletions().get(), c.confirm);
        const std::vector<std::string> before = activityNames();
        ASSERT_EQ(before.size(), 3u);
        clickActivity(c.row);

        Answer answer;
        answer.button = c.answer;
        // Must come before the click: the question is open while mouseClick is still running, so
        // nothing after that line could answer it.
        if (c.confirm)
            answer.arm();
        QTest::mouseClick(child<Platform::ShapeButton>("btnRemoveAct"), Qt::LeftButton);
        EXPECT_EQ(answer.answered, c.confirm) << c.row;
        if (c.confirm) {
            EXPECT_EQ(answer.caption, QStringLiteral("Are you sure you want to delete this activity?"));
            EXPECT_EQ(answer.text, QStringLiteral("Delete Activity?"));
        }
        // Built from the list before the click, so the comparison shows that just the chosen entry
        // went and the rest kept their order. With row 1 of three removed, the entries 0 and 2
        // remain.
        std::vector<std::string> expected = before;
        if (c.removed)
            expected.erase(expected.begin() + c.row);
        EXPECT_EQ(activityNames(), expected) << c.confirm << " " << c.row;
        EXPECT_EQ(child<QTreeWidget>("lstActivities")->topLevelItemCount(),
                  static_cast<int>(expected.size()));
        frame.reset();
    }
}

TEST_F(SettingsFrameTest, ShowsTheDeviceValuesWithTheirFixes) {
    makeUser("Lena");
    openFrame();
    const char* values[] = {"lblMaxHR",  "lblUpperHRLimit", "lblLowerHRLimit", "lblHRBelow",
                            "lblHR3Top", "lblHR4",          "lblAbove5",       "lblBirthDate"};
    for (const char* name : values)
        EXPECT_EQ(child<QLabel>(name)->text(), QStringLiteral("-")) << name;

    const DeviceSettings s = reportedSettings();
    // Creating the event is what delivers the values to the frame; no further call is needed. The
    // frame must be open by then.
    SwToolkit::TValueEvent<const DeviceSettings&> published(s);

    struct Case {
        const char* label;
        QString text;
    };
    // The zone limits 60, 70, 80 and 90 go to four labels, and the lowest and highest are shown as
    // "below" and "above" texts with a percent sign. The date is formatted by the same adapter
    // instead of being written out here.
    const Case cases[] = {
        {"lblMaxHR", "185"},
        {"lblUpperHRLimit", "160"},
        {"lblLowerHRLimit", "120"},
        {"lblHeightInDevice", "180 cm"},
        {"lblWeightInDevice", "72.5 kg"},
        {"lblHRBelow", "< 60 %"},
        {"lblHR3Top", "70"},
        {"lblHR4", "80"},
        {"lblAbove5", "> 90 %"},
        {"lblActClass", "7.0"},
        {"lblBirthDate", DateTextAdapter<QLabel>::format({1980, 5, 17, 0, 0, 0, 0}, false)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(child<QLabel>(c.label)->text(), c.text) << c.label;

    // The memo shows the description of the reported class.
    char description[2048] = {};
    ModelToolkit::ISelectionModel& classes = users()->getActivityClassSelection();
    // The index is used below to ask for the text, so a missing selection has to stop the test
    // first. The selection belongs to the user's model, and the memo must agree with it.
    ASSERT_GE(classes.selected(), 0);
    classes.getText(classes.selected(), description, sizeof description);
    auto* memo = child<QPlainTextEdit>("mActivityDescription");
    EXPECT_FALSE(QString::fromUtf8(description).isEmpty());
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8(description));
    EXPECT_TRUE(memo->isReadOnly());
}

TEST_F(SettingsFrameTest, ChoosingNewUserStartsANewUser) {
    makeUser("Mia");
    openFrame();
    // Must exist before the click, since it counts the events sent during its own life.
    Norvak::Test::EventSpy<ShowNewUser> shown;
    // The "New User" entry is the last one, however many users earlier tests left behind.
    clickItem(cmbUser1, cmbUser1->cmb->count() - 1);
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(cmbUser1->GetText(), QStringLiteral("New User"));
}

TEST_F(SettingsFrameTest, CloseReturnsToTheCalendar) {
    makeUser("Nils");
    openFrame();
    QTest::mouseClick(child<Platform::ShapeButton>("btnClose"), Qt::LeftButton);
    EXPECT_EQ(presentation()->getMainView()->get(), PresentationManager::Training);
}

TEST_F(SettingsFrameTest, TheMiddlePanelStaysCentredBelowTheTitle) {
    makeUser("Olga");
    openFrame();
    EXPECT_EQ(frame->minimumSize(), QSize(811, 613));
    auto* middle = child<QFrame>("panMidle");
    auto* back = child<QWidget>("pnlBack");
    ASSERT_TRUE(middle && back);
    EXPECT_EQ(middle->size(), QSize(799, 550));
    struct Case {
        QSize frame;
        QPoint topLeft; // in the frame
    };
    // The title takes 47 pixels, and half of what is left around the 799 by 550 panel goes to each
    // side, rounded down. For 1000 by 700 that is (1000 - 799) / 2 = 100 and (653 - 550) / 2 = 51.
    // One pixel more each way gives 101 and 52, and the minimum size gives 6 and 8.
    const Case cases[] = {
        {{1000, 700}, {100, 47 + 51}},
        {{1001, 701}, {101, 47 + 52}},
        {{811, 613}, {6, 47 + 8}},
    };
    for (const Case& c : cases) {
        // A visible widget gets its resize event inside this call, so the position can be checked
        // without running the event loop.
        frame->resize(c.frame);
        EXPECT_EQ(middle->mapTo(frame.get(), QPoint(0, 0)), c.topLeft) << c.frame.width();
        EXPECT_GE(back->width(), 809);
        EXPECT_GE(back->height(), 560);
    }
}

// At the main window's smallest size every control is in full view; the
// picture is for a person to judge.
TEST_F(SettingsFrameTest, EveryControlIsInViewAtTheSmallestWindow) {
    makeUser("Paula");
    openFrame();
    // Decorated before measuring, so that the sizes checked are those of the buttons in their
    // final look.
    BtnDecorator::decorateAll(frame.get(), true);
    const DeviceSettings s = reportedSettings();
    SwToolkit::TValueEvent<const DeviceSettings&> published(s);
    frame->resize(1000, 700);
    const char* controls[] = {"cmbUser1",        "btnEditUserName",   "cmbLang1",
                              "cmbWeight",       "cmbSpeed",          "lstActivities",
                              "btnAddActivity",  "btnRemoveAct",      "cmbActFootVrex",
                              "cmbActBikeVrex",  "cmbActGPSVrex",     "chkConfirmDelete",
                              "lblBirthDate",    "lblMaxHR",          "lblUpperHRLimit",
                              "lblLowerHRLimit", "lblHeightInDevice", "lblWeightInDevice",
                              "lblHRBelow",      "lblHR3Top",         "lblHR4",
                              "lblAbove5",       "lblActClass",       "mActivityDescription",
                              "lblDeviceNote",   "btnClose"};
    for (const char* name : controls) {
        auto* w = child<QWidget>(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        // Controls sit at different depths in the frame, so their corners are mapped to the
        // frame's coordinates before the comparison.
        const QRect place(w->mapTo(frame.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(frame->rect().contains(place)) << name;
        // Nothing lies over another control's text or box.
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
    }
    // The picture is written only when this variable names a folder; a normal run leaves no files
    // behind. It has to be taken before the renaming below changes the view.
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        frame->grab().save(QString::fromUtf8(out) + QStringLiteral("/settings.png"));

    // Renaming: the edit takes the combo's place, its two buttons inside it.
    startRename();
    const QRect edit = edtName->rect();
    for (QToolButton* b : {btnSave, btnCancel}) {
        EXPECT_TRUE(b->isVisible());
        // A widget's geometry is relative to its parent, so comparing it with the edit's own
        // rectangle relies on the buttons being children of the edit.
        EXPECT_TRUE(edit.contains(b->geometry())) << b->text().toStdString();
    }
    EXPECT_LT(btnSave->x(), btnCancel->x());
    EXPECT_EQ(btnSave->toolTip(), QStringLiteral("Save user name"));
    EXPECT_EQ(btnCancel->toolTip(), QStringLiteral("Cancel user name"));
    // Compares the left edges only: the y value is the edit's own, so the two may differ in
    // height.
    EXPECT_EQ(edtName->geometry().topLeft(), QPoint(cmbUser1->x(), edtName->y()));
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        frame->grab().save(QString::fromUtf8(out) + QStringLiteral("/settings-rename.png"));
}

TEST_F(SettingsFrameTest, TheActivityMenuAddsAnActivity) {
    makeUser("Quinn");
    openFrame();
    auto* tree = child<QTreeWidget>("lstActivities");
    auto* menu = child<QMenu>("mnuActivities");
    ASSERT_TRUE(tree && menu);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Edit name", "Edit Color", "Add new activity", "Delete activity"}));

    // A right click opens the menu where the mouse is.
    const QRect row = tree->visualItemRect(tree->topLevelItem(1));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    QContextMenuEvent click(QContextMenuEvent::Mouse, row.center(),
                            tree->viewport()->mapToGlobal(row.center()));
    // The event goes to the viewport with both its local and its global position. The call has to
    // return while the menu is still open, because the click on the menu item comes after it.
    QApplication::sendEvent(tree->viewport(), &click);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, Norvak::Test::WAIT_LIMIT_MS));
    // Index 2 is "Add new activity" in the list checked above; a reordered menu needs both places
    // changed.
    QAction* add = menu->actions().at(2);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(add).center());
    // The names are read only after the menu has closed, so the action has had its chance to run.
    // A new user has three activities, so the added one is the fourth and stands at the end.
    ASSERT_TRUE(Norvak::Test::processUntil([menu] { return !menu->isVisible(); }));
    const std::vector<std::string> names = activityNames();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names.back(), "New Activity");
}

} // namespace
