// The analysis frame's commands: recycling, restoring and deleting logs with
// and without confirmation, the recycle bin's boxes, the menu and buttons,
// opening a log, the text export, its e-mailed copy, the print request and
// copying rows.
#include "gridfixture.h"

#include "common/boxanswer.h"
#include "common/filedialogs.h"
#include "common/modalpoller.h"
#include "exchange/fakeexchangedialogs.h"
#include "exchange/ndffilemanager.h"
#include "managers/eventspy.h"
#include "managers/viewevents.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QWindow>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <optional>

namespace Norvak::Test {
namespace {

namespace fs = std::filesystem;
namespace G = Training::Grid;
using Training::LogDetailsData;
using Training::SendEmailData;
using Training::SetRecycleMode;
using Training::ShowPrintPreview;

// Fixture for the grid's commands: three logs of May 2007 on screen, a switch to the recycle bin,
// and an answer for the save dialog that has to be prepared before the click that opens it.
class GridCommandsTest : public GridTest {
protected:
    // The second name has a letter outside ASCII, so the exports can show their encoding. Alpha
    // and Charlie are both "Running", and Charlie has no heart rate.
    void makeThree() {
        a = makeLog({when(2007, 5, 7, 9), "Alpha", 5000, 1, 140});
        b = makeLog({when(2007, 5, 8, 18), "Läufer", 12125, 2, 150});
        c = makeLog({when(2007, 5, 21, 7), "Charlie", 8000, 3, 0});
        letGo();
        showWindow(when(2007, 5, 1, 0), when(2007, 5, 31, 23));
    }
    // The event object does the sending by itself, so no call on it follows. settle() then lets
    // the grid rebuild for the new mode.
    static void recycleMode(bool recycle) {
        SwToolkit::TValueEvent<SetRecycleMode> mode(SetRecycleMode{recycle});
        settle();
    }
    // Recycling only marks a log and keeps its file; the file goes when the log is deleted for
    // good.
    bool onDisk(int id) const { return fs::exists(logPath(id) + ".dat"); }

    // Answers the next save dialog with `path`, or cancels it when empty.
    void answerSaveDialog(const QString& path) {
        // The callback runs later, while the dialog blocks the click, so it holds the path by
        // value. It turns down a modal that is no file dialog, which leaves the question about
        // overwriting to its own Answer. Calling this again replaces the earlier answer.
        m_answer.emplace([this, path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return false;
            answerDialog(dialog, path);
            return true;
        });
    }
    void answerDialog(QFileDialog* dialog, const QString& path) {
        // The properties are read before the dialog is answered, while it is still open, so the
        // test can check them after the click has returned.
        dialogTitle = dialog->windowTitle();
        dialogFilters = dialog->nameFilters();
        dialogSuffix = dialog->defaultSuffix();
        dialogOwner = dialog->parentWidget();
        // A dialog without a native window has no handle to ask, and the pointer then stays null.
        dialogAbove = dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr;
        dialogModality = dialog->windowModality();
        if (path.isEmpty()) {
            // An empty path stands for a person pressing Cancel.
            dialog->reject();
            return;
        }
        Norvak::Test::chooseInFileDialog(dialog, path);
    }

    int a = -1, b = -1, c = -1;
    QString dialogTitle;
    QStringList dialogFilters;
    QString dialogSuffix;
    // The window it stood over, for Qt and for the window manager, and what it blocked.
    QWidget* dialogOwner = nullptr;
    const QWindow* dialogAbove = nullptr;
    Qt::WindowModality dialogModality = Qt::NonModal;

private:
    // Goes with the test, after what it writes to.
    std::optional<Norvak::Test::ModalPoller> m_answer;
};

// One way through the confirmation: whether the setting asks, which button answers, and whether
// the logs are expected to go.
struct DeletionCase {
    const char* name;
    bool confirm;
    QMessageBox::StandardButton answer;
    bool done;
};

class GridDeletionTest : public GridCommandsTest, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(GridDeletionTest, RecyclingThenDeletingAsTheSettingAndTheAnswerSay) {
    const DeletionCase& k = GetParam();
    makeThree();
    users->getConfirmDeletions().set(k.confirm);
    // The month is selected along with the two logs, to show that a summary row in the selection
    // does no harm.
    selectRows({rowOf("Alpha"), rowOf("Charlie"), rowOf("May 2007")});
    Answer answer;
    answer.button = k.answer;
    // Armed before the click, because the box blocks the click until it is answered. When the
    // setting does not ask, no box is expected and nothing is armed.
    if (k.confirm)
        answer.arm();
    grid->btnRecycleSelected->click();
    settle();
    EXPECT_EQ(answer.answered, k.confirm);
    if (k.confirm) {
        EXPECT_EQ(answer.caption, QStringLiteral("Confirm delete"));
        EXPECT_EQ(answer.text, QStringLiteral("Are you sure you want to send log to the recycle bin?"));
        // Over the window that asked.
        EXPECT_EQ(answer.owner, host.get());
    }
    // The flag is read from the files and not from the grid, so a change that only reached the
    // screen would not pass. Läufer was not selected and keeps its 0.
    EXPECT_EQ(recycledOnDisk(a), k.done ? 1 : 0);
    EXPECT_EQ(recycledOnDisk(c), k.done ? 1 : 0);
    EXPECT_EQ(recycledOnDisk(b), 0);
    const std::vector<std::string> analysis =
        k.done ? std::vector<std::string>{"Läufer", "May 2007"}
               : std::vector<std::string>{"Alpha", "Läufer", "Charlie", "May 2007"};
    EXPECT_EQ(column(0), analysis);
    // After Cancel the bin has nothing for the second half to work on.
    if (!k.done)
        return;

    recycleMode(true);
    // The bin lists logs only: the month row that stood under them in the analysis is gone.
    EXPECT_EQ(column(0), (std::vector<std::string>{"Alpha", "Charlie"}));
    selectRows({rowOf("Charlie")});
    Answer second;
    second.button = k.answer;
    if (k.confirm)
        second.arm();
    grid->btnDeleteLogs->click();
    settle();
    if (k.confirm) {
        EXPECT_EQ(second.text, QStringLiteral("Are you sure you want to delete logs PERMANENTLY?"));
    }
    // Only the selected log loses its file. Alpha stays in the bin, on disk as well as in the
    // list.
    EXPECT_FALSE(onDisk(c));
    EXPECT_TRUE(onDisk(a));
    EXPECT_EQ(column(0), std::vector<std::string>{"Alpha"});
}

// "NotAsked" carries a button only to fill the field, since its answer is never armed. GoogleTest
// builds the test names from the name field, so it has to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Confirmations, GridDeletionTest,
                         ::testing::Values(DeletionCase{"AskedOk", true, QMessageBox::Ok, true},
                                           DeletionCase{"AskedCancel", true, QMessageBox::Cancel, false},
                                           DeletionCase{"NotAsked", false, QMessageBox::Ok, true}),
                         [](const ::testing::TestParamInfo<DeletionCase>& info) { return info.param.name; });

TEST_F(GridCommandsTest, SummaryRowsAloneGiveAnEmptyListAndRestoringBringsLogsBack) {
    makeThree();
    EventSpy<Training::LogsRecycled> recycled;
    EventSpy<Training::TimeWindow> reloaded;
    // With no log selected the command still publishes its event, with an empty list, and the
    // window is loaded once more.
    selectRows({rowOf("May 2007")});
    grid->btnRecycleSelected->click();
    ASSERT_EQ(recycled.count, 1);
    EXPECT_TRUE(recycled.values[0].ids.empty());
    EXPECT_EQ(reloaded.count, 1);

    selectRows({rowOf("Alpha"), rowOf("Charlie")});
    // The menu entry gives the same event as the button, with the ids in the order of the rows.
    grid->mnuRecycleLogs->trigger();
    settle();
    EXPECT_EQ(recycled.values.back().ids, (std::vector<int>{a, c}));
    recycleMode(true);
    // Entering the bin selects nothing, and the button waits for a selection.
    EXPECT_FALSE(grid->btnRestoreSelected->isEnabled());

    EventSpy<Training::LogsRestored> restored;
    selectRows({rowOf("Charlie")});
    EXPECT_TRUE(grid->btnRestoreSelected->isEnabled());
    grid->btnRestoreSelected->click();
    ASSERT_EQ(restored.count, 1);
    EXPECT_EQ(restored.values.back().ids, std::vector<int>{c});
    EXPECT_EQ(recycledOnDisk(c), 0);
    EXPECT_EQ(recycledOnDisk(a), 1);
    EXPECT_EQ(column(0), (std::vector<std::string>{"Alpha"}));
    // The restored log took the selection with it, so the button is disabled again.
    EXPECT_FALSE(grid->btnRestoreSelected->isEnabled());
}

TEST_F(GridCommandsTest, TheBinListsEveryRecycledLogAndLeavingItRestoresTheBoxes) {
    makeThree();
    selectRows({rowOf("Alpha"), rowOf("Läufer")});
    grid->mnuRecycleLogs->trigger();
    settle();
    // Running chosen, weeks and years on, test logs only: none of it filters the bin.
    pick(grid->cmbActivities, 1);
    // Entry 1 is "Running" here because the only "Cycling" log was just recycled; with all three
    // logs shown it would be entry 2. The filter would hide Läufer, and the test log filter would
    // hide both logs, so the list below shows that neither applies in the bin.
    ASSERT_EQ(grid->cmbActivities->GetText(), QStringLiteral("Running"));
    // Two boxes on and one off, so that a return to some default setting would show as a
    // difference later.
    grid->chbSumWeeks->setChecked(true);
    grid->chbSumYears->setChecked(true);
    grid->chbSumMonth->setChecked(false);
    grid->chbTestLogs->setChecked(true);
    recycleMode(true);
    EXPECT_EQ(grid->lblPageTitle->text(), QStringLiteral("Recycle Bin"));
    // In the bin the boxes are cleared for as long as it is open, and their former state has to be
    // kept somewhere for the way back.
    for (QCheckBox* box :
         {grid->chbTestLogs, grid->chbOnlySummary, grid->chbSumYears, grid->chbSumMonth, grid->chbSumWeeks})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(column(0), (std::vector<std::string>{"Alpha", "Läufer"}));
    // The buttons follow the mode: the bin offers deleting, while tools, print, export and e-mail
    // are out of place there.
    EXPECT_TRUE(grid->pnlGridTools->isHidden());
    EXPECT_TRUE(grid->btnPrint->isHidden());
    EXPECT_TRUE(grid->btnExport->isHidden());
    EXPECT_TRUE(grid->btnEmail->isHidden());
    EXPECT_FALSE(grid->btnDeleteLogs->isHidden());

    recycleMode(false);
    EXPECT_EQ(grid->lblPageTitle->text(), QStringLiteral("Log Analyze"));
    // The states from before the bin, including the two that were off.
    const std::pair<QCheckBox*, bool> boxes[] = {{grid->chbTestLogs, true},
                                                 {grid->chbOnlySummary, false},
                                                 {grid->chbSumYears, true},
                                                 {grid->chbSumMonth, false},
                                                 {grid->chbSumWeeks, true}};
    for (const auto& [box, checked] : boxes)
        EXPECT_EQ(box->isChecked(), checked) << box->objectName().toStdString();
    EXPECT_FALSE(grid->btnRecycleSelected->isHidden());
    EXPECT_TRUE(grid->btnDeleteLogs->isHidden());
}

// A selection and the menu entries expected for it. Exporting a log goes with open, as both need
// exactly one log.
struct MenuCase {
    const char* name;
    bool bin;
    std::vector<std::string> selected;
    bool open, restore, erase, recycle;
};

class GridMenuTest : public GridCommandsTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(GridMenuTest, ItemsShowForTheSelection) {
    const MenuCase& k = GetParam();
    makeThree();
    // The bin is filled before it is opened, with the two logs that the bin cases select by name.
    if (k.bin) {
        selectRows({rowOf("Alpha"), rowOf("Charlie")});
        grid->mnuRecycleLogs->trigger();
        settle();
        recycleMode(true);
    }
    std::vector<int> rows;
    for (const std::string& name : k.selected)
        rows.push_back(rowOf(name));
    // An empty list clears the selection, which the "BinNothing" case needs.
    selectRows(rows);
    // Called directly, this brings the entries up to date for the selection without a menu on
    // screen.
    grid->popHistoryPopup();
    EXPECT_EQ(grid->popOpenLog->isVisible(), k.open);
    EXPECT_EQ(grid->mnuExportLog->isVisible(), k.open);
    // Hidden actions are disabled too.
    EXPECT_EQ(grid->mnuExportLog->isEnabled(), k.open);
    EXPECT_EQ(grid->mnuRestoreLogs->isVisible(), k.restore);
    EXPECT_EQ(grid->popDeleteLog->isVisible(), k.erase);
    EXPECT_EQ(grid->mnuRecycleLogs->isVisible(), k.recycle);
    if (k.bin) {
        // The buttons ask only whether something is selected, so two logs enable them as well as
        // one.
        EXPECT_EQ(grid->btnDeleteLogs->isEnabled(), !k.selected.empty());
        EXPECT_EQ(grid->btnRestoreSelected->isEnabled(), !k.selected.empty());
    }
}

// "LogAndSummary" shows that opening needs a selection of one log and nothing else: the extra
// month row hides the entry, while recycling stays available for the log in it. A month alone
// offers nothing.
INSTANTIATE_TEST_SUITE_P(
    Selections, GridMenuTest,
    ::testing::Values(MenuCase{"OneLog", false, {"Alpha"}, true, false, false, true},
                      MenuCase{"TwoLogs", false, {"Alpha", "Charlie"}, false, false, false, true},
                      MenuCase{"SummaryOnly", false, {"May 2007"}, false, false, false, false},
                      MenuCase{"LogAndSummary", false, {"Alpha", "May 2007"}, false, false, false, true},
                      MenuCase{"BinOneLog", true, {"Alpha"}, true, true, true, false},
                      MenuCase{"BinTwoLogs", true, {"Alpha", "Charlie"}, false, true, true, false},
                      MenuCase{"BinNothing", true, {}, false, false, false, false}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

TEST_F(GridCommandsTest, DoubleClickAndOpenLogPublishTheLogButNotForASummary) {
    makeThree();
    EventSpy<LogDetailsData> opened;
    const int row = rowOf("Läufer");
    // Any cell of the row would do; column 2 belongs to the main tree, and the valid rectangle
    // shows that the row can be clicked.
    const QRect cell = tree()->visualRect(model().index(row, 2));
    ASSERT_TRUE(cell.isValid());
    // A single click comes first and has to publish nothing, since the count is 1 after both.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_EQ(opened.count, 1);
    EXPECT_EQ(opened.values[0].logId, b);

    selectRows({rowOf("Charlie")});
    grid->popOpenLog->trigger();
    ASSERT_EQ(opened.count, 2);
    EXPECT_EQ(opened.values[1].logId, c);

    // A month has no details to open, by double click or by the menu entry, so the count stays at
    // 2.
    const QRect summary = tree()->visualRect(model().index(rowOf("May 2007"), 2));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, summary.center());
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, summary.center());
    grid->popOpenLog->trigger();
    EXPECT_EQ(opened.count, 2);
}

TEST_F(GridCommandsTest, ExportWritesTheShownGridAsTabbedLinesInUtf8) {
    makeThree();
    grid->chbSumMonth->setChecked(false);
    grid->chbSumYears->setChecked(true);
    // This log starts after the shown window, so it may not reach the export or the count of the
    // year row.
    makeLog({when(2007, 6, 1, 0), "x", 0});
    letGo();
    // Nothing is selected, so what is written comes from the rows shown.
    selectRows({});
    // Three rows: the two logs of activity 1 by name, and their year.
    pick(grid->cmbActivities, 2);
    const QString target = QString::fromStdString(path("grid.txt"));
    answerSaveDialog(target);
    grid->btnExport->click();
    EXPECT_EQ(dialogTitle, QStringLiteral("Export Log Analyze data"));
    EXPECT_EQ(dialogFilters, QStringList{QStringLiteral("Text files (*.txt)")});
    EXPECT_EQ(dialogSuffix, QStringLiteral("txt"));
    // The dialog has to belong to the grid's window both as a Qt parent and for the window
    // manager, or it could end up behind it.
    EXPECT_EQ(dialogOwner, grid->window());
    EXPECT_EQ(dialogAbove, grid->window()->windowHandle());
    EXPECT_EQ(dialogModality, Qt::ApplicationModal);
    // The captions, an empty line, then one line a row, all ended by CR LF. The year adds up its
    // two logs: 5 + 8 = 13 km and 1 + 1 = 2 hours. Its heart rate is 140 and not 70, because
    // Charlie's 0 means no reading and is kept out of the average. A summary has no activity, so
    // that field is empty between its tabs.
    const std::string expected =
        "Name\tDate\tTE\tDuration\tDistance\tActivity\tAvg speed\tMax speed\tEnergy consumption\tHR avg\t"
        "HR peak\tHR below\tHR inside\tHR above\r\n"
        "\r\n"
        "Alpha\t05/07/07 09:00:00\t0\t01:00:00,0\t5 km\tRunning\t0.00 km/h\t0.00 km/h\t0 kcal\t140 bpm\t140 "
        "bpm\t00:00\t00:00\t00:00\r\n"
        "Charlie\t05/21/07 07:00:00\t0\t01:00:00,0\t8 km\tRunning\t0.00 km/h\t0.00 km/h\t0 kcal\t0 bpm\t0 "
        "bpm\t00:00\t00:00\t00:00\r\n"
        "2007\t2 Logs\t0\t02:00:00,0\t13 km\t\t0.00 km/h\t0.00 km/h\t0 kcal\t140 bpm\t140 "
        "bpm\t00:00\t00:00\t00:00\r\n";
    EXPECT_EQ(readFile(path("grid.txt")), expected);

    // The name in UTF-8; an empty grid writes the captions and the empty line.
    pick(grid->cmbActivities, 1);
    EXPECT_NE(grid->exportText().find("L\xC3\xA4ufer\t"), std::string::npos);
    // Months are off already. Without years, and with summaries only, no row is left to write.
    grid->chbSumYears->setChecked(false);
    grid->chbOnlySummary->setChecked(true);
    // Writing over the file is asked first.
    Answer overwrite;
    overwrite.button = QMessageBox::Yes;
    answerSaveDialog(target);
    // Two boxes follow one click: the save dialog takes the path and then asks about the existing
    // file. Both answers have to be ready beforehand, because the click returns only when both
    // boxes are gone.
    overwrite.arm();
    grid->btnExport->click();
    EXPECT_TRUE(overwrite.answered);
    // Cut just after the first double line end, which leaves the captions and the empty line. The
    // old rows have to be gone from the file.
    EXPECT_EQ(readFile(path("grid.txt")), expected.substr(0, expected.find("\r\n\r\n") + 4));
}

TEST_F(GridCommandsTest, CancelWritesNothingAndTheLapsViewWritesTheLapColumns) {
    makeThree();
    // The empty path makes the prepared answer cancel the dialog.
    answerSaveDialog(QString());
    grid->btnExport->click();
    EXPECT_TRUE(fs::is_empty(dir / "Anna") == false);
    EXPECT_FALSE(fs::exists(path("grid.txt")));

    pick(grid->cmbViewMode, 1);
    const std::string text = grid->exportText();
    const std::string captions = text.substr(0, text.find("\r\n"));
    // rfind() with position 0 looks only at the start, so this checks a prefix. "Nbr." comes round
    // again after six columns, where the second lap begins.
    EXPECT_EQ(captions.rfind("Name\tDate\tTE\tNbr.\tSplit\tLap\tHR\tDistance\tSpeed\tNbr.", 0), 0u)
        << captions;
    // Three shared columns and six for each lap group, with one tab fewer than there are columns.
    EXPECT_EQ(std::count(captions.begin(), captions.end(), '\t'), 3 + 6 * G::LAP_GROUPS - 1);
}

TEST_F(GridCommandsTest, AFailedExportKeepsTheOldFileAndNamesThePath) {
    makeThree();
    const std::string target = path("grid.txt");
    // Longer than the limit set below, so a file cut short or written over in part would differ
    // from it.
    const std::string old(100, 'o');
    std::ofstream(target, std::ios::binary) << old;
    // The disk fills after 64 bytes: the write fails half way.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // limit again without special rights.
    rlimit small = before;
    small.rlim_cur = 64;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the export can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Answer overwrite;
    overwrite.button = QMessageBox::Yes;
    answerSaveDialog(QString::fromStdString(target));
    overwrite.arm();
    grid->btnExport->click();
    // The limit holds for each file this process writes, so it is lifted before the checks begin.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(readFile(target), old);
    // One message, and it names the file the person chose, not a temporary one.
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_NE(popups.shown[0].find(target), std::string::npos) << popups.shown[0];
    // Nothing else was left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file())
            ++files;
    // The old export and, if one was written, the error log. A temporary file left by the failed
    // write would raise the count.
    EXPECT_EQ(files, 1 + static_cast<int>(fs::exists(dir / ErrorLog::FILE_NAME)));
}

TEST_F(GridCommandsTest, EmailHandsOverAPrivateCopyAndRemovesIt) {
    makeThree();
    const fs::path mine =
        fs::path(Storage::ApplicationPath::get().empty() ? dir.string() : Storage::ApplicationPath::get()) /
        "analyze.txt";
    // A file of the person's own with the name the attachment will have. The command may neither
    // attach it nor write over it.
    std::ofstream(mine, std::ios::binary) << "mine";
    std::string attached;
    std::string attachment;
    int mode = 0;
    // The copy exists only while the event is being handled, so its content and the mode of its
    // folder have to be read here; after the click it is gone.
    EventSpy<SendEmailData> mail([&](const SendEmailData& data) {
        ASSERT_EQ(data.attachments.size(), 1u);
        attachment = data.attachments[0];
        attached = readFile(attachment);
        struct stat info {};
        ASSERT_EQ(::stat(fs::path(attachment).parent_path().c_str(), &info), 0);
        mode = static_cast<int>(info.st_mode & 0777);
    });
    grid->btnEmail->click();
    ASSERT_EQ(mail.count, 1);
    EXPECT_EQ(attached, grid->exportText());
    EXPECT_EQ(fs::path(attachment).filename(), "analyze.txt");
    // Only the owner may enter the folder, which keeps the copy from other users of the machine.
    EXPECT_EQ(mode, 0700);
    EXPECT_EQ(mail.values[0].subject, "Analyzed q5/q7 logs");
    EXPECT_TRUE(mail.values[0].recipients.empty());
    // Once the event has been handled, both the copy and the folder made for it are removed.
    EXPECT_FALSE(fs::exists(attachment));
    EXPECT_FALSE(fs::exists(fs::path(attachment).parent_path()));
    EXPECT_EQ(readFile(mine), "mine");
}

TEST_F(GridCommandsTest, ExportLogWritesTheFocusedLogAsADataFile) {
    makeThree();
    Training::NDFFileManager* files = SwToolkit::TSingleton<Training::NDFFileManager>::instance();
    ASSERT_NE(files, nullptr);
    FakeExchangeDialogs dialogs;
    // The fake records what it is asked and answers at once, so no real dialog opens during the
    // test.
    files->setDialogs(&dialogs);
    const std::string target = (dir / "alpha.ndf").string();
    dialogs.exportAnswer = target;

    // A summary row is no log: nothing is asked or written.
    selectRows({rowOf("May 2007")});
    grid->mnuExportLog->trigger();
    EXPECT_TRUE(dialogs.asked.empty());

    selectRows({rowOf("Alpha")});
    // Brings the menu entry up to date for the new selection. The two checks make sure the entry
    // is usable before it is triggered.
    grid->popHistoryPopup();
    ASSERT_TRUE(grid->mnuExportLog->isVisible());
    ASSERT_TRUE(grid->mnuExportLog->isEnabled());
    grid->mnuExportLog->trigger();
    // The file name offered is made from the log's name.
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"export Alpha.ndf"});
    ASSERT_TRUE(fs::exists(target));
    EXPECT_NE(readFile(target).find("NAME=Alpha\r\n"), std::string::npos);

    // Read back over the log of that start (Yes replaces it): the same values.
    dialogs.yes = true;
    files->importFile(target);
    // The manager is a singleton and outlives the local fake, so it has to let go of it here.
    files->setDialogs(nullptr);
    const auto index = users->getLogDescriptors().get();
    // Still three logs: the import took the place of Alpha and was not added as a fourth.
    ASSERT_EQ(index.size(), 3u);
    std::shared_ptr<Training::TrainingLog> imported;
    // Found by its start time, because the imported log gets a new id and the old one no longer
    // leads to it.
    for (const auto& d : index)
        if (d.startTime == when(2007, 5, 7, 9))
            imported = SwToolkit::TSingleton<Training::LogManager>::instance()->getLog(d.logId);
    ASSERT_NE(imported, nullptr);
    EXPECT_NE(imported->logId()->get(), a);
    EXPECT_EQ(imported->distance()->get(), 5000.0);
    EXPECT_EQ(imported->duration()->get(), 3600.0);
    EXPECT_EQ(imported->avgHr()->get(), 140);
}

TEST_F(GridCommandsTest, PrintAsksForTheShownRowsButNotInTheLapsView) {
    makeThree();
    // Turns the order round, so the request has to follow the rows as they are shown and not as
    // they were built.
    clickHeader(G::COL_DATE);
    EventSpy<ShowPrintPreview> print;
    grid->btnPrint->click();
    ASSERT_EQ(print.count, 1);
    const ShowPrintPreview& request = print.values[0];
    EXPECT_EQ(request.kind, ShowPrintPreview::Kind::AnalysisGrid);
    EXPECT_EQ(request.title, "Log Analyze");
    ASSERT_EQ(request.rows.size(), 4u);
    for (int r = 0; r < 4; ++r) {
        // The 14 columns of the log view; the lap columns stay out of the request.
        ASSERT_EQ(request.rows[static_cast<std::size_t>(r)].size(), 14u);
        for (int col = 0; col < 14; ++col)
            EXPECT_EQ(request.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)], cell(r, col));
    }
    EXPECT_EQ(request.rows[0][0], "May 2007");
    EXPECT_EQ(request.rows[3][0], "Alpha");

    pick(grid->cmbViewMode, 1);
    // Called directly because the button is hidden in the laps view, so the handler itself has to
    // turn the request down.
    grid->btnPrintClick();
    EXPECT_EQ(print.count, 1);
}

TEST_F(GridCommandsTest, CtrlCCopiesTheSelectedRowsShownCells) {
    makeThree();
    // Selected with Charlie first, yet copied in row order, so Alpha has to come out on top.
    selectRows({rowOf("Charlie"), rowOf("Alpha")});
    // The shortcut goes to the widget with the focus.
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_C, Qt::ControlModifier);
    const QString text = QApplication::clipboard()->text();
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Alpha\t05/07/07 09:00:00\t0\t01:00:00,0\t5 km\t")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Charlie\t")));
    // Thirteen tabs for the 14 columns of the log view, the name included.
    EXPECT_EQ(lines[0].count(QLatin1Char('\t')), 13);
}

TEST_F(GridCommandsTest, CloseGoesToTheTrainingCalendar) {
    // Starts from the grid view, so the change made by the button can be seen.
    presentation->getMainView()->set(Training::PresentationManager::Grid);
    grid->btnClose->click();
    EXPECT_EQ(presentation->getMainView()->get(), Training::PresentationManager::Training);
}

} // namespace
} // namespace Norvak::Test
