#pragma once
// What the program asks the CUPS scheduler itself, beside what Qt's print
// support asks it: the list of printers, over a connection whose waits are
// bounded, and the scheduler's answer to the last print job. libcups is
// looked up when the printing system is first asked, never at the start:
// most runs of the program never print.
#include "platform/report/printerservice.h"

#include <chrono>
#include <stop_token>
#include <string>

namespace Norvak::Platform {

// The printers the scheduler lists, with the instances and the default
// printer chosen on this computer, as libcups lists them. The scheduler is
// asked once for its printers, and once for its default printer where
// nothing here names one; whatever it answers, it is not asked again. The
// whole ends after `wait`, or soon after `stop` is asked; either leaves the
// list unanswered.
PrinterList cupsPrinters(std::chrono::milliseconds wait, std::stop_token stop);

// The scheduler's answer to the last request this thread sent it through
// libcups (Qt sends a job as its painter ends and does not say whether the
// scheduler took it).
struct CupsAnswer {
    bool taken = false;
    // The scheduler could not be reached at all.
    bool unreachable = false;
    // What the scheduler said, for the error log.
    std::string text;
};
CupsAnswer lastCupsAnswer();

} // namespace Norvak::Platform
