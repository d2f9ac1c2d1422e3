/*
 * Holds what the user typed or ticked apart from the model until a commit or cancel of the same
 * scope decides its fate. Each adapter first loads the model's value into its control, then
 * registers for model changes and commit events; its destructor undoes both, so the model must
 * outlive it. A change announced by the model loads the control again. An edit whose text is
 * refused is reported through the slot carried by the event.
 */
#include "ui/toolkit/committingadapters.h"

#include "ui/toolkit/controltext.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace Norvak::BuilderToolkit {

namespace {

// Marks the control whose input the model did not take as it was typed,
// unless an earlier adapter of the same commit already did.
void markFailed(const CommitData& data, QWidget* control) {
    // The slot is null on a cancel and already filled once an earlier control failed, so only the
    // first failure of a commit is stored and focused.
    if (!data.firstFailed || *data.firstFailed || !control)
        return;
    *data.firstFailed = control;
    if (canTakeFocus(control))
        control->setFocus(Qt::OtherFocusReason);
}

} // namespace

// ---- edit ----

TCommittingEditAdapter<QLineEdit>::TCommittingEditAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model,
                                                          int scope, bool hookChange)
    : TPendingText(edit, model, scope) {
    reload();
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    // Changes are followed only after the first load, so that load is not taken for typing.
    if (hookChange)
        followChanges();
}

TCommittingEditAdapter<QLineEdit>::~TCommittingEditAdapter() {
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void TCommittingEditAdapter<QLineEdit>::onCommitData(const CommitData& data) {
    if (!commitPending(data))
        markFailed(data, m_control);
}

// ---- memo ----

TCommittingMemoAdapter<QPlainTextEdit>::TCommittingMemoAdapter(QPlainTextEdit* memo,
                                                               ModelToolkit::ITextModel* model, int scope)
    : TPendingText(memo, model, scope) {
    reload();
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    followChanges();
}

TCommittingMemoAdapter<QPlainTextEdit>::~TCommittingMemoAdapter() {
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

// ---- check box ----

TCommittingBooleanAdapter<QCheckBox>::TCommittingBooleanAdapter(QCheckBox* box,
                                                                ModelToolkit::IValueModel<bool>* model,
                                                                int scope)
    : m_box(box), m_model(model), m_scope(scope) {
    if (m_box)
        m_box->setChecked(m_model->get());
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
}

TCommittingBooleanAdapter<QCheckBox>::~TCommittingBooleanAdapter() {
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void TCommittingBooleanAdapter<QCheckBox>::notify(const ModelToolkit::IValueModel<bool>::Event&) {
    const bool value = m_model->get();
    // A tick not yet committed is overwritten here, because the box itself is the only place that
    // holds it.
    if (m_box && m_box->isChecked() != value)
        m_box->setChecked(value);
}

void TCommittingBooleanAdapter<QCheckBox>::onCommitData(const CommitData& data) {
    if (data.scope != m_scope || !m_box)
        return;
    const bool value = m_model->get();
    // With the model at false and the box ticked, a commit sets the model to true and a cancel
    // clears the tick; when both agree, the model gets no needless write.
    if (m_box->isChecked() == value)
        return;
    if (data.commit)
        m_model->set(m_box->isChecked());
    else
        m_box->setChecked(value);
}

} // namespace Norvak::BuilderToolkit
