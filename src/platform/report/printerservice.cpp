#include "platform/report/printerservice.h"

#include "platform/report/report.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace Norvak::Platform {

namespace {

class SystemPrinters : public IPrinterService {
public:
    QStringList printerNames() const override { return QPrinterInfo::availablePrinterNames(); }
    QString defaultPrinter() const override { return QPrinterInfo::defaultPrinterName(); }
    bool select(QPrinter& printer, const QString& name) const override {
        if (name.isEmpty() || QPrinterInfo::printerInfo(name).isNull())
            return false;
        printer.setPrinterName(name);
        return printer.outputFormat() == QPrinter::NativeFormat && printer.printerName() == name;
    }
    bool print(const Training::PreviewReport& report, const QString& name, int first, int last) override {
        QPrinter printer(QPrinter::HighResolution);
        return select(printer, name) && printReport(report, printer, first, last);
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
