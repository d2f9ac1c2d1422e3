/*
 * Reports a refused value, then returns the focus to its edit, with the flag up from before the
 * message until the selection is made.
 */
#include "ui/logs/leaverefusal.h"

#include "managers/popupmessagemanager.h"

#include <QLineEdit>

namespace Norvak::Training {

void LeaveRefusal::refuse(QLineEdit* edit, const std::string& message, const std::function<void()>& reveal) {
    m_refusing = true;
    tellUser(message);
    if (reveal)
        reveal();
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    m_refusing = false;
}

} // namespace Norvak::Training
