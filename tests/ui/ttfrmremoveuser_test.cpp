/*
 * Tests removing a user through the dialog that lists them, on a real AppManager working in a
 * temporary folder. A click on a line makes that user the current one, and btnCancel is the button
 * that removes the current user, after a question; LMDSpeedButton1 closes the dialog. Messages go
 * to popups, while the question is a modal QMessageBox, so its answer has to be armed before the
 * click that brings it up. The last test takes the message manager away in a child process and
 * reads the error log instead.
 */
#include "common/boxanswer.h"
#include "common/tempfolder.h"
#include "fakepresenter.h"
#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/usermanager/usermanager.h"
#include "platform/widgets/shapebutton.h"
#include "storage/applicationdata.h"
#include "storage/userdata.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "ui/main/ttfrmremoveuser.h"
#include "uitestapp.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace Norvak;
using namespace Norvak::Training;
namespace fs = std::filesystem;

namespace {

class RemoveUserTest : public Test::UiTest {
protected:
    // The folder settings are static and are in place before the objects are built on them.
    // AppManager is given data by reference and userManager as a raw pointer, so both exist first.
    void SetUp() override {
        root = Norvak::Test::makeTestFolder();
        fs::create_directories(root / "data");
        dataFolder = (root / "data").string() + "/";
        Storage::ApplicationPath::set((root / "data").string());
        ApplicationData::setDataFolder(dataFolder);
        userManager = std::make_unique<UserManager>();
        data = std::make_unique<ApplicationData>();
        manager = std::make_unique<AppManager>(*data, userManager.get(), Storage::ApplicationPath::get());
    }

    // The dialog was given the manager, and the manager data and userManager, so they are released
    // in that order. The static settings would outlive the test and are reset; the folder goes
    // last.
    void TearDown() override {
        dialog.reset();
        manager.reset();
        data.reset();
        userManager.reset();
        ApplicationData::setDataFolder("");
        Storage::ApplicationPath::set("");
        fs::remove_all(root);
    }

    void create(const std::string& name) { (*manager->getCreateUser())(name, dataFolder); }

    // A second call in one test replaces the dialog, and a reference from the first call is then
    // invalid.
    TTfrmRemoveUser& open() {
        dialog = std::make_unique<TTfrmRemoveUser>(manager.get());
        dialog->show();
        return *dialog;
    }

    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < dialog->lstUsers->count(); ++i)
            out << dialog->lstUsers->item(i)->text();
        return out;
    }

    void clickLine(int row) {
        QListWidget* list = dialog->lstUsers;
        // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and
        // not to the list.
        const QRect place = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
    }

    std::string currentName() const {
        for (const auto& u : manager->getUsers()->get())
            if (u.id == manager->getCurrentUserId())
                return u.nameText();
        return "none";
    }

    void refuseWithTheManagerGone();

    bool hasFolder(const char* name) const {
        return fs::is_regular_file(root / "data" / name / UserData::FILE_NAME);
    }

    fs::path root;
    std::string dataFolder;
    std::unique_ptr<UserManager> userManager;
    std::unique_ptr<ApplicationData> data;
    std::unique_ptr<AppManager> manager;
    std::unique_ptr<TTfrmRemoveUser> dialog;
    Norvak::Test::FakePresenter popups;
};

TEST_F(RemoveUserTest, ListsTheUsersWithTheCurrentOneSelectedAndNoNewUserLine) {
    create("Anna");
    create("Ben");
    open();
    EXPECT_EQ(lines(), (QStringList{"Anna", "Ben"}));
    // Ben, created last, is the current user, hence row 1.
    EXPECT_EQ(dialog->lstUsers->currentRow(), 1);
    EXPECT_EQ(dialog->size(), QSize(450, 200));
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/removeuser.png"));
}

TEST_F(RemoveUserTest, PickingALineSwitchesUserAndOnlyRemoveUserRemovesIt) {
    create("Anna");
    create("Ben");
    open();

    clickLine(0);
    EXPECT_EQ(currentName(), "Anna");
    EXPECT_EQ(lines(), (QStringList{"Anna", "Ben"}));
    EXPECT_TRUE(hasFolder("Anna"));

    // Closing removes nobody.
    QTest::mouseClick(dialog->LMDSpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(manager->getUsers()->get().size(), 3u); // Anna, Ben, "New User"
    EXPECT_TRUE(hasFolder("Anna"));

    open();
    // The new dialog starts on Anna because the choice made above is kept by the manager, not by
    // the closed dialog.
    EXPECT_EQ(dialog->lstUsers->currentRow(), 0);
    Norvak::Test::Answer yes;
    yes.button = QMessageBox::Yes;
    yes.arm();
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_TRUE(yes.answered);
    EXPECT_FALSE(fs::exists(root / "data" / "Anna"));
    EXPECT_TRUE(hasFolder("Ben"));
    EXPECT_EQ(lines(), (QStringList{"Ben"}));
    EXPECT_EQ(currentName(), "Ben");
    EXPECT_TRUE(popups.shown.empty());
}

// The question names the user and its logs; only Yes removes. No is the
// default, so Enter keeps the user, and so does Escape.
TEST_F(RemoveUserTest, RemoveUserAsksFirstAndOnlyYesRemoves) {
    struct Reply {
        const char* what;
        std::function<void(QMessageBox&)> act;
        bool removed;
    };
    // Yes has to come last: the other replies leave Anna in place for the next round.
    const Reply replies[] = {
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, false},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
    };
    create("Anna");
    create("Ben");
    // A log of Anna's, which goes only with her.
    std::ofstream(root / "data" / "Anna" / "1.dat") << "log";
    open();
    clickLine(0);
    for (const Reply& reply : replies) {
        SCOPED_TRACE(reply.what);
        QString caption;
        QString text;
        bool asked = false;
        // Answers the question once it shows, as a person would.
        QTimer answer;
        // The click below does not return until the question is closed, so this timer answers from
        // within the box's own event loop. Ticks before the box is up find none, and asked keeps a
        // later tick from answering twice.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || asked)
                return;
            asked = true;
            caption = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            reply.act(*box);
        });
        answer.start(10);
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        ASSERT_TRUE(asked);
        EXPECT_EQ(caption.toStdString(), "Remove User");
        EXPECT_EQ(text.toStdString(),
                  "Remove the user \"Anna\" and all of its logs?\n\nThis cannot be undone.");
        EXPECT_EQ(fs::exists(root / "data" / "Anna" / "1.dat"), !reply.removed);
        EXPECT_EQ(lines(), reply.removed ? QStringList{"Ben"} : (QStringList{"Anna", "Ben"}));
    }
    EXPECT_TRUE(hasFolder("Ben"));
    EXPECT_TRUE(popups.shown.empty());
}

TEST_F(RemoveUserTest, TheLastUserIsNeverRemoved) {
    create("Anna");
    open();
    // With one user left the refusal comes as a message, so no answer is prepared.
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    EXPECT_EQ(popups.shown,
              (std::vector<std::string>{"User cannot be removed. \n There has to be at least one user"}));
    EXPECT_TRUE(hasFolder("Anna"));
    EXPECT_EQ(lines(), (QStringList{"Anna"}));
    EXPECT_EQ(currentName(), "Anna");
}

// Runs in a fresh child process, where the program's message manager is
// gone for good, as it is once the program has shut it down: the last user's
// removal, refused, is told to nobody, but the error log keeps the text
// under a VERIFY line that names the form, and the user stays. Exits 0 then;
// else prints the log.
void RemoveUserTest::refuseWithTheManagerGone() {
    create("Anna");
    open();
    ErrorLog::setFolder("");
    ErrorLog::setFolder(root.string());
    // After open(), so the dialog exists when the manager goes, and before the click, which then
    // finds none to show the message.
    SwToolkit::TSingleton<PopupMessageManager>::exitCleanup();
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    // The folder is changed before the file is read, which closes the log.
    ErrorLog::setFolder("");
    const std::string log = Norvak::Test::readFile(root / ErrorLog::FILE_NAME);
    const bool stays = hasFolder("Anna");
    const std::size_t at = log.find("VERIFY(messages != nullptr) failed: file: ");
    // Both searches start at the VERIFY line, so a match from earlier in the log does not count.
    const bool kept = at != std::string::npos && log.find("ttfrmremoveuser.cpp", at) != std::string::npos &&
                      log.find("User cannot be removed.", at) != std::string::npos && stays;
    if (!kept)
        std::fprintf(stderr, "%s", log.c_str());
    // Ends the child at once, without TearDown or static destructors, and hands the verdict over
    // as the exit code.
    std::_Exit(kept ? 0 : 1);
}

TEST_F(RemoveUserTest, ARefusalWithTheMessageManagerGoneReachesTheErrorLog) {
    // In this style the child starts the test binary anew and runs this test from SetUp, instead
    // of forking a process in which Qt is already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(refuseWithTheManagerGone(), ::testing::ExitedWithCode(0), "");
}

} // namespace
