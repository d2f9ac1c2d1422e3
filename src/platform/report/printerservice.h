#pragma once
// The system's printers as the preview sees them: their names, the default
// one, a printer object pointed at one of them (the preview draws its pages
// on it, as that printer will get them), and printing a prepared report to
// one of them by name.
#include <QString>
#include <QStringList>
#include <memory>

class QPrinter;

namespace Norvak::Training {
class PreviewReport;
}

namespace Norvak::Platform {

class IPrinterService {
public:
    virtual ~IPrinterService() = default;
    virtual QStringList printerNames() const = 0;
    // Empty when the system has no default printer.
    virtual QString defaultPrinter() const = 0;
    // Points `printer` at the printer `name`; false when there is none of
    // that name.
    virtual bool select(QPrinter& printer, const QString& name) const = 0;
    // Pages first to last (1-based; last 0: to the end). False when the
    // printer is unknown, cannot start or does not take the job (a queue
    // that refuses jobs, a printer gone meanwhile), with an error-log line
    // that gives the reason.
    virtual bool print(const Training::PreviewReport& report, const QString& printer, int first,
                       int last) = 0;
};

// The service in use: the system's printers unless another was installed.
IPrinterService& printerService();
// Installs `service` (null: the system's again) and returns the one it replaces.
std::shared_ptr<IPrinterService> setPrinterService(std::shared_ptr<IPrinterService> service);

} // namespace Norvak::Platform
