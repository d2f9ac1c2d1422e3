#pragma once
// What the window manager needs of the windows that show one log each, and of
// the user interface that builds them. The managers know no widgets.
#include <cstdint>
#include <memory>

namespace Norvak::Training {

class TrainingLog;

// Names one window for as long as the program runs. Unlike the window's
// address, a handle is never given to another window, so a late "closed"
// report about a window that is gone can't match a newer one.
using LogWindowHandle = std::uint64_t;

// A details or manual-log window. It is free-standing and only hides when the
// user closes it; it reports that through postLogWindowClosed (platform), and
// the window manager then destroys it by dropping its reference.
class ILogWindow {
public:
    ILogWindow();
    virtual ~ILogWindow() = default;
    ILogWindow(const ILogWindow&) = delete;
    ILogWindow& operator=(const ILogWindow&) = delete;

    // Make visible and bring to the front.
    virtual void show() = 0;
    // Ask the window to close, as the user would.
    virtual void close() = 0;
    // The top-left corner of the window's frame on the screen.
    virtual int left() const = 0;
    virtual int top() const = 0;
    // Moves the window's frame there.
    virtual void moveTo(int left, int top) = 0;
    // How far down and right of this window another one goes so that this
    // one's title stays in view and in reach: its title bar's height.
    virtual int cascadeStep() const = 0;
    // Whether the whole window, its frame and the height it keeps included,
    // would lie on its work area with the frame's top-left there.
    virtual bool fitsAt(int left, int top) const = 0;

    // Never 0.
    LogWindowHandle handle() const { return m_handle; }

private:
    const LogWindowHandle m_handle;
};

// Builds the log windows and runs the web-upload dialog; installed by the user
// interface. The windows keep the log they are given for their whole life.
class ILogWindowFactory {
public:
    virtual ~ILogWindowFactory() = default;
    // The window of a log read from a device; null when it can't be built.
    virtual std::unique_ptr<ILogWindow> createDetailsWindow(std::shared_ptr<TrainingLog> log) = 0;
    // The window of a manual or recorded log. newLog: the log was just created
    // for this window, which deletes it again unless the user saves it.
    virtual std::unique_ptr<ILogWindow> createManualWindow(std::shared_ptr<TrainingLog> log, bool newLog) = 0;
    // Shows the web-upload dialog for the log and returns when it was closed.
    virtual void runWebvoDialog(int logId) = 0;
};

} // namespace Norvak::Training
