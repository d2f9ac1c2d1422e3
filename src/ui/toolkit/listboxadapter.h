#pragma once
#include "toolkit/selectionmodel.h"

#include <QMetaObject>
#include <QPointer>

class QListWidget;

namespace Norvak::BuilderToolkit {

template <class C> class TSelectionAdapter;

// Shows a selection model in a list box: one line per entry, the model's
// entry selected. A line the user picks goes to the model at once.
template <> class TSelectionAdapter<QListWidget> : public ModelToolkit::ISelectionModel::Observer {
public:
    // Entry texts longer than this are cut.
    static constexpr int MAX_TEXT = 127;

    TSelectionAdapter(QListWidget* list, ModelToolkit::ISelectionModel* model);
    ~TSelectionAdapter();
    TSelectionAdapter(const TSelectionAdapter&) = delete;
    TSelectionAdapter& operator=(const TSelectionAdapter&) = delete;

    void fill();

private:
    void notify(const ModelToolkit::ISelectionModel::Event& e) override;
    void syncSelection();
    void onListChange(int row);

    QPointer<QListWidget> m_list;
    ModelToolkit::ISelectionModel* m_model;
    QMetaObject::Connection m_changeHook;
};

} // namespace Norvak::BuilderToolkit
