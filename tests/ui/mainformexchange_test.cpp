// "Import Log" and "Import backup" of the real main window, answered through
// the dialogs a person sees.
#include "common/eventloop.h"
#include "common/filedialogs.h"
#include "exchange/backupmanager.h"
#include "fakepresenter.h"
#include "mainwindowfixture.h"
#include "managers/appmanager.h"
#include "managers/usermanager/usermanager.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "ui/main/mainform.h"
#include "uitestapp.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Norvak::SwToolkit::StringManager;
using Norvak::SwToolkit::TSingleton;
using Norvak::Training::TTfrmZoltMain;

// Answers the modal dialogs that come up, one after the other, in this order.
class DialogScript {
public:
    using Step = std::function<bool(QWidget*)>; // false: not the dialog it waits for yet

    // The timer fires inside the nested event loop a modal dialog runs, so the script can answer a
    // dialog while the code that opened it is still blocked. An empty list of steps counts as done
    // at once.
    explicit DialogScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(10);
    }
    // True once the last step has accepted its dialog, which may still be closing then; run()
    // therefore waits a second time.
    bool done() const { return m_next == m_steps.size(); }

private:
    void tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || done())
            return;
        // A refused dialog leaves m_next where it is, so the same step is tried again 10 ms later.
        // That covers a file dialog still on screen when the step for the question box is already
        // due.
        if (m_steps[m_next](modal))
            ++m_next;
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
};

DialogScript::Step chooseFile(const std::string& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        Norvak::Test::chooseInFileDialog(dialog, QString::fromStdString(path));
        return true;
    };
}

// The box must offer the given standard button, and text must outlive the script.
DialogScript::Step answerBox(QMessageBox::StandardButton button, QString* text) {
    return [button, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        *text = box->text();
        // Clicking ends the box, so its text is copied out first.
        box->button(button)->click();
        return true;
    };
}

// The step, noting the window its dialog stood over once it was the one.
DialogScript::Step notingOwner(std::vector<QWidget*>& owners, DialogScript::Step step) {
    // The vector is held by reference and must outlive the script. The parent is read before the
    // step runs, because answering may close the dialog, but it is recorded only on success, so
    // repeated tries add no extra entries.
    return [&owners, step = std::move(step)](QWidget* modal) {
        QWidget* owner = modal->parentWidget();
        if (!step(modal))
            return false;
        owners.push_back(owner);
        return true;
    };
}

class MainFormExchangeTest : public Norvak::Test::MainWindowTest {
protected:
    void write(const std::string& path, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // an import reads them. Binary mode keeps each \r\n as written, and an existing file is
        // overwritten.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::vector<int> logIds() {
        std::vector<int> ids;
        for (const auto& d : TSingleton<Norvak::Training::UserManager>::instance()->getLogDescriptors().get())
            ids.push_back(d.logId);
        return ids;
    }
    // Triggers the action and waits until the script answered every dialog.
    void run(QAction* action, DialogScript& script) {
        // Queued, so that the trigger runs within the wait below and may block there in its
        // dialogs.
        QTimer::singleShot(0, action, &QAction::trigger);
        ASSERT_TRUE(Norvak::Test::processUntil([&script] { return script.done(); }));
        // Without this wait the next script could meet the dialog the last one just answered.
        Norvak::Test::processUntil([] { return QApplication::activeModalWidget() == nullptr; });
    }
};

TEST_F(MainFormExchangeTest, ImportLogAsksForAFileAndForReplacing) {
    TTfrmZoltMain window(dataFolder());
    window.show();
    Norvak::Test::FakePresenter popups;
    (*TSingleton<Norvak::Training::AppManager>::instance()->getCreateUser())("Importer", dataFolder());
    auto* import = window.findChild<QAction*>(QStringLiteral("actImportLog"));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isEnabled());
    const std::string file = dataFolder() + "/run.ndf";
    write(file, "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nSTARTTIME=01.03.2009 10:00.00\r\nDISTANCE=1234\r\n");

    // With no log stored yet there is nothing to replace, so the file dialog is the only one to
    // answer.
    DialogScript first({chooseFile(file)});
    run(import, first);
    const std::vector<int> once = logIds();
    ASSERT_EQ(once.size(), 1u);

    QString question;
    // The file dialog and the question stand over the window of the command.
    std::vector<QWidget*> owners;
    DialogScript no(
        {notingOwner(owners, chooseFile(file)), notingOwner(owners, answerBox(QMessageBox::No, &question))});
    run(import, no);
    EXPECT_EQ(question.toStdString(), StringManager::getString(4003));
    // The same id as before shows that No left the stored log untouched.
    EXPECT_EQ(logIds(), once);
    EXPECT_EQ(owners, (std::vector<QWidget*>{&window, &window}));

    DialogScript yes({chooseFile(file), answerBox(QMessageBox::Yes, &question)});
    run(import, yes);
    ASSERT_EQ(logIds().size(), 1u);
    // Still one log but under another id: the import replaced the old log instead of adding a
    // second.
    EXPECT_NE(logIds(), once);

    // Same path, new content: TYPE=2 instead of 0. The refusal arrives through popups, not as a
    // modal box, so one step is enough.
    write(file, "[HEADER]\r\nFILEVERSION=1\r\nTYPE=2\r\n");
    DialogScript type2({chooseFile(file)});
    run(import, type2);
    // Comparing the whole list also proves that the three earlier imports raised no popup.
    EXPECT_EQ(popups.shown, std::vector<std::string>{StringManager::getString(4002)});
    EXPECT_EQ(logIds().size(), 1u);
}

TEST_F(MainFormExchangeTest, BackupAndRestoreRunBehindTheProgressDialog) {
    TTfrmZoltMain window(dataFolder());
    window.show();
    Norvak::Test::FakePresenter popups;
    auto* apps = TSingleton<Norvak::Training::AppManager>::instance();
    (*apps->getCreateUser())("Keeper", dataFolder());
    auto* backup = window.findChild<QAction*>(QStringLiteral("actBackupData"));
    auto* restore = window.findChild<QAction*>(QStringLiteral("actImportBackup"));
    ASSERT_TRUE(backup->isEnabled());
    ASSERT_TRUE(restore->isEnabled());
    const std::string zip = dataFolder() + "/Keeper.zip";

    // Shared by both scripts: the save dialog's parent comes first, the open dialog's second.
    std::vector<QWidget*> owners;
    DialogScript save({notingOwner(owners, chooseFile(zip))});
    run(backup, save);
    ASSERT_TRUE(std::ifstream(zip).good());
    DialogScript open({notingOwner(owners, chooseFile(zip))});
    run(restore, open);
    EXPECT_TRUE(popups.shown.empty());
    // Keeper still exists when its own backup is restored, so the restored user appears under a
    // numbered name.
    EXPECT_TRUE(apps->hasUser("Keeper(1)"));
    // Over the window of the command.
    EXPECT_EQ(owners, (std::vector<QWidget*>{&window, &window}));
}

} // namespace
