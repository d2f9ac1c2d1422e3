#include "common/boxanswer.h"
#include "common/filedialogs.h"
#include "common/modalpoller.h"
#include "platform/dialogowner.h"
#include "platform/filedialogfit.h"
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
#include <optional>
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
[[nodiscard]] Norvak::Test::ModalPoller answerFileDialog(SeenDialog& seen, const QString& file) {
    return Norvak::Test::ModalPoller([&seen, file](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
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
            Norvak::Test::chooseInFileDialog(dialog, file);
        }
        return true;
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
    const auto answerFirst =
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
    const auto answerSecond = answerFileDialog(second, {});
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
    const auto answerSave = answerFileDialog(save, {});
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
    const auto answerOpen = answerFileDialog(open, QString::fromStdString(zip));
    EXPECT_EQ(dialogs.askRestoreFile(), zip);
    EXPECT_EQ(open.title, "Import backup file");
    EXPECT_FALSE(open.save);
}

TEST_F(QtExchangeDialogsTest, TheImportDialogProposesTheDataFilePattern) {
    Platform::QtExchangeDialogs dialogs(data, settings);
    SeenDialog cancelled;
    const auto answerCancelled = answerFileDialog(cancelled, {});
    EXPECT_EQ(dialogs.askImportFile(), "");
    EXPECT_EQ(cancelled.title, "Select file to import");
    EXPECT_EQ(cancelled.filters, QStringList{"Norvak Data Files (*.ndf)"});
    EXPECT_EQ(cancelled.name, "*.ndf");
    EXPECT_FALSE(cancelled.save);

    // The pattern is only a proposal: a file typed over it is the one taken.
    const std::string file = path("run.ndf");
    writeBytes(file, "HEADER");
    SeenDialog chosen;
    const auto answerChosen = answerFileDialog(chosen, QString::fromStdString(file));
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
[[nodiscard]] Norvak::Test::ModalPoller whenModal(const std::function<void(QWidget*)>& then) {
    return Norvak::Test::ModalPoller([then](QWidget* modal) {
        then(modal);
        return true;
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

// A dialog stands over the window its command names, not over the window
// that has the focus: the window manager keeps it above that window, also
// above a log window that stays on top of the others (a dialog of nobody's
// opened beneath the log window that asked, and the program waited for it
// unseen). Without a command naming one, a dialog has no owner.
TEST_F(QtExchangeDialogsTest, EveryQuestionStandsOverTheWindowOfItsCommandAndIsModal) {
    Platform::QtExchangeDialogs dialogs(data, settings);
    const std::unique_ptr<QWidget> window = askingWindow();
    // Another window has the focus.
    const std::unique_ptr<QWidget> other = askingWindow();
    for (const bool named : {true, false}) {
        std::optional<Platform::DialogOwnerScope> command;
        if (named)
            command.emplace(window.get());
        // One after another, as a command asks them (the progress after the file).
        for (const Ask& ask : everyAsk()) {
            SCOPED_TRACE(std::string(ask.what) + (named ? " named" : " unnamed"));
            QWidget* parent = other.get();
            const QWindow* transientParent = nullptr;
            Qt::WindowModality modality = Qt::NonModal;
            const auto answer = whenModal([&](QWidget* modal) {
                parent = modal->parentWidget();
                transientParent = modal->windowHandle() ? modal->windowHandle()->transientParent() : nullptr;
                modality = modal->windowModality();
                turnDown(modal);
            });
            ask.ask(dialogs);
            EXPECT_EQ(parent, named ? window.get() : nullptr);
            EXPECT_EQ(transientParent, named ? window->windowHandle() : nullptr);
            EXPECT_EQ(modality, Qt::ApplicationModal);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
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
        const Platform::DialogOwnerScope command(window.get());
        const auto close = whenModal([&window](QWidget*) { window.reset(); });
        EXPECT_EQ(ask.ask(dialogs), unanswered[i]);
        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The progress dialogs are as wide as their titles need in a title bar:
// only as wide as their bar and button, a window manager showed "Creat...
// up file".
TEST_F(QtExchangeDialogsTest, AProgressDialogIsWideEnoughForItsTitle) {
    Platform::QtExchangeDialogs dialogs(data, settings);
    for (const char* title : {"Create backup file", "Import backup file"}) {
        SCOPED_TRACE(title);
        Training::ExchangeProgress progress;
        QString shownTitle;
        int width = 0;
        int needs = 0;
        const auto look = whenModal([&](QWidget* modal) {
            shownTitle = modal->windowTitle();
            width = modal->width();
            needs = Norvak::Test::titleBarNeeds(*modal);
            turnDown(modal);
        });
        dialogs.showProgress(title, progress, [&progress] { progress.finish(); });
        EXPECT_EQ(shownTitle, title);
        EXPECT_GE(width, needs);
    }
}

// How the file list of an open file dialog shows its columns.
struct ColumnView {
    std::vector<int> left, width, headerNeeds, valueNeeds;
    int room = 0;
    QRect frame;
    QRect screen;
    QStringList types;
    bool listed = false;
};

// Looks at the dialog's file list once the `files` files of its folder are
// listed with their sizes, then cancels the dialog; false while they are
// still coming.
bool lookAtColumns(ColumnView& view, QFileDialog* dialog, int files) {
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree) {
        ADD_FAILURE() << "no file list";
        dialog->reject();
        return true;
    }
    const QModelIndex root = tree->rootIndex();
    const QAbstractItemModel* model = tree->model();
    const int rows = model->rowCount(root);
    if (rows < files)
        return false;
    for (int row = 0; row < rows; ++row)
        if (model->index(row, 1, root).data().toString().isEmpty())
            return false;
    // Laid out as it is painted.
    QApplication::processEvents();
    view.listed = true;
    const QHeaderView* header = tree->header();
    // A cell's text is drawn whole when it fits between the margins an item
    // view keeps on either side; else the view shortens it.
    const int textMargin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    for (int i = 0; i < header->count(); ++i) {
        view.left.push_back(header->sectionViewportPosition(i));
        view.width.push_back(header->sectionSize(i));
        view.headerNeeds.push_back(header->sectionSizeHint(i));
        int widest = 0;
        // The name column may shorten long names.
        for (int row = 0; row < rows && i > 0; ++row)
            widest = std::max(
                widest, tree->fontMetrics().horizontalAdvance(model->index(row, i, root).data().toString()) +
                            textMargin);
        view.valueNeeds.push_back(widest);
    }
    for (int row = 0; row < rows; ++row)
        view.types.push_back(model->index(row, 2, root).data().toString());
    // What a longer folder's scroll bar would take is not there to spare.
    view.room = tree->viewport()->width();
    if (!tree->verticalScrollBar()->isVisible())
        view.room -= tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    view.frame = dialog->frameGeometry();
    view.screen = dialog->screen()->availableGeometry();
    dialog->reject();
    return true;
}

struct ListCase {
    const char* what;
    // The files it lists of the folder.
    int files;
    std::function<void(Platform::QtExchangeDialogs&, const QString& folder)> open;
};

// The list shows every column whole, values as well as headers: a file's
// size stood cut as "13....KiB" and its type as "Zip...ive" or "pla...ent",
// the date column at the right edge with its dates shortened. The dialog
// opens wide enough, or the name column gives way.
TEST_F(QtExchangeDialogsTest, TheFileListShowsEveryColumnWhole) {
    // The file dialogs remember their column widths in Qt's own settings,
    // which outlive the test: the widths of the large font go again.
    const QString widths = QStringLiteral("FileDialog/treeViewHeader");
    const QVariant remembered = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).value(widths);
    // A folder as a person keeps it: a data file, a backup, a note.
    const fs::path folder = dir / "data";
    writeBytes((folder / "run.ndf").string(), std::string(13'600, 'x'));
    writeBytes((folder / "Anna.zip").string(), "PK\x03\x04" + std::string(13'600, '\0'));
    writeBytes((folder / "notes.txt").string(), "Intervals on Tuesday.\n");
    const std::vector<ListCase> cases = {
        {"import", 1, [](auto& d, const QString&) { d.askImportFile(); }},
        {"export", 1, [](auto& d, const QString&) { d.askExportFile("hill.ndf", false); }},
        // Each of the program's file dialogs fits its list alike.
        {"every file", 3,
         [](auto&, const QString& where) {
             Platform::OwnedDialog<QFileDialog> dialog(nullptr, QStringLiteral("Open"), where);
             dialog->setOption(QFileDialog::DontUseNativeDialog);
             Platform::fitFileDialogColumns(*dialog);
             dialog.exec();
         }},
    };
    Platform::QtExchangeDialogs dialogs(data, settings);
    for (const int points : {0, 14}) {
        for (const ListCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(points) + " points");
            // A large font needs more than the screen has: the name column gives way.
            QFont font = QApplication::font();
            if (points > 0)
                font.setPointSize(points);
            const QFont before = QApplication::font();
            QApplication::setFont(font);
            const std::unique_ptr<QWidget> window = askingWindow();
            const Platform::DialogOwnerScope command(window.get());
            ColumnView view;
            const auto look = Norvak::Test::ModalPoller([&view, &c](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                return dialog && lookAtColumns(view, dialog, c.files);
            });
            c.open(dialogs, QString::fromStdString(folder.string()));
            QApplication::setFont(before);
            QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
            if (remembered.isValid())
                qt.setValue(widths, remembered);
            else
                qt.remove(widths);
            ASSERT_TRUE(view.listed);
            ASSERT_EQ(view.left.size(), 4u);
            for (std::size_t i = 0; i < view.left.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_GE(view.left[i], 0);
                EXPECT_LE(view.left[i] + view.width[i], view.room);
                EXPECT_GE(view.width[i], view.headerNeeds[i]) << "the header is cut";
                EXPECT_GE(view.width[i], view.valueNeeds[i]) << "a value is cut";
            }
            EXPECT_TRUE(view.screen.contains(view.frame))
                << view.frame.x() << "," << view.frame.y() << " " << view.frame.width() << "x"
                << view.frame.height() << " in " << view.screen.width() << "x" << view.screen.height();
            if (c.files == 3) {
                EXPECT_TRUE(view.types.contains(QStringLiteral("Zip archive")))
                    << view.types.join(", ").toStdString();
            }
        }
    }
}

} // namespace
