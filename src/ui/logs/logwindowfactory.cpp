/*
 * Creates the log windows as unique pointers the caller owns, and runs the upload dialog on the
 * stack until its modal loop ends. A null log yields a null window.
 */
#include "ui/logs/logwindowfactory.h"

#include "toolkit/verify.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/logs/tmanuallogdetails.h"
#include "ui/logs/tsendtowebvo.h"

namespace Norvak::Training {

std::unique_ptr<ILogWindow> LogWindowFactory::createDetailsWindow(std::shared_ptr<TrainingLog> log) {
    if (!VERIFY(log != nullptr))
        return nullptr;
    auto window = std::make_unique<TLogDetailsForm>(std::move(log));
    // The place may be empty, and calling an empty std::function throws. It is asked anew for each
    // window.
    if (m_detailsPlace)
        window->placeFrameAt(m_detailsPlace());
    return window;
}

std::unique_ptr<ILogWindow> LogWindowFactory::createManualWindow(std::shared_ptr<TrainingLog> log,
                                                                 bool newLog) {
    if (!VERIFY(log != nullptr))
        return nullptr;
    return std::make_unique<TfrmManualLogDetails>(newLog, std::move(log));
}

void LogWindowFactory::runWebvoDialog(int logId) {
    // A new dialog per request, without owner, gone when its modal loop ends.
    TSendToWebvo dialog(nullptr, logId);
    dialog.exec();
}

} // namespace Norvak::Training
