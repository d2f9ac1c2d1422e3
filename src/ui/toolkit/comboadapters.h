#pragma once
#include "toolkit/selectionmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/commitdata.h"

#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <utility>

class QComboBox;

// Combo boxes bound to a selection model or to an int model. Each item
// carries its object id (the entry's position) as item data; the user's
// choice arrives through the combo's activated signal, which programmatic
// selections never raise.
namespace Norvak::Training {

// Makes the first item carrying the id current (no item for an id below 0 or
// one that no item carries); returns the current index + 1, so 0 is "not
// found". Raises no activated signal.
int comboSelectObject(QComboBox* combo, int id);
// The object id of the current item, -1 when none.
int comboSelectedId(const QComboBox* combo);

// Fills the combo from a selection model; the user's choice goes to the
// model at once.
class GAZoltCombo : public ModelToolkit::ISelectionModel::Observer {
public:
    // Called with the combo after each choice of the user, once the model
    // has it.
    using ChangeCallback = std::function<void(QComboBox*)>;

    GAZoltCombo(QComboBox* combo, ModelToolkit::ISelectionModel* model);
    ~GAZoltCombo();
    GAZoltCombo(const GAZoltCombo&) = delete;
    GAZoltCombo& operator=(const GAZoltCombo&) = delete;

    void fill();
    void setChangeCallback(ChangeCallback callback) { m_onChange = std::move(callback); }

private:
    void notify(const ModelToolkit::ISelectionModel::Event& e) override;
    void onComboChange();

    QPointer<QComboBox> m_combo;
    ModelToolkit::ISelectionModel* m_model;
    QMetaObject::Connection m_changeHook;
    ChangeCallback m_onChange;
};

// The same, but the choice stays pending until a commit of its scope.
class GACommittingZoltCombo : public ModelToolkit::ISelectionModel::Observer,
                              public BuilderToolkit::ICommitObserver {
public:
    GACommittingZoltCombo(QComboBox* combo, ModelToolkit::ISelectionModel* model, int scope);
    ~GACommittingZoltCombo();
    GACommittingZoltCombo(const GACommittingZoltCombo&) = delete;
    GACommittingZoltCombo& operator=(const GACommittingZoltCombo&) = delete;

    void fill();
    int pendingId() const { return m_pendingId; }

private:
    void notify(const ModelToolkit::ISelectionModel::Event& e) override;
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const BuilderToolkit::CommitData& data);

    QPointer<QComboBox> m_combo;
    ModelToolkit::ISelectionModel* m_model;
    int m_pendingId = -1;
    int m_scope;
    QMetaObject::Connection m_changeHook;
};

template <class T> class GACommittingValueModelZoltCombo;

// The item index of the combo is the value of an int model; the chosen index
// stays pending until a commit of its scope, which writes it even when the
// user did not change it.
template <>
class GACommittingValueModelZoltCombo<int> : public ModelToolkit::IValueModel<int>::Observer,
                                             public BuilderToolkit::ICommitObserver {
public:
    GACommittingValueModelZoltCombo(QComboBox* combo, ModelToolkit::IValueModel<int>* model, int scope);
    ~GACommittingValueModelZoltCombo();
    GACommittingValueModelZoltCombo(const GACommittingValueModelZoltCombo&) = delete;
    GACommittingValueModelZoltCombo& operator=(const GACommittingValueModelZoltCombo&) = delete;

    void update();
    int pending() const { return m_pending; }

private:
    void notify(const ModelToolkit::IValueModel<int>::Event&) override { update(); }
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const BuilderToolkit::CommitData& data);

    ModelToolkit::IValueModel<int>* m_model;
    QPointer<QComboBox> m_combo;
    int m_scope;
    int m_pending;
    QMetaObject::Connection m_changeHook;
};

} // namespace Norvak::Training
