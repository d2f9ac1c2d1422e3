#include "ui/logs/logwindowfactory.h"

#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/logs/tmanuallogdetails.h"

namespace Norvak::Training {

std::unique_ptr<ILogWindow> LogWindowFactory::createDetailsWindow(std::shared_ptr<TrainingLog> log) {
    if (!VERIFY(log != nullptr))
        return nullptr;
    return std::make_unique<TLogDetailsForm>(std::move(log));
}

std::unique_ptr<ILogWindow> LogWindowFactory::createManualWindow(std::shared_ptr<TrainingLog> log,
                                                                 bool newLog) {
    if (!VERIFY(log != nullptr))
        return nullptr;
    return std::make_unique<TfrmManualLogDetails>(newLog, std::move(log));
}

void LogWindowFactory::runWebvoDialog(int logId) {
    // The upload dialog is not built yet; its button never shows.
    constexpr bool webvoDialogBuilt = false;
    if (!VERIFY(webvoDialogBuilt))
        DebugTrace() << "No upload dialog for log " << logId << "\n";
}

} // namespace Norvak::Training
