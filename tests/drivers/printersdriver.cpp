// Asks the printing system for its printers as the program does, and prints
// what came back, one "key<TAB>value" line each:
//   answered  1 when the printing system answered with its list, else 0
//   unusable  1 when it cannot be used at all, else 0
//   printers  the printers listed, parted by blanks, or "-"
// The error log goes into FOLDER. Run apart from the tests' own processes,
// which map libcups before any test runs: only a process of its own finds
// the system's printing library as the program does, from the library path
// it started with.
#include "platform/report/printerservice.h"
#include "toolkit/errorlog.h"

#include <QCoreApplication>
#include <QString>
#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: printersdriver FOLDER\n";
        return 2;
    }
    Norvak::ErrorLog::setFolder(argv[1]);
    const Norvak::Platform::PrinterList list = Norvak::Platform::printerService().printers();
    std::cout << "answered\t" << (list.answered ? 1 : 0) << "\n";
    std::cout << "unusable\t" << (list.unusable ? 1 : 0) << "\n";
    const QString names = list.names.join(QLatin1Char(' '));
    std::cout << "printers\t" << (names.isEmpty() ? std::string("-") : names.toStdString()) << "\n";
    return 0;
}
