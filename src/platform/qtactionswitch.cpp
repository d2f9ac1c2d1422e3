/*
 * Passes each call on to a QAction held by QPointer, which turns null when the action is
 * destroyed, hence the tests.
 */
#include "platform/qtactionswitch.h"

#include <QAction>

namespace Norvak::Platform {

QtActionSwitch::QtActionSwitch(QAction* action) : m_action(action) {}

void QtActionSwitch::setVisible(bool visible) {
    if (m_action)
        m_action->setVisible(visible);
}

void QtActionSwitch::setEnabled(bool enabled) {
    if (m_action)
        m_action->setEnabled(enabled);
}

} // namespace Norvak::Platform
