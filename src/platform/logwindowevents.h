#pragma once
// The "log window closed" report: a window posts it from its close handling,
// and the window manager acts on it later, from the event loop, once the
// window's own handling has returned.
#include "managers/logwindow.h"

#include <QEvent>
#include <QObject>

namespace Norvak::Training {
class WindowManager;
}

namespace Norvak::Platform {

// Lives on the GUI thread and hands each report to the window manager. Reports
// go to the receiver built last and are refused once it is gone; those still
// queued when their receiver is destroyed are dropped.
class LogWindowClosedReceiver final : public QObject {
public:
    // Create on the GUI thread, after the application object. The manager
    // must outlive the receiver.
    explicit LogWindowClosedReceiver(Training::WindowManager& manager, QObject* parent = nullptr);
    ~LogWindowClosedReceiver() override;
    LogWindowClosedReceiver(const LogWindowClosedReceiver&) = delete;
    LogWindowClosedReceiver& operator=(const LogWindowClosedReceiver&) = delete;

    // The event type of the report, claimed once per process.
    static QEvent::Type eventType();

protected:
    bool event(QEvent* e) override;

private:
    Training::WindowManager& m_manager;
};

// Posts the report of a closing window: printLogId is the log to print, or 0.
// Safe from the window's destructor. False, with a VERIFY line, when no
// receiver exists or the window is null.
bool postLogWindowClosed(int printLogId, const Training::ILogWindow* window);

} // namespace Norvak::Platform
