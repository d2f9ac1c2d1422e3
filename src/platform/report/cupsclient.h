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
#include <utility>
#include <vector>

namespace Norvak::Platform {

// The printers the scheduler lists, with the instances and the default
// printer chosen on this computer, as libcups lists them. The scheduler is
// asked once for its printers, and once for its default printer where
// nothing here names one; whatever it answers, it is not asked again. The
// whole ends after `wait`, or soon after `stop` is asked; either leaves the
// list unanswered.
PrinterList cupsPrinters(std::chrono::milliseconds wait, std::stop_token stop);

// Asks the print server, in exchanges of the program's own, what the
// printing library asks it when a printer object is made for `name` (a
// printer's own name, or "name/instance") and when a print-out goes to it:
// the printer's attributes at the server's root and on the printer's own
// path, and its printer description. The printing library sends a request
// again and again while a server answers it with something else; only a
// printer whose server answered each of these soundly may be handed to it.
enum class PrinterCheck {
    // Every answer was sound.
    Ready,
    // The server says it has no such printer.
    NoPrinter,
    // No answer within `wait`, or not in one piece; or asked to stop.
    NoAnswer,
    // Something other than a sound answer came (the error log says what).
    Unusable,
};
PrinterCheck cupsCheckPrinter(const std::string& name, std::chrono::milliseconds wait, std::stop_token stop);

// The options chosen on this computer for `name` ("name" or
// "name/instance"), which a print-out to it carries.
std::vector<std::pair<std::string, std::string>> cupsChosenOptions(const std::string& name);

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
