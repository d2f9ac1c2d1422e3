#pragma once
#include "managers/usermanager/usermanager.h"

#include <QPointer>
#include <QWidget>

namespace Norvak::Platform {

// The person at the screen as the user manager asks them: questions in a
// message box over a window of the program, dates in the user's short date
// format.
class UserPrompt final : public Training::IUserPrompt {
public:
    // The window brought to the front, and the one the questions stand over
    // while no command names another; it may go away before the prompt.
    explicit UserPrompt(QWidget* window);

    bool isProgramActive() override;
    void bringToFront() override;
    bool askOkCancel(const std::string& caption, const std::string& text) override;
    std::string shortDate(const SwToolkit::time_type& date) override;

private:
    QPointer<QWidget> m_window;
};

// Shows the window, restores it when minimised, raises and activates it.
void bringWindowToFront(QWidget* window);

} // namespace Norvak::Platform
