// The calendar as the main window builds it: in its panel, its chart menu
// running the window's own actions.
#include "mainwindowfixture.h"
#include "managers/eventspy.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/ttfraselection.h"
#include "ui/main/mainform.h"
#include "uitestapp.h"

#include <QAction>
#include <QMenu>
#include <memory>

namespace {

using Norvak::Test::EventSpy;
using Norvak::Training::PresentationManager;
using Norvak::Training::TimeWindow;
using Norvak::Training::TTfraSelection;
using Norvak::Training::TTfrmZoltMain;

PresentationManager* selectionPresentation() {
    return Norvak::SwToolkit::TSingleton<PresentationManager>::instance();
}

using CalendarInMainWindowTest = Norvak::Test::MainWindowTest;

TEST_F(CalendarInMainWindowTest, TheWindowShowsTheCalendarAndLendsItTwoActions) {
    EventSpy<TimeWindow> windows;
    auto window = std::make_unique<TTfrmZoltMain>(dataFolder());
    QWidget* panel = window->findChild<QWidget*>(QStringLiteral("pnlSelection"));
    ASSERT_NE(panel, nullptr);
    // Built when the calendar view first shows.
    EXPECT_EQ(panel->findChild<TTfraSelection*>(), nullptr);
    selectionPresentation()->getMainView()->set(PresentationManager::Training);
    auto* calendar = panel->findChild<TTfraSelection*>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->parentWidget(), panel);
    // Built: the history strip, made after the calendar, sets the first
    // window, and the calendar shows it from one second before its start.
    ASSERT_NE(calendar->charter(), nullptr);
    ASSERT_GE(windows.count, 1);
    auto* selection = Norvak::SwToolkit::TSingleton<Norvak::Training::SelectionManager>::instance();
    ASSERT_NE(selection, nullptr);
    const double start = Norvak::SwToolkit::TimeTypeToDateTime(selection->getStartTime()->get());
    const double end = Norvak::SwToolkit::TimeTypeToDateTime(selection->getEndTime()->get());
    EXPECT_NEAR(calendar->rangeStart(), start - 1.0 / 86400.0, 1e-9);
    EXPECT_NEAR(calendar->rangeEnd(), end, 1e-9);

    auto* menu = calendar->findChild<QMenu*>(QStringLiteral("popChart"));
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* action : menu->actions())
        names << action->objectName();
    EXPECT_TRUE(names.contains("actCreateManualLog")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("actCloseWindows")) << names.join(",").toStdString();
    EXPECT_FALSE(names.contains("mnuAddNewLog"));
    EXPECT_FALSE(names.contains("mnuCloseWindows"));
    EXPECT_LT(names.indexOf("actCreateManualLog"), names.indexOf("actCloseWindows"));

    // The window frees the calendar with its other frames.
    QPointer<TTfraSelection> watched(calendar);
    window.reset();
    EXPECT_TRUE(watched.isNull());
}

} // namespace
