// The log windows on a laptop's screen under a window manager that frames
// them as openbox does: each window's frame, title bar and handle included,
// lies whole on a work area 768 pixels high, from the moment it opens,
// cascaded or not, and while its value frames are opened and closed by
// their titles. The window stays where it opened, and takes the room below
// it that its frames need.
#include "common/eventloop.h"
#include "logwindowfixture.h"
#include "managers/logwindow.h"
#include "platform/windowframe.h"
#include "storage/traininglog.h"
#include "ui/logs/logframestack.h"
#include "ui/logs/logwindowbase.h"
#include "ui/logs/logwindowfactory.h"
#include "ui/logs/tlogdetails.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/logs/tlogvalues.h"
#include "ui/logs/tmanuallogdetails.h"

#include <QLabel>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;

namespace {

// What openbox draws around a window: a border of one pixel, a title bar of
// twenty and a handle of five below (its _NET_FRAME_EXTENTS).
constexpr QMargins OPENBOX_FRAME{1, 20, 1, 5};
constexpr QRect LAPTOP_AREA(0, 0, 1366, 768);
// Where the main window puts a details window's frame on that screen: right
// of its view buttons and below its menu.
constexpr QPoint MAIN_WINDOW_PLACE(190, 54);

constexpr int LOGTYPE_DEVICE = 0;
constexpr int LOGTYPE_MANUAL = 1;

// Builds the log windows as the main window's factory does, each kept to the
// laptop's work area from the start, so the cascade judges its places by it.
class LaptopWindowFactory final : public ILogWindowFactory {
public:
    std::unique_ptr<ILogWindow> createDetailsWindow(std::shared_ptr<TrainingLog> log) override {
        return fitted(m_factory.createDetailsWindow(std::move(log)));
    }
    std::unique_ptr<ILogWindow> createManualWindow(std::shared_ptr<TrainingLog> log, bool newLog) override {
        return fitted(m_factory.createManualWindow(std::move(log), newLog));
    }
    void runWebvoDialog(int logId) override { m_factory.runWebvoDialog(logId); }

private:
    static std::unique_ptr<ILogWindow> fitted(std::unique_ptr<ILogWindow> built) {
        if (auto* window = dynamic_cast<LogWindowBase*>(built.get()))
            window->fitInto(LAPTOP_AREA);
        return built;
    }

    LogWindowFactory m_factory{[] { return MAIN_WINDOW_PLACE; }};
};

struct WindowKind {
    const char* name;
    int logType;
    // Where the first and the cascaded second window's frames open; none
    // where the window's own place decides.
    std::vector<QPoint> places;
};

void PrintTo(const WindowKind& kind, std::ostream* os) {
    *os << kind.name;
}

class LogWindowFrameTest : public Test::LogWindowTest, public ::testing::WithParamInterface<WindowKind> {
protected:
    void SetUp() override {
        LogWindowTest::SetUp();
        // The offscreen platform frames a shown window with two pixels and no title bar.
        Platform::setWindowFrameSource(
            [](const QWindow& shown) { return shown.frameMargins().isNull() ? QMargins() : OPENBOX_FRAME; });
        windows->setWindowFactory(&laptop);
    }
    void TearDown() override {
        LogWindowTest::TearDown();
        Platform::setWindowFrameSource({});
    }

    // The window with the frame the window manager drew around it.
    static QRect framed(const QWidget& window) { return window.geometry().marginsAdded(OPENBOX_FRAME); }

    static LogFrameStack* stackOf(LogWindowBase* window) {
        if (auto* details = dynamic_cast<TLogDetailsForm*>(window))
            return details->m_details;
        if (auto* manual = dynamic_cast<TfrmManualLogDetails*>(window))
            return manual->m_details;
        return nullptr;
    }

    // A click on a frame's title as a person makes it: the title wheeled
    // into view, pressed a while after the last click and held a moment.
    static void clickTitle(const LogFrameStack& stack, TLogValues* frame) {
        ASSERT_TRUE(wheelIntoView(stack, frame->lblTitle));
        Norvak::Test::processFor(std::chrono::milliseconds(80));
        QTest::mousePress(frame->lblTitle, Qt::LeftButton);
        Norvak::Test::processFor(std::chrono::milliseconds(40));
        QTest::mouseRelease(frame->lblTitle, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // The whole frame on the area, where it opened, as high as the frames
    // need or as the room below its top allows.
    static void expectWholeAt(const LogWindowBase& window, const LogFrameStack& stack, const QPoint& opened) {
        const QRect outer = framed(window);
        EXPECT_TRUE(LAPTOP_AREA.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        EXPECT_EQ(outer.topLeft(), opened);
        const int room = LAPTOP_AREA.bottom() + 1 - opened.y() - OPENBOX_FRAME.top() - OPENBOX_FRAME.bottom();
        EXPECT_EQ(window.height(), std::min(stack.totalHeight() + LogWindowBase::HEIGHT_MARGIN, room));
    }

    LaptopWindowFactory laptop;
};

TEST_P(LogWindowFrameTest, EachWindowsFrameStaysWholeOnTheWorkArea) {
    const WindowKind& kind = GetParam();
    std::vector<LogWindowBase*> opened;
    std::vector<QPoint> places;
    for (int minute : {0, 1}) {
        Log log = makeLog(minute);
        ASSERT_NE(log, nullptr);
        log->logType()->set(kind.logType);
        ASSERT_TRUE(log->save());
        LogWindowBase* window = open<LogWindowBase>(log->logId()->get());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(stackOf(window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, Norvak::Test::WAIT_LIMIT_MS));
        QCoreApplication::processEvents();
        // Placed by the frame drawn around it, once drawn.
        EXPECT_EQ(window->frameOnScreen(), OPENBOX_FRAME);
        const QPoint place = framed(*window).topLeft();
        if (!kind.places.empty()) {
            EXPECT_EQ(place, kind.places[opened.size()]);
        }
        opened.push_back(window);
        places.push_back(place);
        for (std::size_t i = 0; i < opened.size(); ++i)
            expectWholeAt(*opened[i], *stackOf(opened[i]), places[i]);
    }
    // Every frame opened by its title, and then closed, one window after the
    // other: the frames come to need more than the area's height, and less.
    for (LogWindowBase* window : opened) {
        const LogFrameStack& stack = *stackOf(window);
        for (const bool opening : {true, false}) {
            for (TLogValues* frame : shownFrames(stack)) {
                if (frame->isExpanded() == opening)
                    continue;
                SCOPED_TRACE(frame->objectName().toStdString() + (opening ? " opened" : " closed"));
                clickTitle(stack, frame);
                EXPECT_EQ(frame->isExpanded(), opening);
                for (std::size_t i = 0; i < opened.size(); ++i)
                    expectWholeAt(*opened[i], *stackOf(opened[i]), places[i]);
            }
            if (opening) {
                EXPECT_GT(stack.totalHeight() + LogWindowBase::HEIGHT_MARGIN, LAPTOP_AREA.height());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LogWindowFrameTest,
    ::testing::Values(
        // The second a title bar's height down and right of the first.
        WindowKind{"LogDetails", LOGTYPE_DEVICE, {MAIN_WINDOW_PLACE, MAIN_WINDOW_PLACE + QPoint(20, 20)}},
        // Placed by the window itself, not by the main window.
        WindowKind{"ManualLog", LOGTYPE_MANUAL, {}}),
    [](const ::testing::TestParamInfo<WindowKind>& info) { return std::string(info.param.name); });

} // namespace
