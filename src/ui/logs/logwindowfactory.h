#pragma once
#include "managers/logwindow.h"

namespace Norvak::Training {

// Builds the details and manual-log windows for the window manager; the main
// window installs it for as long as it lives.
class LogWindowFactory : public ILogWindowFactory {
public:
    std::unique_ptr<ILogWindow> createDetailsWindow(std::shared_ptr<TrainingLog> log) override;
    std::unique_ptr<ILogWindow> createManualWindow(std::shared_ptr<TrainingLog> log, bool newLog) override;
    void runWebvoDialog(int logId) override;
};

} // namespace Norvak::Training
