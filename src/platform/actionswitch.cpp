/*
 * Passes visibility and the enabled state on to a QAction, and does nothing when the action is
 * null.
 */
#include "platform/actionswitch.h"

#include <QAction>

namespace Norvak::Platform {

QActionSwitch::QActionSwitch(QAction* action) : m_action(action) {}

void QActionSwitch::setVisible(bool visible) {
    if (m_action)
        m_action->setVisible(visible);
}

void QActionSwitch::setEnabled(bool enabled) {
    if (m_action)
        m_action->setEnabled(enabled);
}

} // namespace Norvak::Platform
