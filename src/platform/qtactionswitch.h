#pragma once
#include "managers/actionswitch.h"

#include <QPointer>

class QAction;

namespace Norvak::Platform {

// Lets a manager show, hide, enable and disable one action of a window. The
// action is not owned; once it is gone the switch does nothing.
class QtActionSwitch final : public Training::IActionSwitch {
public:
    explicit QtActionSwitch(QAction* action);

    void setVisible(bool visible) override;
    void setEnabled(bool enabled) override;

private:
    QPointer<QAction> m_action;
};

} // namespace Norvak::Platform
