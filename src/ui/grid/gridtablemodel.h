#pragma once
// The analysis grid's table: one row per shown GridNode, in the order the
// frame sorted them, and every column of the general values and the laps.
#include "managers/analysis/gridrows.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace Norvak::Training {

class GridTableModel : public QAbstractTableModel {
public:
    // The index of the row's GridNode plus 1; 0 for no row.
    static constexpr int NodeValueRole = Qt::UserRole;
    // The caption of the band a column belongs to (header data).
    static constexpr int BandCaptionRole = Qt::UserRole + 1;
    // The band of a column (header data): 0 name, 1 date and TE, 2 the other
    // general values, 3 the laps.
    static constexpr int BandRole = Qt::UserRole + 2;

    explicit GridTableModel(QObject* parent = nullptr);

    static int bandOf(int column);
    static QString caption(int column);

    // Shows the rows `shown` (indexes into *nodes) in that order. The nodes
    // stay the caller's and must outlive the model's use of them.
    void setRows(const std::vector<GridNode>* nodes, std::vector<int> shown);
    const std::vector<int>& shown() const { return m_shown; }
    // The GridNode of a shown row, null for none.
    const GridNode* node(int row) const;
    // The index into the nodes of a shown row, -1 for none.
    int nodeIndex(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<GridNode>* m_nodes = nullptr;
    std::vector<int> m_shown;
};

} // namespace Norvak::Training
