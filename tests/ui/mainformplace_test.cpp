// Where the main window and the log windows it opens come to lie on the
// screen: the whole of each on the work area, and the main window's menu and
// view buttons never under a log window, which stays on top.
#include "mainwindowfixture.h"
#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "managers/windowmanager.h"
#include "storage/traininglog.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "ui/logs/logwindowbase.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/main/mainform.h"
#include "uitestapp.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <vector>

namespace {

using Norvak::SwToolkit::TSingleton;
using Norvak::Test::processUntil;
using Norvak::Training::LogWindowBase;
using Norvak::Training::PresentationManager;
using Norvak::Training::TTfrmZoltMain;

using MainFormPlaceTest = Norvak::Test::MainWindowTest;

PresentationManager* presentation() {
    return TSingleton<PresentationManager>::instance();
}

// A title bar and border as a window manager draws them.
constexpr QMargins TITLE_BAR_AND_BORDER{4, 30, 4, 4};

QRect onScreen(const QWidget* widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// The main window's parts that must stay where the mouse reaches them.
std::vector<const QWidget*> menuAndButtons(const TTfrmZoltMain& window) {
    return {window.findChild<QMenuBar*>(QStringLiteral("actMainMenu")),
            window.findChild<QWidget*>(QStringLiteral("pnlButtons"))};
}

TEST_F(MainFormPlaceTest, TheWindowOpensFittedToTheScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    TTfrmZoltMain window(dataFolder());
    const QRect expected = TTfrmZoltMain::initialGeometry(area);
    EXPECT_EQ(window.size(), expected.size());
    EXPECT_EQ(window.pos(), expected.topLeft());
    EXPECT_EQ(window.minimumSize(), QSize(1000, 700).boundedTo(expected.size()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(area.contains(window.frameGeometry()));
}

TEST_F(MainFormPlaceTest, OnEveryAreaTheWholeWindowFitsWithRoomForItsFrame) {
    struct Case {
        QRect area;
        bool roomForFrame; // the area holds the minimum size and a frame
    };
    const Case cases[] = {
        {{0, 0, 1366, 768}, true},  {{0, 0, 1280, 800}, true},    {{0, 0, 1024, 768}, true},
        {{0, 27, 1366, 741}, true}, {{1920, 0, 1366, 768}, true}, {{0, 0, 1024, 600}, false},
        {{0, 0, 800, 600}, false},  {{0, 24, 960, 516}, false},
    };
    TTfrmZoltMain window(dataFolder());
    ASSERT_TRUE(
        processUntil([] { return presentation()->getMainView()->get() != PresentationManager::Splash; }));
    presentation()->getMainView()->set(PresentationManager::Training);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Case& c : cases) {
        const QRect& area = c.area;
        SCOPED_TRACE(testing::Message()
                     << area.x() << "," << area.y() << " " << area.width() << "x" << area.height());
        window.fitInto(area);
        QCoreApplication::processEvents();
        // A smaller screen lowers the minimum, so the window can be made to fit.
        const QSize minimum = window.minimumSize();
        EXPECT_EQ(minimum, QSize(1000, 700).boundedTo(TTfrmZoltMain::initialSize(area.size())));
        EXPECT_TRUE(area.contains(window.frameGeometry()));
        EXPECT_TRUE(area.contains(QRect(window.pos(), minimum)));
        // The frame's top-left is where the window was put: a title bar and
        // border drawn around it stay on the area too.
        if (c.roomForFrame) {
            EXPECT_TRUE(area.contains(QRect(window.pos(), window.size().grownBy(TITLE_BAR_AND_BORDER))));
        }
        for (const QWidget* part :
             {static_cast<const QWidget*>(window.statusBar()), menuAndButtons(window)[0]}) {
            EXPECT_TRUE(area.contains(onScreen(part))) << part->objectName().toStdString();
        }
    }
}

// The real main window with a user of two logs read from a device.
class LogWindowPlaceTest : public MainFormPlaceTest {
protected:
    void SetUp() override {
        MainFormPlaceTest::SetUp();
        window = std::make_unique<TTfrmZoltMain>(dataFolder());
        auto* apps = TSingleton<Norvak::Training::AppManager>::instance();
        (*apps->getCreateUser())("Placed", dataFolder());
        ASSERT_TRUE(
            processUntil([] { return presentation()->getMainView()->get() != PresentationManager::Splash; }));
        auto& users = *TSingleton<Norvak::Training::UserManager>::instance();
        const double day = Norvak::SwToolkit::TimeTypeToDateTime({2031, 3, 1, 8, 0, 0, 0});
        for (int i = 0; i < 2; ++i) {
            Norvak::Training::NewLogHeader header;
            header.startTime = Norvak::SwToolkit::DateTimeToTimeType(day + i);
            const auto log = users.createLog(header);
            ASSERT_TRUE(log);
            log->duration()->set(1800.0);
            ASSERT_TRUE(log->save());
            ids.push_back(log->logId()->get());
        }
        presentation()->getMainView()->set(PresentationManager::Training);
    }
    void TearDown() override {
        TSingleton<Norvak::Training::WindowManager>::instance()->closeAllWindows();
        window.reset();
        MainFormPlaceTest::TearDown();
    }

    // Opens the log as the calendar and the grid do; the window that opened.
    LogWindowBase* open(int logId) {
        const QWidgetList before = QApplication::topLevelWidgets();
        Norvak::SwToolkit::TValueEvent<Norvak::Training::LogDetailsData> asked(
            Norvak::Training::LogDetailsData{logId});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* opened = dynamic_cast<Norvak::Training::TLogDetailsForm*>(w);
                opened && !before.contains(w))
                return opened;
        return nullptr;
    }

    std::unique_ptr<TTfrmZoltMain> window;
    std::vector<int> ids;
};

TEST_F(LogWindowPlaceTest, ALogWindowOpensBesideTheViewButtonsAndBelowTheMenu) {
    const QRect area(0, 0, 1366, 768);
    window->fitInto(area);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::vector<const QWidget*> reachable = menuAndButtons(*window);
    for (const QWidget* part : reachable)
        ASSERT_TRUE(part && part->isVisible());

    std::vector<LogWindowBase*> logs;
    for (const int id : ids) {
        LogWindowBase* log = open(id);
        ASSERT_NE(log, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
        // Every frame open: the window wants more than the screen has.
        log->OnDetailsHeight(2000);
        log->fitInto(area);
        QCoreApplication::processEvents();
        logs.push_back(log);
    }
    // The next log opens to the right of the first, at the same height.
    EXPECT_EQ(logs[0]->outerRect().topLeft(), window->logWindowPlace());
    EXPECT_EQ(logs[1]->left(), logs[0]->left() + 25);
    EXPECT_EQ(logs[1]->outerRect().top(), logs[0]->outerRect().top());
    for (LogWindowBase* log : logs) {
        EXPECT_TRUE(log->windowFlags() & Qt::WindowStaysOnTopHint);
        const QRect outer = log->geometry().marginsAdded(log->frameOnScreen());
        EXPECT_TRUE(area.contains(outer));
        // As high as the room below the menu allows.
        EXPECT_EQ(outer.bottom(), area.bottom());
        for (const QWidget* part : reachable) {
            EXPECT_FALSE(outer.intersects(onScreen(part))) << part->objectName().toStdString();
        }
    }
}

} // namespace
