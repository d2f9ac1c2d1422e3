#pragma once
#include "common/eventloop.h"
#include "common/heldbuttons.h"
#include "common/modalwatchdog.h"
#include "common/tempfolder.h"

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

// Fixture base of the tests that show widgets: the application object, and
// the error log in a fresh folder of the test's own.
class QtAppTest : public TempFolderTest {
protected:
    static void SetUpTestSuite() {
        ensureApplication();
        // Registered once for the binary; GoogleTest owns the listener.
        static const bool registered = [] {
            ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldMouseButtons);
            ::testing::UnitTest::GetInstance()->listeners().Append(new ModalDialogWatch);
            return true;
        }();
        (void)registered;
    }
};

} // namespace Norvak::Test
