#pragma once
#include <memory>
#include <string>

class QWidget;

namespace Norvak::Os {
class IJobReceiver;
}
namespace Norvak::Platform {
class UserPrompt;
}

namespace Norvak::Training {

// The composition root: creates the managers that must exist from the start,
// in a fixed order, and hands each the others it needs. It lives in the user
// interface layer because it is the one place that sees every layer.
class AppConfigurer {
public:
    // Runs the whole wiring on the GUI thread. The main window is brought to
    // the front by the user manager's questions; jobs of worker threads reach
    // the GUI thread through jobReceiver. dataFolder: the program's folder.
    // A manager whose constructor fails throws out of here.
    AppConfigurer(QWidget* mainWindow, Os::IJobReceiver* jobReceiver, const std::string& dataFolder);
    // The managers live on; only the user manager's prompt, which asks
    // through this window, is taken back.
    ~AppConfigurer();
    AppConfigurer(const AppConfigurer&) = delete;
    AppConfigurer& operator=(const AppConfigurer&) = delete;

    // Closes and destroys the log windows, before the main window goes.
    static void closeLogWindows();

    // Destroys the managers in the reverse order of their creation, tracing
    // each as "Shutdown: <name>". Run after every window is gone and before
    // the application object; nothing is built again afterwards.
    static void shutdown();

private:
    std::unique_ptr<Platform::UserPrompt> m_prompt;
};

} // namespace Norvak::Training
