#pragma once
#include <QApplication>
#include <QByteArray>

namespace Norvak::Bench {

// The benchmark's one application object, offscreen unless a platform is
// set. Built on first use and never destroyed: Qt's statics and the
// managers' clean-up at exit decide their own order.
inline QApplication& application(const char* name) {
    static QApplication* instance = [name] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static QByteArray programName(name);
        static char* argv[] = {programName.data(), nullptr};
        return new QApplication(argc, argv);
    }();
    return *instance;
}

} // namespace Norvak::Bench
