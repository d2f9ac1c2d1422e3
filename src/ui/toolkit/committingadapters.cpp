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
    : m_edit(edit), m_model(model), m_scope(scope) {
    reload();
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    if (hookChange && edit)
        m_changeHook = QObject::connect(edit, &QLineEdit::textChanged, [this] { onEditChange(); });
}

TCommittingEditAdapter<QLineEdit>::~TCommittingEditAdapter() {
    QObject::disconnect(m_changeHook);
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void TCommittingEditAdapter<QLineEdit>::reload() {
    m_pending = readWholeText(*m_model);
    showPending();
}

void TCommittingEditAdapter<QLineEdit>::showPending() {
    // Our own write is no typing: it must not become pending (an edit with a
    // maximum length would otherwise hand back a cut text).
    m_showing = true;
    showEditText(m_edit, toQString(m_pending));
    m_showing = false;
}

void TCommittingEditAdapter<QLineEdit>::onEditChange() {
    if (m_showing || !m_edit)
        return;
    const std::string typed = toStdString(m_edit->text());
    if (typed == m_pending)
        return;
    if (m_model->acceptText(typed.c_str()))
        m_pending = typed;
    else
        showPending();
}

bool TCommittingEditAdapter<QLineEdit>::pendingDiffers() const {
    return readWholeText(*m_model) != m_pending;
}

void TCommittingEditAdapter<QLineEdit>::onCommitData(const CommitData& data) {
    if (data.scope != m_scope || !pendingDiffers())
        return;
    if (!data.commit) {
        reload();
        return;
    }
    const std::string typed = m_pending;
    m_model->setText(typed.c_str());
    // The model's notification has reloaded already; a model that keeps quiet
    // must not leave a stale pending text behind.
    reload();
    if (m_pending != typed)
        markFailed(data, m_edit);
}

// ---- memo ----

TCommittingMemoAdapter<QPlainTextEdit>::TCommittingMemoAdapter(QPlainTextEdit* memo,
                                                               ModelToolkit::ITextModel* model, int scope)
    : m_memo(memo), m_model(model), m_scope(scope) {
    reload();
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    if (memo)
        m_changeHook = QObject::connect(memo, &QPlainTextEdit::textChanged, [this] { onMemoChange(); });
}

TCommittingMemoAdapter<QPlainTextEdit>::~TCommittingMemoAdapter() {
    QObject::disconnect(m_changeHook);
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void TCommittingMemoAdapter<QPlainTextEdit>::reload() {
    m_pending = readWholeText(*m_model);
    showPending();
}

void TCommittingMemoAdapter<QPlainTextEdit>::showPending() {
    m_showing = true;
    showMemoText(m_memo, toQString(m_pending));
    m_showing = false;
}

void TCommittingMemoAdapter<QPlainTextEdit>::onMemoChange() {
    if (!m_showing && m_memo)
        m_pending = toStdString(m_memo->toPlainText());
}

bool TCommittingMemoAdapter<QPlainTextEdit>::pendingDiffers() const {
    return readWholeText(*m_model) != m_pending;
}

void TCommittingMemoAdapter<QPlainTextEdit>::onCommitData(const CommitData& data) {
    if (data.scope != m_scope || !pendingDiffers())
        return;
    if (!data.commit) {
        reload();
        return;
    }
    const std::string typed = m_pending;
    m_model->setText(typed.c_str());
    reload();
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
    if (m_box && m_box->isChecked() != value)
        m_box->setChecked(value);
}

void TCommittingBooleanAdapter<QCheckBox>::onCommitData(const CommitData& data) {
    if (data.scope != m_scope || !m_box)
        return;
    const bool value = m_model->get();
    if (m_box->isChecked() == value)
        return;
    if (data.commit)
        m_model->set(m_box->isChecked());
    else
        m_box->setChecked(value);
}

} // namespace Norvak::BuilderToolkit
