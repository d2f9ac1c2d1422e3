#pragma once
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Norvak::Os {
class IJobReceiver;
}
namespace Norvak::Platform {
class UserPrompt;
}

namespace Norvak::Training {

class ManagerList;

// The composition root: creates the managers that must exist from the start,
// in a fixed order, and hands each the others it needs. It lives in the user
// interface layer because it is the one place that sees every layer.
//
// Each subsystem adds its managers to one list in one install step; the list
// is built front to back and shut down back to front. A new subsystem adds a
// step in its place in installSteps() and nothing else.
class AppConfigurer {
public:
    using InstallStep = void (*)(ManagerList&);

    // Runs the whole wiring on the GUI thread. The main window is brought to
    // the front by the user manager's questions; jobs of worker threads reach
    // the GUI thread through jobReceiver. dataFolder: the program's folder.
    // A manager whose constructor fails throws out of here.
    AppConfigurer(QWidget* mainWindow, Os::IJobReceiver* jobReceiver, const std::string& dataFolder);
    // The same with other install steps than the program's.
    AppConfigurer(QWidget* mainWindow, Os::IJobReceiver* jobReceiver, const std::string& dataFolder,
                  const std::vector<InstallStep>& steps);
    // The managers live on; only the user manager's prompt, which asks
    // through this window, is taken back.
    ~AppConfigurer();
    AppConfigurer(const AppConfigurer&) = delete;
    AppConfigurer& operator=(const AppConfigurer&) = delete;

    // The program's install steps, in creation order.
    static std::vector<InstallStep> installSteps();

    // The install steps, one per subsystem. A step only lists its managers;
    // the list builds them.
    static void installFoundation(ManagerList& list);
    static void installUsers(ManagerList& list);
    static void installDataFiles(ManagerList& list);
    static void installWindows(ManagerList& list);
    static void installMail(ManagerList& list);
    static void installWebService(ManagerList& list);
    static void installTeamReceiver(ManagerList& list);
    static void installDevices(ManagerList& list);
    static void installMonitoring(ManagerList& list);
    static void installDeviceLink(ManagerList& list);
    static void installFirstUse(ManagerList& list);

    // Closes and destroys the log windows, before the main window goes.
    static void closeLogWindows();

    // Destroys the managers in the reverse order of their creation, tracing
    // each as "Shutdown: <name>". Run after every window is gone and before
    // the application object; nothing is built again afterwards.
    static void shutdown();
    // The same shut-down, after which a new configurer (or a first use)
    // builds the managers afresh: the program starts over in the same
    // process, as tests do between one main window and the next.
    static void reset();

private:
    std::unique_ptr<Platform::UserPrompt> m_prompt;
};

} // namespace Norvak::Training
