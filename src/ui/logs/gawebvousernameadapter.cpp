/*
 * Carries a name both ways between a line edit and a text model. A model event runs show(), which
 * refills the edit; a commit event goes the other way and stores the edit's text. Both directions
 * are open from construction until destruction.
 */
#include "ui/logs/gawebvousernameadapter.h"

#include "ui/toolkit/controltext.h"

#include <QLineEdit>

namespace Norvak::Training {

using BuilderToolkit::readWholeText;

GAWebvoUserNameAdapter<QLineEdit>::GAWebvoUserNameAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model,
                                                          int scope)
    : m_edit(edit), m_model(model), m_scope(scope) {
    // Filled by hand once, so the edit shows the stored name without waiting for a model event.
    show();
    m_model->attach(this);
    SwToolkit::subscribeEvent<BuilderToolkit::CommitData>(
        static_cast<BuilderToolkit::ICommitObserver*>(this));
}

GAWebvoUserNameAdapter<QLineEdit>::~GAWebvoUserNameAdapter() {
    SwToolkit::unsubscribeEvent<BuilderToolkit::CommitData>(
        static_cast<BuilderToolkit::ICommitObserver*>(this));
    m_model->detach(this);
}

void GAWebvoUserNameAdapter<QLineEdit>::show() {
    // The whole name: a shorter copy would be written back on the next commit.
    if (m_edit)
        BuilderToolkit::showEditText(m_edit, BuilderToolkit::toQString(readWholeText(*m_model)));
}

void GAWebvoUserNameAdapter<QLineEdit>::notify(const BuilderToolkit::CommitEvent& e) {
    // The QPointer turns null when the edit is destroyed first, so a later commit writes nothing.
    // The model has no such guard and must outlive the adapter.
    if (e.value.scope != m_scope || !m_edit)
        return;
    const std::string typed = BuilderToolkit::toStdString(m_edit->text());
    // An unchanged name leaves the user's record untouched.
    if (typed != readWholeText(*m_model))
        m_model->setText(typed.c_str());
}

} // namespace Norvak::Training
