#pragma once
#include "toolkit/observer.h"
#include "toolkit/valueevent.h"

class QWidget;

namespace Norvak::BuilderToolkit {

// Save or cancel of the pending inputs of one window. Only the adapters built
// with the same scope act on it.
struct CommitData {
    // true writes the pending inputs to the models, false throws them away.
    bool commit;
    int scope;
    // On a commit: a slot owned by the publisher, holding null; the first
    // adapter whose input the model did not take exactly stores its control
    // there. On a cancel: null.
    QWidget** firstFailed;
};

using CommitEvent = SwToolkit::TValueEvent<CommitData>;
using ICommitObserver = SwToolkit::IObserver<const CommitEvent&>;

// Commits every pending input of the scope; returns the first control whose
// input was refused, or null when all were taken. The adapters have all run
// when this returns.
inline QWidget* publishCommit(int scope) {
    QWidget* failed = nullptr;
    CommitEvent event(CommitData{true, scope, &failed});
    return failed;
}

// Throws away every pending input of the scope.
inline void publishCancel(int scope) {
    CommitEvent event(CommitData{false, scope, nullptr});
}

} // namespace Norvak::BuilderToolkit
