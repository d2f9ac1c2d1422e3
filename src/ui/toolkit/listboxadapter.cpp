/*
 * Mirrors a selection model in a QListWidget, in both directions. Model events lead to fill or
 * syncSelection, which block the list's signals while they write, so their own changes do not come
 * back through onListChange as a choice of the user.
 */
#include "ui/toolkit/listboxadapter.h"

#include <QListWidget>
#include <QSignalBlocker>

namespace Norvak::BuilderToolkit {

TSelectionAdapter<QListWidget>::TSelectionAdapter(QListWidget* list, ModelToolkit::ISelectionModel* model)
    : m_list(list), m_model(model) {
    m_model->attach(this);
    if (list)
        m_changeHook =
            QObject::connect(list, &QListWidget::currentRowChanged, [this](int row) { onListChange(row); });
    fill();
}

TSelectionAdapter<QListWidget>::~TSelectionAdapter() {
    QObject::disconnect(m_changeHook);
    m_model->detach(this);
}

void TSelectionAdapter<QListWidget>::fill() {
    if (!m_list)
        return;
    {
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        const int count = m_model->count();
        for (int i = 0; i < count; ++i) {
            char text[MAX_TEXT + 1] = {};
            // The limit counts UTF-8 bytes, not characters: 127 of them and the closing zero fill
            // the buffer.
            m_model->getText(i, text, sizeof text);
            m_list->addItem(QString::fromUtf8(text));
        }
    }
    syncSelection();
}

void TSelectionAdapter<QListWidget>::notify(const ModelToolkit::ISelectionModel::Event& e) {
    if (e.kind == ModelToolkit::ISelectionModel::ENTRIES_CHANGED)
        fill();
    else
        syncSelection();
}

void TSelectionAdapter<QListWidget>::syncSelection() {
    if (!m_list)
        return;
    const int index = m_model->selected();
    if (m_list->currentRow() != index) {
        const QSignalBlocker quiet(m_list);
        // An index past the end, say 5 in a list of 3, leaves no row current.
        m_list->setCurrentRow(index < m_list->count() ? index : -1);
    }
}

void TSelectionAdapter<QListWidget>::onListChange(int row) {
    // Row -1 means that no row is current and is not passed on, so the model keeps its entry.
    if (row >= 0 && row != m_model->selected())
        m_model->select(row);
}

} // namespace Norvak::BuilderToolkit
