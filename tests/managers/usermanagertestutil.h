#pragma once
// Shared set-up of the user manager tests: a data folder of its own per test
// (the error log goes there too), users made the way the program makes them
// (through the CreateNewUser event), a person at the screen that answers as
// told, and a wall clock that only moves when the test moves it.
#include "common/tempfolder.h"
#include "managers/eventspy.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/usermanager/usermanagerimp.h"
#include "storage/secretprotector.h"
#include "storage/userdata.h"
#include "toolkit/clock.h"
#include "toolkit/datetime.h"
#include "toolkit/errorlog.h"
#include "toolkit/units.h"
#include "toolkit/valueevent.h"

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
