#pragma once
// The log-analysis frame of the main window: the logs of a date range in one
// grid with their laps and week, month and year summaries, sorted and
// filtered, with the commands on the chosen logs. The same frame shows the
// recycle bin. Everything runs on the GUI thread.
#include "managers/analysis/gridrows.h"
#include "managers/viewevents.h"
#include "toolkit/datetime.h"
#include "toolkit/valueevent.h"

#include <QFrame>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QMenu;
class QTableView;

namespace Norvak::BuilderToolkit {
template <class C> class TBooleanAdapter;
}

namespace Norvak::Platform {
class ShapeButton;
}

namespace Norvak::Training {

class GridTableModel;
class TtfraCombo;

class TTfraGrid : public QFrame {
public:
    using Logs = std::vector<std::shared_ptr<TrainingLog>>;
    using LogsEvent = SwToolkit::TValueEvent<Logs>;
    using RecycleModeEvent = SwToolkit::TValueEvent<SetRecycleMode>;

    explicit TTfraGrid(QWidget* parent = nullptr);
    ~TTfraGrid() override;
    TTfraGrid(const TTfraGrid&) = delete;
    TTfraGrid& operator=(const TTfraGrid&) = delete;

    // The rows built, the shown rows in display order, and their texts.
    const GridRows& rows() const { return m_rows; }
    const GridTableModel& model() const { return *m_model; }
    // The captions and texts of the shown columns of every shown row, as the
    // export writes them: TAB between cells, CR LF after every line.
    std::string exportText() const;
    // The visible columns in display order.
    std::vector<int> shownColumns() const;
    // Writes the export text to `path`; false after a message naming it.
    bool writeExport(const QString& path) const;
    bool lapsView() const { return m_lapsView; }
    bool recycleMode() const { return m_recycleMode; }
    int sortColumn() const { return m_sortColumn; }
    bool sortDown() const { return m_sortDown; }

    // Controls, named as the main window's other frames name theirs.
    QLabel* lblPageTitle;
    QWidget* pnlGridTools;
    QDateEdit* dateFrom;
    QDateEdit* dateTo;
    TtfraCombo* cmbViewMode;
    TtfraCombo* cmbActivities;
    QCheckBox* chbOnlySummary;
    QCheckBox* chbTestLogs;
    QCheckBox* chbSumYears;
    QCheckBox* chbSumMonth;
    QCheckBox* chbSumWeeks;
    QTableView* tree;
    // Band 0, the names, standing still over the grid's left edge.
    QTableView* treeNames;
    Platform::ShapeButton* btnPrint;
    Platform::ShapeButton* btnEmail;
    Platform::ShapeButton* btnRestoreSelected;
    Platform::ShapeButton* btnExport;
    Platform::ShapeButton* btnDeleteLogs;
    Platform::ShapeButton* btnRecycleSelected;
    Platform::ShapeButton* btnClose;
    QMenu* popHistory;
    QAction* popOpenLog;
    QAction* popDeleteLog;
    QAction* mnuRestoreLogs;
    QAction* mnuRecycleLogs;
    QAction* mnuExportLog;

    // The commands, as the buttons, the menu and the tree run them.
    void btnCloseClick();
    void btnShowReportClick();
    void DateChange(QDateEdit* sender);
    void ApplyViewMode();
    void ActivityFilterChanged();
    void chbOnlySummaryChange();
    void chbSumYearsChange();
    void chbSumMonthChange();
    void chbSumWeeksChange();
    void chbTestLogsChange();
    void btnRestoreSelectedClick();
    void popOpenLogClick();
    void popDeleteLogClick();
    void mnuRecycleLogsClick();
    void popHistoryPopup();
    void mnuExportLogClick();
    void btnExportClick();
    void btnEmailClick();
    void btnPrintClick();
    void treeSelectedCountChange();
    void treeHeaderClick(int column);
    void copySelection();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void buildTree();
    void buildButtons(QWidget* bar);
    void buildMenu();

    void onLogs(const LogsEvent& e);
    void OnSetRecycleMode(const RecycleModeEvent& e);
    void runPendingRebuild();
    void RebuildGrid(const Logs& logs);
    void LoadRecycleBin();
    void refilter();
    // Puts the stored rows that pass the boxes and filters into the grid,
    // sorted; the selection and the focused row stay with their rows. A
    // re-sort shows the same texts, so it leaves the column widths.
    void FillTree(bool sizeColumns = true);
    void sizeShownColumns();
    void layoutNames();
    GridFilter filter() const;
    void showDates(const SwToolkit::time_type& start, const SwToolkit::time_type& end);
    void resetActivities();

    // The GridNode of a shown row, null for none.
    const GridNode* focusedNode() const;
    std::vector<int> selectedLogIds() const;
    int selectedCount() const;
    bool confirm(int textId) const;

    SwToolkit::TValueEventObserverProxy<TTfraGrid, LogsEvent> m_logsObserver;
    SwToolkit::TValueEventObserverProxy<TTfraGrid, RecycleModeEvent> m_recycleModeObserver;
    std::unique_ptr<BuilderToolkit::TBooleanAdapter<QCheckBox>> m_testLogsAdapter;

    GridRows m_rows;
    GridTableModel* m_model;
    bool m_lapsView = false;
    bool m_recycleMode = false;
    bool m_savedTestLogs = false;
    bool m_savedOnlySummary = false;
    bool m_savedYears = false;
    bool m_savedMonths = false;
    bool m_savedWeeks = false;
    // Set while the frame itself writes the pickers: that is no change.
    bool m_settingDates = false;
    SwToolkit::TDateTime m_dateFrom = 0.0;
    SwToolkit::TDateTime m_dateTo = 0.0;
    int m_sortColumn = Grid::COL_DATE;
    bool m_sortDown = true;
    // The newest list of logs not shown yet: one save publishes several, and
    // a hidden grid shows none of them until it is shown.
    std::optional<Logs> m_pendingLogs;
    bool m_rebuildPosted = false;
};

} // namespace Norvak::Training
