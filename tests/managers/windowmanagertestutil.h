#pragma once
// Shared set-up of the window manager tests: logs in a folder of the test's
// own behind the shared log cache, windows that record what is done to them,
// and the actions of the main window as plain switches.
#include "common/tempfolder.h"
#include "managers/eventspy.h"
#include "managers/logwindow.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "managers/windowmanager.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/function.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace WindowManagerTesting {

namespace Sw = Norvak::SwToolkit;
namespace Tr = Norvak::Training;

constexpr int DEFAULT_LEFT = 100;
// How far the windows say the next one of a cascade goes.
constexpr int CASCADE_STEP = 25;

// What happened to one window; outlives the window so tests can look after it is gone.
struct WindowRecord {
    enum Kind { Details, Manual };
    Kind kind = Details;
    int logId = 0;
    bool newLog = false;
    Tr::LogWindowHandle handle = 0;
    // The window while it exists.
    Tr::ILogWindow* window = nullptr;
    int shows = 0;
    int closes = 0;
    bool destroyed = false;
    int left = 0;
    int top = 0;
    // The order of close() calls over all windows of a test.
    int closeOrder = -1;
};

class FakeWindow final : public Tr::ILogWindow {
public:
    using Hook = std::function<void(FakeWindow&)>;
    // Whether the window would lie whole on the work area with its frame's
    // top-left corner at (left, top).
    using FitCheck = std::function<bool(int left, int top)>;

    // The hooks and the fit check are the factory's, read when they are due.
    FakeWindow(std::shared_ptr<WindowRecord> record, int* closeCounter, Hook* onClose, Hook* onDestroy,
               FitCheck* fits)
        : m_record(std::move(record)), m_closeCounter(closeCounter), m_onClose(onClose),
          m_onDestroy(onDestroy), m_fits(fits) {
        m_record->handle = handle();
        m_record->window = this;
    }
    ~FakeWindow() override {
        if (*m_onDestroy)
            (*m_onDestroy)(*this);
        m_record->destroyed = true;
        m_record->window = nullptr;
    }

    void show() override { ++m_record->shows; }
    void close() override {
        ++m_record->closes;
        m_record->closeOrder = (*m_closeCounter)++;
        if (*m_onClose)
            (*m_onClose)(*this);
    }
    int left() const override { return m_record->left; }
    int top() const override { return m_record->top; }
    void moveTo(int left, int top) override {
        m_record->left = left;
        m_record->top = top;
    }
    int cascadeStep() const override { return CASCADE_STEP; }
    bool fitsAt(int left, int top) const override { return !*m_fits || (*m_fits)(left, top); }

    WindowRecord& record() { return *m_record; }

private:
    std::shared_ptr<WindowRecord> m_record;
    int* m_closeCounter;
    Hook* m_onClose;
    Hook* m_onDestroy;
    FitCheck* m_fits;
};

// Builds fake windows at the left edge set for their log (DEFAULT_LEFT otherwise), at the top 0.
// The windows keep no reference to their log, so only the manager keeps it loaded.
class FakeWindowFactory final : public Tr::ILogWindowFactory {
public:
    std::unique_ptr<Tr::ILogWindow> createDetailsWindow(std::shared_ptr<Tr::TrainingLog> log) override {
        return make(WindowRecord::Details, *log, false);
    }
    std::unique_ptr<Tr::ILogWindow> createManualWindow(std::shared_ptr<Tr::TrainingLog> log,
                                                       bool newLog) override {
        return make(WindowRecord::Manual, *log, newLog);
    }
    void runWebvoDialog(int logId) override { webvoDialogs.push_back(logId); }

    // The newest window of a log.
    WindowRecord* latest(int logId) {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if ((*it)->logId == logId)
                return it->get();
        return nullptr;
    }

    std::map<int, int> leftFor;
    std::vector<std::shared_ptr<WindowRecord>> windows;
    std::vector<int> webvoDialogs;
    int closeCounter = 0;
    // Run inside a window's close() and destructor, as a real window's close
    // handling would; a test that captures its locals clears them before they go.
    FakeWindow::Hook onClose;
    FakeWindow::Hook onDestroy;
    // Where the windows fit; unset: everywhere.
    FakeWindow::FitCheck fits;

private:
    std::unique_ptr<Tr::ILogWindow> make(WindowRecord::Kind kind, Tr::TrainingLog& log, bool newLog) {
        auto record = std::make_shared<WindowRecord>();
        record->kind = kind;
        record->logId = log.logId()->get();
        record->newLog = newLog;
        const auto it = leftFor.find(record->logId);
        record->left = it != leftFor.end() ? it->second : DEFAULT_LEFT;
        windows.push_back(record);
        return std::make_unique<FakeWindow>(record, &closeCounter, &onClose, &onDestroy, &fits);
    }
};

class FakeAction final : public Tr::IActionSwitch {
public:
    void setVisible(bool v) override {
        visible = v;
        ++visibleCalls;
    }
    void setEnabled(bool e) override { enabled = e; }

    bool visible = true;
    bool enabled = false;
    int visibleCalls = 0;
};

// Makes logs the way the user manager does: a fresh id from the cache, not yet saved.
class FakeLogCreator final : public Tr::ICreateLog {
public:
    std::shared_ptr<Tr::TrainingLog> createLog(const Tr::NewLogHeader& header) override {
        headers.push_back(header);
        if (refuse)
            return nullptr;
        const int id = nextId++;
        std::shared_ptr<Tr::TrainingLog> log = Sw::TSingleton<Tr::LogManager>::instance()->getLog(id);
        log->logId()->set(id);
        return log;
    }
    int storeNewLog(const std::shared_ptr<Tr::TrainingLog>& log) override {
        return log->save() ? 0 : log->lastSaveError();
    }

    int nextId = 500;
    bool refuse = false;
    std::vector<Tr::NewLogHeader> headers;
};

using Norvak::Test::EventSpy;

// A folder of logs of its own per test, served by the shared log cache, and
// the error log in the same folder.
class WindowManagerFixture : public Norvak::Test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        cache()->clear();
        cache()->setLogFactory(&m_logFactory);
        manager();
    }

    void TearDown() override {
        m_manager.reset();
        cache()->setLogFactory(nullptr);
        cache()->clear();
        TempFolderTest::TearDown();
    }

    static Tr::LogManager* cache() { return Sw::TSingleton<Tr::LogManager>::instance(); }

    // The manager under test with the fake factory and creator; built by SetUp
    // and again on first use after destroyManager.
    Tr::WindowManager& manager() {
        if (!m_manager) {
            m_manager = std::make_unique<Tr::WindowManager>();
            m_manager->setWindowFactory(&factory);
            m_manager->setLogCreator(&creator);
        }
        return *m_manager;
    }
    void destroyManager() { m_manager.reset(); }

    // Stores a log of the given type in the test's folder.
    void writeLog(int id, int type) {
        Tr::TrainingLog log(logPath(id));
        log.logId()->set(id);
        log.logType()->set(type);
        ASSERT_TRUE(log.save());
    }

    static void openDetails(int logId) { Sw::TValueEvent<Tr::LogDetailsData> e(Tr::LogDetailsData{logId}); }

    FakeWindowFactory factory;
    FakeLogCreator creator;

private:
    std::string logPath(int id) const { return (dir / std::to_string(id)).string(); }
    Tr::TrainingLog* loadLog(const int& id) { return new Tr::TrainingLog(logPath(id)); }

    Sw::TMemberFunction1<WindowManagerFixture, Tr::TrainingLog*, const int&> m_logFactory{
        this, &WindowManagerFixture::loadLog};
    std::unique_ptr<Tr::WindowManager> m_manager;
};

} // namespace WindowManagerTesting
