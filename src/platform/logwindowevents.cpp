#include "platform/logwindowevents.h"

#include "managers/windowmanager.h"
#include "toolkit/verify.h"

#include <QCoreApplication>
#include <new>

namespace Norvak::Platform {
namespace {

// A number of our own for the report; Qt hands out another one if it is taken.
constexpr int CLOSED_EVENT_HINT = QEvent::User + 0x185;

LogWindowClosedReceiver* g_current = nullptr;

// Carries the window's handle, not the window: by the time the report is
// handled the window may be gone and its address given to a new one.
class LogWindowClosedEvent final : public QEvent {
public:
    LogWindowClosedEvent(int printLogId, Training::LogWindowHandle window)
        : QEvent(LogWindowClosedReceiver::eventType()), printLogId(printLogId), window(window) {}

    const int printLogId;
    const Training::LogWindowHandle window;
};

} // namespace

QEvent::Type LogWindowClosedReceiver::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(CLOSED_EVENT_HINT));
    return type;
}

LogWindowClosedReceiver::LogWindowClosedReceiver(Training::WindowManager& manager, QObject* parent)
    : QObject(parent), m_manager(manager) {
    eventType();
    g_current = this;
}

LogWindowClosedReceiver::~LogWindowClosedReceiver() {
    if (g_current == this)
        g_current = nullptr;
}

bool LogWindowClosedReceiver::event(QEvent* e) {
    if (e->type() != eventType())
        return QObject::event(e);
    const auto* closed = static_cast<const LogWindowClosedEvent*>(e);
    m_manager.windowClosed(closed->printLogId, closed->window);
    return true;
}

bool postLogWindowClosed(int printLogId, const Training::ILogWindow* window) {
    if (!VERIFY(window != nullptr) || !VERIFY(g_current != nullptr) ||
        !VERIFY(QCoreApplication::instance() != nullptr))
        return false;
    auto* e = new (std::nothrow) LogWindowClosedEvent(printLogId, window->handle());
    if (!VERIFY(e != nullptr))
        return false;
    QCoreApplication::postEvent(g_current, e);
    return true;
}

} // namespace Norvak::Platform
