/*
 * Drives the view that takes a new user's name with simulated keys and clicks, against user data
 * in a test folder. open() builds the view, finds its field and buttons by object name and sets
 * the main view to Welcome; it has to run before type() or a click, which use those pointers. The
 * outcome is read from several sides: the field's text and tooltip, whether Save is enabled, the
 * list of users, the folders on disk, the main view and the messages caught in popups.
 */
#include "common/filesizelimit.h"
#include "platform/widgets/shapebutton.h"
#include "storage/userdata.h"
#include "ui/main/ttfrawelcome.h"
#include "userfolderfixture.h"

#include <QLineEdit>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace Norvak;
using namespace Norvak::Training;
namespace fs = std::filesystem;

namespace {

class WelcomeTest : public Test::UserFolderTest {
protected:
    void TearDown() override {
        // The view was given users as a raw pointer, so it goes before the base fixture takes down
        // what it set up.
        frame.reset();
        UserFolderTest::TearDown();
    }

    void open() {
        frame = std::make_unique<TTfraWelcome>(users.get(), dataFolder);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
        edit = frame->findChild<QLineEdit*>(QStringLiteral("edtUserName"));
        save = frame->findChild<Platform::ShapeButton*>(QStringLiteral("btnSave"));
        cancel = frame->findChild<Platform::ShapeButton*>(QStringLiteral("btnCancel"));
        ASSERT_TRUE(edit && save && cancel);
        mainView()->set(PresentationManager::Welcome);
    }

    // One key press per character; letters beyond ASCII come as their text.
    void type(const QString& text) {
        edit->setFocus();
        for (const QChar c : text) {
            // For example "ä", U+00E4, is sent with the key code of its capital, U+00C4, which is
            // Qt::Key_Adiaeresis, and with "ä" as the text.
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c), {});
        }
    }

    void firstStartSave(const std::function<void()>& confirm);

    std::unique_ptr<TTfraWelcome> frame;
    // These three belong to the view and dangle once it is destroyed; open() sets them anew.
    QLineEdit* edit = nullptr;
    Platform::ShapeButton* save = nullptr;
    Platform::ShapeButton* cancel = nullptr;
};

TEST_F(WelcomeTest, TheNameFieldTakesTheKeysWhenTheViewShows) {
    // The view lies in a panel of the window, shown and hidden with it.
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* other = new QLineEdit(&window);
    auto* welcome = new TTfraWelcome(users.get(), dataFolder, panel);
    // Hidden explicitly, the panel stays hidden when the window shows, so the view first appears
    // at panel->show().
    panel->hide();
    window.show();
    window.activateWindow();
    // Another field holds the focus first; otherwise the check could not tell that showing the
    // panel moved it.
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, Norvak::Test::WAIT_LIMIT_MS));
    ASSERT_EQ(QApplication::focusWidget(), other);
    panel->show();
    edit = welcome->findChild<QLineEdit*>(QStringLiteral("edtUserName"));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // The keys go to whichever widget has the focus, not to edit by name, so the text proves where
    // typing lands.
    QTest::keyClicks(QApplication::focusWidget(), "Anna");
    EXPECT_EQ(edit->text(), "Anna");
}

struct NameCase {
    QString typed;
    QString shown; // what the field reads afterwards
    bool saveEnabled;
    const char* hint;
};

const char* const WRITE_HINT = "Write individual user name and click save or press enter.";
const char* const TAKEN_HINT = "User already exists!";
const char* const TOO_LONG_HINT = "User name is too long!";

TEST_F(WelcomeTest, SaveIsOfferedOnlyForANameThatCanBecomeANewUser) {
    create("Anna");
    const QString ae = QString::fromUtf8("\xC3\xA4");
    // 26 characters in 29 bytes; one more "ä" would make 31 bytes.
    const QString longName = QString::fromUtf8("J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
                                               "denscheidt");
    // The cases run in one view, in this order. In the two too-long cases the refused key is the
    // last one typed, so its hint still stands when it is read, while Save stays enabled for the
    // part that fitted: 16 times "ä" is 32 bytes, of which 15, 30 bytes, are kept. The plain "x"
    // at the end shows that the hint then goes back.
    const NameCase cases[] = {
        {"Ben", "Ben", true, WRITE_HINT},
        {" Ben ", " Ben ", true, WRITE_HINT}, // blanks around are trimmed away
        {"a/b", "ab", true, WRITE_HINT},      // a forbidden character is removed at once
        {"", "", false, WRITE_HINT},
        {"   ", "   ", false, WRITE_HINT},
        {" anna ", " anna ", false, TAKEN_HINT}, // an existing user, case ignored
        {"ANNA", "ANNA", false, TAKEN_HINT},
        {"new user", "new user", false, TAKEN_HINT},
        {"New User", "New User", false, TAKEN_HINT},
        {ae.repeated(15), ae.repeated(15), true, WRITE_HINT}, // 30 bytes
        // The field stops at the folder name's 30 bytes and says why.
        {ae.repeated(16), ae.repeated(15), true, TOO_LONG_HINT},
        {longName + ae, longName, true, TOO_LONG_HINT},
        {"x", "x", true, WRITE_HINT},
    };
    open();
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Clearing drops the previous case's text and must disable Save by itself, so an enabled
        // Save below comes from this case's typing.
        edit->clear();
        EXPECT_FALSE(save->isEnabled());
        type(c.typed);
        EXPECT_EQ(edit->text().toStdString(), c.shown.toStdString());
        EXPECT_EQ(save->isEnabled(), c.saveEnabled);
        EXPECT_EQ(edit->toolTip().toStdString(), c.hint);
    }
}

// Names that come in whole rather than key by key: pasted, or put there by
// the program. Each reason against a name has its own hint.
TEST_F(WelcomeTest, ANameThatComesInWholeIsJudgedTheSameWay) {
    // 27 characters in 31 bytes, one byte over the limit. The literal is split because the "d"
    // after \xBC is a hex digit and would be read as part of the escape.
    const QString tooLong = QString::fromUtf8("J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
                                              "denscheidt\xC3\xA4");
    // The ways in end differently: insert() of the long name leaves the field empty, setText()
    // leaves the whole name standing. Save has to stay disabled in both, so its check cannot rely
    // on the field having kept a bad name out.
    const struct {
        const char* what;
        std::function<void(QLineEdit&)> enter;
        QString shown;
        const char* hint;
    } cases[] = {
        {"pasted, too long: refused whole", [&](QLineEdit& e) { e.insert(tooLong); }, "", TOO_LONG_HINT},
        {"set, too long", [&](QLineEdit& e) { e.setText(tooLong); }, tooLong, TOO_LONG_HINT},
        {"pasted with a tab", [](QLineEdit& e) { e.insert(QStringLiteral("a\tb")); }, "a\tb",
         "User name cannot hold this character!"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit->clear();
        c.enter(*edit);
        EXPECT_EQ(edit->text().toStdString(), c.shown.toStdString());
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(edit->toolTip().toStdString(), c.hint);
    }
}

TEST_F(WelcomeTest, EveryForbiddenCharacterIsRemovedAsItIsTyped) {
    open();
    const QString forbidden = QString::fromUtf8(ModelToolkit::USER_NAME_FORBIDDEN_CHARS);
    // Stops the test if the list changes length; an empty one would let the loop pass without
    // checking a thing.
    ASSERT_EQ(forbidden.size(), 20);
    for (const QChar c : forbidden) {
        SCOPED_TRACE(QString(c).toStdString());
        edit->clear();
        type(QStringLiteral("a") + c + QStringLiteral("b"));
        EXPECT_EQ(edit->text().toStdString(), "ab");
        EXPECT_TRUE(save->isEnabled());
    }
}

// The first start: the name is typed with blanks around it, then saved.
void WelcomeTest::firstStartSave(const std::function<void()>& confirm) {
    open();
    type(QStringLiteral(" Anna "));
    ASSERT_TRUE(save->isEnabled());
    confirm();
    // The example user comes before the typed one, whose blanks are gone from both the list and
    // the folder name.
    EXPECT_EQ(names(), (std::vector<std::string>{"Norvak", "Anna"}));
    EXPECT_TRUE(fs::is_directory(root / "data" / "Anna"));
    EXPECT_EQ(users->getCurrentUserId(), 1);
    EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Connect));
    EXPECT_EQ(edit->text().toStdString(), "");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(popups.shown.empty());
}

TEST_F(WelcomeTest, FirstStartSaveMakesTheExampleUserAndTheNewOneThenShowsTheConnectGuide) {
    firstStartSave([this] { QTest::mouseClick(save, Qt::LeftButton); });
}

TEST_F(WelcomeTest, FirstStartEnterSavesAsSaveDoes) {
    firstStartSave([this] { QTest::keyClick(edit, Qt::Key_Return); });
}

TEST_F(WelcomeTest, FirstStartCancelMakesTheExampleUserAndShowsTheCalendar) {
    open();
    type(QStringLiteral("Anna"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(names(), (std::vector<std::string>{"Norvak"}));
    EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Training));
    EXPECT_EQ(edit->text().toStdString(), "");
}

TEST_F(WelcomeTest, CancelGoesBackToTheUserBeforeNewUserWasChosen) {
    create("Anna");
    create("Ben");
    ModelToolkit::ISelectionModel* choice = users->getUserSelection();
    // Ben was created last, so Anna is selected first; going back to row 0 then shows that the
    // earlier choice was remembered.
    choice->select(0);
    choice->select(choice->count() - 1); // "New User"
    open();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(names(), (std::vector<std::string>{"Anna", "Ben"}));
    EXPECT_EQ(choice->selected(), 0);
    EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Training));
}

TEST_F(WelcomeTest, EnterWithSaveDisabledDoesNothing) {
    create("Anna");
    open();
    // Trimmed and with case ignored this is the existing Anna, so Save is disabled and Enter has
    // to respect that.
    type(QStringLiteral(" anna "));
    ASSERT_FALSE(save->isEnabled());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(names(), (std::vector<std::string>{"Anna"}));
    EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Welcome));
    EXPECT_EQ(edit->text().toStdString(), " anna ");
}

TEST_F(WelcomeTest, AUserThatCouldNotBeCreatedIsToldAndTheViewStays) {
    create("Anna");
    // A folder nobody registered: the application manager will not take it over.
    fs::create_directories(root / "data" / "Ben");
    open();
    type(QStringLiteral("Ben"));
    // Ben is not among the users, so the name itself is accepted; the refusal comes when the user
    // is being created.
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(names(), (std::vector<std::string>{"Anna"}));
    EXPECT_EQ(popups.shown, (std::vector<std::string>{"The user could not be created."}));
    EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Welcome));
    EXPECT_EQ(edit->text().toStdString(), "Ben");
}

TEST_F(WelcomeTest, AUserThatCannotBeStoredOnAFullDiskIsToldWhyAndNothingOfItStays) {
    create("Anna");
    const auto list = root / "data" / ApplicationData::FILE_NAME;
    const auto userFile = root / "data" / "Anna" / UserData::FILE_NAME;
    // Room for the longer list of users, not for a new user's file.
    const auto listOnly = static_cast<rlim_t>(fs::file_size(list) + 200);
    // Anna's file stands for the size of a new user's; if it fitted the limit, the first case
    // would not fail as meant.
    ASSERT_LT(listOnly, fs::file_size(userFile));
    struct Case {
        const char* what;
        rlim_t limit;
    };
    const Case cases[] = {{"the user's file", listOnly}, {"the list of users", 16}};
    open();
    type(QStringLiteral("Ben"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        popups.shown.clear();
        {
            // Holds for the click alone: the limit ends with this block, so the checks, and later
            // the save that succeeds, run without it.
            Norvak::Test::FileSizeLimit full(c.limit);
            QTest::mouseClick(save, Qt::LeftButton);
        }
        // EFBIG is what a write beyond the process's file size limit reports, and the message ends
        // with its system text.
        EXPECT_EQ(popups.shown, std::vector<std::string>{"The user could not be created: " +
                                                         std::string(std::strerror(EFBIG)) + "."});
        EXPECT_EQ(names(), (std::vector<std::string>{"Anna"}));
        EXPECT_FALSE(fs::exists(root / "data" / "Ben"));
        EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Welcome));
        EXPECT_EQ(edit->text().toStdString(), "Ben");
    }
    // With room again the same name is taken.
    popups.shown.clear();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"Anna", "Ben"}));
    EXPECT_TRUE(fs::exists(root / "data" / "Ben" / UserData::FILE_NAME));
}

TEST_F(WelcomeTest, ThePanelStaysCentred) {
    open();
    QWidget* pic = frame->findChild<QWidget*>(QStringLiteral("pnlPic"));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(frame->minimumSize(), QSize(900, 450));
    // The panel is 859 by 298, and halves round down: at 900 by 450 it lies at (20, 76), at 1201
    // by 777 at (171, 239).
    for (const QSize size : {QSize(900, 450), QSize(1201, 777)}) {
        frame->resize(size);
        EXPECT_EQ(pic->pos(), QPoint((size.width() - 859) / 2, (size.height() - 298) / 2));
    }
    if (const char* out = std::getenv("ZOLT_RENDER_DIR")) {
        type(QStringLiteral("Anna"));
        frame->grab().save(QString::fromUtf8(out) + QStringLiteral("/welcome.png"));
    }
}

} // namespace
