#pragma once
// The log windows on real parts: a user in a data folder of the test's own,
// logs made by the user manager, the window manager opening the windows
// through the program's factory, and the close reports delivered through
// the event loop. Popup messages are recorded instead of shown.
#include "common/tempfolder.h"
#include "fakepresenter.h"
#include "managers/eventspy.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "managers/windowmanager.h"
#include "platform/logwindowevents.h"
#include "platform/widgets/shapebutton.h"
#include "storage/logmanager.h"
#include "storage/secretprotector.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/units.h"
#include "toolkit/valueevent.h"
#include "ui/logs/logframestack.h"
#include "ui/logs/logwindowbase.h"
#include "ui/logs/logwindowfactory.h"
#include "ui/logs/tlogvalues.h"
#include "uitestapp.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Test {

class LogWindowTest : public TempFolderTest {
protected:
    using Log = std::shared_ptr<Training::TrainingLog>;

    static void SetUpTestSuite() { uiTestApp(); }

    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir / "config");
        Storage::SecretProtector::setKeyFolder((dir / "config").string());
        users = SwToolkit::TSingleton<Training::UserManager>::instance();
        windows = SwToolkit::TSingleton<Training::WindowManager>::instance();
        ASSERT_NE(users, nullptr);
        ASSERT_NE(windows, nullptr);
        windows->setWindowFactory(&factory);
        windows->setLogCreator(users);
        receiver = std::make_unique<Platform::LogWindowClosedReceiver>(*windows);
        openUser(
            {activity(1, "Running", 255), activity(2, "Cycling", 65280), activity(3, "Swimming", 16711680)});
    }

    void TearDown() override {
        windows->closeAllWindows();
        settle();
        windows->setWindowFactory(nullptr);
        windows->setLogCreator(nullptr);
        receiver.reset();
        if (auto* cache = SwToolkit::TSingleton<Training::LogManager>::instance())
            cache->clear();
        Units::WeightUnit::currentUnit() = Units::WeightUnit::unit_type::kg;
        Storage::SecretProtector::setKeyFolder("");
        TempFolderTest::TearDown();
    }

    static Training::ActivityDataType activity(int id, const std::string& name, int colour) {
        Training::ActivityDataType a;
        a.id = id;
        a.setName(name);
        a.colour = colour;
        return a;
    }

    // A new user of its own, opened, with these activities.
    void openUser(const std::vector<Training::ActivityDataType>& activities) {
        const std::string name = "Anna" + std::to_string(++m_users);
        SwToolkit::TValueEvent<Training::CreateNewUser> created(
            Training::CreateNewUser{name, dir.string() + "/"});
        folder = (dir / name).string() + "/";
        {
            Training::UserData user(folder + Training::UserData::FILE_NAME);
            user.activities()->set(activities);
            user.nextActivityIndex()->set(100);
            ASSERT_TRUE(user.save());
        }
        users->openUser(folder, true);
        ASSERT_TRUE(users->isUserOpen());
    }

    static Training::TrainingLapData lap(double split, double time, int hr, int metres, double speed) {
        Training::TrainingLapData l;
        l.splitTime = split;
        l.lapTime = time;
        l.avgHr = hr;
        l.distance = metres;
        l.avgSpeed = speed;
        return l;
    }

    // A stored device log started at the given minute of 2024-05-06 08:00.
    Log makeLog(int minute, int laps = 3, double weight = 70.0, int avgHr = 140, int maxHr = 170) {
        Training::ICreateLog& creator = *users;
        Log log = creator.createLog(Training::NewLogHeader{
            2.5, 0, 0, 0, SwToolkit::time_type{2024, 5, 6, 8, static_cast<std::int16_t>(minute), 0, 0}});
        EXPECT_NE(log, nullptr);
        if (!log)
            return nullptr;
        log->descriptiveLogName()->setText("Morning");
        log->activityId()->set(1);
        log->duration()->set(3600.0);
        log->distance()->set(10000.0);
        log->logWeight()->set(weight);
        log->restingHr()->set(50);
        log->avgHr()->set(avgHr);
        log->maxHr()->set(maxHr);
        log->feeling()->set(3);
        std::vector<Training::TrainingLapData> list;
        for (int i = 0; i < laps; ++i)
            list.push_back(lap(600.0 * (i + 1), 600.0, 140 + i, 1000, 1000.0 / 600.0));
        log->laps()->set(list);
        EXPECT_TRUE(log->save());
        return log;
    }

    // The visible window of the given form class, or null.
    template <class W> static W* openWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<W*>(w); window && window->isVisible())
                return window;
        return nullptr;
    }

    // The window that opens for the log; null when none opened.
    template <class W> W* open(int logId) {
        const QWidgetList before = QApplication::topLevelWidgets();
        SwToolkit::TValueEvent<Training::LogDetailsData> asked(Training::LogDetailsData{logId});
        W* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* opened = dynamic_cast<W*>(w); opened && opened->isVisible() && !before.contains(w))
                window = opened;
        if (window) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window, Norvak::Test::WAIT_LIMIT_MS));
        }
        return window;
    }

    // Delivers the close reports, so the window manager lets the windows go.
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The log as its file holds it: every holder lets go, so unsaved changes
    // that would reach the file when the log goes have reached it.
    Log reread(Log& held) {
        const int id = held->logId()->get();
        held.reset();
        auto* cache = SwToolkit::TSingleton<Training::LogManager>::instance();
        cache->clear();
        return cache->getLog(id);
    }

    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    // The frames the stack shows, top to bottom.
    static std::vector<Training::TLogValues*> shownFrames(const Training::LogFrameStack& stack) {
        std::vector<Training::TLogValues*> frames;
        for (auto* frame : stack.pnlMidle->findChildren<Training::TLogValues*>(Qt::FindDirectChildrenOnly))
            if (!frame->isHidden())
                frames.push_back(frame);
        std::sort(frames.begin(), frames.end(),
                  [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return frames;
    }

    // Turns the mouse wheel over the frames, a notch at a time toward the
    // widget, until it is wholly in view; false when the wheel cannot bring
    // it there.
    static bool wheelIntoView(const Training::LogFrameStack& stack, const QWidget* widget) {
        QWidget* viewport = stack.scrFrames->viewport();
        for (int notch = 0; notch < 200; ++notch) {
            const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            if (viewport->rect().contains(shown))
                return true;
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            const int toward = shown.top() < 0 ? 120 : -120;
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, toward), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        return false;
    }

    // The window on a laptop's work area with every frame expanded: it stays
    // on the area, Save and Cancel stay in view above the frames, and the
    // wheel brings each frame, from its title to its foot, into view.
    static void expectEveryFrameReachable(Training::LogWindowBase& window,
                                          const Training::LogFrameStack& stack, const QRect& area) {
        const std::vector<Training::TLogValues*> frames = shownFrames(stack);
        for (Training::TLogValues* frame : frames)
            frame->ShowDetails();
        window.fitInto(area);
        QCoreApplication::processEvents();
        // The frames need more than the area has.
        ASSERT_GT(stack.totalHeight() + Training::LogWindowBase::HEIGHT_MARGIN, area.height());
        EXPECT_TRUE(area.contains(window.frameGeometry()));
        for (const QWidget* button :
             {static_cast<QWidget*>(stack.btnSave), static_cast<QWidget*>(stack.btnCancel)})
            EXPECT_TRUE(window.rect().contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())))
                << button->objectName().toStdString();
        stack.scrFrames->verticalScrollBar()->setValue(0);
        for (const Training::TLogValues* frame : frames)
            EXPECT_TRUE(wheelIntoView(stack, frame)) << frame->objectName().toStdString();
    }

    Training::UserManager* users = nullptr;
    Training::WindowManager* windows = nullptr;
    Training::LogWindowFactory factory;
    std::unique_ptr<Platform::LogWindowClosedReceiver> receiver;
    FakePresenter popups;
    std::string folder;
    int m_users = 0;
};

} // namespace Norvak::Test
