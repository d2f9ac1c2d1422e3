#include "uitestapp.h"

#include "common/heldbuttons.h"
#include "common/modalwatchdog.h"

#include "toolkit/errorlog.h"
#include "ui/main/appconfigurer.h"

#include <QTemporaryDir>
#include <QWidget>
#include <memory>

namespace Norvak::Test {
namespace {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app(); }

    void TearDown() override {
        m_app.reset();
        // Closes the log; a late line finds no folder and is dropped rather
        // than left in the working directory.
        ErrorLog::setFolder(m_logFolder->path().toStdString());
        m_logFolder.reset();
    }

    QApplication& app() {
        if (!m_app) {
            m_logFolder = std::make_unique<QTemporaryDir>();
            ErrorLog::setFolder(m_logFolder->path().toStdString());
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        }
        return *m_app;
    }

private:
    int m_argc = 1;
    char m_name[9] = "tests_ui";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QTemporaryDir> m_logFolder;
    std::unique_ptr<QApplication> m_app;
};

// After every test the program's managers go, as at the program's end, and
// the next test that needs one builds it afresh: no test meets the users, the
// settings or the event observers of another. A window still open then was
// left behind by the test; it fails the run and is closed.
class ProgramReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override {
        Training::AppConfigurer::reset();
        if (!QCoreApplication::instance())
            return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                          << " left a window open: " << window->metaObject()->className() << " \""
                          << window->windowTitle().toStdString() << "\"";
            window->close();
        }
    }
};

UiEnvironment* environment() {
    // Both owned by GoogleTest once registered.
    static UiEnvironment* env = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramReset);
        ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldMouseButtons);
        ::testing::UnitTest::GetInstance()->listeners().Append(new ModalDialogWatch);
        return static_cast<UiEnvironment*>(::testing::AddGlobalTestEnvironment(new UiEnvironment));
    }();
    return env;
}

const bool registered = (environment(), true);

} // namespace

QApplication& uiTestApp() {
    return environment()->app();
}

} // namespace Norvak::Test
