#include "ui/logs/tlogvallaps.h"

#include "managers/logdistanceunitmodel.h"
#include "managers/usermanager/usermanager.h"
#include "platform/wincolour.h"
#include "toolkit/singleton.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/toolkit/controltext.h"
#include "ui/toolkit/logdetailadapters.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

namespace Norvak::Training {

namespace {

constexpr std::uint32_t HINT_COLOUR = 15132390;
constexpr std::uint32_t HEADER_COLOUR = 15987699;

struct Column {
    const char* caption;
    int width;
};
// The designed widths, grown where the designed font's texts would be cut.
constexpr Column COLUMNS[] = {{"Lap", 35},      {"Split time", 66}, {"Lap time", 66}, {"HR avg", 50},
                              {"Distance", 60}, {"Avg speed", 80},  {"Notes", 0}};

constexpr int HINT_INDENT = 4;

// What an empty note shows in grey.
QString notesHint() {
    return QStringLiteral(" ( ") + BuilderToolkit::tableText(TEXT_NOTES_HINT) + QStringLiteral(") ");
}

// Edits the notes column only, at most 30 characters; an empty note shows
// the grey hint, which stays out of the item's text.
class LapNotesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != GALogLapList::NOTES)
            return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setMaxLength(TLogValLaps::NOTE_LENGTH);
        return editor;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // Grid lines between the cells.
        painter->save();
        painter->setPen(QColor(220, 220, 220));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
        if (index.column() != GALogLapList::NOTES || !index.data(Qt::DisplayRole).toString().isEmpty())
            return;
        painter->save();
        painter->setPen(Platform::fromWinColour(HINT_COLOUR));
        painter->drawText(option.rect.adjusted(HINT_INDENT, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          notesHint());
        painter->restore();
    }
};

} // namespace

TLogValLaps::TLogValLaps(QWidget* owner, int scope, std::shared_ptr<TrainingLog> log)
    : TLogValues(owner), m_log(std::move(log)) {
    setObjectName(QStringLiteral("TLogValLaps"));
    setTitle(QStringLiteral("Laps"));
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setFrameShape(QFrame::StyledPanel);
    tree->setEditTriggers(QAbstractItemView::AllEditTriggers);
    tree->setItemDelegate(new LapNotesDelegate(tree));
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setColumnCount(GALogLapList::COLUMN_COUNT);
    QStringList captions;
    for (const Column& column : COLUMNS)
        captions << QString::fromLatin1(column.caption);
    tree->setHeaderLabels(captions);
    for (int i = 0; i < GALogLapList::NOTES; ++i)
        tree->setColumnWidth(i, COLUMNS[i].width);
    fitNotesColumn();
    tree->header()->setSectionsMovable(true);
    tree->header()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; }")
                                      .arg(Platform::fromWinColour(HEADER_COLOUR).name()));

    UserManager* users = SwToolkit::TSingleton<UserManager>::instance();
    if (VERIFY(users != nullptr)) {
        m_distanceUnit = std::make_unique<LogDistanceUnitModel>(&users->getLengthUnit());
        m_lapList = std::make_unique<GALogLapList>(tree, m_log->laps(), &users->getSpeedUnit(),
                                                   m_distanceUnit.get(), scope);
    }
    fitValueColumns();
    // New laps or units give new texts.
    QAbstractItemModel* items = tree->model();
    connect(items, &QAbstractItemModel::rowsInserted, this, [this] { fitValueColumns(); });
    connect(items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    fitValueColumns();
            });
    setExpandedHeight(EXPANDED_HEIGHT);
    HideDetails();
}

TLogValLaps::~TLogValLaps() {
    // The list observes the unit model: it goes first.
    m_lapList.reset();
    m_distanceUnit.reset();
}

void TLogValLaps::fitValueColumns() {
    // Every value shows whole: a column is as wide as its widest text, never
    // narrower than designed.
    for (int i = 0; i < GALogLapList::NOTES; ++i) {
        tree->resizeColumnToContents(i);
        tree->setColumnWidth(i, std::max(COLUMNS[i].width, tree->columnWidth(i)));
    }
}

int TLogValLaps::notesWidth() const {
    // Room for the hint an empty note shows, in whatever language it is, in
    // the font the cells are drawn with.
    const int hint = tree->viewport()->fontMetrics().horizontalAdvance(notesHint()) + 2 * HINT_INDENT;
    return std::max(NOTES_MIN_WIDTH, hint);
}

void TLogValLaps::fitNotesColumn() {
    // The notes take the room the values leave, but never less than the
    // width they have when the stretching starts.
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    tree->setColumnWidth(GALogLapList::NOTES, notesWidth());
    header->setStretchLastSection(true);
}

int TLogValLaps::wantedWidth() const {
    // With room for the scroll bar that more laps than the list shows bring.
    const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    int width = notesWidth() + 2 * tree->frameWidth() + scrollBar;
    for (int i = 0; i < GALogLapList::NOTES; ++i)
        width += tree->columnWidth(i);
    return width;
}

void TLogValLaps::changeEvent(QEvent* e) {
    TLogValues::changeEvent(e);
    if (e->type() == QEvent::FontChange && tree) {
        fitValueColumns();
        fitNotesColumn();
    }
}

void TLogValLaps::resizeEvent(QResizeEvent* e) {
    TLogValues::resizeEvent(e);
    tree->setGeometry(0, CONTENT_TOP, width(), TREE_HEIGHT);
}

} // namespace Norvak::Training
