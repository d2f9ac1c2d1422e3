#pragma once
#include "common/eventloop.h"

#include <QApplication>

namespace Norvak::Test {

// One application object for the whole test binary, built on first use on the
// main thread, which is the GUI thread of these tests.
inline void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests_platform";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

} // namespace Norvak::Test
