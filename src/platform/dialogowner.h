#pragma once
#include <QPointer>
#include <utility>

class QWidget;

namespace Norvak::Platform {

// Names the window of a command for as long as the command runs: the code
// below the windows that the command calls (an import, a backup, a
// question of a manager) knows no window, and its dialogs stand over the
// one named here. A command makes one on its stack around that call:
//     DialogOwnerScope owner(window());
//     manager->backup();
// Commands may nest; the innermost names the window. The window may close
// while the command runs; its dialogs then go with it.
class DialogOwnerScope {
public:
    explicit DialogOwnerScope(QWidget* window);
    ~DialogOwnerScope();
    DialogOwnerScope(const DialogOwnerScope&) = delete;
    DialogOwnerScope& operator=(const DialogOwnerScope&) = delete;

    // The window of the innermost running command; null when no command
    // runs or its window is gone.
    static QWidget* current();

private:
    QPointer<QWidget> m_window;
    DialogOwnerScope* m_outer;
};

// The window a dialog stands over: the modal dialog in front (a question
// asked from inside a dialog belongs to it; beside it, it would open behind
// it), else the window of the running command, else `window`, the one the
// caller was made for, while it is on screen; null when there is none. A
// dialog made with it as its parent is kept above it by the window
// manager, also above a log window that stays on top of the others.
QWidget* dialogOwner(QWidget* window = nullptr);

// A dialog whose owner may close while it is open: the owner deletes its
// child dialogs, so the dialog lives on the heap and is deleted here only
// when the owner has not done so already.
template <class Dialog> class OwnedDialog {
public:
    template <class... Args>
    explicit OwnedDialog(Args&&... args) : m_dialog(new Dialog(std::forward<Args>(args)...)) {}
    ~OwnedDialog() { delete m_dialog.data(); }
    OwnedDialog(const OwnedDialog&) = delete;
    OwnedDialog& operator=(const OwnedDialog&) = delete;

    // Null once the owner took the dialog with it.
    Dialog* get() const { return m_dialog.data(); }
    Dialog* operator->() const { return m_dialog.data(); }
    Dialog& operator*() const { return *m_dialog; }
    explicit operator bool() const { return !m_dialog.isNull(); }

    // Shows the dialog modally and answers its result, or 0 (a rejected
    // dialog, a message box with no button pressed) when its owner took it
    // along unanswered. The caller's own window may then be gone too: on 0
    // it only returns.
    int exec() {
        const int result = m_dialog->exec();
        return m_dialog ? result : 0;
    }

private:
    QPointer<Dialog> m_dialog;
};

} // namespace Norvak::Platform
