#include "uitestapp.h"

#include "toolkit/errorlog.h"

#include <QTemporaryDir>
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

UiEnvironment* environment() {
    // Owned by GoogleTest once registered.
    static UiEnvironment* env =
        static_cast<UiEnvironment*>(::testing::AddGlobalTestEnvironment(new UiEnvironment));
    return env;
}

const bool registered = (environment(), true);

} // namespace

QApplication& uiTestApp() {
    return environment()->app();
}

} // namespace Norvak::Test
