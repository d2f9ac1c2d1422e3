#pragma once
// Opens, tracks and closes the windows that show one log each: at most one
// window per log id, a new window cascaded down and right off the others of
// its kind so each title stays in view, and the close-all action shown
// exactly while a window is open.
#include "managers/actionswitch.h"
#include "managers/logwindow.h"

#include <memory>

namespace Norvak::Training {

class ICreateLog;
class WindowManagerImp;

// Reach it through TSingleton<WindowManager>. It observes LogDetailsData,
// CloseAllData, CloseLogWindowData and OpenWebvoWindowData, and publishes
// ShowPrintPreview when a closing window asks for printing. GUI thread only.
class WindowManager {
public:
    WindowManager();
    // Closes every window that is still open.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Not owned; either may be null. The user interface connects the first
    // action's trigger to closeAllWindows and the second's to createManualLog,
    // and binds null before its actions go away.
    void bindActions(IActionSwitch* closeAll, IActionSwitch* createManualLog);

    // Not owned. Until one is installed nothing opens. Changing it first
    // closes the open windows, which belong to the user interface that built them.
    void setWindowFactory(ILogWindowFactory* factory);
    // Not owned: what makes the log of "Create log".
    void setLogCreator(ICreateLog* creator);

    void closeAllWindows();
    void createManualLog();

    // A window has closed; printLogId > 0 asks for the print preview of that
    // log. Delivered through the event loop, never from inside the window's
    // own close handling.
    void windowClosed(int printLogId, LogWindowHandle window);

    int openWindowCount() const;

private:
    std::unique_ptr<WindowManagerImp> m_pimpl;
};

} // namespace Norvak::Training
