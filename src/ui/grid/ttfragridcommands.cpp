// The commands of the analysis frame: sorting, filters, the recycle bin,
// recycling, restoring and deleting logs, opening one, and the text export,
// e-mail and print of the grid.
#include "ui/grid/ttfragrid.h"

#include "managers/analysis/gridorder.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "platform/dialogowner.h"
#include "platform/filedialogfit.h"
#include "platform/userprompt.h"
#include "platform/widgets/shapebutton.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/grid/gridtablemodel.h"
#include "ui/logs/logfileactions.h"
#include "ui/main/frametext.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/displayadapters.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace Norvak::Training {

using SwToolkit::TDateTime;
using SwToolkit::time_type;
using SwToolkit::TSingleton;
namespace G = Grid;

namespace {

const char* const EMAIL_FILE = "analyze.txt";

// Midnight at the start of the given day, with the four time fields zero. The year, month and day
// are narrowed to the 16-bit fields of time_type.
time_type dayStart(const QDate& date) {
    return time_type{static_cast<int16_t>(date.year()),
                     static_cast<int16_t>(date.month()),
                     static_cast<int16_t>(date.day()),
                     0,
                     0,
                     0,
                     0};
}

// Adds one line to the end of the text. The tab goes before every cell but the first, so {"a",
// "b"} becomes a, TAB, b, CR LF, and an empty list still adds a bare CR LF.
void appendLine(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += '\t';
        out += cells[i];
    }
    out += "\r\n";
}

void reportNotWritten(const QString& path) {
    tellUser(SwToolkit::StringManager::getString(TEXT_EXPORT_NOT_WRITTEN,
                                                 QDir::toNativeSeparators(path).toStdString()));
}

} // namespace

// ---- Sorting ----

void TTfraGrid::treeHeaderClick(int column) {
    // Keeps m_sortColumn a valid column number, as it goes on to the headers and the ordering.
    if (column < 0 || column >= G::COLUMN_COUNT)
        return;
    // A click on the current sort column flips the direction; any other column starts with
    // m_sortDown false. From the initial date column with true, a click on the date gives false,
    // and leaving for another column and coming back gives false again.
    if (column == m_sortColumn) {
        m_sortDown = !m_sortDown;
    } else {
        m_sortColumn = column;
        m_sortDown = false;
    }
    // The arrow shows the order of the rows, whichever way the column runs up.
    const Qt::SortOrder order =
        G::listsAscending(m_sortColumn, m_sortDown) ? Qt::AscendingOrder : Qt::DescendingOrder;
    // The names stand in a table view of their own, so both headers must be given the same
    // indicator.
    tree->horizontalHeader()->setSortIndicator(m_sortColumn, order);
    treeNames->horizontalHeader()->setSortIndicator(m_sortColumn, order);
    FillTree(false);
}

// ---- The date range and the filters ----

void TTfraGrid::DateChange(QDateEdit* sender) {
    // Without this return, dates written by the frame itself would go on to btnShowReportClick and
    // set the selection window again.
    if (m_settingDates)
        return;
    const TDateTime picked = SwToolkit::TimeTypeToDateTime(dayStart(sender->date()));
    if (sender == dateFrom)
        m_dateFrom = picked;
    else
        m_dateTo = picked;
    btnShowReportClick();
}

// Reads both pickers afresh and accepts them in either order. From 10 May and to 3 May give
// m_dateFrom 3 May and m_dateTo 10 May, and the window runs from 3 May 00:00:00 to 10 May
// 23:59:59. The pickers themselves are not swapped here.
void TTfraGrid::btnShowReportClick() {
    const TDateTime from = SwToolkit::TimeTypeToDateTime(dayStart(dateFrom->date()));
    const TDateTime to = SwToolkit::TimeTypeToDateTime(dayStart(dateTo->date()));
    m_dateFrom = std::min(from, to);
    m_dateTo = std::max(from, to);
    // Only the local copy is moved to the last second of the day, so that the window takes in the
    // whole last day; m_dateTo stays at midnight.
    time_type end = SwToolkit::DateTimeToTimeType(std::trunc(m_dateTo));
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
    end.millisecond = 0;
    // Both ends move in one step, so the grid rebuilds once.
    if (SelectionManager* selection = TSingleton<SelectionManager>::instance(); VERIFY(selection != nullptr))
        selection->setWindow(SwToolkit::DateTimeToTimeType(m_dateFrom), end);
}

void TTfraGrid::ActivityFilterChanged() {
    refilter();
}

// The saved state follows the box only outside the recycle bin. In the bin the box still filters
// the rows, but the choice is not remembered.
void TTfraGrid::chbOnlySummaryChange() {
    if (!m_recycleMode)
        m_savedOnlySummary = chbOnlySummary->isChecked();
    FillTree();
}

void TTfraGrid::chbSumYearsChange() {
    FillTree();
    if (!m_recycleMode)
        m_savedYears = chbSumYears->isChecked();
}

void TTfraGrid::chbSumMonthChange() {
    FillTree();
    if (!m_recycleMode)
        m_savedMonths = chbSumMonth->isChecked();
}

void TTfraGrid::chbSumWeeksChange() {
    FillTree();
    if (!m_recycleMode)
        m_savedWeeks = chbSumWeeks->isChecked();
}

// The adapter is told of the change only if one is set; the rows are filtered again either way.
void TTfraGrid::chbTestLogsChange() {
    if (!m_recycleMode)
        m_savedTestLogs = chbTestLogs->isChecked();
    if (m_testLogsAdapter)
        m_testLogsAdapter->controlChanged();
    refilter();
}

// ---- Log analysis and the recycle bin ----

void TTfraGrid::OnSetRecycleMode(const RecycleModeEvent& e) {
    // Set before any box is touched, because the box handlers read it to decide whether to save.
    // On the way into the bin it is already true when the boxes are cleared, so the saved choices
    // survive.
    m_recycleMode = e.value.recycle;
    pnlGridTools->setVisible(!m_recycleMode);
    btnEmail->setVisible(!m_recycleMode);
    btnExport->setVisible(!m_recycleMode);
    btnRecycleSelected->setVisible(!m_recycleMode);
    // Print needs both conditions, as btnPrintClick does nothing in the laps view.
    btnPrint->setVisible(!m_recycleMode && !m_lapsView);
    btnRestoreSelected->setVisible(m_recycleMode);
    btnDeleteLogs->setVisible(m_recycleMode);
    // The stored rows and the model are emptied together, so no row of the previous mode stays on
    // show while the new one is set up.
    m_rows.clear();
    m_model->setRows(nullptr, {});
    lblPageTitle->setText(tableText(m_recycleMode ? TEXT_RECYCLE_BIN : TEXT_LOG_ANALYZE));
    QCheckBox* boxes[] = {chbTestLogs, chbOnlySummary, chbSumYears, chbSumMonth, chbSumWeeks};
    if (m_recycleMode) {
        // The states have to be taken before the loop below clears the boxes.
        m_savedTestLogs = chbTestLogs->isChecked();
        m_savedOnlySummary = chbOnlySummary->isChecked();
        m_savedYears = chbSumYears->isChecked();
        m_savedMonths = chbSumMonth->isChecked();
        m_savedWeeks = chbSumWeeks->isChecked();
        // The handlers keep the saved states while the bin shows.
        for (QCheckBox* box : boxes)
            box->setChecked(false);
        LoadRecycleBin();
        return;
    }
    // The order must match that of boxes, since the loop pairs them by index. The values are
    // copied first, as the handlers may write the members again while the boxes are being set.
    const bool saved[] = {m_savedTestLogs, m_savedOnlySummary, m_savedYears, m_savedMonths, m_savedWeeks};
    for (std::size_t i = 0; i < std::size(boxes); ++i)
        boxes[i]->setChecked(saved[i]);
}

// ---- Commands on the chosen logs ----

const GridNode* TTfraGrid::focusedNode() const {
    // The current row is not the same as the selection: opening and exporting a log work on this
    // one row, while recycling, restoring and deleting take the selected rows.
    const QModelIndex current = tree->currentIndex();
    return current.isValid() ? m_model->node(current.row()) : nullptr;
}

// Gathers the ids of the selected log rows and passes over laps and summaries. Two logs and a week
// summary selected give two ids; a summary alone gives an empty list.
std::vector<int> TTfraGrid::selectedLogIds() const {
    std::vector<int> ids;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows()) {
        const GridNode* node = m_model->node(index.row());
        if (node && node->kind == G::LogRow)
            ids.push_back(node->logId);
    }
    return ids;
}

// Counts the selected rows of every kind, so it can be larger than the number of ids from
// selectedLogIds.
int TTfraGrid::selectedCount() const {
    return static_cast<int>(tree->selectionModel()->selectedRows().size());
}

// True means go ahead. The question is asked only when the user's setting for confirming deletions
// is on; with the setting off, or with no UserManager, the answer is true at once.
bool TTfraGrid::confirm(int textId) const {
    UserManager* users = TSingleton<UserManager>::instance();
    if (!users || !users->getConfirmDeletions().get())
        return true;
    Platform::UserPrompt prompt(window());
    return prompt.askOkCancel(SwToolkit::StringManager::getString(TEXT_CONFIRM_CAPTION),
                              SwToolkit::StringManager::getString(textId));
}

void TTfraGrid::mnuRecycleLogsClick() {
    if (!confirm(TEXT_CONFIRM_RECYCLE) || !tree->currentIndex().isValid())
        return;
    { SwToolkit::TValueEvent<LogsRecycled> recycled(LogsRecycled{selectedLogIds()}); }
    // The event object has ended with its block, so the window is set again only after the
    // recycling was announced.
    btnShowReportClick();
}

void TTfraGrid::popDeleteLogClick() {
    if (!confirm(TEXT_CONFIRM_DELETE) || !tree->currentIndex().isValid())
        return;
    { SwToolkit::TValueEvent<LogsDeleted> deleted(LogsDeleted{selectedLogIds()}); }
    // The bin is refreshed by loading it again, not through the date window as in
    // mnuRecycleLogsClick.
    LoadRecycleBin();
}

// Restoring asks no confirmation, unlike recycling and deleting.
void TTfraGrid::btnRestoreSelectedClick() {
    { SwToolkit::TValueEvent<LogsRestored> restored(LogsRestored{selectedLogIds()}); }
    LoadRecycleBin();
}

void TTfraGrid::popOpenLogClick() {
    const GridNode* node = focusedNode();
    // Only log rows carry on: a lap, a summary or no current row at all opens nothing.
    if (!node || node->kind != G::LogRow)
        return;
    SwToolkit::TValueEvent<LogDetailsData> open(LogDetailsData{node->logId});
}

void TTfraGrid::mnuExportLogClick() {
    const GridNode* node = focusedNode();
    if (!node || node->kind != G::LogRow)
        return;
    exportLogFile(node->logId, window());
}

// Compares the selected logs, n, with all selected rows, s. One log together with one summary
// gives n = 1 and s = 2: opening and exporting are hidden, as they need a single log selected and
// nothing else, while recycling stays on offer outside the bin.
void TTfraGrid::popHistoryPopup() {
    const int n = static_cast<int>(selectedLogIds().size());
    const int s = selectedCount();
    mnuRestoreLogs->setVisible(m_recycleMode && s > 0);
    popDeleteLog->setVisible(m_recycleMode && s > 0);
    popOpenLog->setVisible(n == 1 && s == 1);
    mnuExportLog->setVisible(n == 1 && s == 1);
    mnuRecycleLogs->setVisible(!m_recycleMode && n > 0);
}

// Only the two bin buttons depend on the selection, and they are shown only in recycle mode, so
// there is nothing to do otherwise.
void TTfraGrid::treeSelectedCountChange() {
    if (!m_recycleMode)
        return;
    const bool any = selectedCount() > 0;
    btnDeleteLogs->setEnabled(any);
    btnRestoreSelected->setEnabled(any);
}

// Closing switches the main view to Training; the frame does not hide itself here.
void TTfraGrid::btnCloseClick() {
    if (PresentationManager* presentation = TSingleton<PresentationManager>::instance();
        VERIFY(presentation != nullptr))
        presentation->getMainView()->set(PresentationManager::Training);
}

// ---- The grid as text ----

std::string TTfraGrid::exportText() const {
    const std::vector<int> columns = shownColumns();
    std::string out;
    // One buffer serves the captions and every row. Each pass overwrites all its cells, so no text
    // is carried over from the row before.
    std::vector<std::string> cells(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        cells[i] = GridTableModel::caption(columns[i]).toStdString();
    appendLine(out, cells);
    // An empty line parts the captions from the rows: three shown rows give five lines in all.
    out += "\r\n";
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const GridNode* node = m_model->node(r);
        // A row without a node still gets its empty cells, which keeps the number of tabs the same
        // on every line.
        for (std::size_t i = 0; i < columns.size(); ++i)
            cells[i] = node ? node->cellText(columns[i]) : std::string();
        appendLine(out, cells);
    }
    return out;
}

bool TTfraGrid::writeExport(const QString& path) const {
    // Written beside the target and renamed over it: a failed write leaves
    // no half file and keeps what was there.
    const std::string text = exportText();
    // Opened without the Text flag, so the CR LF pairs reach the file unchanged; on Windows that
    // flag would add a second CR to each.
    QSaveFile file(path);
    // Unbuffered, so a short write (a full disk) shows in the count written.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (written)
        written =
            file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    // The target is replaced only by commit, and only after the full byte count was written.
    // Otherwise the temporary file is dropped.
    if (written)
        written = file.commit();
    else
        file.cancelWriting();
    // One message covers a failed open, write or commit, so callers need not report it again.
    if (!written)
        reportNotWritten(path);
    return written;
}

void TTfraGrid::btnExportClick() {
    // Over the grid's window, which it keeps modal while it is open.
    Platform::OwnedDialog<QFileDialog> dialog(window(), tableText(TEXT_EXPORT_TITLE));
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Text files (*.txt)"));
    // A name typed without an ending gets one: "runs" becomes "runs.txt".
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    Platform::fitFileDialogColumns(*dialog);
    // The check for an empty list must come before constFirst, which needs at least one element.
    if (dialog.exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    writeExport(dialog->selectedFiles().constFirst());
}

void TTfraGrid::btnEmailClick() {
    // A folder of our own, readable by nobody else, so no file of the user's
    // is overwritten or removed; it goes once the mail program has the copy.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        // No folder exists at this point, so the message names the file as it would stand in the
        // system's temporary directory.
        reportNotWritten(QDir::temp().filePath(QLatin1String(EMAIL_FILE)));
        return;
    }
    const QString path = folder.filePath(QLatin1String(EMAIL_FILE));
    // writeExport has already told the user; the folder is removed on return.
    if (!writeExport(path))
        return;
    SendEmailData mail;
    mail.attachments = {path.toStdString()};
    mail.subject = SwToolkit::StringManager::getString(TEXT_EMAIL_SUBJECT);
    // Declared after folder and therefore destroyed before it, so the attachment exists for as
    // long as the event does.
    SwToolkit::TValueEvent<SendEmailData> send(mail);
}

void TTfraGrid::btnPrintClick() {
    if (m_lapsView)
        return;
    ShowPrintPreview request;
    request.kind = ShowPrintPreview::Kind::AnalysisGrid;
    // The print job carries the grid's name, as its page title shows it.
    request.title = lblPageTitle->text().toStdString();
    request.rows.reserve(static_cast<std::size_t>(m_model->rowCount()));
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const GridNode* node = m_model->node(r);
        // Each row carries all the text columns, indexed by column number, whether or not they are
        // visible in the grid; exportText takes only the shown ones. A row without a node keeps
        // its empty texts, so the row count still matches the model.
        std::vector<std::string> texts(G::TEXT_COLUMNS);
        for (int c = 0; c < G::TEXT_COLUMNS && node; ++c)
            texts[static_cast<std::size_t>(c)] = node->cellText(c);
        request.rows.push_back(std::move(texts));
    }
    SwToolkit::TValueEvent<ShowPrintPreview> print(request);
}

void TTfraGrid::copySelection() {
    std::vector<int> rows;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // With nothing selected the clipboard keeps what it held.
    if (rows.empty())
        return;
    // The selection need not come in display order. Rows picked as 5, 2, 3 are copied as 2, 3, 5.
    std::sort(rows.begin(), rows.end());
    const std::vector<int> columns = shownColumns();
    QString text;
    for (const int r : rows) {
        const GridNode* node = m_model->node(r);
        QStringList cells;
        for (const int c : columns)
            cells << QString::fromStdString(node ? node->cellText(c) : std::string());
        // Unlike the export, the copy has no captions and ends its lines with a bare LF.
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    QApplication::clipboard()->setText(text);
}

} // namespace Norvak::Training
