#include "platform/report/printerservice.h"

#include "platform/report/cupsclient.h"
#include "platform/report/cupsconnection.h"
#include "platform/report/cupslibrary.h"
#include "platform/report/printingnotes.h"
#include "platform/report/report.h"
#include "toolkit/debugtrace.h"

#include <QPageSize>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace Norvak::Platform {

namespace {

std::atomic<std::chrono::milliseconds::rep>& answerWait() {
    static std::atomic<std::chrono::milliseconds::rep> wait{DEFAULT_PRINTER_ANSWER_WAIT.count()};
    return wait;
}

// Qt's print engine for CUPS takes a print-out's further options, as
// name and value one after the other, under this key of its own.
constexpr auto CUPS_OPTIONS = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The options Qt's print engine sets on every print-out itself, from the page
// as the program makes it (its paper, its way round, one copy, the sides the
// printer's settings give): the same chosen on this computer are not sent a
// second time.
bool setByQt(const std::string& option) {
    static const char* const OWN[] = {"media",  "PageSize",  "PageRegion",
                                      "copies", "Collate",   "sides",
                                      "Duplex", "landscape", "orientation-requested"};
    return std::any_of(std::begin(OWN), std::end(OWN),
                       [&option](const char* own) { return equalsIgnoringCase(option.c_str(), own); });
}

class SystemPrinters : public IPrinterService {
public:
    PrinterList printers(std::stop_token stop) const override {
        return cupsPrinters(printerAnswerWait(), stop);
    }

    bool select(QPrinter& printer, const QString& name) const override {
        return !name.isEmpty() && select(printer, name, QPrinterInfo::printerInfo(name));
    }

    ChosenPrinter choose(const QString& name, std::stop_token stop) const override {
        ChosenPrinter chosen;
        chosen.name = name;
        if (const std::optional<PrintAnswer> refused = readyForQt(name, stop, "")) {
            chosen.missing = *refused;
            return chosen;
        }
        chosen.printer = printerFor(name, QPrinter::ScreenResolution);
        if (chosen.printer)
            chosen.paper = reportPaper(*chosen.printer);
        return chosen;
    }

    PrintAnswer print(const Training::PreviewReport& report, const QString& name, int first, int last,
                      const PrintControl& control) override {
        // Asked first over connections whose waits are bounded: Qt's own
        // requests wait minutes for a scheduler that does not answer, send a
        // request again for as long as a print server answers it with
        // something else, and take a printer they cannot find for another.
        const PrinterList list = printers(control.stop);
        if (list.unusable)
            return PrintAnswer::Unusable;
        if (!list.answered)
            return PrintAnswer::NoAnswer;
        if (!list.names.contains(name))
            return PrintAnswer::NoPrinter;
        if (const std::optional<PrintAnswer> refused = readyForQt(name, control.stop, " and its print-out"))
            return *refused;
        const std::unique_ptr<QPrinter> printer = printerFor(name, QPrinter::HighResolution);
        if (!printer) {
            DebugTrace() << "Print: the printer \"" << name.toStdString().c_str() << "\" cannot be used\n";
            return PrintAnswer::NotTaken;
        }
        const QPageSize paper = reportPaper(*printer);
        // The options chosen on this computer for the printer, or for the
        // instance of it, go with the print-out, as lp sends them.
        QStringList options;
        for (const auto& [option, value] : cupsChosenOptions(name.toStdString()))
            if (!setByQt(option))
                options << QString::fromStdString(option) << QString::fromStdString(value);
        printer->printEngine()->setProperty(CUPS_OPTIONS, options);
        // Announced before the last look at `stop`: whoever stops the call
        // and then finds it announced knows that the print-out may be on
        // its way.
        if (control.sending)
            control.sending->store(true);
        if (control.stop.stop_requested())
            return PrintAnswer::NoAnswer;
        if (!printReport(report, *printer, paper, first, last))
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

private:
    // Asks the printing system, in exchanges of the program's own, what Qt
    // will ask of the printer `name` (and `more`); nothing when every answer
    // was sound and Qt may be asked, else why not.
    static std::optional<PrintAnswer> readyForQt(const QString& name, std::stop_token stop,
                                                 const char* more) {
        switch (cupsCheckPrinter(name.toStdString(), printerAnswerWait(), stop)) {
        case PrinterCheck::Ready:
            break;
        case PrinterCheck::NoPrinter:
            return PrintAnswer::NoPrinter;
        case PrinterCheck::NoAnswer:
            return PrintAnswer::NoAnswer;
        case PrinterCheck::Unusable:
            return PrintAnswer::Unusable;
        }
        if (stop.stop_requested())
            return PrintAnswer::NoAnswer;
        notePrintingWaiting("the printing library's own requests for the printer \"" + name.toStdString() +
                            "\"" + more);
        return std::nullopt;
    }

    bool select(QPrinter& printer, const QString& name, const QPrinterInfo& info) const {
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

    // A printer object made for `name` itself: one made first for the
    // default printer would have Qt ask the printing system for its default
    // printer and its whole list again, questions the program asked over
    // connections of its own already.
    std::unique_ptr<QPrinter> printerFor(const QString& name, QPrinter::PrinterMode mode) const {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        if (info.isNull())
            return nullptr;
        auto printer = std::make_unique<QPrinter>(info, mode);
        if (!select(*printer, name, info))
            return nullptr;
        return printer;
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
    return choose(name, std::stop_token());
}

ChosenPrinter IPrinterService::choose(const QString& name, std::stop_token) const {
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

void setPrinterResolverSetUp(std::function<void()> setUp) {
    setCupsResolverSetUp(std::move(setUp));
}

std::chrono::milliseconds printerAnswerWait() {
    return std::chrono::milliseconds(answerWait().load());
}

std::chrono::milliseconds setPrinterAnswerWait(std::chrono::milliseconds wait) {
    return std::chrono::milliseconds(answerWait().exchange(wait.count()));
}

} // namespace Norvak::Platform
