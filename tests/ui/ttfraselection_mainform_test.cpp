// The calendar as the main window builds it: in its panel, its chart menu
// running the window's own actions.
#include "mainwindowfixture.h"
#include "managers/eventspy.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "platform/charttestsupport.h"
#include "platform/wincolour.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/ttfraselection.h"
#include "ui/main/mainform.h"
#include "uitestapp.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <cmath>
#include <memory>

namespace {

using Norvak::Test::EventSpy;
using Norvak::Test::mainPresentation;
using Norvak::Training::PresentationManager;
using Norvak::Training::TimeWindow;
using Norvak::Training::TTfraSelection;
using Norvak::Training::TTfrmZoltMain;

using CalendarInMainWindowTest = Norvak::Test::MainWindowTest;

TEST_F(CalendarInMainWindowTest, TheWindowShowsTheCalendarAndLendsItTwoActions) {
    EventSpy<TimeWindow> windows;
    auto window = std::make_unique<TTfrmZoltMain>(dataFolder());
    QWidget* panel = window->findChild<QWidget*>(QStringLiteral("pnlSelection"));
    ASSERT_NE(panel, nullptr);
    // Built when the calendar view first shows.
    EXPECT_EQ(panel->findChild<TTfraSelection*>(), nullptr);
    mainPresentation()->getMainView()->set(PresentationManager::Training);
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

// The small "Training Effect %" chart shows its five bars whole on their
// axis line at every size of the main window from its least up: each bar's
// fill is closed by its outline above, below and at its end inside the
// picture, and the axis stands left of the bars.
TEST_F(CalendarInMainWindowTest, TheClassChartShowsEveryBarWholeAtEverySize) {
    auto window = std::make_unique<TTfrmZoltMain>(dataFolder());
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    // The frame has no meta-object of its own: found by its name.
    auto* calendar =
        static_cast<TTfraSelection*>(window->findChild<QWidget*>(QStringLiteral("TTfraSelection")));
    ASSERT_NE(calendar, nullptr);
    Norvak::SwToolkit::TValueEvent<Norvak::Training::TECumulatorContent> content(
        Norvak::Training::TECumulatorContent{{600, 1200, 1800, 2400, 3000}});
    window->show();
    const QSize least = window->minimumSize();
    for (const QSize size : {least, QSize(1100, 700), QSize(1366, 768), QSize(1600, 1000)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size.expandedTo(least));
        QCoreApplication::processEvents();
        Norvak::Platform::TChart& cum = calendar->cumulatorChart();
        // The chart stands whole inside the calendar.
        EXPECT_TRUE(calendar->rect().contains(cum.geometry()));
        cum.layoutNow();
        const QImage image = cum.grab().toImage();
        const Norvak::Platform::TBarSeries& bars = calendar->cumulatorSeries();
        ASSERT_EQ(bars.count(), 5);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const Norvak::Platform::TChartPoint& p = bars.point(i);
            const QPoint mid(static_cast<int>(std::lround(cum.bottomAxis().valueToPixel(p.x / 2))),
                             static_cast<int>(std::lround(cum.leftAxis().valueToPixel(p.y))));
            ASSERT_TRUE(image.rect().contains(mid));
            EXPECT_EQ(image.pixelColor(mid), Norvak::Platform::fromWinColour(
                                                 TTfraSelection::CLASS_COLOURS[static_cast<std::size_t>(i)]));
            // Closed by its outline on every side, smoothed at the bar's end.
            const QColor fill = image.pixelColor(mid);
            for (const QPoint step : {QPoint(0, -1), QPoint(0, 1), QPoint(1, 0), QPoint(-1, 0)}) {
                const QColor end = Norvak::Test::runEnd(image, mid, step);
                EXPECT_TRUE(end.isValid() && end.lightness() < fill.lightness() - 20)
                    << "towards " << step.x() << "," << step.y() << ": " << end.name().toStdString();
            }
        }
        // The axis line the bars stand on reaches past the first and the last bar.
        const int axis = cum.plotRect().left();
        const int low = static_cast<int>(std::lround(cum.leftAxis().valueToPixel(0.5)));
        const int high = static_cast<int>(std::lround(cum.leftAxis().valueToPixel(5.5)));
        ASSERT_TRUE(image.rect().contains(axis, low + 1) && image.rect().contains(axis, high - 1));
        EXPECT_EQ(image.pixelColor(axis, low + 1), QColor(Qt::black)) << "no axis below the bars";
        EXPECT_EQ(image.pixelColor(axis, high - 1), QColor(Qt::black)) << "no axis above the bars";
    }
}

} // namespace
