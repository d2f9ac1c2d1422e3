/*
 * Presents GridNode rows to the grid's views through a list of indexes, which decides what rows
 * appear and in what order. setRows replaces the nodes and the index list within one model reset;
 * nodeIndex turns a view row into a checked node index, and node and data go through it.
 * headerData supplies the column captions and also the band numbers and captions that the two-row
 * header paints.
 */
#include "ui/grid/gridtablemodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <array>

namespace Norvak::Training {

namespace G = Grid;

namespace {

// Indexed by column number, the same number that data passes to cellText, so a new column must
// take the same place in both.
const std::array<const char*, G::TEXT_COLUMNS> GENERAL_CAPTIONS = {
    "Name",      "Date",      "TE",
    "Duration",  "Distance",  "Activity",
    "Avg speed", "Max speed", "Energy consumption",
    "HR avg",    "HR peak",   "HR below",
    "HR inside", "HR above"};
const std::array<const char*, G::LAP_COLUMNS> LAP_CAPTIONS = {"Nbr.", "Split",    "Lap",
                                                              "HR",   "Distance", "Speed"};

// Summary rows stand out by colour: week green, month red, year blue.
QColor summaryColour(int kind) {
    // Blue serves any kind but week and month. data asks for a colour only when the row is not a
    // LogRow.
    switch (kind) {
    case G::WeekRow:
        return QColor(0, 128, 0);
    case G::MonthRow:
        return QColor(255, 0, 0);
    default:
        return QColor(0, 0, 255);
    }
}

} // namespace

GridTableModel::GridTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The tests run from left to right and lean on the ones before: column 2 gives band 1, column 3
// gives band 2. headerData checks the range before it calls this.
int GridTableModel::bandOf(int column) {
    if (column == G::COL_NAME)
        return 0;
    if (column <= 2)
        return 1;
    if (column < G::TEXT_COLUMNS)
        return 2;
    return 3;
}

QString GridTableModel::caption(int column) {
    if (column < 0 || column >= G::COLUMN_COUNT)
        return QString();
    if (column < G::TEXT_COLUMNS)
        return QString::fromLatin1(GENERAL_CAPTIONS[static_cast<std::size_t>(column)]);
    // The six lap captions repeat for each lap group: the eighth lap column has offset 7, and 7 %
    // 6 = 1 gives "Split".
    return QString::fromLatin1(
        LAP_CAPTIONS[static_cast<std::size_t>((column - G::TEXT_COLUMNS) % G::LAP_COLUMNS)]);
}

void GridTableModel::setRows(const std::vector<GridNode>* nodes, std::vector<int> shown) {
    // A reset makes the views drop their selection and current row, so a caller that wants to keep
    // them must save them first and set them again afterwards.
    beginResetModel();
    m_nodes = nodes;
    m_shown = std::move(shown);
    // rowCount looks at m_shown alone, so the list must be empty when there are no nodes.
    if (!m_nodes)
        m_shown.clear();
    endResetModel();
}

int GridTableModel::nodeIndex(int row) const {
    if (!m_nodes || row < 0 || static_cast<std::size_t>(row) >= m_shown.size())
        return -1;
    const int i = m_shown[static_cast<std::size_t>(row)];
    return i >= 0 && static_cast<std::size_t>(i) < m_nodes->size() ? i : -1;
}

const GridNode* GridTableModel::node(int row) const {
    const int i = nodeIndex(row);
    return i < 0 ? nullptr : &(*m_nodes)[static_cast<std::size_t>(i)];
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : G::COLUMN_COUNT;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    const GridNode* row = index.isValid() ? node(index.row()) : nullptr;
    if (!row)
        return QVariant();
    const bool summary = row->kind != G::LogRow;
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row->cellText(index.column()));
    case NodeValueRole:
        // A row that does not exist has already returned an empty QVariant above, which reads as 0
        // through toInt.
        return nodeIndex(index.row()) + 1;
    case Qt::FontRole:
        if (summary) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        break;
    case Qt::ForegroundRole:
        if (summary)
            return QBrush(summaryColour(row->kind));
        break;
    case Qt::BackgroundRole:
        if (summary)
            return QBrush(Qt::white);
        break;
    case Qt::TextAlignmentRole:
        if (summary && index.column() == G::COL_NAME)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= G::COLUMN_COUNT)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return caption(section);
    case BandCaptionRole:
        return bandOf(section) == 3 ? QStringLiteral("Lap") : QString();
    case BandRole:
        return bandOf(section);
    case Qt::TextAlignmentRole: {
        // Every caption is centred but "Name" and the first lap group's "Speed".
        const bool left = section == G::COL_NAME || section == G::TEXT_COLUMNS + G::LAP_COLUMNS - 1;
        return QVariant::fromValue(
            Qt::Alignment((left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter));
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace Norvak::Training
