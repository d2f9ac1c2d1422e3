/*
 * Shows a model's value in a control as soon as the adapter is built and again on each change the
 * model announces. Data flows back only when the owner asks for it, and then only if control and
 * model differ. A control may disappear first, but the model must outlive the adapter, whose
 * destructor still detaches from it.
 */
#include "ui/toolkit/displayadapters.h"

#include <QCheckBox>
#include <QLineEdit>

namespace Norvak::BuilderToolkit {

// ---- label ----

TTextAdapter<QLabel>::TTextAdapter(QLabel* label, ModelToolkit::ITextModel* model)
    : m_label(label), m_model(model) {
    update();
    m_model->attach(this);
}

TTextAdapter<QLabel>::~TTextAdapter() {
    m_model->detach(this);
}

void TTextAdapter<QLabel>::update() {
    showLabelText(m_label, toQString(readLabelText(*m_model)));
}

// ---- check box ----

TBooleanAdapter<QCheckBox>::TBooleanAdapter(QCheckBox* box, ModelToolkit::IValueModel<bool>* model)
    : m_box(box), m_model(model) {
    update();
    m_model->attach(this);
}

TBooleanAdapter<QCheckBox>::~TBooleanAdapter() {
    m_model->detach(this);
}

void TBooleanAdapter<QCheckBox>::update() {
    const bool value = m_model->get();
    if (m_box && m_box->isChecked() != value)
        m_box->setChecked(value);
}

void TBooleanAdapter<QCheckBox>::controlChanged() {
    // Setting the model can notify this adapter again; once the model has taken the value, update
    // finds both equal and the exchange ends.
    if (m_box && m_box->isChecked() != m_model->get())
        m_model->set(m_box->isChecked());
}

// ---- edit ----

TEditAdapter<QLineEdit>::TEditAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model)
    : m_edit(edit), m_model(model) {
    update();
    m_model->attach(this);
}

TEditAdapter<QLineEdit>::~TEditAdapter() {
    m_model->detach(this);
}

void TEditAdapter<QLineEdit>::update() {
    showEditText(m_edit, toQString(readWholeText(*m_model)));
}

void TEditAdapter<QLineEdit>::commit() {
    if (!m_edit)
        return;
    const std::string typed = toStdString(m_edit->text());
    // Compares with the whole text, not a label-sized part, so a difference beyond 127 bytes is
    // still written.
    if (typed != readWholeText(*m_model))
        m_model->setText(typed.c_str());
}

} // namespace Norvak::BuilderToolkit
