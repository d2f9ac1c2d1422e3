#pragma once
#include "ui/logs/tlogvalues.h"

#include <memory>

class QPlainTextEdit;

namespace Norvak::BuilderToolkit {
template <class C> class TCommittingMemoAdapter;
}

namespace Norvak::Training {

class TrainingLog;

// The log's notes, free text written on a commit of the window's scope. An
// empty memo shows a grey hint, which is never text of the notes.
class TLogValNotes : public TLogValues {
public:
    static constexpr int EXPANDED_HEIGHT = 241;

    TLogValNotes(QWidget* owner, int scope, std::shared_ptr<TrainingLog> log);
    ~TLogValNotes() override;

    QPlainTextEdit* memo;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    std::shared_ptr<TrainingLog> m_log;
    int m_scope;
    std::unique_ptr<BuilderToolkit::TCommittingMemoAdapter<QPlainTextEdit>> m_memoAdapter;
};

} // namespace Norvak::Training
