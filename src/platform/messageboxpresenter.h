#pragma once
#include "managers/popupmessagemanager.h"

#include <QMessageBox>

namespace Norvak::Platform {

// A modal message box with the program's name as caption, the text and
// one OK button; returns once the user closed it.
class MessageBoxPresenter final : public Training::IPopupPresenter {
public:
    void present(const std::string& text) override;
};

// Gives the popup message manager a presenter that lives until exit.
void installPopupPresenter();

// Makes the box at least as wide as its title needs in a title bar
// (titleBarWidth). Call before the box shows.
void fitBoxToTitle(QMessageBox& box);

// Shows a modal box fitted to its title and returns the button pressed,
// NoButton when its parent took it along unanswered; `defaultButton` is the
// one Enter presses, NoButton leaves the box's own. `onTop` keeps the box
// above the log windows, which stay on top of the others: a box hidden
// behind one would block the program unseen.
QMessageBox::StandardButton showFittedBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons, QWidget* parent = nullptr,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                          bool onTop = false);

} // namespace Norvak::Platform
