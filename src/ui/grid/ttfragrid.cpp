// The frame, its columns, the rebuild from the logs of the time window and
// the way the stored rows reach the grid.
#include "ui/grid/ttfragrid.h"

#include "managers/analysis/gridorder.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "platform/widgets/shapebutton.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/grid/gridbandheader.h"
#include "ui/grid/gridtablemodel.h"
#include "ui/main/frametext.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/displayadapters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace Norvak::Training {

using BuilderToolkit::TBooleanAdapter;
using Platform::ShapeButton;
using SwToolkit::TDateTime;
using SwToolkit::time_type;
using SwToolkit::TSingleton;
namespace G = Grid;

namespace {

// Applied after the name column has been fitted to its contents, so short names do not make it
// narrower than this.
constexpr int NAME_MIN_WIDTH = 120;
// The starting width of a lap column. Half of it, 19 pixels, is the smallest width a column of the
// grid can take.
constexpr int LAP_WIDTH = 38;

// Summary rows keep their colours but read white on the selection.
class SummaryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base class has just copied the model's background brush into the option, so this
        // must come after it. With the brush emptied, the white behind a summary row does not
        // compete with the selection colour.
        if (option->state & QStyle::State_Selected) {
            option->palette.setColor(QPalette::HighlightedText, Qt::white);
            option->backgroundBrush = QBrush();
        }
    }
};

// Keeps the calendar day and drops the time of day.
QDate toDate(TDateTime day) {
    const time_type t = SwToolkit::DateTimeToTimeType(day);
    return QDate(t.year, t.month, t.day);
}

QDateEdit* datePicker(QWidget* parent, const char* name, const QString& hint) {
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    picker->setToolTip(hint);
    // Dates are picked from the calendar, never typed.
    if (auto* edit = picker->findChild<QLineEdit*>())
        edit->setReadOnly(true);
    return picker;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    return box;
}

ShapeButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new ShapeButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Both the grid and the fixed name column go through here. Their rows line up only while row
// height, scroll mode and header type are the same in the two views, so change such settings here
// and not on one view.
void setupView(QTableView* view, GridTableModel* model) {
    view->setHorizontalHeader(new GridBandHeader(view));
    view->setModel(model);
    view->setItemDelegate(new SummaryDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(false);
    // The view must not sort by itself: the order comes from G::sortRows in FillTree, and a header
    // click goes to treeHeaderClick. The sort arrow is therefore switched on separately below.
    view->setSortingEnabled(false);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setSortIndicatorShown(true);
}

} // namespace

TTfraGrid::TTfraGrid(QWidget* parent)
    : QFrame(parent), m_logsObserver(this, &TTfraGrid::onLogs),
      m_recycleModeObserver(this, &TTfraGrid::OnSetRecycleMode), m_rows([](int id) {
          // The user manager is looked up at each call, so no pointer to it is kept; without a
          // manager the name is empty.
          UserManager* users = TSingleton<UserManager>::instance();
          return users ? users->getActivityName(id) : std::string();
      }),
      m_model(new GridTableModel(this)) {
    setObjectName(QStringLiteral("TTfraGrid"));
    // Creates the widgets that the rest of the constructor reads and connects. It passes m_model
    // to the views, so the model has to exist by now.
    buildControls();

    if (PresentationManager* presentation = TSingleton<PresentationManager>::instance();
        VERIFY(presentation != nullptr))
        m_testLogsAdapter =
            std::make_unique<TBooleanAdapter<QCheckBox>>(chbTestLogs, presentation->getTestLogFilter());
    // Read after the adapter has been bound to the box, so the saved value is the state the box
    // has from then on.
    m_savedTestLogs = chbTestLogs->isChecked();
    m_savedOnlySummary = chbOnlySummary->isChecked();
    m_savedYears = chbSumYears->isChecked();
    m_savedMonths = chbSumMonth->isChecked();
    m_savedWeeks = chbSumWeeks->isChecked();

    // Until the first rebuild the pickers show this month up to today.
    m_dateTo = std::trunc(SwToolkit::Now());
    const time_type today = SwToolkit::DateTimeToTimeType(m_dateTo);
    // On 17 May this gives a range from 1 May to 17 May.
    m_dateFrom = SwToolkit::TimeTypeToDateTime(time_type{today.year, today.month, 1, 0, 0, 0, 0});
    m_settingDates = true;
    dateFrom->setDate(toDate(m_dateFrom));
    dateTo->setDate(toDate(m_dateTo));
    m_settingDates = false;

    cmbViewMode->Clear();
    // ApplyViewMode tests these ids: 1 shows the laps, anything else the general values.
    cmbViewMode->AddItem({tableText(TEXT_GENERAL_INFO), 0});
    cmbViewMode->AddItem({tableText(TEXT_LAPS), 1});
    cmbViewMode->SelectObject(0);
    cmbViewMode->setChangeCallback([this](TtfraCombo*) { ApplyViewMode(); });
    cmbActivities->Clear();
    cmbActivities->setChangeCallback([this](TtfraCombo*) { ActivityFilterChanged(); });

    // The handlers run once the boxes hold their first states.
    connect(chbOnlySummary, &QCheckBox::toggled, this, [this] { chbOnlySummaryChange(); });
    connect(chbTestLogs, &QCheckBox::toggled, this, [this] { chbTestLogsChange(); });
    connect(chbSumYears, &QCheckBox::toggled, this, [this] { chbSumYearsChange(); });
    connect(chbSumMonth, &QCheckBox::toggled, this, [this] { chbSumMonthChange(); });
    connect(chbSumWeeks, &QCheckBox::toggled, this, [this] { chbSumWeeksChange(); });
    connect(dateFrom, &QDateEdit::dateChanged, this, [this] { DateChange(dateFrom); });
    connect(dateTo, &QDateEdit::dateChanged, this, [this] { DateChange(dateTo); });

    // Called directly, because the first choice was made before the combo had its callback.
    ApplyViewMode();
    // btnRecycleSelected carries the same text as btnDeleteLogs but runs another handler; it stays
    // visible while these two start hidden.
    btnRestoreSelected->hide();
    btnDeleteLogs->hide();
}

TTfraGrid::~TTfraGrid() {
    // The adapter works on chbTestLogs, a child widget. Releasing it here ends it while the box
    // still exists, since the children are deleted later by the base class destructor.
    m_testLogsAdapter.reset();
}

// Stacks the title, the tools, the grid and the button bar from top to bottom. The context menu
// can come last because the grid's handlers use it only when they run.
void TTfraGrid::buildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    lblPageTitle = new QLabel(tableText(TEXT_LOG_ANALYZE), this);
    lblPageTitle->setObjectName(QStringLiteral("lblPageTitle"));
    QFont title = lblPageTitle->font();
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    lblPageTitle->setFont(title);
    lblPageTitle->setContentsMargins(8, 4, 8, 4);
    outer->addWidget(lblPageTitle);

    pnlGridTools = new QWidget(this);
    pnlGridTools->setObjectName(QStringLiteral("pnlGridTools"));
    // Two rows: the range above the view and the filter, the boxes beside them.
    auto* tools = new QGridLayout(pnlGridTools);
    tools->setContentsMargins(8, 0, 8, 0);
    tools->setVerticalSpacing(4);
    dateFrom = datePicker(pnlGridTools, "dateFrom", QStringLiteral("Select the beginning of the time range"));
    dateTo = datePicker(pnlGridTools, "dateTo", QStringLiteral("Select the end of the time range"));
    tools->addWidget(new QLabel(QStringLiteral("Logs from"), pnlGridTools), 0, 0);
    tools->addWidget(dateFrom, 0, 1);
    tools->addWidget(new QLabel(QStringLiteral("to"), pnlGridTools), 0, 2);
    tools->addWidget(dateTo, 0, 3);
    cmbViewMode = new TtfraCombo(pnlGridTools);
    cmbViewMode->setObjectName(QStringLiteral("cmbViewMode"));
    cmbViewMode->setFixedSize(TtfraCombo::WIDTH, TtfraCombo::HEIGHT);
    tools->addWidget(new QLabel(QStringLiteral("View"), pnlGridTools), 1, 0);
    tools->addWidget(cmbViewMode, 1, 1);
    cmbActivities = new TtfraCombo(pnlGridTools);
    cmbActivities->setObjectName(QStringLiteral("cmbActivities"));
    cmbActivities->setFixedSize(TtfraCombo::WIDTH, TtfraCombo::HEIGHT);
    // Activity names are the user's own: the box grows to show them whole.
    cmbActivities->fitEntries();
    tools->addWidget(new QLabel(QStringLiteral("filter by"), pnlGridTools), 1, 2);
    tools->addWidget(cmbActivities, 1, 3);

    auto* show = new QGroupBox(QStringLiteral("Show"), pnlGridTools);
    auto* showLayout = new QVBoxLayout(show);
    chbOnlySummary = checkBox(show, "chbOnlySummary", QStringLiteral("Summaries only"),
                              QStringLiteral("View the summary rows only"));
    chbTestLogs = checkBox(show, "chbTestLogs", QStringLiteral("Test logs only"), QString());
    showLayout->addWidget(chbOnlySummary);
    showLayout->addWidget(chbTestLogs);
    // Row 0, column 4, two rows high: the box stands beside both rows of pickers and combos.
    tools->addWidget(show, 0, 4, 2, 1);

    auto* sums = new QGroupBox(QStringLiteral("Summaries"), pnlGridTools);
    auto* sumLayout = new QHBoxLayout(sums);
    chbSumYears =
        checkBox(sums, "chbSumYears", QStringLiteral("Year"), QStringLiteral("View yearly summaries"));
    chbSumMonth =
        checkBox(sums, "chbSumMonth", QStringLiteral("Month"), QStringLiteral("View monthly summaries"));
    chbSumWeeks =
        checkBox(sums, "chbSumWeeks", QStringLiteral("Week"), QStringLiteral("View weekly summaries"));
    // Set before the constructor connects the toggled signals, so it starts no handler, and
    // m_savedMonths picks it up as the first state.
    chbSumMonth->setChecked(true);
    sumLayout->addWidget(chbSumYears);
    sumLayout->addWidget(chbSumMonth);
    sumLayout->addWidget(chbSumWeeks);
    tools->addWidget(sums, 0, 5, 2, 1);
    for (QWidget* box : {static_cast<QWidget*>(show), static_cast<QWidget*>(sums)})
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // An empty column takes the spare width and keeps the tools together on the left.
    tools->setColumnStretch(6, 1);
    outer->addWidget(pnlGridTools);

    buildTree();
    // The stretch of 1 gives the grid the height that the other parts leave over.
    outer->addWidget(tree, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlGridButtons"));
    buildButtons(bar);
    outer->addWidget(bar);
    buildMenu();
}

void TTfraGrid::buildTree() {
    tree = new QTableView(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setToolTip(QStringLiteral(
        "Sort by clicking the column headers and copy selected rows to clipboard with CTRL+C"));
    setupView(tree, m_model);
    QHeaderView* header = tree->horizontalHeader();
    // A lap column can hold very short text; a larger minimum would keep it wider than its
    // contents need.
    header->setMinimumSectionSize(LAP_WIDTH / 2);
    // Starting widths in column order. sizeShownColumns replaces them for the columns it measures.
    const int designWidths[G::TEXT_COLUMNS] = {123, 100, 42, 72, 71, 80, 80, 80, 117, 63, 74, 68, 69, 79};
    for (int c = 0; c < G::TEXT_COLUMNS; ++c)
        tree->setColumnWidth(c, designWidths[c]);
    for (int c = G::TEXT_COLUMNS; c < G::COLUMN_COUNT; ++c)
        tree->setColumnWidth(c, LAP_WIDTH);

    // The names stand still while the rest scrolls: a second view over the
    // same rows and selection covers the grid's first column.
    treeNames = new QTableView(tree);
    treeNames->setObjectName(QStringLiteral("treeNames"));
    setupView(treeNames, m_model);
    // Must follow setupView, because setModel gives the view a selection model of its own. With
    // the shared one, a click on a name selects the whole row in both views.
    treeNames->setSelectionModel(tree->selectionModel());
    // The keyboard stays with the main grid, even after a click on a name.
    treeNames->setFocusPolicy(Qt::NoFocus);
    // Scroll bars here would cover names; the position comes from the main grid's bar through the
    // connections below.
    treeNames->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    treeNames->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    treeNames->setFrameShape(QFrame::NoFrame);
    for (int c = 1; c < G::COLUMN_COUNT; ++c)
        treeNames->setColumnHidden(c, true);
    treeNames->setColumnWidth(G::COL_NAME, tree->columnWidth(G::COL_NAME));
    // Both widgets are children of tree, so the stacking order decides which is seen; the names
    // must lie above the viewport.
    tree->viewport()->stackUnder(treeNames);
    treeNames->show();

    // The two bars drive each other. This comes to rest because a scroll bar emits valueChanged
    // only when its value really changes.
    connect(treeNames->verticalScrollBar(), &QScrollBar::valueChanged, tree->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, treeNames->verticalScrollBar(),
            &QScrollBar::setValue);
    // Catches a new width of the name column whether it was dragged or set by code, and widens or
    // narrows the overlay with it.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column == G::COL_NAME) {
            treeNames->setColumnWidth(G::COL_NAME, size);
            layoutNames();
        }
    });
    connect(treeNames->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                // The comparison ends the exchange between the two headers: once both stand at
                // 140, say, nothing is set again.
                if (column == G::COL_NAME && tree->columnWidth(G::COL_NAME) != size)
                    tree->setColumnWidth(G::COL_NAME, size);
            });
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { treeHeaderClick(column); });
    connect(treeNames->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { treeHeaderClick(column); });
    // Both headers need the arrow, since the overlay hides the main grid's own caption for the
    // name column.
    header->setSortIndicator(m_sortColumn, Qt::AscendingOrder);
    treeNames->horizontalHeader()->setSortIndicator(m_sortColumn, Qt::AscendingOrder);

    for (QTableView* view : {tree, treeNames}) {
        // Either view can be double-clicked, yet asking tree is enough, because the current row
        // lives in the shared selection model.
        connect(view, &QTableView::doubleClicked, this, [this] {
            if (tree->currentIndex().isValid())
                popOpenLogClick();
        });
        // The point arrives in the coordinates of the viewport that was clicked, so it is mapped
        // through that same view. popHistoryPopup runs before each opening of the menu.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            popHistoryPopup();
            popHistory->exec(view->viewport()->mapToGlobal(at));
        });
        // Lets eventFilter take the copy shortcut from whichever view receives the key.
        view->installEventFilter(this);
    }
    // One connection serves both views. A model reset clears the selection without sending this
    // signal, so code that empties the grid cannot count on it.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { treeSelectedCountChange(); });
}

void TTfraGrid::buildButtons(QWidget* bar) {
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    btnPrint = button(bar, "btnPrint", QStringLiteral("Print"));
    btnEmail = button(bar, "btnEmail", QStringLiteral("Email"));
    btnRestoreSelected = button(bar, "btnRestoreSelected", QStringLiteral("Restore selected"));
    btnExport = button(bar, "btnExport", QStringLiteral("Export"));
    btnDeleteLogs = button(bar, "btnDeleteLogs", QStringLiteral("Delete selected"));
    btnRecycleSelected = button(bar, "btnRecycleSelected", QStringLiteral("Delete selected"));
    btnClose = button(bar, "btnClose", QStringLiteral("Close"));
    for (ShapeButton* b :
         {btnPrint, btnEmail, btnRestoreSelected, btnExport, btnDeleteLogs, btnRecycleSelected})
        layout->addWidget(b);
    // The stretch pushes the Close button to the far right, away from the buttons that act on
    // logs.
    layout->addStretch(1);
    layout->addWidget(btnClose);
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnEmail, &QPushButton::clicked, this, [this] { btnEmailClick(); });
    connect(btnRestoreSelected, &QPushButton::clicked, this, [this] { btnRestoreSelectedClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnDeleteLogs, &QPushButton::clicked, this, [this] { popDeleteLogClick(); });
    connect(btnRecycleSelected, &QPushButton::clicked, this, [this] { mnuRecycleLogsClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

// Open, delete, restore and recycle lead to the same methods as the double click and the buttons,
// so a change to one of those handlers affects both ways in.
void TTfraGrid::buildMenu() {
    popHistory = new QMenu(this);
    popHistory->setObjectName(QStringLiteral("popHistory"));
    popOpenLog = popHistory->addAction(QStringLiteral("Open Log"));
    popDeleteLog = popHistory->addAction(QStringLiteral("Delete Logs"));
    mnuRestoreLogs = popHistory->addAction(QStringLiteral("Restore logs"));
    mnuRecycleLogs = popHistory->addAction(QStringLiteral("Recycle logs"));
    mnuExportLog = popHistory->addAction(QStringLiteral("Export log"));
    connect(popOpenLog, &QAction::triggered, this, [this] { popOpenLogClick(); });
    connect(popDeleteLog, &QAction::triggered, this, [this] { popDeleteLogClick(); });
    connect(mnuRestoreLogs, &QAction::triggered, this, [this] { btnRestoreSelectedClick(); });
    connect(mnuRecycleLogs, &QAction::triggered, this, [this] { mnuRecycleLogsClick(); });
    connect(mnuExportLog, &QAction::triggered, this, [this] { mnuExportLogClick(); });
}

// ---- The rebuild ----

void TTfraGrid::onLogs(const LogsEvent& e) {
    // Only the latest set is kept. Three events in a row before the event loop runs lead to one
    // rebuild, with the logs of the third.
    m_pendingLogs = e.value;
    if (m_rebuildPosted)
        return;
    m_rebuildPosted = true;
    // Queued, so the rebuild starts from the event loop after the sender of the event has
    // finished. Qt drops the call if the frame is destroyed before that.
    QMetaObject::invokeMethod(
        this, [this] { runPendingRebuild(); }, Qt::QueuedConnection);
}

void TTfraGrid::runPendingRebuild() {
    // Cleared before anything can return, or later events would find the flag set and post no
    // rebuild.
    m_rebuildPosted = false;
    // A hidden frame leaves m_pendingLogs in place, and showEvent posts the rebuild when the frame
    // appears.
    if (!m_pendingLogs || !isVisible())
        return;
    // Moved out and reset before the rebuild, so logs that arrive while it runs count as new ones
    // and are not wiped afterwards. The local copy also keeps the logs alive until RebuildGrid
    // returns.
    const Logs logs = std::move(*m_pendingLogs);
    m_pendingLogs.reset();
    RebuildGrid(logs);
}

void TTfraGrid::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    // Posts nothing if a rebuild is already on its way, which will find the frame visible.
    if (m_pendingLogs && !m_rebuildPosted) {
        m_rebuildPosted = true;
        QMetaObject::invokeMethod(
            this, [this] { runPendingRebuild(); }, Qt::QueuedConnection);
    }
    layoutNames();
}

void TTfraGrid::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    layoutNames();
}

void TTfraGrid::layoutNames() {
    const int frame = tree->frameWidth();
    // Starts inside the grid's frame and ends above its horizontal scroll bar: a viewport of 400
    // pixels and a header of 40 give a height of 440.
    treeNames->setGeometry(frame, frame, tree->columnWidth(G::COL_NAME),
                           tree->viewport()->height() + tree->horizontalHeader()->height());
    // Header heights that differ would shift the names against their rows.
    treeNames->horizontalHeader()->setFixedHeight(tree->horizontalHeader()->height());
}

GridFilter TTfraGrid::filter() const {
    // The recycle bin lists every recycled log, whatever the hidden boxes hold.
    if (m_recycleMode)
        return GridFilter{};
    GridFilter f;
    // Logs without an activity carry -1, an id of their own: only an empty
    // choice means every activity.
    f.activityId = cmbActivities->cmb->currentIndex() >= 0 ? cmbActivities->selectedId() : G::ALL_ACTIVITIES;
    f.testLogsOnly = chbTestLogs->isChecked();
    return f;
}

void TTfraGrid::showDates(const time_type& start, const time_type& end) {
    // setDate emits dateChanged, which is connected to DateChange; the flag marks these changes as
    // made by the code and not by the user.
    m_settingDates = true;
    dateFrom->setDate(QDate(start.year, start.month, start.day));
    dateTo->setDate(QDate(end.year, end.month, end.day));
    m_settingDates = false;
}

void TTfraGrid::resetActivities() {
    cmbActivities->Clear();
    cmbActivities->AddItem({tableText(TEXT_ALL_ACTIVITIES), G::ALL_ACTIVITIES});
    cmbActivities->SelectObject(G::ALL_ACTIVITIES);
}

// Replaces the rows with those of the given logs, in the order: empty the grid, reset the
// controls, build and show the rows, refill the activity list, select a row. The focused row is
// remembered by its log id, since node indexes lose their meaning when the rows are built anew.
void TTfraGrid::RebuildGrid(const Logs& logs) {
    int focusedLog = -1;
    if (const GridNode* node = focusedNode())
        focusedLog = node->logId;
    m_rows.clear();
    // The model points into m_rows, so it must let go of the nodes as soon as they are cleared.
    // FillTree also takes the empty model as the sign that there is no selection to carry over.
    m_model->setRows(nullptr, {});
    if (!parentWidget())
        return;
    // The recycle bin finds its logs through a query of its own and does not use the ones passed
    // in.
    if (m_recycleMode) {
        LoadRecycleBin();
        return;
    }
    if (SelectionManager* selection = TSingleton<SelectionManager>::instance(); VERIFY(selection != nullptr))
        showDates(selection->getStartTime()->get(), selection->getEndTime()->get());
    // Has to come before filter() is read below: with all activities chosen, no earlier choice
    // narrows the new rows.
    resetActivities();

    // Plain pointers, valid because the caller's logs hold the objects during the call.
    std::vector<TrainingLog*> list;
    list.reserve(logs.size());
    for (const auto& log : logs)
        list.push_back(log.get());
    m_rows.rebuild(list, filter());
    FillTree();

    // The choices are those the rebuild has just found, so they can be added only after it.
    for (const auto& [name, id] : m_rows.activityIds())
        cmbActivities->AddItem({QString::fromStdString(name), id});
    cmbActivities->SelectObject(G::ALL_ACTIVITIES);

    if (m_model->rowCount() == 0)
        return;
    QItemSelectionModel* selection = tree->selectionModel();
    // Looks for the log that had the focus before. If it is gone or not shown, nothing is selected
    // here and the first row is taken below.
    if (focusedLog != -1) {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const GridNode* node = m_model->node(r);
            if (node && node->logId == focusedLog) {
                selection->setCurrentIndex(m_model->index(r, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                break;
            }
        }
    }
    if (!selection->hasSelection())
        selection->setCurrentIndex(m_model->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TTfraGrid::LoadRecycleBin() {
    m_rows.clear();
    m_model->setRows(nullptr, {});
    // The query carries a pointer to this vector, so it has to outlive the event object, which
    // ends with its block before the ids are read.
    std::vector<int> ids;
    { SwToolkit::TValueEvent<QueryRecycledLogs> query(QueryRecycledLogs{&ids}); }
    LogManager* cache = TSingleton<LogManager>::instance();
    // Holds shared ownership, so the plain pointers in list stay valid until the function ends.
    Logs logs;
    std::vector<TrainingLog*> list;
    for (const int id : ids) {
        std::shared_ptr<TrainingLog> log = cache ? cache->getLog(id) : nullptr;
        if (!log) {
            DebugTrace() << "Recycled log not loaded, left out of the recycle bin. ID: " << id << "\n";
            continue;
        }
        list.push_back(log.get());
        logs.push_back(std::move(log));
    }
    m_rows.rebuild(list, GridFilter{}, true);
    FillTree();
    // Filling the emptied grid selects nothing, and the reset sends no selection signal, so the
    // buttons that need a selection are turned off by hand.
    btnDeleteLogs->setEnabled(false);
    btnRestoreSelected->setEnabled(false);
}

// Works on the rows already held and needs no logs, unlike RebuildGrid.
void TTfraGrid::refilter() {
    m_rows.refilter(filter());
    FillTree();
}

void TTfraGrid::FillTree(bool sizeColumns) {
    // The selection and the focused row follow their rows into the new order.
    std::vector<int> selectedNodes;
    QItemSelectionModel* selection = tree->selectionModel();
    // Kept as node indexes and not as row numbers, since sorting moves the rows and setRows clears
    // the selection.
    for (const QModelIndex& index : selection->selectedRows())
        selectedNodes.push_back(m_model->nodeIndex(index.row()));
    // Without a current row this asks for row -1 and gets -1 back, which restores nothing further
    // down.
    const int currentNode = m_model->nodeIndex(selection->currentIndex().row());
    const bool sameRows = m_model->rowCount() > 0;

    std::vector<int> shown = m_rows.shownRows(filter(), chbOnlySummary->isChecked(), chbSumWeeks->isChecked(),
                                              chbSumMonth->isChecked(), chbSumYears->isChecked());
    // Only the indexes are sorted; the nodes keep their places, so an index saved above can still
    // be looked up below.
    G::sortRows(shown, m_rows.nodes(), m_sortColumn, m_sortDown);
    m_model->setRows(&m_rows.nodes(), std::move(shown));

    if (sameRows) {
        // Turns the shown list around, from node to row: shown rows 4, 0, 2 give node 4 row 0,
        // node 0 row 1 and node 2 row 2. A node that is not shown keeps -1 and drops out of the
        // selection.
        std::vector<int> rowOf(m_rows.nodes().size(), -1);
        for (int r = 0; r < m_model->rowCount(); ++r)
            rowOf[static_cast<std::size_t>(m_model->nodeIndex(r))] = r;
        const auto rowOfNode = [&](int node) {
            return node >= 0 && static_cast<std::size_t>(node) < rowOf.size()
                       ? rowOf[static_cast<std::size_t>(node)]
                       : -1;
        };
        QItemSelection kept;
        for (const int node : selectedNodes)
            if (const int r = rowOfNode(node); r >= 0)
                kept.select(m_model->index(r, 0), m_model->index(r, G::COLUMN_COUNT - 1));
        // NoUpdate moves the current row without touching the selection, which the next call then
        // replaces in one step.
        if (const int r = rowOfNode(currentNode); r >= 0)
            selection->setCurrentIndex(m_model->index(r, 0), QItemSelectionModel::NoUpdate);
        selection->select(kept, QItemSelectionModel::ClearAndSelect);
    }
    if (sizeColumns)
        sizeShownColumns();
}

void TTfraGrid::sizeShownColumns() {
    // Only what shows is measured; lap groups no shown row reaches stay as
    // they are, since they hold nothing.
    std::size_t laps = 0;
    if (m_lapsView)
        for (const int node : m_model->shown())
            laps = std::max(laps, m_rows.nodes()[static_cast<std::size_t>(node)].laps.size());
    // With 14 general columns and six per lap, a longest log of 3 laps gives 14 + 3 * 6 = 32, so
    // columns 0 to 31 are looked at. In the general view laps stays 0 and the loop ends with the
    // general columns.
    const int lastColumn =
        G::TEXT_COLUMNS + static_cast<int>(std::min<std::size_t>(laps, G::LAP_GROUPS)) * G::LAP_COLUMNS;
    for (int c = 0; c < lastColumn; ++c) {
        if (tree->isColumnHidden(c))
            continue;
        tree->resizeColumnToContents(c);
    }
    // Comes after the fitting, which may have made the column narrower.
    if (tree->columnWidth(G::COL_NAME) < NAME_MIN_WIDTH)
        tree->setColumnWidth(G::COL_NAME, NAME_MIN_WIDTH);
    layoutNames();
}

void TTfraGrid::ApplyViewMode() {
    m_lapsView = cmbViewMode->selectedId() == 1;
    tree->setUpdatesEnabled(false);
    // Name, date and TE stay in both views, so the loop starts at 3. In the laps view column 5
    // compares true with true and is hidden, while a lap column compares false with true and is
    // shown.
    for (int c = 3; c < G::COLUMN_COUNT; ++c)
        tree->setColumnHidden(c, (c < G::TEXT_COLUMNS) == m_lapsView);
    tree->setUpdatesEnabled(true);
    btnPrint->setVisible(!m_lapsView && !m_recycleMode);
    sizeShownColumns();
}

std::vector<int> TTfraGrid::shownColumns() const {
    std::vector<int> columns;
    for (int c = 0; c < G::COLUMN_COUNT; ++c)
        if (!tree->isColumnHidden(c))
            columns.push_back(c);
    return columns;
}

bool TTfraGrid::eventFilter(QObject* watched, QEvent* e) {
    // Returning true ends the key press here, so the view's own copy of the current cell does not
    // run as well.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QFrame::eventFilter(watched, e);
}

} // namespace Norvak::Training
