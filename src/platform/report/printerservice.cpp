#include "platform/report/printerservice.h"

#include "platform/report/report.h"
#include "toolkit/debugtrace.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <cups/cups.h>
#include <cups/ipp.h>

namespace Norvak::Platform {

namespace {

class SystemPrinters : public IPrinterService {
public:
    QStringList printerNames() const override { return QPrinterInfo::availablePrinterNames(); }
    QString defaultPrinter() const override { return QPrinterInfo::defaultPrinterName(); }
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
    bool print(const Training::PreviewReport& report, const QString& name, int first, int last) override {
        QPrinter printer(QPrinter::HighResolution);
        if (!select(printer, name) || !printReport(report, printer, first, last))
            return false;
        // Qt hands the job to the scheduler as the painter ends and does not
        // say whether the scheduler took it; libcups keeps the answer to
        // that last request for this thread.
        const ipp_status_t answer = cupsLastError();
        if (answer <= IPP_STATUS_OK_EVENTS_COMPLETE)
            return true;
        DebugTrace() << "Print: the printer \"" << name.toStdString().c_str()
                     << "\" did not take the print-out: " << cupsLastErrorString() << " ("
                     << ippErrorString(answer) << ")\n";
        return false;
    }
};

std::shared_ptr<IPrinterService>& current() {
    static std::shared_ptr<IPrinterService> service = std::make_shared<SystemPrinters>();
    return service;
}

} // namespace

IPrinterService& printerService() {
    return *current();
}

std::shared_ptr<IPrinterService> setPrinterService(std::shared_ptr<IPrinterService> service) {
    std::shared_ptr<IPrinterService> previous = current();
    current() = service ? std::move(service) : std::make_shared<SystemPrinters>();
    return previous;
}

} // namespace Norvak::Platform
