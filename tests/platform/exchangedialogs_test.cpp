/*
 * Checks the export, backup, restore, import, yes/no and progress dialogs by answering each one as
 * a user would. The ask calls block while their dialog is up, so each test arms its answer first
 * and a timer delivers it from inside the dialog's own event loop. For file dialogs the timer also
 * copies what the dialog showed into a record, which the test examines once the call has returned.
 * The progress test adds a worker thread, which shares one progress object with the dialog.
 */
#include "common/boxanswer.h"
#include "common/filedialogs.h"
#include "platform/exchangedialogs.h"
#include "qttestapp.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

using namespace Norvak;

namespace {

namespace fs = std::filesystem;

// What a file dialog looked like when it came up.
struct SeenDialog {
    QString title;
    QString directory;
    QStringList filters;
    QString selected;
    // What the name field shows.
    QString name;
    QString suffix;
    // This and the owner flag start at the value the tests reject, so a record that was never
    // filled in fails those checks.
    bool native = true;
    bool save = false;
    bool hadOwner = true;
};

// Answers the next modal file dialog: with `file` chosen, or cancelled when empty.
void answerFileDialog(SeenDialog& seen, const QString& file) {
    // Fires inside the dialog's event loop and arms itself again every 10 ms until a file dialog
    // is the active modal widget. The record is held by reference and must outlive the answer; the
    // file name is copied.
    QTimer::singleShot(10, [&seen, file] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            answerFileDialog(seen, file);
            return;
        }
        seen.title = dialog->windowTitle();
        seen.directory = dialog->directory().absolutePath();
        seen.filters = dialog->nameFilters();
        // With nothing selected, value(0) gives an empty string instead of reading past the list's
        // end.
        seen.selected = dialog->selectedFiles().value(0);
        if (const auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            seen.name = field->text();
        seen.suffix = dialog->defaultSuffix();
        seen.native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        seen.save = dialog->acceptMode() == QFileDialog::AcceptSave;
        seen.hadOwner = dialog->parentWidget() != nullptr;
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            Test::chooseInFileDialog(dialog, file);
        }
    });
}

class ExchangeDialogsTest : public Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "exports");
        settings = QString::fromStdString(path("settings.ini"));
        data = QString::fromStdString((dir / "data").string());
    }
    QString settings;
    QString data;
};

TEST_F(ExchangeDialogsTest, ExportsStartInTheRememberedFolderOrTheDataFolder) {
    Platform::ExchangeDialogs dialogs(data, settings);
    SeenDialog first;
    answerFileDialog(first, QString::fromStdString((dir / "exports" / "run.ndf").string()));
    EXPECT_EQ(dialogs.askExportFile("run.ndf", false), (dir / "exports" / "run.ndf").string());
    EXPECT_EQ(first.title, "Save file as...");
    EXPECT_EQ(first.directory, data);
    EXPECT_EQ(first.filters, QStringList{"Norvak Data Files (*.ndf)"});
    EXPECT_TRUE(first.save);
    EXPECT_FALSE(first.native);
    EXPECT_FALSE(first.hadOwner);
    // Only the folder of the chosen file is kept: picking exports/run.ndf stores exports.
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("Settings/LastExportFolder").toString(),
              QString::fromStdString((dir / "exports").string()));

    // Remembered; cancelling changes nothing.
    SeenDialog second;
    answerFileDialog(second, {});
    // The flag picks the filter: false offered *.ndf above, true offers *.nzf. A cancelled dialog
    // gives an empty path.
    EXPECT_EQ(dialogs.askExportFile("x.nzf", true), "");
    EXPECT_EQ(second.directory, QString::fromStdString((dir / "exports").string()));
    EXPECT_EQ(second.filters, QStringList{"Norvak Zipped Files (*.nzf)"});
    EXPECT_TRUE(second.selected.endsWith("x.nzf"));

    // A remembered folder that is gone: the data folder again.
    fs::remove_all(dir / "exports");
    // The setting still names the removed folder, so the fallback depends on the folder existing,
    // not on the key being absent.
    EXPECT_EQ(dialogs.exportFolder(), data);
}

TEST_F(ExchangeDialogsTest, BackupDialogsOfferZipFiles) {
    Platform::ExchangeDialogs dialogs(data, settings);
    SeenDialog save;
    answerFileDialog(save, {});
    EXPECT_EQ(dialogs.askBackupFile("Anna.zip"), "");
    EXPECT_EQ(save.title, "Create backup file");
    EXPECT_EQ(save.filters, QStringList{"Backup files (*.zip)"});
    EXPECT_EQ(save.suffix, "zip");
    EXPECT_TRUE(save.selected.endsWith("Anna.zip"));
    // Backups start in the home folder, although the dialogs were given a data folder.
    EXPECT_EQ(save.directory, QDir::homePath());
    EXPECT_FALSE(save.native);

    const std::string zip = path("b.zip");
    writeBytes(zip, "PK");
    SeenDialog open;
    answerFileDialog(open, QString::fromStdString(zip));
    EXPECT_EQ(dialogs.askRestoreFile(), zip);
    EXPECT_EQ(open.title, "Import backup file");
    EXPECT_FALSE(open.save);
}

TEST_F(ExchangeDialogsTest, TheImportDialogProposesTheDataFilePattern) {
    Platform::ExchangeDialogs dialogs(data, settings);
    SeenDialog cancelled;
    answerFileDialog(cancelled, {});
    EXPECT_EQ(dialogs.askImportFile(), "");
    EXPECT_EQ(cancelled.title, "Select file to import");
    EXPECT_EQ(cancelled.filters, QStringList{"Norvak Data Files (*.ndf)"});
    EXPECT_EQ(cancelled.name, "*.ndf");
    EXPECT_FALSE(cancelled.save);

    // The pattern is only a proposal: a file typed over it is the one taken.
    const std::string file = path("run.ndf");
    writeBytes(file, "HEADER");
    SeenDialog chosen;
    answerFileDialog(chosen, QString::fromStdString(file));
    EXPECT_EQ(dialogs.askImportFile(), file);
    // The name was read before the file was entered, so it is still the pattern although the call
    // returned run.ndf.
    EXPECT_EQ(chosen.name, "*.ndf");
}

TEST_F(ExchangeDialogsTest, TheReplaceQuestionHasYesAndNoAndTheProgramsName) {
    Platform::ExchangeDialogs dialogs(data, settings);
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        Norvak::Test::Answer answer;
        answer.button = button;
        answer.arm();
        // Yes must give true and No false; the answer is armed anew for each round, before the
        // blocking call.
        EXPECT_EQ(dialogs.askYesNo("Log already exists."), button == QMessageBox::Yes);
        EXPECT_TRUE(answer.answered);
        // Without a caption of its own, which Qt would fill with "kelvadozolt".
        EXPECT_EQ(answer.caption, "Norvak Kelvado Zolt");
        EXPECT_EQ(answer.text, "Log already exists.");
        EXPECT_FALSE(answer.hadOwner);
        // A short question still leaves the title whole.
        EXPECT_GE(answer.width, answer.titleBarNeeds);
    }
}

TEST_F(ExchangeDialogsTest, ProgressFollowsTheJobAndCancelWaitsForItsEnd) {
    Platform::ExchangeDialogs dialogs(data, settings);
    // A job that runs until it is cancelled.
    Training::ExchangeProgress progress;
    std::thread worker;
    int shownValue = -1;
    bool wasModal = false;
    // Cancels once the dialog shows the job's half way, or when a test has
    // waited long enough, so that a fault ends the job instead of hanging.
    QTimer watcher;
    const auto giveUp = std::chrono::steady_clock::now() + Norvak::Test::WAIT_LIMIT;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        const bool late = std::chrono::steady_clock::now() > giveUp;
        // Before the deadline, a missing dialog or any value but 500 means another look 10 ms
        // later; after it, the code below runs whatever is shown.
        if (!late && (!dialog || dialog->value() != 500))
            return;
        // Stopped before the clicks, so that no later tick clicks again.
        watcher.stop();
        if (!dialog) {
            ADD_FAILURE() << "no progress dialog";
            // The worker loops until it is cancelled, so without a dialog to click the job has to
            // be cancelled directly.
            progress.cancel();
            return;
        }
        wasModal = dialog->isModal();
        shownValue = dialog->value();
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            button->click();
    });
    watcher.start(10);
    dialogs.showProgress("Create backup file", progress, [&] {
        worker = std::thread([&progress] {
            // Half way shows as 500, the value the watcher waits for: the dialog counts in
            // thousandths.
            progress.setFraction(0.5);
            while (!progress.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Keeps the job running for a while after the cancel. A dialog that closed at the
            // click would return within these 50 ms, and finished() would still be false below.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            progress.finish();
        });
    });
    EXPECT_TRUE(progress.finished()) << "the dialog returns only once the job ended";
    EXPECT_TRUE(progress.cancelled());
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(shownValue, 500);
    // The checks above are EXPECTs, which carry on after a failure, so the join is reached;
    // destroying a thread still joinable would terminate the process.
    worker.join();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
