#include "ui/main/appconfigurer.h"

#include "devices/devicecontroller.h"
#include "devices/devicemanager.h"
#include "devices/protocol/vrexmanager.h"
#include "devices/sdk/trdevicefactory.h"
#include "exchange/backupmanager.h"
#include "exchange/emailmanager.h"
#include "exchange/ndffilemanager.h"
#include "exchange/webvomanager.h"
#include "exchange/xmlfilemanager.h"
#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/usermanager/usermanager.h"
#include "managers/windowmanager.h"
#include "monitoring/controller/beltmanager.h"
#include "monitoring/controller/monitorcontroller.h"
#include "monitoring/sdk/teamvrexconfig.h"
#include "os/functormgr.h"
#include "platform/curlhttpclient.h"
#include "platform/languagechoice.h"
#include "platform/qsettingswebvo.h"
#include "platform/qtexchangedialogs.h"
#include "platform/userprompt.h"
#include "platform/xdgmailclient.h"
#include "storage/applicationdata.h"
#include "storage/logmanager.h"
#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"
#include "toolkit/localesettings.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/verify.h"
#include "ui/main/managerlist.h"

namespace Norvak::Training {

using SwToolkit::TSingleton;

namespace {

ManagerList listOf(const std::vector<AppConfigurer::InstallStep>& steps) {
    ManagerList list;
    for (AppConfigurer::InstallStep step : steps)
        step(list);
    return list;
}

// The managers of the last wiring. Until a configurer runs it is the
// program's list, so that shut-down also finds the program entry's managers
// when the main window never came to be.
ManagerList& installed() {
    static ManagerList list = listOf(AppConfigurer::installSteps());
    return list;
}

} // namespace

AppConfigurer::AppConfigurer(QWidget* mainWindow, Os::IJobReceiver* jobReceiver,
                             const std::string& dataFolder)
    : AppConfigurer(mainWindow, jobReceiver, dataFolder, installSteps()) {}

AppConfigurer::AppConfigurer(QWidget* mainWindow, Os::IJobReceiver* jobReceiver,
                             const std::string& dataFolder, const std::vector<InstallStep>& steps)
    : m_prompt(std::make_unique<Platform::UserPrompt>(mainWindow)) {
    // The whole list is known before the first manager is built.
    installed() = listOf(steps);
    installed().build(InstallContext{jobReceiver, dataFolder, m_prompt.get()});
}

AppConfigurer::~AppConfigurer() {
    // The prompt asks through the main window, which goes before the managers.
    if (TSingleton<UserManager>::exists())
        TSingleton<UserManager>::instance()->setPrompt(nullptr);
}

std::vector<AppConfigurer::InstallStep> AppConfigurer::installSteps() {
    return {&installFoundation, &installUsers,      &installDataFiles,    &installWindows,
            &installMail,       &installWebService, &installTeamReceiver, &installDevices,
            &installMonitoring, &installDeviceLink, &installFirstUse};
}

void AppConfigurer::installFoundation(ManagerList& list) {
    // The user's number format, before the first text is made: a view built
    // without it would mix it with the classic one.
    list.install<SwToolkit::LocaleSettings>("LocaleSettings");
    // Built by the program entry before the main window.
    list.place<PopupMessageManager>("PopupMessageManager");
    // Before any worker thread exists: from here on their jobs reach the main window.
    list.install<Os::FunctorMgr>("FunctorMgr", [](Os::FunctorMgr& functors, const InstallContext& context) {
        functors.setReceiver(context.jobReceiver, Os::FunctorMgr::JOB_MESSAGE);
    });
    // Registers itself as the program's translation manager.
    list.install<StringTableTranslationManager>("TranslationManager");
    list.install<Storage::ApplicationPath>(
        "ApplicationPath", [](Storage::ApplicationPath&, const InstallContext& context) {
            Storage::ApplicationPath::set(context.dataFolder);
            // What a killed run left behind: restores, uploads, exports and
            // backups under way; loading the data file later finds it done.
            Storage::TemporaryFile::removeStaleOnce(Storage::ApplicationPath::get());
            // Only the path; the record itself is read on its first use.
            ApplicationData::setDataFolder(Storage::ApplicationPath::get());
        });
}

void AppConfigurer::installUsers(ManagerList& list) {
    // Built inside the user manager's constructor.
    list.place<LogManager>("LogManager");
    list.install<UserManager>("UserManager", [](UserManager& users, const InstallContext& context) {
        users.setPrompt(context.prompt);
    });
}

void AppConfigurer::installDataFiles(ManagerList& list) {
    // Before the web-service manager that publishes to it; the container
    // password is a program setting shared with the service.
    // Its container password comes with the web service's settings.
    list.install<XMLFileManager>("XMLFileManager");
    list.install<NDFFileManager>("NDFFileManager");
    // The dialogs serve both managers, so they come once both exist.
    list.install<BackupManager>("BackupManager", [](BackupManager&, const InstallContext& context) {
        Platform::installExchangeDialogs(QString::fromStdString(context.dataFolder));
    });
}

void AppConfigurer::installWindows(ManagerList& list) {
    list.install<WindowManager>("WindowManager", [](WindowManager& windows, const InstallContext&) {
        windows.setLogCreator(TSingleton<UserManager>::instance());
    });
}

void AppConfigurer::installMail(ManagerList& list) {
    // The mail program's copies of the attachments live until the manager goes.
    list.install<EmailManager>("EmailManager", [](EmailManager& mail, const InstallContext&) {
        mail.setMailClient(std::make_unique<Platform::XdgMailClient>());
    });
}

void AppConfigurer::installWebService(ManagerList& list) {
    list.install<WebvoManager>("WebvoManager", [](WebvoManager& webvo, const InstallContext& context) {
        // Read once: the upload and the containers it sends share the settings.
        const WebvoSettings settings = Platform::readWebvoSettings(Platform::programSettingsFile());
        if (auto* xml = TSingleton<XMLFileManager>::instance())
            xml->setContainerPassword(settings.containerPassword);
        webvo.setUp(std::make_unique<Platform::CurlHttpClient>(), settings, context.dataFolder);
    });
}

void AppConfigurer::installTeamReceiver(ManagerList& list) {
    // Built stopped and stopped once more: the receiver runs only while the
    // belt side holds the link.
    list.install<Monitoring::TeamVrexConfig>(
        "TeamVrexConfig", [](Monitoring::TeamVrexConfig& team, const InstallContext&) { team.stop(); });
}

void AppConfigurer::installDevices(ManagerList& list) {
    // Built by the device manager, to which it hands the receiver's states.
    list.place<TrDeviceFactory>("TrDeviceFactory");
    // Created stopped: the receiver runs only while the download side holds
    // the link. A receiver manager built before (with other waits) is kept.
    list.install<VrexManager>("VrexManager",
                              [](VrexManager& receiver, const InstallContext&) { receiver.stop(); });
    list.install<DeviceManager>("DeviceManager", [](DeviceManager& download, const InstallContext&) {
        UserManager* users = TSingleton<UserManager>::instance();
        if (VERIFY(users != nullptr))
            download.setUserManager(users, users);
    });
}

void AppConfigurer::installMonitoring(ManagerList& list) {
    // The first setUserManager builds the run's implementation, which goes
    // before its facade at shut-down. It subscribes to the link choice before
    // the device link exists; neither relies on hearing it first.
    list.install<MonitorController>("MonitorController",
                                    [](MonitorController& monitor, const InstallContext&) {
                                        UserManager* users = TSingleton<UserManager>::instance();
                                        if (VERIFY(users != nullptr))
                                            monitor.setUserManager(users, users);
                                    });
    list.place<MonitorControllerImp>("MonitorControllerImp");

    // The belt side of the device link, after the monitor controller: the
    // controller decides on the belts it hears and reads the accepted one.
    list.install<BeltManager>("BeltManager", [](BeltManager& belts, const InstallContext&) {
        MonitorController* monitor = TSingleton<MonitorController>::instance();
        if (!VERIFY(monitor != nullptr))
            return;
        belts.setCheckBelt(monitor);
        monitor->setBeltSource(&belts);
    });
}

void AppConfigurer::installDeviceLink(ManagerList& list) {
    list.install<DeviceController>("DeviceController", [](DeviceController& link, const InstallContext&) {
        link.setResources({TSingleton<DeviceManager>::instance(), TSingleton<BeltManager>::instance()});
    });
}

void AppConfigurer::installFirstUse(ManagerList& list) {
    // Built on first use, after the composition root.
    list.place<ApplicationData>("ApplicationData");
    list.place<AppManager>("AppManager");
    list.place<SelectionManager>("SelectionManager");
    list.place<PresentationManager>("PresentationManager");
}

void AppConfigurer::closeLogWindows() {
    if (!TSingleton<WindowManager>::exists())
        return;
    DebugTrace() << "Shutdown: log windows\n";
    TSingleton<WindowManager>::instance()->closeAllWindows();
}

void AppConfigurer::shutdown() {
    installed().shutdown();
}

void AppConfigurer::reset() {
    installed().reset();
}

} // namespace Norvak::Training
