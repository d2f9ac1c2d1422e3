// Where the main window and the log windows it opens come to lie on the
// screen: the whole of each on the work area, and the main window's menu and
// view buttons never under a log window, which stays on top.
#include "mainwindowfixture.h"
#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "managers/windowmanager.h"
#include "platform/windowframe.h"
#include "storage/traininglog.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "ui/logs/logwindowbase.h"
#include "ui/logs/logwindowfactory.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/main/mainform.h"
#include "uitestapp.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWindow>
#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Norvak::SwToolkit::TSingleton;
using Norvak::Test::mainPresentation;
using Norvak::Test::splashHasPickedItsView;
using Norvak::Training::LogWindowBase;
using Norvak::Training::PresentationManager;
using Norvak::Training::TTfrmZoltMain;

using MainFormPlaceTest = Norvak::Test::MainWindowTest;

// A title bar and border as a window manager draws them.
constexpr QMargins TITLE_BAR_AND_BORDER{4, 30, 4, 4};

// Points and sizes as pairs, which a failed check shows as numbers.
std::pair<int, int> xy(const QPoint& point) {
    return {point.x(), point.y()};
}

std::pair<int, int> wh(const QSize& size) {
    return {size.width(), size.height()};
}

std::array<int, 4> ltrb(const QMargins& margins) {
    return {margins.left(), margins.top(), margins.right(), margins.bottom()};
}

QRect onScreen(const QWidget* widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// The main window's parts that must stay where the mouse reaches them.
std::vector<const QWidget*> menuAndButtons(const TTfrmZoltMain& window) {
    return {window.findChild<QMenuBar*>(QStringLiteral("actMainMenu")),
            window.findChild<QWidget*>(QStringLiteral("pnlButtons"))};
}

// A work area and where the window goes on it: 1100 x 900 shrunk by 50 per
// side until the side fits with 50 to spare (not below 1000 x 700, unless the
// area is smaller still: then the area less 50), centred in what the 50 for
// the frame leaves, never left of or above the area.
struct FittedPlace {
    QRect area;
    QRect window;      // the frame's top-left and the window's size
    QSize minimum;     // 1000 x 700, or less on an area that cannot hold it
    bool roomForFrame; // the area holds the minimum size and a frame
};

const FittedPlace FITTED_PLACES[] = {
    {{0, 0, 1366, 768}, {108, 9, 1100, 700}, {1000, 700}, true},
    {{0, 0, 1280, 800}, {65, 0, 1100, 750}, {1000, 700}, true},
    {{0, 0, 1024, 768}, {0, 9, 1000, 700}, {1000, 700}, true},
    {{0, 27, 1366, 741}, {108, 27, 1100, 700}, {1000, 700}, true},
    {{1920, 0, 1366, 768}, {2028, 9, 1100, 700}, {1000, 700}, true},
    {{0, 0, 1024, 600}, {0, 0, 1000, 550}, {1000, 550}, false},
    {{0, 0, 800, 600}, {0, 0, 750, 550}, {750, 550}, false},
    {{0, 24, 960, 516}, {0, 24, 910, 466}, {910, 466}, false},
    // The screen of the tests: narrower than the minimum, high enough for 750.
    {{0, 0, 800, 800}, {0, 0, 750, 750}, {750, 700}, false},
};

const FittedPlace* fittedPlaceOn(const QRect& area) {
    for (const FittedPlace& place : FITTED_PLACES)
        if (place.area == area)
            return &place;
    return nullptr;
}

TEST_F(MainFormPlaceTest, TheWindowOpensFittedToTheScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const FittedPlace* expected = fittedPlaceOn(area);
    ASSERT_NE(expected, nullptr) << "no place written down for a screen of " << area.width() << "x"
                                 << area.height();
    TTfrmZoltMain window(dataFolder());
    EXPECT_EQ(wh(window.size()), wh(expected->window.size()));
    EXPECT_EQ(xy(window.pos()), xy(expected->window.topLeft()));
    EXPECT_EQ(wh(window.minimumSize()), wh(expected->minimum));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(area.contains(window.frameGeometry()));
}

TEST_F(MainFormPlaceTest, OnEveryAreaTheWholeWindowFitsWithRoomForItsFrame) {
    TTfrmZoltMain window(dataFolder());
    ASSERT_TRUE(splashHasPickedItsView());
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const FittedPlace& c : FITTED_PLACES) {
        const QRect& area = c.area;
        SCOPED_TRACE(testing::Message()
                     << area.x() << "," << area.y() << " " << area.width() << "x" << area.height());
        window.fitInto(area);
        QCoreApplication::processEvents();
        EXPECT_EQ(xy(window.pos()), xy(c.window.topLeft()));
        EXPECT_EQ(wh(window.size()), wh(c.window.size()));
        // A smaller screen lowers the minimum, so the window can be made to fit.
        EXPECT_EQ(wh(window.minimumSize()), wh(c.minimum));
        EXPECT_TRUE(area.contains(window.frameGeometry()));
        EXPECT_TRUE(area.contains(QRect(window.pos(), window.minimumSize())));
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

// How the window system frames the program's windows: as the platform
// reports it (offscreen: two pixels all round, no title bar), or with a
// window manager's title bar and border, stated for the test.
struct FrameCase {
    const char* name;
    bool titleBar;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

// The real main window with a user of logs read from a device, framed as the
// case says.
class LogWindowPlaceTest : public MainFormPlaceTest, public ::testing::WithParamInterface<FrameCase> {
protected:
    void SetUp() override {
        MainFormPlaceTest::SetUp();
        if (GetParam().titleBar)
            Norvak::Platform::setWindowFrameSource([](const QWindow& shown) {
                return shown.frameMargins().isNull() ? QMargins() : TITLE_BAR_AND_BORDER;
            });
        window = std::make_unique<TTfrmZoltMain>(dataFolder());
        auto* apps = TSingleton<Norvak::Training::AppManager>::instance();
        (*apps->getCreateUser())("Placed", dataFolder());
        ASSERT_TRUE(splashHasPickedItsView());
        addLogs(2);
        mainPresentation()->getMainView()->set(PresentationManager::Training);
    }
    void TearDown() override {
        TSingleton<Norvak::Training::WindowManager>::instance()->closeAllWindows();
        window.reset();
        Norvak::Platform::setWindowFrameSource({});
        MainFormPlaceTest::TearDown();
    }

    // The frame the window system of the case drew around a shown window.
    QMargins frameOf(const QWidget* shown) const {
        return GetParam().titleBar ? TITLE_BAR_AND_BORDER : shown->windowHandle()->frameMargins();
    }
    // The window with that frame: what the screen shows of it.
    QRect framed(const QWidget* shown) const { return shown->geometry().marginsAdded(frameOf(shown)); }

    void addLogs(int count) {
        auto& users = *TSingleton<Norvak::Training::UserManager>::instance();
        const double day = Norvak::SwToolkit::TimeTypeToDateTime({2031, 3, 1, 8, 0, 0, 0});
        for (int i = 0; i < count; ++i) {
            Norvak::Training::NewLogHeader header;
            header.startTime = Norvak::SwToolkit::DateTimeToTimeType(day + static_cast<double>(ids.size()));
            const auto log = users.createLog(header);
            ASSERT_TRUE(log);
            log->duration()->set(1800.0);
            ASSERT_TRUE(log->save());
            ids.push_back(log->logId()->get());
        }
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

TEST_P(LogWindowPlaceTest, ALogWindowOpensBesideTheViewButtonsAndBelowTheMenu) {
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
    // The next log opens a title bar's height down and right of the first,
    // whose title stays in view and in reach of the mouse.
    EXPECT_EQ(xy(framed(logs[0]).topLeft()), xy(window->logWindowPlace()));
    const int titleBar = frameOf(logs[0]).top();
    ASSERT_GT(titleBar, 0);
    EXPECT_EQ(xy(framed(logs[1]).topLeft()), xy(framed(logs[0]).topLeft() + QPoint(titleBar, titleBar)));
    const QRect firstTitle(framed(logs[0]).topLeft(), QSize(framed(logs[0]).width(), titleBar));
    EXPECT_FALSE(framed(logs[1]).intersects(firstTitle));
    for (LogWindowBase* log : logs) {
        EXPECT_TRUE(log->windowFlags() & Qt::WindowStaysOnTopHint);
        const QRect outer = framed(log);
        EXPECT_TRUE(area.contains(outer));
        // As high as the room below the menu allows.
        EXPECT_EQ(outer.bottom(), area.bottom());
        for (const QWidget* part : reachable) {
            EXPECT_FALSE(outer.intersects(onScreen(part))) << part->objectName().toStdString();
        }
    }
}

// Builds the main window's log windows as its own factory does, kept to a
// work area the test chose, each wanting more height than the area has, as
// a window with every frame open does.
class AreaLogWindowFactory final : public Norvak::Training::ILogWindowFactory {
public:
    AreaLogWindowFactory(const TTfrmZoltMain& window, const QRect& area)
        : m_factory([&window] { return window.logWindowPlace(); }), m_area(area) {}

    std::unique_ptr<Norvak::Training::ILogWindow>
    createDetailsWindow(std::shared_ptr<Norvak::Training::TrainingLog> log) override {
        std::unique_ptr<Norvak::Training::ILogWindow> built = m_factory.createDetailsWindow(std::move(log));
        if (auto* shown = dynamic_cast<LogWindowBase*>(built.get())) {
            shown->OnDetailsHeight(2000);
            shown->fitInto(m_area);
        }
        return built;
    }
    std::unique_ptr<Norvak::Training::ILogWindow>
    createManualWindow(std::shared_ptr<Norvak::Training::TrainingLog> log, bool newLog) override {
        return m_factory.createManualWindow(std::move(log), newLog);
    }
    void runWebvoDialog(int logId) override { m_factory.runWebvoDialog(logId); }

private:
    Norvak::Training::LogWindowFactory m_factory;
    QRect m_area;
};

TEST_P(LogWindowPlaceTest, PastTheWorkAreasEdgeTheCascadeStartsOverAtTheFirstPlace) {
    addLogs(3);
    window->fitInto(QRect(0, 0, 1366, 768));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QPoint first = window->logWindowPlace();
    // The frame the window system draws around the program's windows.
    const QMargins frame = frameOf(window.get());
    const int step = frame.top();
    ASSERT_GT(step, 0);
    // Room below the first place for a window of the designed height and two
    // title bars more: three places of the cascade fit, the fourth would not.
    const int bottom = first.y() + frame.top() + LogWindowBase::DESIGN_HEIGHT + frame.bottom() + 2 * step;
    AreaLogWindowFactory factory(*window, QRect(QPoint(0, 0), QPoint(1365, bottom - 1)));
    auto* manager = TSingleton<Norvak::Training::WindowManager>::instance();
    manager->setWindowFactory(&factory);

    const QPoint expected[] = {
        first,
        first + QPoint(step, step),
        first + QPoint(2 * step, 2 * step),
        // Every place taken: back to the first, then on to the next.
        first,
        first + QPoint(step, step),
    };
    ASSERT_EQ(ids.size(), std::size(expected));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        LogWindowBase* log = open(ids[i]);
        ASSERT_NE(log, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
        QCoreApplication::processEvents();
        // Placed by the frame drawn around it.
        EXPECT_EQ(ltrb(log->frameOnScreen()), ltrb(frameOf(log)));
        EXPECT_EQ(xy(framed(log).topLeft()), xy(expected[i]));
        EXPECT_LE(framed(log).bottom(), bottom - 1);
    }
    // The windows go before the factory that built them.
    manager->setWindowFactory(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Frames, LogWindowPlaceTest,
                         ::testing::Values(FrameCase{"the platform's own frame", false},
                                           FrameCase{"a title bar 30 px high", true}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.titleBar ? "TitleBar30px" : "PlatformFrame");
                         });

} // namespace
