#pragma once
#include "toolkit/textmodel.h"
#include "ui/toolkit/commitdata.h"

#include <QPointer>

class QLineEdit;

namespace Norvak::Training {

template <class C> class GAWebvoUserNameAdapter;

// Binds the web-service user name edit to the user's stored name. The edit
// shows the model's whole text; a CommitData of the adapter's scope writes
// the edit's text back, whatever its commit flag says, so the name typed is
// kept also when the send that follows fails. Neither edit nor model is
// owned; it is attached and subscribed for its whole lifetime.
template <>
class GAWebvoUserNameAdapter<QLineEdit> : public ModelToolkit::ITextModel::Observer,
                                          public BuilderToolkit::ICommitObserver {
public:
    GAWebvoUserNameAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model, int scope);
    ~GAWebvoUserNameAdapter();
    GAWebvoUserNameAdapter(const GAWebvoUserNameAdapter&) = delete;
    GAWebvoUserNameAdapter& operator=(const GAWebvoUserNameAdapter&) = delete;

private:
    void notify(const ModelToolkit::ITextModel::Event&) override { show(); }
    void notify(const BuilderToolkit::CommitEvent& e) override;
    void show();

    QPointer<QLineEdit> m_edit;
    ModelToolkit::ITextModel* m_model;
    int m_scope;
};

} // namespace Norvak::Training
