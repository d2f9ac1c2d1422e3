#pragma once

namespace Norvak::Training {

// The part of a main-window action that a manager switches: the user interface
// wraps its action in one and connects the action's trigger to the manager.
class IActionSwitch {
public:
    virtual ~IActionSwitch() = default;
    virtual void setVisible(bool visible) = 0;
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace Norvak::Training
