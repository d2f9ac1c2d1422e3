#include "ui/main/appconfigurer.h"

#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/usermanager/usermanager.h"
#include "managers/windowmanager.h"
#include "os/functormgr.h"
#include "platform/userprompt.h"
#include "storage/applicationdata.h"
#include "storage/logmanager.h"
#include "toolkit/debugtrace.h"
#include "toolkit/localesettings.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/verify.h"

namespace Norvak::Training {

using SwToolkit::TSingleton;

namespace {

// Destroys one manager and bars it from being built again; only a manager
// that existed leaves a line.
template <class T> void destroy(const char* name) {
    if (TSingleton<T>::exists())
        DebugTrace() << "Shutdown: " << name << "\n";
    TSingleton<T>::exitCleanup();
}

} // namespace

AppConfigurer::AppConfigurer(QWidget* mainWindow, Os::IJobReceiver* jobReceiver,
                             const std::string& dataFolder)
    : m_prompt(std::make_unique<Platform::UserPrompt>(mainWindow)) {
    // Before any worker thread exists: from here on their jobs reach the main window.
    if (Os::FunctorMgr* functors = TSingleton<Os::FunctorMgr>::instance(); VERIFY(functors != nullptr))
        functors->setReceiver(jobReceiver, Os::FunctorMgr::JOB_MESSAGE);

    // Registers itself as the program's translation manager.
    TSingleton<StringTableTranslationManager>::instance();

    Storage::ApplicationPath::set(dataFolder);
    // Only the path; the record itself is read on its first use.
    ApplicationData::setDataFolder(Storage::ApplicationPath::get());

    UserManager* users = TSingleton<UserManager>::instance();
    if (VERIFY(users != nullptr))
        users->setPrompt(m_prompt.get());

    // XMLFileManager (data exchange) is created here, between the user and
    // the window manager.

    if (WindowManager* windows = TSingleton<WindowManager>::instance(); VERIFY(windows != nullptr))
        windows->setLogCreator(users);

    // The device, monitoring and exchange subsystems are wired here, in this
    // order, once they exist:
    //   EmailManager, WebvoManager;
    //   TeamVrexConfig (created, then stopped at once);
    //   VrexManager (created, then stopped at once);
    //   DeviceManager, given the user manager's ICheckUser and ICreateLog;
    //   MonitorController, given IGetMonitorUserData and the user manager;
    //   BeltManager, and the DeviceController over {DeviceManager, BeltManager};
    //   BeltManager::setCheckBelt with the MonitorController.
    // Their destruction goes into shutdown(), in the reverse order.
}

AppConfigurer::~AppConfigurer() {
    // The prompt asks through the main window, which goes before the managers.
    if (TSingleton<UserManager>::exists())
        TSingleton<UserManager>::instance()->setPrompt(nullptr);
}

void AppConfigurer::closeLogWindows() {
    if (!TSingleton<WindowManager>::exists())
        return;
    DebugTrace() << "Shutdown: log windows\n";
    TSingleton<WindowManager>::instance()->closeAllWindows();
}

void AppConfigurer::shutdown() {
    // Built on first use, after the composition root.
    destroy<SwToolkit::LocaleSettings>("LocaleSettings");
    destroy<PresentationManager>("PresentationManager");
    destroy<SelectionManager>("SelectionManager");
    destroy<AppManager>("AppManager");
    destroy<ApplicationData>("ApplicationData");

    // The composition root's set, the reverse of its creation order. The
    // device, monitoring and exchange managers go first here once they exist:
    // DeviceController, BeltManager, MonitorController, DeviceManager,
    // VrexManager, TeamVrexConfig, WebvoManager, EmailManager; XMLFileManager
    // after the window manager.
    destroy<WindowManager>("WindowManager");
    destroy<UserManager>("UserManager");
    // Built inside the user manager's constructor.
    destroy<LogManager>("LogManager");
    destroy<Storage::ApplicationPath>("ApplicationPath");
    destroy<StringTableTranslationManager>("TranslationManager");
    destroy<Os::FunctorMgr>("FunctorMgr");

    // Built by the program entry before the main window.
    destroy<PopupMessageManager>("PopupMessageManager");
}

} // namespace Norvak::Training
