#include "platform/dialogowner.h"

#include <QApplication>
#include <QWidget>

namespace Norvak::Platform {

namespace {

// The innermost running command's scope; commands run on the GUI thread only.
DialogOwnerScope* innermost = nullptr;

} // namespace

DialogOwnerScope::DialogOwnerScope(QWidget* window) : m_window(window), m_outer(innermost) {
    innermost = this;
}

DialogOwnerScope::~DialogOwnerScope() {
    innermost = m_outer;
}

QWidget* DialogOwnerScope::current() {
    return innermost ? innermost->m_window.data() : nullptr;
}

QWidget* dialogOwner(QWidget* window) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* command = DialogOwnerScope::current())
        return command;
    // A window manager hides a dialog with the window it stands over: over
    // a window not (or no longer) on screen, it would wait unseen.
    return window && window->isVisible() && !window->isMinimized() ? window : nullptr;
}

} // namespace Norvak::Platform
