#include "platform/report/printerservice.h"

#include "platform/report/cupsclient.h"
#include "platform/report/report.h"
#include "toolkit/debugtrace.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <mutex>
#include <utility>

namespace Norvak::Platform {

namespace {

std::atomic<std::chrono::milliseconds::rep>& answerWait() {
    static std::atomic<std::chrono::milliseconds::rep> wait{DEFAULT_PRINTER_ANSWER_WAIT.count()};
    return wait;
}

class SystemPrinters : public IPrinterService {
public:
    PrinterList printers(std::stop_token stop) const override {
        return cupsPrinters(printerAnswerWait(), stop);
    }

    bool select(QPrinter& printer, const QString& name) const override {
        if (name.isEmpty())
            return false;
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            return false;
        printer.setPrinterName(name);
        // A printer object keeps the colour mode of the printer it was made
        // for (the default one) wherever the new printer has that mode too:
        // a colour printer chosen after a black-and-white default would
        // print grey. It prints as it would as the default: in colour where
        // it has colour; a queue set to print grey turns the page grey in its
        // own filters.
        const QPrinter::ColorMode colour =
            info.supportedColorModes().contains(QPrinter::Color) ? QPrinter::Color : QPrinter::GrayScale;
        printer.setColorMode(colour);
        return printer.outputFormat() == QPrinter::NativeFormat && printer.printerName() == name &&
               printer.colorMode() == colour;
    }

    PrintAnswer print(const Training::PreviewReport& report, const QString& name, int first, int last,
                      const PrintControl& control) override {
        // Asked first over a connection whose waits are bounded: Qt's own
        // requests wait minutes for a scheduler that does not answer, and
        // it takes a printer it cannot find for another.
        const PrinterList list = printers(control.stop);
        if (list.unusable)
            return PrintAnswer::Unusable;
        if (!list.answered)
            return PrintAnswer::NoAnswer;
        if (!list.names.contains(name))
            return PrintAnswer::NoPrinter;
        QPrinter printer(QPrinter::HighResolution);
        if (control.stop.stop_requested())
            return PrintAnswer::NoAnswer;
        if (!select(printer, name)) {
            DebugTrace() << "Print: the printer \"" << name.toStdString().c_str() << "\" cannot be used\n";
            return PrintAnswer::NotTaken;
        }
        const QPageSize paper = reportPaper(printer);
        // Announced before the last look at `stop`: whoever stops the call
        // and then finds it announced knows that the print-out may be on
        // its way.
        if (control.sending)
            control.sending->store(true);
        if (control.stop.stop_requested())
            return PrintAnswer::NoAnswer;
        if (!printReport(report, printer, paper, first, last))
            return PrintAnswer::NotTaken;
        // Qt hands the job to the scheduler as the painter ends and does not
        // say whether the scheduler took it; libcups keeps the answer to
        // that last request for this thread.
        const CupsAnswer answer = lastCupsAnswer();
        if (answer.taken)
            return list.paused.contains(name) ? PrintAnswer::Held : PrintAnswer::Printed;
        if (control.stop.stop_requested())
            return PrintAnswer::NoAnswer;
        DebugTrace() << "Print: the printer \"" << name.toStdString().c_str()
                     << "\" did not take the print-out: " << answer.text.c_str() << "\n";
        return answer.unreachable ? PrintAnswer::NoAnswer : PrintAnswer::NotTaken;
    }
};

std::mutex& serviceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IPrinterService>& current() {
    static std::shared_ptr<IPrinterService> service = std::make_shared<SystemPrinters>();
    return service;
}

} // namespace

ChosenPrinter IPrinterService::choose(const QString& name) const {
    ChosenPrinter chosen;
    chosen.name = name;
    auto printer = std::make_unique<QPrinter>();
    if (!select(*printer, name))
        return chosen;
    chosen.paper = reportPaper(*printer);
    chosen.printer = std::move(printer);
    return chosen;
}

IPrinterService& printerService() {
    return *sharedPrinterService();
}

std::shared_ptr<IPrinterService> sharedPrinterService() {
    const std::lock_guard lock(serviceMutex());
    return current();
}

std::shared_ptr<IPrinterService> setPrinterService(std::shared_ptr<IPrinterService> service) {
    const std::lock_guard lock(serviceMutex());
    std::shared_ptr<IPrinterService> previous = current();
    current() = service ? std::move(service) : std::make_shared<SystemPrinters>();
    return previous;
}

std::chrono::milliseconds printerAnswerWait() {
    return std::chrono::milliseconds(answerWait().load());
}

std::chrono::milliseconds setPrinterAnswerWait(std::chrono::milliseconds wait) {
    return std::chrono::milliseconds(answerWait().exchange(wait.count()));
}

} // namespace Norvak::Platform
