/*
 * Both adapters fill their control once on construction and then attach to the model, whose events
 * run update() again until the destructor detaches. The model must therefore outlive its adapter.
 */
#include "ui/toolkit/prepostfixadapters.h"

#include "ui/toolkit/controltext.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <utility>
#include <vector>

namespace Norvak::BuilderToolkit {

TPrePostFixTextAdapter<QLabel>::TPrePostFixTextAdapter(QLabel* label, ModelToolkit::ITextModel* model,
                                                       QString prefix, QString postfix)
    : m_label(label), m_model(model), m_prefix(std::move(prefix)), m_postfix(std::move(postfix)) {
    update();
    m_model->attach(this);
}

TPrePostFixTextAdapter<QLabel>::~TPrePostFixTextAdapter() {
    m_model->detach(this);
}

void TPrePostFixTextAdapter<QLabel>::update() {
    const std::string text = readLabelText(*m_model);
    // The match is on the exact text: "0.0" gives a bare dash without prefix or postfix, while
    // "0.5" keeps both.
    if (text == "0" || text == "0.0" || text == "0.00")
        showLabelText(m_label, QStringLiteral("-"));
    else
        showLabelText(m_label, m_prefix + toQString(text) + m_postfix);
}

TGASelectionMemoText<QPlainTextEdit>::TGASelectionMemoText(QPlainTextEdit* memo,
                                                           ModelToolkit::ISelectionModel* model)
    : m_memo(memo), m_model(model) {
    if (memo)
        memo->setReadOnly(true);
    update();
    m_model->attach(this);
}

TGASelectionMemoText<QPlainTextEdit>::~TGASelectionMemoText() {
    m_model->detach(this);
}

void TGASelectionMemoText<QPlainTextEdit>::update() {
    // Filled with zeros, so the memo is emptied if getText writes nothing for the current
    // selection.
    std::vector<char> buffer(TEXT_SIZE, '\0');
    m_model->getText(m_model->selected(), buffer.data(), TEXT_SIZE);
    showMemoText(m_memo, toQString(buffer.data()));
}

} // namespace Norvak::BuilderToolkit
