#pragma once
#include <QPointer>
#include <utility>

class QWidget;

namespace Norvak::Platform {

// The window a dialog that code below the windows asks for stands over: the
// modal dialog in front, else the window the person is working in (a log
// window for its export, the main window for a backup), else, while no
// window of the program is active, the one the last question stood over
// while it is shown; null when there is none. A dialog made with it as its
// parent is kept above it by the window manager, also above a log window
// that stays on top of the others.
QWidget* dialogOwner();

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

private:
    QPointer<Dialog> m_dialog;
};

} // namespace Norvak::Platform
