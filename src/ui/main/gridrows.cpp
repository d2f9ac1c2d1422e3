/*
 * Fills a QGridLayout from the top, with m_next as the shared row cursor: addWide and addRow place
 * widgets on it and move it on, while the stretch methods only read it.
 */
#include "ui/main/gridrows.h"

#include <QGridLayout>
#include <QLayout>
#include <QWidget>

namespace Norvak::Training {

TGridRows::TGridRows(QWidget* parent, int columns)
    : m_parent(parent), m_grid(new QGridLayout(parent)), m_columns(columns) {}

void TGridRows::addWide(QWidget* widget) {
    m_grid->addWidget(widget, m_next++, 0, 1, m_columns);
}

void TGridRows::addRow(std::initializer_list<Cell> cells) {
    int column = 0;
    for (const Cell& cell : cells) {
        for (QWidget* widget : cell.m_widgets)
            m_grid->addWidget(widget, m_next, column, 1, cell.m_columns);
        if (cell.m_layout)
            m_grid->addLayout(cell.m_layout, m_next, column);
        // A cell two columns wide in column 0 puts the next cell in column 2.
        column += cell.m_columns;
    }
    ++m_next;
}

void TGridRows::stretchLastRow() {
    m_grid->setRowStretch(m_next - 1, 1);
}

void TGridRows::stretchBelow() {
    m_grid->setRowStretch(m_next, 1);
}

} // namespace Norvak::Training
