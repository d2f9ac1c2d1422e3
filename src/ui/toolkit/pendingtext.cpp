/*
 * Typing reaches m_pending through onControlChange, reload() refills it from the model, and
 * commitPending() picks between writing and reloading. m_showing is raised while the code itself
 * sets the control's text, so onControlChange ignores the signal this raises.
 */
#include "ui/toolkit/pendingtext.h"

#include "ui/toolkit/controltext.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace Norvak::BuilderToolkit {

namespace {

void showText(QLineEdit* edit, const QString& text) {
    showEditText(edit, text);
}
void showText(QPlainTextEdit* memo, const QString& text) {
    showMemoText(memo, text);
}

} // namespace

template <class C> void TPendingText<C>::reload() {
    m_pending = readWholeText(*m_model);
    showPending();
}

template <class C> bool TPendingText<C>::pendingDiffers() const {
    return readWholeText(*m_model) != m_pending;
}

template <class C> void TPendingText<C>::showPending() {
    m_showing = true;
    showText(m_control, toQString(m_pending));
    m_showing = false;
}

template <> void TPendingText<QLineEdit>::onControlChange() {
    if (m_showing || !m_control)
        return;
    const std::string typed = toStdString(m_control->text());
    if (typed == m_pending)
        return;
    if (m_model->acceptText(typed.c_str()))
        m_pending = typed;
    else
        showPending();
}

template <> void TPendingText<QPlainTextEdit>::onControlChange() {
    if (!m_showing && m_control)
        m_pending = toStdString(m_control->toPlainText());
}

template <class C> void TPendingText<C>::followChanges() {
    if (m_control)
        m_changeHook = QObject::connect(m_control, &C::textChanged, [this] { onControlChange(); });
}

template <class C> bool TPendingText<C>::commitPending(const CommitData& data) {
    // Another scope's event, or a pending text equal to the model's, counts as success and leaves
    // model and control untouched.
    if (data.scope != m_scope || !pendingDiffers())
        return true;
    if (!data.commit) {
        reload();
        return true;
    }
    // writePending() ends in a reload that replaces m_pending, so the typed text is kept for the
    // comparison: if "5" comes back as "5.0", the result is false.
    const std::string typed = m_pending;
    writePending();
    return m_pending == typed;
}

template <class C> void TPendingText<C>::writePending() {
    // A copy, because a notification during setText may reload m_pending and invalidate the
    // pointer passed in.
    const std::string typed = m_pending;
    m_model->setText(typed.c_str());
    reload();
}

template class TPendingText<QLineEdit>;
template class TPendingText<QPlainTextEdit>;

} // namespace Norvak::BuilderToolkit
