#include "ui/main/appconfigurer.h"

#include "devices/devicecontroller.h"
#include "devices/devicemanager.h"
#include "devices/protocol/vrexmanager.h"
#include "devices/sdk/trdevicefactory.h"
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

    // Still to come here, in this order: EmailManager, WebvoManager;
    // TeamVrexConfig (created, then stopped at once).

    // Created stopped: the receiver runs only while the download side holds
    // the link. A receiver manager built before (with other waits) is kept.
    if (VrexManager* receiver = TSingleton<VrexManager>::instance(); VERIFY(receiver != nullptr))
        receiver->stop();

    DeviceManager* download = TSingleton<DeviceManager>::instance();
    if (VERIFY(download != nullptr) && VERIFY(users != nullptr))
        download->setUserManager(users, users);

    // Still to come here: MonitorController, given IGetMonitorUserData and
    // the user manager; BeltManager, which becomes resource 1 below, and
    // BeltManager::setCheckBelt with the MonitorController.
    if (DeviceController* link = TSingleton<DeviceController>::instance(); VERIFY(link != nullptr))
        link->setResources({download, nullptr});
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

    // The composition root's set, the reverse of its creation order. Still
    // to come: BeltManager and MonitorController after the DeviceController,
    // TeamVrexConfig, WebvoManager and EmailManager after the VrexManager,
    // XMLFileManager after the window manager.
    destroy<DeviceController>("DeviceController");
    destroy<DeviceManager>("DeviceManager");
    destroy<VrexManager>("VrexManager");
    // Built by the device manager, to which it hands the receiver's states.
    destroy<TrDeviceFactory>("TrDeviceFactory");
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
