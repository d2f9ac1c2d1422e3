#pragma once
#include <initializer_list>
#include <vector>

class QGridLayout;
class QLayout;
class QWidget;

namespace Norvak::Training {

// A grid filled from the top, one whole row at a time. It keeps the next
// free row itself, so the steps that build a form's rows pass only this
// object along and none of them relies on where the step before stopped.
class TGridRows {
public:
    // One cell of a row: a widget, a layout, or several widgets on one spot
    // (one of them shown at a time). A widget may span several columns.
    class Cell {
    public:
        Cell(QWidget* widget, int columns = 1) : m_widgets{widget}, m_columns(columns) {}
        Cell(QLayout* layout) : m_layout(layout) {}
        Cell(std::initializer_list<QWidget*> sharingTheSpot) : m_widgets(sharingTheSpot) {}

    private:
        friend class TGridRows;
        std::vector<QWidget*> m_widgets;
        QLayout* m_layout = nullptr;
        int m_columns = 1;
    };

    // A new grid of `columns` columns that lays out `parent`.
    TGridRows(QWidget* parent, int columns);
    TGridRows(const TGridRows&) = delete;
    TGridRows& operator=(const TGridRows&) = delete;

    // What the rows' widgets are made in.
    QWidget* parent() const { return m_parent; }
    // For the grid's margins, spacing and column stretch.
    QGridLayout* grid() const { return m_grid; }

    // A row of one widget across every column.
    void addWide(QWidget* widget);
    // A row of cells, from the first column on.
    void addRow(std::initializer_list<Cell> cells);
    // The row added last takes the height left over.
    void stretchLastRow();
    // An empty row below the others takes the height left over.
    void stretchBelow();

private:
    QWidget* m_parent;
    QGridLayout* m_grid;
    int m_columns;
    int m_next = 0;
};

} // namespace Norvak::Training
