#pragma once
#include "managers/usermanager/usermanager.h"

#include <QPointer>
#include <QWidget>

namespace Norvak::Platform {

// The person at the screen as the user manager asks them: questions in a
// message box over the window the person works in, dates in the user's
// short date format.
class UserPrompt final : public Training::IUserPrompt {
public:
    // The window brought to the front; it may go away before the prompt.
    explicit UserPrompt(QWidget* mainWindow);

    bool isProgramActive() override;
    void bringToFront() override;
    bool askOkCancel(const std::string& caption, const std::string& text) override;
    std::string shortDate(const SwToolkit::time_type& date) override;

private:
    QPointer<QWidget> m_mainWindow;
};

// Shows the window, restores it when minimised, raises and activates it.
void bringWindowToFront(QWidget* window);

} // namespace Norvak::Platform
