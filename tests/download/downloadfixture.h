#pragma once
// The download road's shared fixture: one application object, data folder
// and real main window for the whole binary, and a simulated USB receiver on
// a pseudo-terminal that each test starts and attaches its wrist unit to.
#include "devices/anttestsupport.h"
#include "devices/devicecontroller.h"
#include "devices/protocol/vrexmanager.h"
#include "devices/serial/portenumeration.h"
#include "managers/appmanager.h"
#include "managers/deviceevents.h"
#include "managers/eventspy.h"
#include "monitoring/controller/monitorcontroller.h"
#include "monitoring/sdk/teamvrexconfig.h"
#include "monitoring/teamreceivertestsupport.h"
#include "sim/antreceiver.h"
#include "sim/q5q7unit.h"
#include "toolkit/errorlog.h"
#include "toolkit/singleton.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"

#include "common/eventloop.h"
#include "common/modalwatchdog.h"
#include "common/tempfolder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Training::DownloadFixture {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SwToolkit::TSingleton;

inline const std::string USB_RECEIVER = "Norvak Vrex USB receiver";
inline const std::string USER = "Ann";

// The program's waits, shortened for receivers and units that answer at once,
// yet long enough that a busy machine does not make a late reply look like a
// lost unit.
inline VrexManagerSettings fastLink() {
    VrexManagerSettings s;
    s.checkPeriod = 50ms;
    s.channel = AntTest::fastChannelSettings();
    s.unitOpenTimeoutMs = 1500;
    s.unitReplyTimeoutMs = 1500;
    s.unitRetries = 2;
    return s;
}

// The live run's tick and the wait before a foreign belt is put to the person,
// shortened so that a run of many ticks takes a few seconds.
inline MonitorSettings fastMonitor() {
    MonitorSettings s;
    s.tickPeriod = 100ms;
    s.askAfterSeconds = 1;
    return s;
}

// The one application object of the binary, and the program: its data
// folder and its main window (and with it the composition root). Each test
// meets the program as on its first start, without a user: before every test
// but the first it starts over on a new data folder, so that no test meets
// the users, the paired units or the settings another left behind.
class DownloadEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The fixtures set the port list while the program's threads read
        // the environment (libudev does). Made here, before any thread runs,
        // the variable is there for good: setting it replaces its value in
        // place, where adding or removing it would move the environment
        // under a reader.
        if (!std::getenv(Communication::PORTS_VARIABLE))
            ::setenv(Communication::PORTS_VARIABLE, "", 1);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        startProgram();
        // Both owned by GoogleTest.
        ::testing::UnitTest::GetInstance()->listeners().Append(new StartOver);
        ::testing::UnitTest::GetInstance()->listeners().Append(new Norvak::Test::ModalDialogWatch);
    }
    void TearDown() override {
        endProgram();
        AppConfigurer::shutdown();
        m_app.reset();
        ErrorLog::setFolder("");
        m_folder.reset();
    }

    // The program ends and starts again on a new data folder: its first start.
    static void restart() {
        s_env->endProgram();
        AppConfigurer::reset();
        s_env->startProgram();
    }

    static std::string folder() { return s_env->m_folder->path().toStdString(); }
    static TTfrmZoltMain& window() { return *s_env->m_window; }

    // The names of the users there are, without the "New User" entry.
    static std::vector<std::string> users() {
        std::vector<std::string> names;
        for (const ApplicationDataStruct& user : TSingleton<AppManager>::instance()->getUsers()->get())
            if (user.folderText() != AppManager::NEW_USER_FOLDER)
                names.push_back(user.nameText());
        return names;
    }
    // Creates the user unless there is one of that name.
    static void ensureUser(const std::string& name) {
        const std::vector<std::string> names = users();
        if (std::find(names.begin(), names.end(), name) == names.end())
            (*TSingleton<AppManager>::instance()->getCreateUser())(name, folder());
    }
    static fs::path userFolder() { return fs::path(folder()) / USER; }
    static std::string errorLog() { return Norvak::Test::readFile(fs::path(folder()) / ErrorLog::FILE_NAME); }

    static inline DownloadEnvironment* s_env = nullptr;

private:
    // Runs before the test's fixture is built, so nothing of the test holds
    // on to the program that goes.
    class StartOver : public ::testing::EmptyTestEventListener {
        void OnTestStart(const ::testing::TestInfo&) override {
            if (m_started++ > 0)
                restart();
        }
        int m_started = 0;
    };

    void startProgram() {
        m_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_folder->isValid());
        ErrorLog::setFolder(folder());
        // The receiver manager with short waits, before the composition root
        // would build one with the program's.
        TSingleton<VrexManager>::create(fastLink());
        // The same for the team receiver and the live run.
        TSingleton<Monitoring::TeamVrexConfig>::create(TeamTest::fastSettings());
        TSingleton<MonitorControllerImp>::create(fastMonitor());
        m_window = std::make_unique<TTfrmZoltMain>(folder());
        m_window->show();
    }
    void endProgram() {
        // The window would choose -1 on closing.
        { SwToolkit::TValueEvent<int> closing(-1); }
        m_window.reset();
    }

    int m_argc = 1;
    char m_name[15] = "tests_download";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<TTfrmZoltMain> m_window;
};

// A simulated receiver, found by its friendly name, and the device events
// of the link, for as long as a test runs.
class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_receiver.start());
        m_ports.set(USB_RECEIVER + "=" + m_receiver.devicePath());
    }
    void TearDown() override {
        // The window would choose -1 on closing; here each test gives the link back.
        { SwToolkit::TValueEvent<int> closing(-1); }
        m_receiver.stop();
    }

    Sim::Q5Q7AntUnit& attach(const Sim::Q5Q7Unit::Config& config) {
        m_unit = std::make_shared<Sim::Q5Q7AntUnit>(config);
        m_receiver.attachUnit(m_unit);
        return *m_unit;
    }

    bool hasRun(const std::vector<int>& run) const {
        const auto& v = m_states.values;
        for (std::size_t i = 0; i + run.size() <= v.size(); ++i) {
            bool match = true;
            for (std::size_t k = 0; k < run.size() && match; ++k)
                match = static_cast<int>(v[i + k].code) == run[k];
            if (match)
                return true;
        }
        return false;
    }

    std::string codes() const {
        std::string out = "device states:";
        for (const auto& s : m_states.values)
            out += " " + std::to_string(static_cast<int>(s.code));
        return out;
    }

    AntTest::ScopedEnv m_ports{Communication::PORTS_VARIABLE, ""};
    Sim::AntReceiverSim m_receiver{Sim::AntSimTiming::fast()};
    std::shared_ptr<Sim::Q5Q7AntUnit> m_unit;
    Norvak::Test::EventSpy<DeviceStateChange> m_states;
    Norvak::Test::EventSpy<DeviceProgress&> m_progress;
};

} // namespace Norvak::Training::DownloadFixture
