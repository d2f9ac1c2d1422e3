#include "ui/charts/hiddenview.h"

#include <QEvent>
#include <utility>

namespace Norvak::Training {

HiddenViewGate::HiddenViewGate(QWidget& view) : m_view(&view) {
    view.installEventFilter(this);
}

bool hiddenInShownWindow(const QWidget& view) {
    return view.window()->isVisible() && !view.isVisible();
}

bool HiddenViewGate::hidden() const {
    return m_view && hiddenInShownWindow(*m_view);
}

bool HiddenViewGate::eventFilter(QObject* watched, QEvent* event) {
    // Before the view paints: what it shows is caught up by then.
    if (watched == m_view && event->type() == QEvent::Show && std::exchange(m_held, false) && onShown)
        onShown();
    return QObject::eventFilter(watched, event);
}

HeldLogs::HeldLogs(QWidget& view, std::function<void(const Logs&)> rebuild)
    : m_gate(view), m_rebuild(std::move(rebuild)) {
    m_gate.onShown = [this] { flush(); };
}

void HeldLogs::flush() {
    const std::vector<Logs> held = std::exchange(m_logs, {});
    for (const Logs& logs : held)
        m_rebuild(logs);
}

void HeldLogs::logs(const Logs& logs) {
    if (!m_gate.hidden()) {
        // Held while the window was shown, and the window went: in order.
        flush();
        m_rebuild(logs);
        return;
    }
    m_logs.push_back(logs);
    m_gate.hold();
}

} // namespace Norvak::Training
