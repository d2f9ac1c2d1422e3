// The composition root's one list of managers: built front to back, shut down
// back to front, and a manager added by one install step goes in its place.
#include "devices/devicemanager.h"
#include "managers/windowmanager.h"
#include "platform/guijobreceiver.h"
#include "toolkit/debugtrace.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/managerlist.h"
#include "uitestapp.h"

#include "common/tempfolder.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace Norvak::Training {
namespace {

using SwToolkit::TSingleton;

// The lines of the error log that hold one of the needles, joined by "; ".
std::string linesWith(const std::string& log, const std::vector<std::string>& needles) {
    std::istringstream in(log);
    std::string line;
    std::string joined;
    while (std::getline(in, line)) {
        for (const std::string& needle : needles) {
            const auto at = line.find(needle);
            if (at == std::string::npos)
                continue;
            joined += (joined.empty() ? "" : "; ") + line.substr(at);
            break;
        }
    }
    return joined;
}

std::vector<std::string>& lifeEvents() {
    static std::vector<std::string> events;
    return events;
}

// Stand-ins for managers, each noting when it is built and destroyed.
template <char Name> struct StandIn {
    StandIn() { lifeEvents().push_back(std::string("built ") + Name); }
    ~StandIn() { lifeEvents().push_back(std::string("destroyed ") + Name); }
    std::string folder;
};
using Inner = StandIn<'I'>;
using FirstUse = StandIn<'F'>;
using Wired = StandIn<'W'>;
// Builds Inner inside its constructor, as the user manager builds the log manager.
struct Outer : StandIn<'O'> {
    Outer() { TSingleton<Inner>::instance(); }
};

TEST(ManagerListTest, BuildsFrontToBackAndShutsDownBackToFront) {
    // The shut-down lines go to a log of this test's own.
    const Norvak::Test::TempFolder folder;
    ManagerList list;
    list.place<Inner>("Inner");
    list.install<Outer>("Outer");
    list.install<Wired>(
        "Wired", [](Wired& wired, const InstallContext& context) { wired.folder = context.dataFolder; });
    list.place<FirstUse>("FirstUse");

    list.build(InstallContext{nullptr, "/srv/data", nullptr});
    EXPECT_EQ(lifeEvents(), (std::vector<std::string>{"built O", "built I", "built W"}));
    ASSERT_TRUE(TSingleton<Wired>::exists());
    EXPECT_EQ(TSingleton<Wired>::instance()->folder, "/srv/data");
    EXPECT_FALSE(TSingleton<FirstUse>::exists());

    lifeEvents().clear();
    list.shutdown();
    EXPECT_EQ(lifeEvents(), (std::vector<std::string>{"destroyed W", "destroyed O", "destroyed I"}));
    // Only a manager that existed leaves a line.
    EXPECT_EQ(linesWith(folder.errorLog(), {"Shutdown: "}),
              "Shutdown: Wired; Shutdown: Outer; Shutdown: Inner");
    // Nothing comes back after its shut-down, not even one built only on first use.
    EXPECT_EQ(TSingleton<Outer>::instance(), nullptr);
    EXPECT_EQ(TSingleton<FirstUse>::instance(), nullptr);
    EXPECT_EQ(lifeEvents().size(), 3u);
}

// A manager that only a test installs; as it goes it notes which of its
// neighbours in the list are still there.
class ProbeManager {
public:
    ProbeManager() = default;
    ProbeManager(const ProbeManager&) = delete;
    ProbeManager& operator=(const ProbeManager&) = delete;
    ~ProbeManager() {
        DebugTrace() << "ProbeManager goes: WindowManager "
                     << (TSingleton<WindowManager>::exists() ? "there" : "gone") << ", DeviceManager "
                     << (TSingleton<DeviceManager>::exists() ? "there" : "gone") << "\n";
    }
};

void installProbe(ManagerList& list) {
    list.install<ProbeManager>("ProbeManager");
}

// Wires the program's managers with the probe's step after the window
// manager's, shuts them down and prints what the error log says. Shut-down
// ends the managers of the process for good, so this runs in a child process.
[[noreturn]] void wireWithProbeAndShutDown() {
    const QTemporaryDir data;
    ErrorLog::setFolder(data.path().toStdString());
    std::vector<AppConfigurer::InstallStep> steps = AppConfigurer::installSteps();
    const auto windows = std::find(steps.begin(), steps.end(), &AppConfigurer::installWindows);
    if (windows == steps.end()) {
        std::fprintf(stderr, "no window step\n");
        std::_Exit(1);
    }
    steps.insert(windows + 1, &installProbe);
    {
        QWidget mainWindow;
        Platform::GuiJobReceiver jobs;
        const AppConfigurer configurer(&mainWindow, &jobs, data.path().toStdString(), steps);
    }
    AppConfigurer::shutdown();
    const std::string log =
        Norvak::Test::readFile(data.filePath(QString::fromLatin1(ErrorLog::FILE_NAME)).toStdString());
    std::fprintf(stderr, "[%s]\n", linesWith(log, {"Shutdown: ", "ProbeManager goes"}).c_str());
    std::fflush(stderr);
    // No exit handlers: the managers are gone, the child has nothing to tidy.
    std::_Exit(0);
}

TEST(AppConfigurerDeathTest, AManagerAddedByOneInstallStepIsShutDownInItsPlace) {
    Norvak::Test::uiTestApp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        wireWithProbeAndShutDown(), ::testing::ExitedWithCode(0),
        "\\[Shutdown: DeviceController; Shutdown: BeltManager; Shutdown: MonitorControllerImp; Shutdown: "
        "MonitorController; Shutdown: DeviceManager; "
        "Shutdown: VrexManager; Shutdown: TrDeviceFactory; Shutdown: TeamVrexConfig; Shutdown: WebvoManager; "
        "Shutdown: EmailManager; "
        "Shutdown: ProbeManager; "
        "ProbeManager goes: WindowManager there, DeviceManager gone; Shutdown: WindowManager; "
        "Shutdown: BackupManager; Shutdown: NDFFileManager; Shutdown: XMLFileManager; Shutdown: UserManager; "
        "Shutdown: LogManager; "
        "Shutdown: ApplicationPath; "
        "Shutdown: TranslationManager; Shutdown: FunctorMgr; Shutdown: LocaleSettings\\]");
}

} // namespace
} // namespace Norvak::Training
