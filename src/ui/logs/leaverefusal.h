#pragma once
#include <functional>
#include <string>

class QLineEdit;

namespace Norvak::Training {

// Keeps the focus in an edit whose value cannot stay: tells why and puts the
// focus back in it, the whole text selected. While it does, the focus moving
// back must not check again: the frame asks active() before it checks.
class LeaveRefusal {
public:
    bool active() const { return m_refusing; }

    // `reveal` runs once the message was closed, before the focus goes back:
    // a frame that may hide the edit shows it there.
    void refuse(QLineEdit* edit, const std::string& message, const std::function<void()>& reveal = {});

private:
    bool m_refusing = false;
};

} // namespace Norvak::Training
