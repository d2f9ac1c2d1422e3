#pragma once
#include "managers/logwindow.h"

#include <QPoint>
#include <functional>

namespace Norvak::Training {

// Builds the details and manual-log windows for the window manager; the main
// window installs it for as long as it lives.
class LogWindowFactory : public ILogWindowFactory {
public:
    // Where on the screen the frame of a details window opens; the window
    // manager moves the next ones to the right of it. Without a place the
    // window opens where the desktop puts it.
    using Place = std::function<QPoint()>;

    explicit LogWindowFactory(Place detailsPlace = {}) : m_detailsPlace(std::move(detailsPlace)) {}

    std::unique_ptr<ILogWindow> createDetailsWindow(std::shared_ptr<TrainingLog> log) override;
    std::unique_ptr<ILogWindow> createManualWindow(std::shared_ptr<TrainingLog> log, bool newLog) override;
    void runWebvoDialog(int logId) override;

private:
    Place m_detailsPlace;
};

} // namespace Norvak::Training
