#pragma once
// The system's printers as the preview sees them: their names, the default
// one, a printer object pointed at one of them (the preview draws its pages
// on it, as that printer will get them), and printing a prepared report to
// one of them by name.
//
// Every call here may wait on the printing system: a scheduler that stopped
// or a print server gone from the network keeps it waiting. None of them
// runs on the window's thread; PrinterCall (printercall.h) runs them on a
// thread of their own.
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class QPrinter;

namespace Norvak::Training {
class PreviewReport;
}

namespace Norvak::Platform {

// The printers as the printing system lists them.
struct PrinterList {
    // False when the printing system could not be reached, did not answer
    // in time (printerAnswerWait()) or cannot be used: then nothing else is
    // known.
    bool answered = false;
    // The printing system cannot be used at all: the system's printing
    // library is missing or broken, or the print server answered with an
    // error or with something that is not a printer list (a redirect, no
    // content, a web page, no HTTP at all). The error log says why.
    bool unusable = false;
    QStringList names;
    // Empty when no default printer is set.
    QString defaultName;
    // The printers that are paused: they take print-outs and keep them
    // until they are resumed.
    QStringList paused;
};

// What became of a print-out.
enum class PrintAnswer {
    // The printer's queue took it.
    Printed,
    // Taken by a paused printer: it waits there until the printer is resumed.
    Held,
    // The printer did not take it, or could not start it (the error log says
    // why).
    NotTaken,
    // No printer of that name: nothing was sent.
    NoPrinter,
    // The printing system could not be reached or did not answer: nothing
    // was sent.
    NoAnswer,
    // The printing system cannot be used (PrinterList::unusable): nothing
    // was sent.
    Unusable,
};

// A printer object set up as one printer prints, with the paper a report
// takes on it; no printer object when there is no such printer, or the
// printing system did not answer or cannot be used (`missing` says which).
struct ChosenPrinter {
    QString name;
    std::unique_ptr<QPrinter> printer;
    QPageSize paper;
    // NoPrinter, NoAnswer or Unusable, where there is no printer object.
    PrintAnswer missing = PrintAnswer::NoPrinter;
};

// How a print runs: asked to stop, it sends nothing that it has not sent
// yet; `sending` (when given) turns true just before the print-out goes to
// the printer.
struct PrintControl {
    std::stop_token stop;
    std::atomic<bool>* sending = nullptr;
};

class IPrinterService {
public:
    virtual ~IPrinterService() = default;
    // Asked to stop, it gives up its wait soon and answers no list.
    virtual PrinterList printers(std::stop_token stop) const = 0;
    // Points `printer` at the printer `name`; false when there is none of
    // that name.
    virtual bool select(QPrinter& printer, const QString& name) const = 0;
    // Pages first to last (1-based; last 0: to the end); failures come with
    // an error-log line that gives the reason.
    virtual PrintAnswer print(const Training::PreviewReport& report, const QString& printer, int first,
                              int last, const PrintControl& control) = 0;

    // A new printer object for `name` (see select) and the paper a report
    // takes there. Asked to stop, it gives up its wait soon and chooses none.
    virtual ChosenPrinter choose(const QString& name, std::stop_token stop) const;

    PrinterList printers() const { return printers(std::stop_token()); }
    PrintAnswer print(const Training::PreviewReport& report, const QString& printer, int first, int last) {
        return print(report, printer, first, last, PrintControl{});
    }
    ChosenPrinter choose(const QString& name) const;
};

// The service in use: the system's printers unless another was installed.
IPrinterService& printerService();
// The same, shared: a call left behind keeps the service it uses alive.
std::shared_ptr<IPrinterService> sharedPrinterService();
// Installs `service` (null: the system's again) and returns the one it replaces.
std::shared_ptr<IPrinterService> setPrinterService(std::shared_ptr<IPrinterService> service);

// Runs on each thread that looks up the print server's name, before the
// lookup (null: nothing): tests point the thread's resolver at a name server
// of their own.
void setPrinterResolverSetUp(std::function<void()> setUp);

// How long the window waits for an answer of the printing system before it
// tells that it does not answer; the system's printers wait as long for each
// answer. A local scheduler answers in milliseconds, a print server on the
// network in a second or two.
inline constexpr std::chrono::milliseconds DEFAULT_PRINTER_ANSWER_WAIT = std::chrono::seconds(10);
std::chrono::milliseconds printerAnswerWait();
// Returns the wait it replaces.
std::chrono::milliseconds setPrinterAnswerWait(std::chrono::milliseconds wait);

} // namespace Norvak::Platform
