// Asks the printing system for its printers as the program does (on a thread
// of its own, waiting as long as the program waits), and prints what came
// back, one "key<TAB>value" line each:
//   answered  1 when the printing system answered with its list, else 0
//   unusable  1 when it cannot be used at all, else 0
//   printers  the printers listed, parted by blanks, or "-"
// With LINGER_MS it then goes on running that long, as the program goes on
// after an answer, before it ends. The error log goes into FOLDER. Run apart
// from the tests' own processes, which map libcups before any test runs:
// only a process of its own finds the system's printing library as the
// program does, from the library path it started with.
#include "platform/report/printercall.h"
#include "platform/report/printerservice.h"
#include "toolkit/errorlog.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: printersdriver FOLDER [LINGER_MS]\n";
        return 2;
    }
    const int linger = argc == 3 ? std::atoi(argv[2]) : 0;
    Norvak::ErrorLog::setFolder(argv[1]);
    using Norvak::Platform::PrinterList;
    std::shared_ptr<Norvak::Platform::IPrinterService> service = Norvak::Platform::sharedPrinterService();
    std::unique_ptr<Norvak::Platform::PrinterCall<PrinterList>> call;
    call = std::make_unique<Norvak::Platform::PrinterCall<PrinterList>>(
        [service](std::stop_token stop) { return service->printers(stop); },
        [&call, linger](std::optional<PrinterList> answer) {
            const PrinterList list = answer.value_or(PrinterList());
            std::cout << "answered\t" << (list.answered ? 1 : 0) << "\n";
            std::cout << "unusable\t" << (list.unusable ? 1 : 0) << "\n";
            const QString names = list.names.join(QLatin1Char(' '));
            std::cout << "printers\t" << (names.isEmpty() ? std::string("-") : names.toStdString())
                      << std::endl;
            // The call is done with, as the program is with a call that
            // answered or was given up.
            QTimer::singleShot(0, [&call] { call.reset(); });
            QTimer::singleShot(std::chrono::milliseconds(linger), [] { QCoreApplication::exit(0); });
        },
        Norvak::Platform::printerAnswerWait());
    return app.exec();
}
