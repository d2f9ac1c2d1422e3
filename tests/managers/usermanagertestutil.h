#pragma once
// Shared set-up of the user manager tests: a data folder of its own per test
// (the error log goes there too), users made the way the program makes them
// (through the CreateNewUser event), a person at the screen that answers as
// told, and a wall clock that only moves when the test moves it.
#include "common/tempfolder.h"
#include "managers/deviceevents.h"
#include "managers/eventspy.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/usermanager/usermanagerimp.h"
#include "storage/secretprotector.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/clock.h"
#include "toolkit/datetime.h"
#include "toolkit/errorlog.h"
#include "toolkit/units.h"
#include "toolkit/valueevent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvak::Training {

// The one way tests reach inside the user manager's implementation: its
// parts, its record and its log index.
class UserManagerTestSeam {
public:
    explicit UserManagerTestSeam(UserManagerImp& imp) : m_imp(imp) {}

    UserDeviceValues& deviceValues() { return m_imp.m_deviceValues; }
    UserActivities& activities() { return m_imp.m_activities; }
    UserUnits& units() { return m_imp.m_units; }
    UserPreferences& preferences() { return m_imp.m_preferences; }
    UserData* userData() { return m_imp.m_userData.get(); }
    const std::string& userFolder() { return m_imp.m_userFolder; }
    ModelToolkit::TValueModel<std::vector<LogDescriptor>>& logDescriptors() { return m_imp.m_logDescriptors; }
    const std::multiset<SwToolkit::TDateTime>& startTimes() { return m_imp.m_startTimes; }

    void addLogDescriptor(int id, const SwToolkit::time_type& start, double te) {
        m_imp.addLogDescriptor(id, start, te);
    }
    void updateLogDescriptor(int id, const SwToolkit::time_type& start, double te) {
        m_imp.updateLogDescriptor(id, start, te);
    }
    void removeLogDescriptor(int id) { m_imp.removeLogDescriptor(id); }

private:
    UserManagerImp& m_imp;
};

inline UserManagerTestSeam seam(UserManagerImp& imp) {
    return UserManagerTestSeam(imp);
}

} // namespace Norvak::Training

namespace UserManagerTesting {

namespace Sw = Norvak::SwToolkit;
namespace Tr = Norvak::Training;

constexpr Sw::time_type date(int y, int m, int d) {
    return Sw::time_type{
        static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d), 0, 0, 0, 0};
}

// Publishes the settings a wrist unit reported, as the download does.
inline void publish(const Tr::DeviceSettings& s) {
    Sw::TValueEvent<const Tr::DeviceSettings&> e(s);
}

// A wall and monotonic clock that stand still until advanced.
class FakeClock final : public Sw::IClock {
public:
    FakeClock()
        : m_wall(std::chrono::system_clock::from_time_t(1700000000)),
          m_mono(std::chrono::steady_clock::time_point{}) {}

    std::chrono::steady_clock::time_point monotonicNow() const override { return m_mono; }
    std::chrono::system_clock::time_point wallNow() const override { return m_wall; }

    void advance(std::chrono::milliseconds d) {
        m_wall += d;
        m_mono += d;
    }

private:
    std::chrono::system_clock::time_point m_wall;
    std::chrono::steady_clock::time_point m_mono;
};

// The person at the screen: records every question and answers as set.
class FakePrompt final : public Tr::IUserPrompt {
public:
    struct Question {
        std::string caption;
        std::string text;
    };

    bool isProgramActive() override { return active; }
    void bringToFront() override { ++broughtToFront; }
    bool askOkCancel(const std::string& caption, const std::string& text) override {
        questions.push_back({caption, text});
        return answerOk;
    }
    // dd.mm.yyyy
    std::string shortDate(const Sw::time_type& d) override {
        char text[32];
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
        return text;
    }

    bool active = true;
    bool answerOk = false;
    int broughtToFront = 0;
    std::vector<Question> questions;
};

using Norvak::Test::EventSpy;
using Norvak::Test::readFile;

class UserManagerFixture : public Norvak::Test::TempFolderTest {
protected:
    using WeightUnit = Tr::UserManager::WeightUnit;
    using SpeedUnit = Tr::UserManager::SpeedUnit;
    using LengthUnit = Tr::UserManager::LengthUnit;
    using DistanceUnit = Norvak::Units::DistanceUnit::unit_type;

    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir / "config");
        Norvak::Storage::SecretProtector::setKeyFolder((dir / "config").string());
        Sw::setClock(&clock);
        resetUnits();
    }

    void TearDown() override {
        m_manager.reset();
        resetUnits();
        Sw::setClock(nullptr);
        Norvak::Storage::SecretProtector::setKeyFolder("");
        TempFolderTest::TearDown();
    }

    static void resetUnits() {
        Norvak::Units::WeightUnit::currentUnit() = WeightUnit{};
        Norvak::Units::CurrentSpeedUnit() = SpeedUnit{};
        Norvak::Units::CurrentDistanceUnit() = DistanceUnit{};
    }

    // The manager under test, built on first use with the fake prompt.
    Tr::UserManager& manager() {
        if (!m_manager) {
            m_manager = std::make_unique<Tr::UserManager>();
            m_manager->setPrompt(&prompt);
        }
        return *m_manager;
    }
    void destroyManager() { m_manager.reset(); }

    // The folder that holds the users' folders, ending with '/'.
    std::string dataFolder() const { return dir.string() + "/"; }
    std::string userFolder(const std::string& name) const { return dataFolder() + name + "/"; }
    std::string userFile(const std::string& name) const { return userFolder(name) + Tr::UserData::FILE_NAME; }

    // Makes a user as the program does: a user manager answers CreateNewUser.
    std::string makeUser(const std::string& name) {
        manager();
        Sw::TValueEvent<Tr::CreateNewUser> created(Tr::CreateNewUser{name, dataFolder()});
        return userFolder(name);
    }

    // Edits a user's file while no manager holds it open.
    void editUser(const std::string& name, const std::function<void(Tr::UserData&)>& edit) {
        Tr::UserData user(userFile(name));
        edit(user);
        ASSERT_TRUE(user.save());
    }

    static std::string text(const Norvak::ModelToolkit::IText& t) {
        char buffer[4096];
        t.getText(buffer, sizeof buffer);
        return buffer;
    }
    static std::string text(const Norvak::ModelToolkit::ISelection& s, int index) {
        char buffer[4096];
        s.getText(index, buffer, sizeof buffer);
        return buffer;
    }

    FakeClock clock;
    FakePrompt prompt;

private:
    std::unique_ptr<Tr::UserManager> m_manager;
};

} // namespace UserManagerTesting

// The log side's fixture: one user "Anna" with an index seeded as a test
// needs it, the user manager through its facade or its implementation, and
// what the manager publishes.
namespace UserManagerLogsTesting {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::time_type;
using SwToolkit::TValueEvent;

using LogsEvent = TValueEvent<std::vector<std::shared_ptr<TrainingLog>>>;

inline std::string textOf(const ModelToolkit::ITextModel* model) {
    char buffer[256];
    model->getText(buffer, sizeof buffer);
    return buffer;
}

inline time_type at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return time_type{static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
                     static_cast<int16_t>(h), static_cast<int16_t>(mi), static_cast<int16_t>(s),
                     static_cast<int16_t>(ms)};
}

// What the user manager and the log cache publish while a test runs.
struct Published {
    Published()
        : logsProxy(this, &Published::onLogs), idsProxy(this, &Published::onIds),
          windowProxy(this, &Published::onRefreshWindow), viewsProxy(this, &Published::onRefreshViews) {}

    void onLogs(const LogsEvent& e) {
        std::vector<int> ids;
        for (const auto& log : e.value)
            ids.push_back(log->logId()->get());
        logs.push_back(ids);
    }
    void onIds(const TValueEvent<std::vector<int>>& e) { idLists.push_back(e.value); }
    void onRefreshWindow(const TValueEvent<RefreshTimeWindow>&) { ++refreshWindows; }
    void onRefreshViews(const TValueEvent<RefreshLogViews>&) { ++refreshViews; }

    std::vector<std::vector<int>> logs;
    std::vector<std::vector<int>> idLists;
    int refreshWindows = 0;
    int refreshViews = 0;

    SwToolkit::TValueEventObserverProxy<Published, LogsEvent> logsProxy;
    SwToolkit::TValueEventObserverProxy<Published, TValueEvent<std::vector<int>>> idsProxy;
    SwToolkit::TValueEventObserverProxy<Published, TValueEvent<RefreshTimeWindow>> windowProxy;
    SwToolkit::TValueEventObserverProxy<Published, TValueEvent<RefreshLogViews>> viewsProxy;
};

// A wall clock fixed at one local instant.
class FixedClock : public SwToolkit::IClock {
public:
    std::chrono::steady_clock::time_point monotonicNow() const override { return {}; }
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::from_time_t(1700000000);
    }
};

class UserManagerLogsTest : public Test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(dir / "Anna");
        userFolder = (dir / "Anna").string() + "/";
        seedUser(1, {});
    }

    void TearDown() override {
        imp.reset();
        manager.reset();
        SwToolkit::setClock(nullptr);
        Units::CurrentDistanceUnit() = {};
        Units::CurrentSpeedUnit() = {};
        Units::WeightUnit::currentUnit() = {};
        TempFolderTest::TearDown();
    }

    void seedUser(int nextIndex, const std::vector<LogDescriptor>& index) {
        UserData user(userFolder + UserData::FILE_NAME);
        user.nextLogIndex()->set(nextIndex);
        user.logDescriptors()->set(index);
        ASSERT_TRUE(user.save());
    }

    UserManager& openManager() {
        manager = std::make_unique<UserManager>();
        manager->openUser(userFolder, true);
        return *manager;
    }

    UserManagerImp& openImp() {
        imp = std::make_unique<UserManagerImp>();
        imp->openUser(userFolder, true);
        return *imp;
    }

    std::string logFile(int id) const { return userFolder + std::to_string(id) + ".dat"; }

    // The index as it stands in the user's file.
    std::vector<LogDescriptor> storedIndex() const {
        UserData user(userFolder + UserData::FILE_NAME);
        return user.logDescriptors()->get();
    }
    int storedNextLogIndex() const {
        UserData user(userFolder + UserData::FILE_NAME);
        return user.nextLogIndex()->get();
    }

    static std::vector<int> idsOf(const std::vector<LogDescriptor>& index) {
        std::vector<int> ids;
        for (const auto& d : index)
            ids.push_back(d.logId);
        return ids;
    }

    // A field of a log as its file holds it.
    template <class F> auto onDisk(int id, F field) const {
        TrainingLog log(userFolder + std::to_string(id));
        return (log.*field)()->get();
    }

    int occurrences(const std::string& needle) const {
        const std::string text = errorLog();
        int n = 0;
        for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
            ++n;
        return n;
    }

    std::vector<std::string> dataFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "Anna"))
            if (e.path().filename() != UserData::FILE_NAME)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // What the download does with every log it reads: create, fill, save.
    template <class Creator>
    static std::shared_ptr<TrainingLog> download(Creator& creator, const time_type& start, double te = 2.0) {
        NewLogHeader header;
        header.trainingEffect = te;
        header.footDistance = 5000;
        header.startTime = start;
        std::shared_ptr<TrainingLog> log = creator.createLog(header);
        if (log) {
            log->duration()->set(1800);
            log->distance()->set(5000);
            log->avgHr()->set(142);
            EXPECT_TRUE(log->save());
        }
        return log;
    }

    std::string userFolder;
    std::unique_ptr<UserManager> manager;
    std::unique_ptr<UserManagerImp> imp;
};

} // namespace UserManagerLogsTesting
