#include "common/boxanswer.h"
#include "common/filedialogs.h"
#include "platform/qtexchangedialogs.h"
#include "qttestapp.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    bool native = true;
    bool save = false;
    bool hadOwner = true;
};

// Answers the next modal file dialog: with `file` chosen, or cancelled when empty.
void answerFileDialog(SeenDialog& seen, const QString& file) {
    QTimer::singleShot(10, [&seen, file] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            answerFileDialog(seen, file);
            return;
        }
        seen.title = dialog->windowTitle();
        seen.directory = dialog->directory().absolutePath();
        seen.filters = dialog->nameFilters();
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

class QtExchangeDialogsTest : public Test::QtAppTest {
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

TEST_F(QtExchangeDialogsTest, ExportsStartInTheRememberedFolderOrTheDataFolder) {
    Platform::QtExchangeDialogs dialogs(data, settings);
    SeenDialog first;
    answerFileDialog(first, QString::fromStdString((dir / "exports" / "run.ndf").string()));
    EXPECT_EQ(dialogs.askExportFile("run.ndf", false), (dir / "exports" / "run.ndf").string());
    EXPECT_EQ(first.title, "Save file as...");
    EXPECT_EQ(first.directory, data);
    EXPECT_EQ(first.filters, QStringList{"Norvak Data Files (*.ndf)"});
    EXPECT_TRUE(first.save);
    EXPECT_FALSE(first.native);
    EXPECT_FALSE(first.hadOwner);
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("Settings/LastExportFolder").toString(),
              QString::fromStdString((dir / "exports").string()));

    // Remembered; cancelling changes nothing.
    SeenDialog second;
    answerFileDialog(second, {});
    EXPECT_EQ(dialogs.askExportFile("x.nzf", true), "");
    EXPECT_EQ(second.directory, QString::fromStdString((dir / "exports").string()));
    EXPECT_EQ(second.filters, QStringList{"Norvak Zipped Files (*.nzf)"});
    EXPECT_TRUE(second.selected.endsWith("x.nzf"));

    // A remembered folder that is gone: the data folder again.
    fs::remove_all(dir / "exports");
    EXPECT_EQ(dialogs.exportFolder(), data);
}

TEST_F(QtExchangeDialogsTest, BackupDialogsOfferZipFiles) {
    Platform::QtExchangeDialogs dialogs(data, settings);
    SeenDialog save;
    answerFileDialog(save, {});
    EXPECT_EQ(dialogs.askBackupFile("Anna.zip"), "");
    EXPECT_EQ(save.title, "Create backup file");
    EXPECT_EQ(save.filters, QStringList{"Backup files (*.zip)"});
    EXPECT_EQ(save.suffix, "zip");
    EXPECT_TRUE(save.selected.endsWith("Anna.zip"));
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

TEST_F(QtExchangeDialogsTest, TheImportDialogProposesTheDataFilePattern) {
    Platform::QtExchangeDialogs dialogs(data, settings);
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
    EXPECT_EQ(chosen.name, "*.ndf");
}

TEST_F(QtExchangeDialogsTest, TheReplaceQuestionHasYesAndNoAndTheProgramsName) {
    Platform::QtExchangeDialogs dialogs(data, settings);
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        Norvak::Test::Answer answer;
        answer.button = button;
        answer.arm();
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

TEST_F(QtExchangeDialogsTest, ProgressFollowsTheJobAndCancelWaitsForItsEnd) {
    Platform::QtExchangeDialogs dialogs(data, settings);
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
        if (!late && (!dialog || dialog->value() != 500))
            return;
        watcher.stop();
        if (!dialog) {
            ADD_FAILURE() << "no progress dialog";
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
            progress.setFraction(0.5);
            while (!progress.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            progress.finish();
        });
    });
    EXPECT_TRUE(progress.finished()) << "the dialog returns only once the job ended";
    EXPECT_TRUE(progress.cancelled());
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(shownValue, 500);
    worker.join();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Runs `then` on the next modal dialog once it is up.
void whenModal(const std::function<void(QWidget*)>& then) {
    QTimer::singleShot(10, [then] {
        if (QWidget* modal = QApplication::activeModalWidget())
            then(modal);
        else
            whenModal(then);
    });
}

// Answers a dialog as a person who changed their mind: No, Cancel.
void turnDown(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        box->button(QMessageBox::No)->click();
    else if (auto* progress = qobject_cast<QProgressDialog*>(modal))
        for (auto* button : progress->findChildren<QAbstractButton*>())
            button->click();
    else if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
}

// A window that asks, as a log window does: it stays on top of the others,
// so a dialog that is not its own would open beneath it.
std::unique_ptr<QWidget> askingWindow() {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window->resize(540, 690);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), Norvak::Test::WAIT_LIMIT_MS));
    return window;
}

// Each of the data exchange's questions, asked; what it answered as text.
struct Ask {
    const char* what;
    std::function<std::string(Platform::QtExchangeDialogs&)> ask;
};

// A job that runs until it is cancelled, or for a while at most.
std::string runJob(Platform::QtExchangeDialogs& dialogs) {
    Training::ExchangeProgress progress;
    std::thread worker;
    dialogs.showProgress("Create backup file", progress, [&] {
        worker = std::thread([&progress] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            while (!progress.cancelled() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            progress.finish();
        });
    });
    const bool finished = progress.finished();
    if (worker.joinable())
        worker.join();
    return finished ? "finished" : "running";
}

const std::vector<Ask>& everyAsk() {
    static const std::vector<Ask> asks = {
        {"export", [](auto& d) { return d.askExportFile("run.ndf", false); }},
        {"import", [](auto& d) { return d.askImportFile(); }},
        {"backup", [](auto& d) { return d.askBackupFile("Anna.zip"); }},
        {"restore", [](auto& d) { return d.askRestoreFile(); }},
        {"replace", [](auto& d) { return std::string(d.askYesNo("Log already exists.") ? "yes" : "no"); }},
        {"progress", [](auto& d) { return runJob(d); }},
    };
    return asks;
}

// The window manager keeps a dialog above the window it belongs to, also
// above a log window that stays on top of the others; a dialog of nobody's
// opened beneath the log window that asked, and the program waited for it
// unseen.
TEST_F(QtExchangeDialogsTest, EveryQuestionStandsOverTheWindowThatAskedAndIsModal) {
    Platform::QtExchangeDialogs dialogs(data, settings);
    const std::unique_ptr<QWidget> window = askingWindow();
    // One after another, as a command asks them (the progress after the
    // file): when the next comes, the window that asked has not yet got the
    // focus back from the closed dialog.
    for (const Ask& ask : everyAsk()) {
        SCOPED_TRACE(ask.what);
        QWidget* parent = nullptr;
        const QWindow* transientParent = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        whenModal([&](QWidget* modal) {
            parent = modal->parentWidget();
            transientParent = modal->windowHandle() ? modal->windowHandle()->transientParent() : nullptr;
            modality = modal->windowModality();
            turnDown(modal);
        });
        ask.ask(dialogs);
        EXPECT_EQ(parent, window.get());
        EXPECT_EQ(transientParent, window->windowHandle());
        EXPECT_EQ(modality, Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The window that asked may be closed while its dialog is open (a change of
// user closes every log window): the dialog goes with it unanswered, and
// a job it showed still ends first.
TEST_F(QtExchangeDialogsTest, AQuestionWhoseWindowGoesEndsUnanswered) {
    Platform::QtExchangeDialogs dialogs(data, settings);
    // In the order of everyAsk.
    const std::vector<std::string> unanswered = {"", "", "", "", "no", "finished"};
    for (std::size_t i = 0; i < everyAsk().size(); ++i) {
        const Ask& ask = everyAsk()[i];
        SCOPED_TRACE(ask.what);
        std::unique_ptr<QWidget> window = askingWindow();
        whenModal([&window](QWidget*) { window.reset(); });
        EXPECT_EQ(ask.ask(dialogs), unanswered[i]);
        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// How the file list of an open file dialog shows its columns.
struct ColumnView {
    std::vector<int> left, width, needs;
    int room = 0;
    int dateText = 0;
    QRect frame;
    QRect screen;
    bool listed = false;
};

// Looks at the dialog's file list once the folder's files are in it, then
// cancels the dialog.
void lookAtColumns(ColumnView& view, QFileDialog* dialog) {
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree) {
        ADD_FAILURE() << "no file list";
        dialog->reject();
        return;
    }
    const QModelIndex root = tree->rootIndex();
    if (tree->model()->rowCount(root) == 0) {
        QTimer::singleShot(10, [&view, dialog] { lookAtColumns(view, dialog); });
        return;
    }
    view.listed = true;
    const QHeaderView* header = tree->header();
    for (int i = 0; i < header->count(); ++i) {
        view.left.push_back(header->sectionViewportPosition(i));
        view.width.push_back(header->sectionSize(i));
        view.needs.push_back(header->sectionSizeHint(i));
    }
    // What a longer folder's scroll bar would take is not there to spare.
    view.room = tree->viewport()->width();
    if (!tree->verticalScrollBar()->isVisible())
        view.room -= tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    const QString date = tree->model()->index(0, 3, root).data().toString();
    view.dateText = tree->fontMetrics().horizontalAdvance(date);
    view.frame = dialog->frameGeometry();
    view.screen = dialog->screen()->availableGeometry();
    dialog->reject();
}

// The list opens wide enough for every column: the date column, last,
// stood cut at the right edge and its dates were shortened.
TEST_F(QtExchangeDialogsTest, TheFileListShowsEveryColumnWhole) {
    // The file dialogs remember their column widths in Qt's own settings,
    // which outlive the test: the widths of the large font go again.
    const QString widths = QStringLiteral("FileDialog/treeViewHeader");
    const QVariant remembered = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).value(widths);
    Platform::QtExchangeDialogs dialogs(data, settings);
    writeBytes((dir / "data" / "run.ndf").string(), "HEADER");
    for (const int points : {0, 18}) {
        SCOPED_TRACE(points);
        // A large font needs more than the screen has: the name column gives way.
        QFont font = QApplication::font();
        if (points > 0)
            font.setPointSize(points);
        const QFont before = QApplication::font();
        QApplication::setFont(font);
        const std::unique_ptr<QWidget> window = askingWindow();
        ColumnView view;
        whenModal([&view](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                lookAtColumns(view, dialog);
        });
        EXPECT_EQ(dialogs.askExportFile("run.ndf", false), "");
        QApplication::setFont(before);
        ASSERT_TRUE(view.listed);
        ASSERT_EQ(view.left.size(), 4u);
        for (std::size_t i = 0; i < view.left.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(view.left[i], 0);
            EXPECT_LE(view.left[i] + view.width[i], view.room);
            EXPECT_GE(view.width[i], view.needs[i]) << "the header is cut";
        }
        EXPECT_GT(view.width[3], view.dateText) << "the date is cut";
        QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
        if (remembered.isValid())
            qt.setValue(widths, remembered);
        else
            qt.remove(widths);
        EXPECT_TRUE(view.screen.contains(view.frame))
            << view.frame.x() << "," << view.frame.y() << " " << view.frame.width() << "x"
            << view.frame.height() << " in " << view.screen.width() << "x" << view.screen.height();
    }
}

} // namespace
