#include "managers/windowmanager.h"

#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <map>
#include <utility>

namespace Norvak::Training {

using SwToolkit::TValueEvent;
using SwToolkit::TValueEventObserverProxy;

namespace {

constexpr int LOGTYPE_DEVICE = 0;
constexpr int LOGTYPE_MANUAL = 1;

} // namespace

class WindowManagerImp {
public:
    // The window is destroyed before the log, which it uses to the end.
    struct OpenWindow {
        std::shared_ptr<TrainingLog> log;
        std::shared_ptr<ILogWindow> window;
    };
    using WindowMap = std::map<int, OpenWindow>;

    WindowManagerImp() = default;
    ~WindowManagerImp() {
        // The actions belong to the main window, which is usually gone by now.
        m_closeAllAction = nullptr;
        m_createManualLogAction = nullptr;
        closeAllWindows();
    }
    WindowManagerImp(const WindowManagerImp&) = delete;
    WindowManagerImp& operator=(const WindowManagerImp&) = delete;

    void bindActions(IActionSwitch* closeAll, IActionSwitch* createManualLog);
    void setWindowFactory(ILogWindowFactory* factory);
    void closeAllWindows();
    void createManualLog();
    void windowClosed(int printLogId, LogWindowHandle window);
    int openWindowCount() const { return static_cast<int>(m_detailsWindows.size() + m_manualWindows.size()); }

    ICreateLog* m_logCreator = nullptr;

private:
    void onLogDetails(const TValueEvent<LogDetailsData>& e);
    void onCloseAll(const TValueEvent<CloseAllData>&) { closeAllWindows(); }
    void onCloseLogWindow(const TValueEvent<CloseLogWindowData>& e);
    void onOpenWebvoWindow(const TValueEvent<OpenWebvoWindowData>& e);

    void openLogWindow(int logId);
    void openNewManualLogWindow(int logId, std::shared_ptr<TrainingLog> log);
    void cascadeLogWindow(ILogWindow& window) { cascade(m_detailsWindows, window); }
    void cascadeManualLogWindow(ILogWindow& window) { cascade(m_manualWindows, window); }
    static void cascade(const WindowMap& windows, ILogWindow& window);
    static bool showWindow(const WindowMap& windows, int logId);
    static bool eraseWindow(WindowMap& windows, LogWindowHandle window);
    static void closeWindows(WindowMap& windows);
    void refreshCloseAllAction();
    bool haveFactory() const;

    // Subscribed in this order; unsubscribed in reverse by destruction.
    TValueEventObserverProxy<WindowManagerImp, TValueEvent<LogDetailsData>> m_logDetailsObserver{
        this, &WindowManagerImp::onLogDetails};
    TValueEventObserverProxy<WindowManagerImp, TValueEvent<CloseAllData>> m_closeAllObserver{
        this, &WindowManagerImp::onCloseAll};
    TValueEventObserverProxy<WindowManagerImp, TValueEvent<CloseLogWindowData>> m_closeLogWindowObserver{
        this, &WindowManagerImp::onCloseLogWindow};
    TValueEventObserverProxy<WindowManagerImp, TValueEvent<OpenWebvoWindowData>> m_openWebvoObserver{
        this, &WindowManagerImp::onOpenWebvoWindow};

    // A log id is in at most one of the two.
    WindowMap m_detailsWindows;
    WindowMap m_manualWindows;
    IActionSwitch* m_closeAllAction = nullptr;
    IActionSwitch* m_createManualLogAction = nullptr;
    ILogWindowFactory* m_factory = nullptr;
};

void WindowManagerImp::bindActions(IActionSwitch* closeAll, IActionSwitch* createManualLog) {
    m_closeAllAction = closeAll;
    m_createManualLogAction = createManualLog;
    refreshCloseAllAction();
    if (m_createManualLogAction)
        m_createManualLogAction->setEnabled(true);
}

void WindowManagerImp::setWindowFactory(ILogWindowFactory* factory) {
    if (factory == m_factory)
        return;
    if (openWindowCount() != 0)
        closeAllWindows();
    m_factory = factory;
}

bool WindowManagerImp::haveFactory() const {
    // The log windows come with the user interface; without it nothing can open.
    return VERIFY(m_factory != nullptr);
}

void WindowManagerImp::onLogDetails(const TValueEvent<LogDetailsData>& e) {
    const int logId = e.value.logId;
    if (showWindow(m_detailsWindows, logId) || showWindow(m_manualWindows, logId))
        return;
    openLogWindow(logId);
}

void WindowManagerImp::openLogWindow(int logId) {
    LogManager* cache = SwToolkit::TSingleton<LogManager>::instance();
    if (!VERIFY(cache != nullptr))
        return;
    std::shared_ptr<TrainingLog> log = cache->getLog(logId);
    // A log whose file could not be read would open as an empty log of type 0.
    if (!log || !log->isLoaded())
        return;
    const int type = log->logType()->get();
    if (type != LOGTYPE_DEVICE && type != LOGTYPE_MANUAL)
        return;
    if (!haveFactory())
        return;

    std::unique_ptr<ILogWindow> created = type == LOGTYPE_DEVICE ? m_factory->createDetailsWindow(log)
                                                                 : m_factory->createManualWindow(log, false);
    if (!VERIFY(created != nullptr))
        return;
    std::shared_ptr<ILogWindow> window(std::move(created));
    WindowMap& windows = type == LOGTYPE_DEVICE ? m_detailsWindows : m_manualWindows;
    if (!windows.empty()) {
        if (type == LOGTYPE_DEVICE)
            cascadeLogWindow(*window);
        else
            cascadeManualLogWindow(*window);
    }
    windows[logId] = OpenWindow{std::move(log), window};
    window->show();
    refreshCloseAllAction();
}

void WindowManagerImp::createManualLog() {
    // Without a window the new log could never be saved or deleted again.
    if (!haveFactory() || !VERIFY(m_logCreator != nullptr))
        return;
    NewLogHeader header;
    header.startTime = SwToolkit::NowTimeType();
    std::shared_ptr<TrainingLog> log = m_logCreator->createLog(header);
    if (!log)
        return;
    const int logId = log->logId()->get();
    log->logType()->set(LOGTYPE_MANUAL);
    if (showWindow(m_manualWindows, logId))
        return;
    // A fresh id never has a details window; should it have one, keep one window per id.
    if (!VERIFY(!m_detailsWindows.contains(logId))) {
        showWindow(m_detailsWindows, logId);
        return;
    }
    openNewManualLogWindow(logId, std::move(log));
}

void WindowManagerImp::openNewManualLogWindow(int logId, std::shared_ptr<TrainingLog> log) {
    std::unique_ptr<ILogWindow> created = m_factory->createManualWindow(log, true);
    if (!VERIFY(created != nullptr))
        return;
    // Not placed among the others: it opens where the form puts it.
    std::shared_ptr<ILogWindow> window(std::move(created));
    m_manualWindows[logId] = OpenWindow{std::move(log), window};
    window->show();
    refreshCloseAllAction();
}

void WindowManagerImp::cascade(const WindowMap& windows, ILogWindow& window) {
    // From where the window was built, each next place lies a title bar's
    // height down and right of the window of its kind at the same left edge,
    // until a place is free. Past the work area's edge the cascade starts
    // over: when all its places are taken, the window goes to the one with
    // the fewest windows, the first of those.
    const int firstLeft = window.left();
    const int firstTop = window.top();
    int left = firstLeft;
    int top = firstTop;
    int bestLeft = firstLeft;
    int bestTop = firstTop;
    std::size_t fewest = windows.size() + 1;
    // Each taken place has windows at a left edge of its own, further right
    // than the last: the walk ends within one place more than there are windows.
    for (std::size_t walked = 0; walked <= windows.size(); ++walked) {
        std::size_t there = 0;
        const ILogWindow* occupant = nullptr;
        for (const auto& [id, open] : windows) {
            if (open.window->left() == left) {
                ++there;
                occupant = open.window.get();
            }
        }
        if (there < fewest) {
            fewest = there;
            bestLeft = left;
            bestTop = top;
        }
        if (!occupant)
            break;
        const int step = std::max(occupant->cascadeStep(), 1);
        if (!window.fitsAt(left + step, top + step))
            break;
        left += step;
        top += step;
    }
    if (bestLeft != firstLeft || bestTop != firstTop)
        window.moveTo(bestLeft, bestTop);
}

bool WindowManagerImp::showWindow(const WindowMap& windows, int logId) {
    const auto it = windows.find(logId);
    if (it == windows.end())
        return false;
    // Keep the window alive even if showing it leads to its entry being erased.
    const std::shared_ptr<ILogWindow> window = it->second.window;
    window->show();
    return true;
}

void WindowManagerImp::windowClosed(int printLogId, LogWindowHandle window) {
    if (printLogId > 0) {
        ShowPrintPreview request;
        request.kind = ShowPrintPreview::Kind::LogDetails;
        request.logIds.push_back(printLogId);
        TValueEvent<ShowPrintPreview> published(request);
    }
    eraseWindow(m_detailsWindows, window);
    eraseWindow(m_manualWindows, window);
    refreshCloseAllAction();
}

void WindowManagerImp::onCloseLogWindow(const TValueEvent<CloseLogWindowData>& e) {
    // Both kinds: a handle names one window, whichever map holds it.
    eraseWindow(m_detailsWindows, e.value.window);
    eraseWindow(m_manualWindows, e.value.window);
    refreshCloseAllAction();
}

bool WindowManagerImp::eraseWindow(WindowMap& windows, LogWindowHandle window) {
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->second.window->handle() != window)
            continue;
        // Out of the map before it is destroyed: a destructor may publish events
        // that reach this manager again.
        OpenWindow doomed = std::move(it->second);
        windows.erase(it);
        return true;
    }
    return false;
}

void WindowManagerImp::closeWindows(WindowMap& windows) {
    // Closing runs the windows' own handlers, which may publish; work on a map
    // nobody else can reach, and destroy the windows when it goes.
    WindowMap closing;
    closing.swap(windows);
    for (auto& [id, open] : closing)
        open.window->close();
}

void WindowManagerImp::closeAllWindows() {
    closeWindows(m_detailsWindows);
    closeWindows(m_manualWindows);
    refreshCloseAllAction();
}

void WindowManagerImp::onOpenWebvoWindow(const TValueEvent<OpenWebvoWindowData>& e) {
    if (haveFactory())
        m_factory->runWebvoDialog(e.value.logId);
}

void WindowManagerImp::refreshCloseAllAction() {
    if (m_closeAllAction)
        m_closeAllAction->setVisible(openWindowCount() != 0);
}

WindowManager::WindowManager() : m_pimpl(std::make_unique<WindowManagerImp>()) {}

WindowManager::~WindowManager() = default;

void WindowManager::bindActions(IActionSwitch* closeAll, IActionSwitch* createManualLog) {
    m_pimpl->bindActions(closeAll, createManualLog);
}

void WindowManager::setWindowFactory(ILogWindowFactory* factory) {
    m_pimpl->setWindowFactory(factory);
}

void WindowManager::setLogCreator(ICreateLog* creator) {
    m_pimpl->m_logCreator = creator;
}

void WindowManager::closeAllWindows() {
    m_pimpl->closeAllWindows();
}

void WindowManager::createManualLog() {
    m_pimpl->createManualLog();
}

void WindowManager::windowClosed(int printLogId, LogWindowHandle window) {
    m_pimpl->windowClosed(printLogId, window);
}

int WindowManager::openWindowCount() const {
    return m_pimpl->openWindowCount();
}

} // namespace Norvak::Training
