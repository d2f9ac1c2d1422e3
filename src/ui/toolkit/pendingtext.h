#pragma once
#include "toolkit/textmodel.h"
#include "ui/toolkit/commitdata.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace Norvak::BuilderToolkit {

// The text of an edit or a memo held back from its model until a CommitData
// of the adapter's scope writes it or throws it away. Showing the pending
// text is no typing: the change it raises never becomes pending (an edit
// with a maximum length would otherwise hand back a cut text).
template <class C> class TPendingText {
public:
    TPendingText(const TPendingText&) = delete;
    TPendingText& operator=(const TPendingText&) = delete;

    // The model's whole text becomes pending and is shown.
    void reload();
    bool pendingDiffers() const;
    const std::string& pending() const { return m_pending; }

protected:
    TPendingText(C* control, ModelToolkit::ITextModel* model, int scope)
        : m_control(control), m_model(model), m_scope(scope) {}
    ~TPendingText() { QObject::disconnect(m_changeHook); }

    void showPending();
    // The control's text becomes pending. An edit's text the model's
    // validator refuses is undone at once; a memo's is taken unchecked.
    void onControlChange();
    // Calls onControlChange on every change of the control from now on.
    void followChanges();
    // A commit of the scope writes a differing pending text and shows what
    // the model made of it, a cancel reloads. False when the model did not
    // take the committed text as it was.
    bool commitPending(const CommitData& data);
    // Writes the pending text; the model's notification has reloaded already,
    // but a model that keeps quiet must not leave a stale pending text behind.
    void writePending();

    QPointer<C> m_control;
    ModelToolkit::ITextModel* m_model;
    std::string m_pending;
    int m_scope;

private:
    bool m_showing = false;
    QMetaObject::Connection m_changeHook;
};

template <> void TPendingText<QLineEdit>::onControlChange();
template <> void TPendingText<QPlainTextEdit>::onControlChange();

extern template class TPendingText<QLineEdit>;
extern template class TPendingText<QPlainTextEdit>;

} // namespace Norvak::BuilderToolkit
