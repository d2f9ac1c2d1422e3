#include "platform/dialogowner.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace Norvak::Platform {

QWidget* dialogOwner() {
    static QPointer<QWidget> lastOwner;
    // A question asked while a modal dialog is open belongs to that dialog;
    // beside it, it would open behind it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow()) {
        lastOwner = active;
        return active;
    }
    // Just after a dialog closed, the window manager has not yet given the
    // focus back to its window: a second question of the same command (the
    // progress after the file, the replace question after the import)
    // stands over the window of the first.
    if (lastOwner && lastOwner->isVisible() && !lastOwner->isMinimized())
        return lastOwner;
    return nullptr;
}

} // namespace Norvak::Platform
