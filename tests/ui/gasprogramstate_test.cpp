/*
 * Checks GASProgramState, the controller that ties the actions and panels of a main window to the
 * current view and turns device codes and download progress into the device-state value. A test
 * sets a model of the presentation or selection manager, or publishes by building a TValueEvent,
 * and then reads the models, the widgets of a TestWindow and the events caught by EventSpy
 * objects. A spy records from its construction on, so it has to stand before the step it watches.
 * Models and publishers belong to the process, so the fixture resets the shared models around each
 * test and sets the clock to 20 May 2007. Delays, messages and print requests finish in the event
 * loop, which processUntil and processFor run.
 */
#include "managers/appmanager.h"
#include "managers/deviceevents.h"
#include "managers/eventspy.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/viewevents.h"
#include "platform/report/report.h"
#include "storage/applicationdata.h"
#include "toolkit/clock.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/main/gasprogramstate.h"

#include "common/cupsprinters.h"
#include "common/eventloop.h"
#include "common/localclock.h"
#include "common/pdfprinters.h"
#include "common/tempfolder.h"
#include "fakepresenter.h"
#include "sim/webvoserver.h"
#include "ui/reports/ttfraprintreport.h"
#include "uitestapp.h"

#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using namespace std::chrono_literals;
using Norvak::Test::EventSpy;
using Norvak::Test::processFor;
using Norvak::Test::processUntil;
using SwToolkit::time_type;
using SwToolkit::TSingleton;
using SwToolkit::TValueEvent;
using MainVStat = PresentationManager::MainVStat;
using Test::at;
using Test::LocalClock;

PresentationManager* presentation() {
    return TSingleton<PresentationManager>::instance();
}

SelectionManager* selection() {
    return TSingleton<SelectionManager>::instance();
}

int deviceState() {
    return presentation()->getDeviceState()->selected();
}

void setProgramDeviceState(int value) {
    presentation()->getDeviceState()->select(value);
}

void setView(int view) {
    presentation()->getMainView()->set(static_cast<MainVStat>(view));
}

int mainView() {
    return presentation()->getMainView()->get();
}

// Takes a plain number so that the tables can list codes by value. The observers have run when
// this returns.
void publishCode(int code) {
    TValueEvent<DeviceStateChange> e(DeviceStateChange{static_cast<DeviceStateCode>(code)});
}

// The counts 1 of 3 are fixed, since the tests that call this look at the effect of the state
// alone.
void publishProgress(int state) {
    DeviceProgress progress{static_cast<DownloadState>(state), 1, 3, false};
    TValueEvent<DeviceProgress&> e(progress);
}

// The object names by which the controller finds its actions, so the spelling is part of the
// contract.
const char* const ACTIONS[] = {
    "actSettings", "actReports", "actTraining",        "actZoom",       "actGrid",  "actConnection",
    "actSplash",   "actAbout",   "actCreateManualLog", "actRecycleBin", "actPrint", "actMonitoring"};

// The panels of which at most one shows.
const char* const VIEW_PANELS[] = {"pnlMain",   "pnlGrid",    "pnlSettings", "pnlReport", "pnlConnect",
                                   "pnlSplash", "pnlWelcome", "pnlAbout",    "pnlPrint",  "pnlMonitoring"};

// The actions, menu bar and panels of a main window around one controller.
class TestWindow {
public:
    // The actions and the menu bar must exist before the controller is built, because it looks
    // them up by object name under the owner. The panels are handed over afterwards through
    // panels().
    explicit TestWindow(GASProgramState::MainViewModel* mainView) : owner(std::make_unique<QWidget>()) {
        for (const char* name : ACTIONS) {
            auto* action = new QAction(QString::fromLatin1(name), owner.get());
            action->setObjectName(QString::fromLatin1(name));
        }
        auto* menu = new QMenuBar(owner.get());
        menu->setObjectName(QStringLiteral("actMainMenuBar"));
        state = std::make_unique<GASProgramState>(owner.get(), mainView);
        // A reference into the controller: each assignment below reaches it directly. The panels
        // take their proper state with the next change of view.
        GASProgramState::Panels& p = state->panels();
        p.pnlMain = panel("pnlMain");
        p.pnlGrid = panel("pnlGrid");
        p.pnlSettings = panel("pnlSettings");
        p.pnlReport = panel("pnlReport");
        p.pnlConnect = panel("pnlConnect");
        p.pnlSplash = panel("pnlSplash");
        p.pnlWelcome = panel("pnlWelcome");
        p.pnlAbout = panel("pnlAbout");
        p.pnlPreviewReport = panel("pnlPreviewReport");
        p.pnlPrint = panel("pnlPrint");
        p.pnlButtons = panel("pnlButtons");
        p.pnlTopMargin = panel("pnlTopMargin");
        p.pnlMonitoring = panel("pnlMonitoring");
    }
    // The controller goes first, while the widgets and actions it works on still exist.
    ~TestWindow() {
        state.reset();
        owner.reset();
    }

    QAction* action(const char* name) const { return owner->findChild<QAction*>(QString::fromLatin1(name)); }
    QWidget* widget(const char* name) const { return owner->findChild<QWidget*>(QString::fromLatin1(name)); }
    // Uses isHidden because the owner is normally not shown, and isVisible is false for a child of
    // a window that is not on screen.
    bool shows(const char* name) const { return !widget(name)->isHidden(); }
    QMenuBar* menuBar() const { return owner->findChild<QMenuBar*>(); }

    std::unique_ptr<QWidget> owner;
    std::unique_ptr<GASProgramState> state;

private:
    // The owner widget is the parent and deletes the panel, so the plain pointer needs no other
    // owner.
    QWidget* panel(const char* name) {
        auto* w = new QWidget(owner.get());
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
};

// Every value the device-state model took, in order.
struct DeviceStateRecorder {
    // The model is given the address of the proxy, so the recorder must stay where it was built
    // until its destructor detaches it.
    DeviceStateRecorder() : proxy(this, &DeviceStateRecorder::onChange) {
        presentation()->getDeviceState()->attach(&proxy);
    }
    ~DeviceStateRecorder() { presentation()->getDeviceState()->detach(&proxy); }
    void onChange(const ModelToolkit::ISelectionModel::Event& e) { values.push_back(e.source->selected()); }

    std::vector<int> values;
    SwToolkit::TMemberObserverProxy<DeviceStateRecorder, const ModelToolkit::ISelectionModel::Event&> proxy;
};

class ProgramStateTest : public Test::UiTest {
protected:
    // The folder is kept until the whole suite is over, because the application manager built on
    // it lives longer than the test that made it.
    static void TearDownTestSuite() { s_users.reset(); }

    void SetUp() override {
        // The clock and the models are set before the controller exists, so the resets do not run
        // through it. The time of day is an odd one on purpose to the window tests, whose limits
        // must come out at whole days.
        clock.set(at(2007, 5, 20, 14, 35, 12));
        SwToolkit::setClock(&clock);
        resetModels();
        selection()->setWindow(at(2007, 5, 1), at(2007, 5, 31, 23, 59, 59));
        window = std::make_unique<TestWindow>(presentation()->getMainView());
        // Short delays keep the tests quick. Tests that must see a delay pass wait 400 ms, four
        // times as long.
        window->state->setNoReceiverDelay(100ms);
        window->state->setErrorDelay(100ms);
    }
    void TearDown() override {
        // The controller is destroyed first, so the resets below cause no reaction in it. The
        // clock is a member of the fixture, so the toolkit must let go of its address before the
        // fixture ends.
        window.reset();
        resetModels();
        SwToolkit::setClock(nullptr);
    }

    static void resetModels() {
        setView(PresentationManager::Training);
        setProgramDeviceState(0);
        presentation()->getTestLogFilter()->set(false);
        presentation()->getButtonPanelVisible()->set(true);
    }

    void expectWindow(const time_type& start, const time_type& end) const {
        EXPECT_EQ(selection()->getStartTime()->get(), start);
        EXPECT_EQ(selection()->getEndTime()->get(), end);
    }

    LocalClock clock;
    std::unique_ptr<TestWindow> window;
    // The data folder of the application manager, once a test built it.
    static std::unique_ptr<QTemporaryDir> s_users;
};

std::unique_ptr<QTemporaryDir> ProgramStateTest::s_users;

TEST_F(ProgramStateTest, ActionsAreBoundByNameAndStartEnabledAsDesigned) {
    struct Row {
        const char* action;
        bool enabled;
        int view; // -1: triggering changes nothing
    };
    const Row rows[] = {
        {"actSettings", false, 2},   {"actReports", false, 4}, {"actTraining", false, 0},
        {"actZoom", false, -1},      {"actGrid", false, 5},    {"actConnection", true, 3},
        {"actSplash", true, 7},      {"actAbout", true, 8},    {"actCreateManualLog", false, -1},
        {"actRecycleBin", false, 9}, {"actPrint", false, 11},  {"actMonitoring", false, 12},
    };
    // The starting states are read in a loop of their own, because the triggers below change views
    // and with them which actions are enabled.
    for (const Row& row : rows)
        EXPECT_EQ(window->action(row.action)->isEnabled(), row.enabled) << row.action;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        QAction* action = window->action(row.action);
        // Starts from NoPanel, a view that none of the actions leads to, so that an action that
        // changes nothing can be told from one that does.
        setView(PresentationManager::NoPanel);
        // Triggered directly: the view change may have disabled it meanwhile.
        action->setEnabled(true);
        action->trigger();
        EXPECT_EQ(mainView(), row.view < 0 ? int{PresentationManager::NoPanel} : row.view);
    }
}

struct ViewRow {
    int view;
    const char* panel;    // the one view panel shown, or null
    const char* disabled; // the one view action disabled, or null
    bool menu;
};

// Views 0 and 1 behave alike, and views 5 and 9 share the grid panel but disable different
// actions. View 10 shows no panel yet keeps the menu.
const ViewRow VIEW_ROWS[] = {
    {0, "pnlMain", "actTraining", true},
    {1, "pnlMain", "actTraining", true},
    {2, "pnlSettings", "actSettings", true},
    {3, "pnlConnect", "actConnection", true},
    {4, "pnlReport", "actReports", true},
    {5, "pnlGrid", "actGrid", true},
    {6, "pnlWelcome", nullptr, false},
    {7, "pnlSplash", nullptr, false},
    {8, "pnlAbout", "actAbout", true},
    {9, "pnlGrid", "actRecycleBin", true},
    {10, nullptr, nullptr, true},
    {11, "pnlPrint", nullptr, true},
    {12, "pnlMonitoring", "actMonitoring", false},
};

// Leaves out actPrint, actSplash, actZoom and actCreateManualLog, which do not follow the rule of
// one disabled action per view and are checked singly in the test.
const char* const VIEW_ACTIONS[] = {"actTraining", "actSettings", "actConnection", "actReports",
                                    "actGrid",     "actAbout",    "actRecycleBin", "actMonitoring"};

TEST_F(ProgramStateTest, EachViewShowsItsPanelDisablesItsActionAndSetsTheMenu) {
    for (const ViewRow& row : VIEW_ROWS) {
        SCOPED_TRACE(testing::Message() << "view " << row.view);
        // Set before the spies are built, so that its own events are not counted. The view change
        // has to put the filter back to false.
        presentation()->getTestLogFilter()->set(true);
        EventSpy<int> linkChoice;
        EventSpy<SetRecycleMode> recycleMode;
        EventSpy<RefreshReport> refreshReport;
        EventSpy<PrintPreviewReport> preview;

        // The first row sets the view that the fixture has already set, and the full switch with
        // its events is expected all the same.
        setView(row.view);

        const bool training = row.view <= 1;
        for (const char* panel : VIEW_PANELS)
            EXPECT_EQ(window->shows(panel), row.panel && std::string(panel) == row.panel) << panel;
        for (const char* action : VIEW_ACTIONS)
            EXPECT_EQ(window->action(action)->isEnabled(),
                      !row.disabled || std::string(action) != row.disabled)
                << action;
        EXPECT_EQ(window->action("actPrint")->isEnabled(), training);
        EXPECT_TRUE(window->action("actSplash")->isEnabled());
        EXPECT_FALSE(window->action("actZoom")->isVisible());
        EXPECT_EQ(window->action("actCreateManualLog")->isVisible(), training);

        EXPECT_EQ(!window->menuBar()->isHidden(), row.menu);
        EXPECT_EQ(window->shows("pnlButtons"), row.menu);
        // The top margin takes the place of the menu, so exactly one of the two shows.
        EXPECT_EQ(window->shows("pnlTopMargin"), !row.menu);

        // One event per change: 1 for the monitoring view and 0 for any other.
        EXPECT_EQ(linkChoice.values, std::vector<int>{row.view == 12 ? 1 : 0});
        std::vector<bool> modes;
        for (const SetRecycleMode& m : recycleMode.values)
            modes.push_back(m.recycle);
        // Views 5 and 9 use the same panel, so the event tells the grid whether it lists recycled
        // logs. Other views send nothing.
        EXPECT_EQ(modes, row.view == 5   ? std::vector<bool>{false}
                         : row.view == 9 ? std::vector<bool>{true}
                                         : std::vector<bool>{});
        EXPECT_EQ(refreshReport.count, row.view == 4 ? 1 : 0);
        // Each change of view publishes one preview event without a report, which closes a preview
        // left open.
        ASSERT_EQ(preview.count, 1);
        EXPECT_EQ(preview.values[0].report, nullptr);
        EXPECT_FALSE(presentation()->getTestLogFilter()->get());
    }
}

TEST_F(ProgramStateTest, ReportsAreRefreshedBeforeTheirPanelShows) {
    setView(PresentationManager::Training);
    // Starts as true, so the check below fails as well if the callback never ran.
    bool shownAtRefresh = true;
    EventSpy<RefreshReport> refresh(
        [&](const RefreshReport&) { shownAtRefresh = window->shows("pnlReport"); });
    setView(PresentationManager::Reports);
    ASSERT_EQ(refresh.count, 1);
    EXPECT_FALSE(shownAtRefresh);
    EXPECT_TRUE(window->shows("pnlReport"));
}

TEST_F(ProgramStateTest, ButtonPanelComesBackOnlyWhenItsModelSaysSo) {
    for (const bool buttons : {false, true}) {
        SCOPED_TRACE(buttons);
        // The model holds whether the buttons are wanted. The views 6, 7 and 12 hide the panel in
        // either case, and on the way back the model decides, while the menu bar returns
        // regardless.
        presentation()->getButtonPanelVisible()->set(buttons);
        for (const int hidden : {6, 7, 12}) {
            setView(hidden);
            EXPECT_FALSE(window->shows("pnlButtons"));
            EXPECT_TRUE(window->menuBar()->isHidden());
            setView(PresentationManager::Training);
            EXPECT_EQ(window->shows("pnlButtons"), buttons);
            EXPECT_FALSE(window->menuBar()->isHidden());
            EXPECT_FALSE(window->shows("pnlTopMargin"));
        }
    }
}

TEST_F(ProgramStateTest, ValuesOutsideTheViewsShowTheTrainingCalendar) {
    // A model of its own lets any number reach the second window without touching the shared view.
    // It is declared first, so it outlives the window that observes it.
    ModelToolkit::TValueModel<MainVStat> unchecked(PresentationManager::Settings);
    TestWindow other(&unchecked);
    for (const int value : {-1, 13, 100}) {
        SCOPED_TRACE(value);
        // Going back to Settings first makes a value that had no effect visible: its panel would
        // still show.
        unchecked.set(PresentationManager::Settings);
        unchecked.set(static_cast<MainVStat>(value));
        EXPECT_TRUE(other.shows("pnlMain"));
        EXPECT_FALSE(other.shows("pnlSettings"));
        EXPECT_FALSE(other.action("actTraining")->isEnabled());
        EXPECT_TRUE(other.action("actPrint")->isEnabled());
    }
}

TEST_F(ProgramStateTest, WithoutPanelsOnlyActionsAndMenuChange) {
    TestWindow bare(presentation()->getMainView());
    // Takes the panels away from the controller. The widgets remain under the owner, but a view
    // change can no longer reach them, and the actions must still follow.
    bare.state->panels() = GASProgramState::Panels{};
    EventSpy<PrintPreviewReport> preview;
    setView(PresentationManager::Monitoring);
    EXPECT_FALSE(bare.action("actMonitoring")->isEnabled());
    EXPECT_TRUE(bare.menuBar()->isHidden());
    // Only the fixture's window has a preview panel.
    EXPECT_EQ(preview.count, 1);
}

// The grid shows from the first day of the previous month to the end of today.
TEST_F(ProgramStateTest, GridWindowAndTheCalendarWindowComingBack) {
    struct Row {
        const char* name;
        time_type now;
        // Views set one after the other, starting from the training view.
        std::vector<int> views; // after the calendar
        time_type start;        // of the calendar at the end
        time_type end;
    };
    const time_type calendarStart = at(2007, 5, 1);
    const time_type calendarEnd = at(2007, 5, 31, 23, 59, 59);
    // Going from the grid straight to training brings the calendar's window back; with the reports
    // in between, the grid's window stays. On 20 May that is 1 April to the end of 20 May. The
    // month before January is December of the year before, and 31 March leads to 1 February
    // although February has no 31st.
    const Row rows[] = {
        {"training, grid, training", at(2007, 5, 20, 14, 35, 12), {5, 0}, calendarStart, calendarEnd},
        {"training, grid, reports, training",
         at(2007, 5, 20, 14, 35, 12),
         {5, 4, 0},
         at(2007, 4, 1),
         at(2007, 5, 20, 23, 59, 59)},
        {"in January", at(2008, 1, 15, 8), {5, 4, 0}, at(2007, 12, 1), at(2008, 1, 15, 23, 59, 59)},
        {"at the year's first second",
         at(2008, 1, 1),
         {5, 4, 0},
         at(2007, 12, 1),
         at(2008, 1, 1, 23, 59, 59)},
        {"in March of a leap year",
         at(2008, 3, 31, 23, 59, 59),
         {5, 4, 0},
         at(2008, 2, 1),
         at(2008, 3, 31, 23, 59, 59)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clock.set(row.now);
        setView(PresentationManager::Training);
        // Set after the change to training, so that this is the window found when the grid is
        // entered, whatever the last row left.
        selection()->setWindow(calendarStart, calendarEnd);
        TimeWindow gridWindow{};
        for (const int view : row.views) {
            SCOPED_TRACE(view);
            const time_type startBefore = selection()->getStartTime()->get();
            const time_type endBefore = selection()->getEndTime()->get();
            EventSpy<TimeWindow> windows;
            setView(view);
            if (view == PresentationManager::Grid) {
                // One publication: the views never see the new start with the old end.
                ASSERT_EQ(windows.count, 1);
                gridWindow = windows.values[0];
                EXPECT_EQ(gridWindow.end, at(row.now.year, row.now.month, row.now.day, 23, 59, 59));
                EXPECT_EQ(gridWindow.start.day, 1);
                // None of the three can be negative, so a sum of 0 means midnight.
                EXPECT_EQ(gridWindow.start.hour + gridWindow.start.minute + gridWindow.start.second, 0);
            } else if (view == PresentationManager::Training) {
                // Coming back publishes a window only if it differs from the one in force, as
                // after the reports, where the grid's window is kept.
                const bool moves = startBefore != row.start || endBefore != row.end;
                EXPECT_EQ(windows.count, moves ? 1 : 0);
            } else {
                EXPECT_EQ(windows.count, 0);
            }
        }
        expectWindow(row.start, row.end);
        // A row that does not end with the calendar's window must end with the one the grid
        // published.
        if (row.start != calendarStart) {
            EXPECT_EQ(gridWindow.start, row.start);
        }
    }
}

TEST_F(ProgramStateTest, CalendarWindowUnchangedIsNotPublishedAgain) {
    // Leaves the calendar for a view that does not move the window, so the return has nothing to
    // restore.
    setView(PresentationManager::Splash);
    EventSpy<TimeWindow> windows;
    setView(PresentationManager::Training);
    EXPECT_EQ(windows.count, 0);
    expectWindow(at(2007, 5, 1), at(2007, 5, 31, 23, 59, 59));
}

TEST_F(ProgramStateTest, ChangeOfUserShowsTheLastTwoWeeksWithAllLogs) {
    // With the filter on, the change of user has to switch it off, and that causes the one
    // RefreshLogViews expected below.
    presentation()->getTestLogFilter()->set(true);
    EventSpy<TimeWindow> windows;
    EventSpy<RefreshLogViews> refresh;
    { TValueEvent<ChangeUser> changed(ChangeUser{"Ben"}); }
    EXPECT_FALSE(presentation()->getTestLogFilter()->get());
    EXPECT_EQ(refresh.count, 1);
    // Fourteen days back from 20 May is 6 May, and the end is the first second of tomorrow, 21
    // May.
    expectWindow(at(2007, 5, 6), at(2007, 5, 21));
    ASSERT_FALSE(windows.values.empty());
    EXPECT_EQ(windows.values.back().start, at(2007, 5, 6));
    EXPECT_EQ(windows.values.back().end, at(2007, 5, 21));
    // One for the window; the refresh of the filter republishes the old one before.
    EXPECT_EQ(windows.count, 2);

    // One second before midnight still counts as 3 January: the window starts on 20 December,
    // across the turn of the year, and ends on 4 January.
    clock.set(at(2008, 1, 3, 23, 59, 59));
    { TValueEvent<ChangeUser> changed(ChangeUser{"Ben"}); }
    expectWindow(at(2007, 12, 20), at(2008, 1, 4));
}

TEST_F(ProgramStateTest, RefreshOfTheLogViewsClearsThemThenRepublishesTheWindow) {
    // Both spies write into one list, since their separate counts could not show which event came
    // first. Views that skip logs they already hold would take nothing from a window republished
    // before the clearing.
    std::vector<std::string> order;
    EventSpy<ClearLogViews> clear([&](const ClearLogViews&) { order.push_back("clear"); });
    EventSpy<RefreshTimeWindow> refresh([&](const RefreshTimeWindow&) { order.push_back("refresh"); });
    { TValueEvent<RefreshLogViews> e(RefreshLogViews{}); }
    EXPECT_EQ(order, (std::vector<std::string>{"clear", "refresh"}));
}

TEST_F(ProgramStateTest, TestLogFilterChangeRefreshesTheLogViews) {
    EventSpy<RefreshLogViews> refresh;
    presentation()->getTestLogFilter()->set(true);
    EXPECT_EQ(refresh.count, 1);
    // Switching the filter off changes the logs to be shown just as switching it on does, so it
    // needs a refresh too.
    presentation()->getTestLogFilter()->set(false);
    EXPECT_EQ(refresh.count, 2);
}

// Printers for the print requests of a test: PDF files in a temporary folder.
struct InstalledPrinters {
    // Puts its printers in place of the printer service of the process and keeps the one found
    // there for the destructor.
    explicit InstalledPrinters(QStringList names)
        : printers(std::make_shared<Test::PdfPrinters>(folder.path().toStdString(), std::move(names))),
          previous(Platform::setPrinterService(printers)) {}
    ~InstalledPrinters() { Platform::setPrinterService(previous); }
    // The order of the members matters: the printers need the path of the folder, and the exchange
    // of the service needs the printers.
    QTemporaryDir folder;
    std::shared_ptr<Test::PdfPrinters> printers;
    std::shared_ptr<Platform::IPrinterService> previous;
};

TEST_F(ProgramStateTest, PrintPreviewRequestClosesAnyPreviewAndKeepsTheView) {
    // A printer has to be there, since a request without one ends in a message and sends no
    // preview event.
    InstalledPrinters printers({"pdf"});
    setView(PresentationManager::Grid);
    EventSpy<PrintPreviewReport> preview;
    ShowPrintPreview request;
    request.kind = ShowPrintPreview::Kind::LogDetails;
    request.logIds = {3};
    { TValueEvent<ShowPrintPreview> e(request); }
    // The request is answered from the event loop and not inside the publishing, so the test has
    // to wait for it.
    ASSERT_TRUE(Norvak::Test::processUntil([&preview] { return preview.count > 0; }));
    ASSERT_EQ(preview.count, 1);
    EXPECT_EQ(preview.values[0].report, nullptr);
    EXPECT_EQ(mainView(), PresentationManager::Grid);
}

TEST_F(ProgramStateTest, WithoutAPrinterAPrintRequestOnlyTellsSo) {
    // An empty list of names stands for a system with no printer. The preview event stays away
    // altogether, in contrast to a request that merely finds no report.
    InstalledPrinters none({});
    Norvak::Test::FakePresenter popups;
    EventSpy<PrintPreviewReport> preview;
    ShowPrintPreview request;
    request.kind = ShowPrintPreview::Kind::AnalysisGrid;
    request.rows = {{"a"}};
    { TValueEvent<ShowPrintPreview> e(request); }
    ASSERT_TRUE(Norvak::Test::processUntil([&popups] { return !popups.shown.empty(); }));
    EXPECT_EQ(popups.shown, (std::vector<std::string>{"No default printer detected!"}));
    EXPECT_EQ(preview.count, 0);
    EXPECT_EQ(window->owner->findChild<QWidget*>(QStringLiteral("TTfraPrintReport")), nullptr);
}

// A printing system that does not answer holds up neither the window nor
// the request for long: the request tells so, and no preview opens. Once it
// answers again, the same request opens the preview.
TEST_F(ProgramStateTest, APrintRequestToAPrintingSystemThatDoesNotAnswerTellsSo) {
    Norvak::Test::CupsScheduler* cups = Norvak::Test::CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    Norvak::Test::FakePresenter popups;
    EventSpy<PrintPreviewReport> preview;
    ShowPrintPreview request;
    request.kind = ShowPrintPreview::Kind::AnalysisGrid;
    request.rows = {std::vector<std::string>(14, "x")};
    {
        // The short wait applies to this block. At its end the scheduler runs again and the normal
        // wait returns, which the second request below relies on.
        const Norvak::Test::ScopedPrinterAnswerWait wait(std::chrono::milliseconds(300));
        const Norvak::Test::ScopedFrozenScheduler frozen(*cups);
        const Norvak::Test::LoopTurns turns;
        { TValueEvent<ShowPrintPreview> e(request); }
        // Counted after the publishing, so that only turns of the loop during the wait are
        // compared.
        const int published = turns.count();
        ASSERT_TRUE(Norvak::Test::processUntil([&popups] { return !popups.shown.empty(); }));
        EXPECT_GE(turns.count() - published, 5) << "the window's loop stood still while the request waited";
        // A message that came after the scheduler had resumed would not show that the wait ends by
        // itself.
        EXPECT_FALSE(frozen.resumedEarly()) << "told only once the scheduler answered again";
    }
    EXPECT_EQ(popups.shown,
              (std::vector<std::string>{"The printing system does not answer. Try again later."}));
    EXPECT_EQ(preview.count, 0);
    EXPECT_EQ(window->owner->findChild<QWidget*>(QStringLiteral("TTfraPrintReport")), nullptr);

    { TValueEvent<ShowPrintPreview> e(request); }
    ASSERT_TRUE(Norvak::Test::processUntil([&preview] { return preview.count > 0; }));
    EXPECT_NE(preview.values[0].report, nullptr);
    // Still the one message from the first request: the second succeeded without another.
    EXPECT_EQ(popups.shown.size(), 1u);
}

// A print request is told by what the printing system says: no printer
// only where it lists none; where a print server answers with an error or
// with a web page, the printing system cannot be used, and the error log
// says why.
TEST_F(ProgramStateTest, APrintRequestIsToldByWhatThePrintingSystemSays) {
    using Norvak::Test::CupsScheduler;
    CupsScheduler* cups = CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    const Norvak::Test::TempFolder logs;
    ShowPrintPreview request;
    request.kind = ShowPrintPreview::Kind::AnalysisGrid;
    request.rows = {std::vector<std::string>(14, "x")};
    // Publishes the request and returns the messages it led to. It goes on for 50 ms after the
    // first one, so that a second message would be caught as well, and each call has a presenter
    // of its own.
    const auto told = [&request] {
        Norvak::Test::FakePresenter popups;
        { TValueEvent<ShowPrintPreview> e(request); }
        EXPECT_TRUE(Norvak::Test::processUntil([&popups] { return !popups.shown.empty(); }));
        Norvak::Test::processFor(std::chrono::milliseconds(50));
        return popups.shown;
    };
    EventSpy<PrintPreviewReport> preview;
    {
        // Declared before the removed queues, so it is destroyed after them: the queues come back
        // first, and then the default printer can be set again.
        const Norvak::Test::ScopedDefaultPrinter keepsItsDefault(*cups, CupsScheduler::OFFICE_A4);
        std::vector<std::unique_ptr<Norvak::Test::ScopedRemovedQueue>> removed;
        for (const char* queue : CupsScheduler::QUEUES) {
            // Held until the end of the block, so that the queues stay away together while the
            // request runs.
            removed.push_back(std::make_unique<Norvak::Test::ScopedRemovedQueue>(*cups, queue));
            ASSERT_TRUE(removed.back()->remove()) << queue;
        }
        EXPECT_EQ(told(), (std::vector<std::string>{"No default printer detected!"}));
    }
    // A web server where the print server should be: it answers with an
    // error, or with its welcome page.
    const QByteArray page = "<!DOCTYPE html>\n<html><body><h1>It works!</h1></body></html>\n";
    // Complete raw replies. The length of the page is computed, so the header stays right if the
    // page is changed. The logged texts are searched for as parts of the error log.
    const struct {
        const char* name;
        QByteArray answer;
        const char* logged;
    } servers[] = {
        {"an error", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
         "Print: the printing system answered with an error: Not Found (HTTP 404"},
        {"a web page",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(page.size()) +
             "\r\n\r\n" + page,
         "Print: the printing system answered with something that is not a printer list (HTTP 200 OK, "
         "Content-Type text/html)"},
    };
    for (const auto& c : servers) {
        SCOPED_TRACE(c.name);
        Norvak::Sim::WebvoServer server;
        ASSERT_TRUE(server.listen());
        server.setRawReply(c.answer);
        server.setHoldOpen(true);
        // Needs the port, so the server has to listen first. Being declared later, the redirection
        // ends before the server does.
        const Norvak::Test::ScopedPrintServer elsewhere("127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(told(),
                  (std::vector<std::string>{"The printing system cannot be used. The cause is written "
                                            "in the program's error log."}));
        // The user reads the same message in both cases, so the cause can be told apart in the log
        // alone.
        EXPECT_NE(logs.errorLog().find(c.logged), std::string::npos) << logs.errorLog();
    }
    EXPECT_EQ(preview.count, 0);
    EXPECT_EQ(window->owner->findChild<QWidget*>(QStringLiteral("TTfraPrintReport")), nullptr);
}

TEST_F(ProgramStateTest, AGridPrintRequestShowsTheGridFormInThePreviewPanel) {
    InstalledPrinters printers({"pdf"});
    setView(PresentationManager::Grid);
    // Hidden beforehand, so that the check below shows that the request itself opened the panel.
    window->widget("pnlPreviewReport")->hide();
    EventSpy<PrintPreviewReport> preview;
    ShowPrintPreview request;
    request.kind = ShowPrintPreview::Kind::AnalysisGrid;
    request.title = "Log Analyze";
    // Rows of fourteen cells, which together fill a single page.
    request.rows = {std::vector<std::string>(14, "x"), std::vector<std::string>(14, "y")};
    { TValueEvent<ShowPrintPreview> e(request); }
    ASSERT_TRUE(Norvak::Test::processUntil([&preview] { return preview.count > 0; }));
    ASSERT_EQ(preview.count, 1);
    ASSERT_NE(preview.values[0].report, nullptr);
    EXPECT_EQ(preview.values[0].report->jobTitle(), "Log Analyze");
    EXPECT_TRUE(window->shows("pnlPreviewReport"));
    EXPECT_EQ(mainView(), PresentationManager::Grid);
    auto* frame = dynamic_cast<TTfraPrintReport*>(
        window->owner->findChild<QWidget*>(QStringLiteral("TTfraPrintReport")));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), window->widget("pnlPreviewReport"));
    // The form in the panel and the published event must speak of the same report.
    EXPECT_EQ(frame->report(), preview.values[0].report);
    // The report is published before its pages are ready, so the page count is read once the form
    // has stopped waiting.
    ASSERT_TRUE(Norvak::Test::processUntil([frame] { return !frame->waiting(); }));
    EXPECT_EQ(frame->pageCount(), 1);

    // Later requests reuse the same form and preview; kinds without a form
    // find no report.
    { TValueEvent<ShowPrintPreview> e(request); }
    ASSERT_TRUE(Norvak::Test::processUntil([&preview] { return preview.count == 2; }));
    // The request carries no series here, so no report is found and the event comes with a null
    // one.
    request.kind = ShowPrintPreview::Kind::PeriodReport;
    { TValueEvent<ShowPrintPreview> e(request); }
    ASSERT_TRUE(Norvak::Test::processUntil([&preview] { return preview.count == 3; }));
    ASSERT_EQ(preview.count, 3);
    EXPECT_EQ(preview.values[1].report, preview.values[0].report);
    EXPECT_EQ(preview.values[2].report, nullptr);
    // Three requests have passed, and there is still one form: it is reused and not piled up in
    // the panel.
    EXPECT_EQ(window->owner->findChildren<QWidget*>(QStringLiteral("TTfraPrintReport")).size(), 1);
}

TEST_F(ProgramStateTest, AReportPrintRequestShowsTheReportFormWithItsTexts) {
    InstalledPrinters printers({"pdf"});
    setView(PresentationManager::Reports);
    window->widget("pnlPreviewReport")->hide();
    EventSpy<PrintPreviewReport> preview;
    ShowPrintPreview request;
    request.kind = ShowPrintPreview::Kind::PeriodReport;
    request.title = "Monthly report for March 2007";
    request.texts = {{0, "3"}, {7, "km"}};
    // A period report needs exactly these three series, though two of them may be empty.
    request.series = {PrintSeries{{600}, {1}, {"1  logs"}, {0}}, PrintSeries{}, PrintSeries{}};
    { TValueEvent<ShowPrintPreview> e(request); }
    ASSERT_TRUE(Norvak::Test::processUntil([&preview] { return preview.count > 0; }));
    ASSERT_EQ(preview.count, 1);
    auto* report = dynamic_cast<Platform::ReportForm*>(preview.values[0].report);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(window->shows("pnlPreviewReport"));
    // The pages are made after the event, so they are waited for before the first one is read.
    ASSERT_TRUE(Norvak::Test::processUntil([report] { return report->pageCount() > 0; }));
    ASSERT_EQ(report->pageCount(), 1);
    EXPECT_TRUE(report->landscape());
    int found = 0;
    for (const auto& run : report->pages()[0].texts)
        found += run.text == "Monthly report for March 2007" || run.text == "3" || run.text == "km" ? 1 : 0;
    // The title and the text with index 0 appear once each, while the text with index 7, the unit,
    // stands in four places.
    EXPECT_EQ(found, 1 + 1 + 4);

    // The grid keeps its own form; a report request without its three
    // series finds none.
    request.kind = ShowPrintPreview::Kind::AnalysisGrid;
    request.rows = {std::vector<std::string>(14, "x")};
    { TValueEvent<ShowPrintPreview> e(request); }
    ASSERT_TRUE(Norvak::Test::processUntil([&preview] { return preview.count == 2; }));
    request.kind = ShowPrintPreview::Kind::PeriodReport;
    // Leaves two series, and the request that worked above now finds no report.
    request.series.pop_back();
    { TValueEvent<ShowPrintPreview> e(request); }
    ASSERT_TRUE(Norvak::Test::processUntil([&preview] { return preview.count == 3; }));
    ASSERT_EQ(preview.count, 3);
    EXPECT_NE(preview.values[1].report, nullptr);
    // Grid and period report have separate forms, so switching between the kinds does not turn one
    // into the other.
    EXPECT_NE(preview.values[1].report, preview.values[0].report);
    EXPECT_EQ(preview.values[2].report, nullptr);
}

struct CodeRow {
    int code;
    int before;
    bool monitoring; // the live monitoring panel shows
    // Progress state published before the code, since code 4 is judged by it.
    int lastProgress;
    int after;
};

// Code 1 leads from 0 to 5, but changes nothing while monitoring shows. Code 4 ends a download:
// after progress 4 or 5 it leads to 5, after 2 or 0 the value stays. Code 6 counts only with
// monitoring, giving 9, and code 7 only from 9, giving 10. Code 3 gives 5 and also asks for the
// logs.
const CodeRow CODE_ROWS[] = {
    {1, 0, false, 0, 5}, {1, 0, true, 0, 0},  {3, 0, false, 0, 5},  {4, 3, false, 4, 5},  {4, 3, false, 5, 5},
    {4, 4, false, 2, 4}, {4, 4, false, 0, 4}, {5, 0, false, 0, 11}, {8, 5, false, 0, 11}, {6, 5, true, 0, 9},
    {6, 5, false, 0, 5}, {7, 6, false, 0, 6}, {7, 9, false, 0, 10}, {7, 9, true, 0, 10},  {0, 4, false, 0, 4},
    {9, 4, false, 0, 4}, {2, 5, false, 0, 5},
};

TEST_F(ProgramStateTest, DeviceStateCodesSetTheDeviceState) {
    for (const CodeRow& row : CODE_ROWS) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " from " << row.before << " monitoring "
                                        << row.monitoring << " progress " << row.lastProgress);
        window->widget("pnlMonitoring")->setVisible(row.monitoring);
        // Published before the starting value is set, because progress can change the device state
        // itself.
        publishProgress(row.lastProgress);
        setProgramDeviceState(row.before);
        EventSpy<GetLogsFromDevice> download;

        publishCode(row.code);

        // Read before the event loop runs, so code 2 still shows the old value here; its effect
        // comes after a delay.
        EXPECT_EQ(deviceState(), row.after);
        EXPECT_EQ(download.count, row.code == 3 ? 1 : 0);
    }
}

TEST_F(ProgramStateTest, NoReceiverAsksToPlugInAfterTheDelay) {
    setProgramDeviceState(5);
    publishCode(2);
    // Nothing changes at once. The value goes to 0 when the delay of 100 ms set by the fixture is
    // over.
    EXPECT_EQ(deviceState(), 5);
    EXPECT_TRUE(processUntil([] { return deviceState() == 0; }));
}

TEST_F(ProgramStateTest, ReceiverBackWithinTheDelayNeverShowsPlugIn) {
    setView(PresentationManager::Training);
    setProgramDeviceState(11);
    // Built after the value 11 is set, so it holds what follows. The end value alone could hide a
    // short visit to 0.
    DeviceStateRecorder seen;
    publishCode(2);
    // Comes within the delay started by code 2 and has to cancel the step to 0, besides setting 5
    // itself.
    publishCode(1);
    processFor(400ms);
    EXPECT_EQ(deviceState(), 5);
    for (const int v : seen.values)
        EXPECT_NE(v, 0);
}

struct ProgramProgressRow {
    int state;
    int before;
    int viewBefore;
    int after;
    int viewAfter;
    int refreshes; // RefreshTimeWindow published
};

// State 1 sets 3 and keeps the view, also in the grid. State 2 refreshes the window. State 3 turns
// a running download, 3 or 4, into failure 6, moves 6 on to 5 and leaves 0 alone. State 5
// refreshes and returns to training from the grid or the reports. States 0, 4 and 9 change
// nothing.
const ProgramProgressRow PROGRAM_PROGRESS_ROWS[] = {
    {1, 5, 0, 3, 0, 0}, {1, 5, 5, 3, 5, 0}, {2, 4, 0, 4, 0, 1}, {3, 6, 0, 5, 0, 0},
    {3, 0, 0, 0, 0, 0}, {3, 4, 0, 6, 0, 0}, {3, 3, 0, 6, 0, 0}, {4, 4, 0, 4, 0, 0},
    {5, 4, 5, 4, 0, 1}, {5, 8, 4, 8, 0, 1}, {0, 4, 0, 4, 0, 0}, {9, 4, 2, 4, 2, 0},
};

TEST_F(ProgramStateTest, DownloadProgressSetsTheDeviceStateAndTheView) {
    for (const ProgramProgressRow& row : PROGRAM_PROGRESS_ROWS) {
        SCOPED_TRACE(testing::Message()
                     << "state " << row.state << " from " << row.before << " in view " << row.viewBefore);
        setView(row.viewBefore);
        setProgramDeviceState(row.before);
        // Built after the view is set, so that events from that change do not count.
        EventSpy<RefreshTimeWindow> refresh;

        publishProgress(row.state);

        EXPECT_EQ(deviceState(), row.after);
        EXPECT_EQ(mainView(), row.viewAfter);
        EXPECT_EQ(refresh.count, row.refreshes);
    }
}

// The failure shows for the delay without holding up the GUI thread.
TEST_F(ProgramStateTest, CommunicationFailureShowsForTheDelayThenWaits) {
    // Value 4 is a running download, so progress 3 is a failure: 6 at once, and 5 once the delay
    // has passed.
    setProgramDeviceState(4);
    publishProgress(3);
    EXPECT_EQ(deviceState(), 6);
    EXPECT_TRUE(processUntil([] { return deviceState() == 5; }));
}

TEST_F(ProgramStateTest, CommunicationFailureKeepsAValueSetDuringTheDelay) {
    setProgramDeviceState(4);
    publishProgress(3);
    ASSERT_EQ(deviceState(), 6);
    // The download starts again while the failure still shows. The delayed step may go to 5 only
    // if the value is still 6, or it would wipe out the new state.
    setProgramDeviceState(3);
    processFor(400ms);
    EXPECT_EQ(deviceState(), 3);
}

TEST_F(ProgramStateTest, ProgressRunsNoOtherQueuedWorkInsideTheObserver) {
    // The window is really on screen here, so the observers work as they do for a user.
    window->owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->owner.get(), Norvak::Test::WAIT_LIMIT_MS));
    for (const int state : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(state);
        setProgramDeviceState(4);
        bool ran = false;
        // A queued call runs when the event loop next turns. If an observer turned the loop
        // itself, the flag would be set before publishProgress returned.
        QMetaObject::invokeMethod(
            window->owner.get(), [&ran] { ran = true; }, Qt::QueuedConnection);
        publishProgress(state);
        EXPECT_FALSE(ran);
        // Shows that the queued call was valid and merely waiting, so the check before it means
        // something.
        EXPECT_TRUE(processUntil([&ran] { return ran; }));
    }
}

TEST_F(ProgramStateTest, LogsThatCouldNotBeStoredAreToldOnceTheDownloadIsOver) {
    struct Case {
        int state;
        std::uint32_t notStored;
        int error;
        const char* told; // nullptr: nothing
    };
    // The message begins with the number of lost logs and ends with the system's text for the
    // error number. It comes for each of the three ways a download can end, and not at all when
    // nothing was lost.
    const Case cases[] = {
        {5, 4, ENOSPC, "4 of the downloaded logs could not be stored: No space left on device."},
        {3, 1, EFBIG, "1 of the downloaded logs could not be stored: File too large."},
        {4, 2, EIO, "2 of the downloaded logs could not be stored: Input/output error."},
        {5, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        setProgramDeviceState(4);
        // A presenter for each case, so that its list starts empty.
        Norvak::Test::FakePresenter popups;
        DeviceProgress progress{static_cast<DownloadState>(c.state), 3, 0, false, c.notStored, c.error};
        { TValueEvent<DeviceProgress&> e(progress); }
        // Not inside the download's last step: every display shows its end first.
        EXPECT_TRUE(popups.shown.empty());
        if (c.told) {
            EXPECT_TRUE(processUntil([&popups] { return !popups.shown.empty(); }));
            EXPECT_EQ(popups.shown, std::vector<std::string>{c.told});
        } else {
            // There is no event to wait for when nothing is to be told, so the loop runs for a
            // fixed time instead.
            processFor(50ms);
            EXPECT_TRUE(popups.shown.empty());
        }
    }
}

TEST_F(ProgramStateTest, DestroyedControllerLeavesNoObserverOrHandler) {
    auto* mainViewModel = dynamic_cast<ModelToolkit::TValueModel<MainVStat>*>(presentation()->getMainView());
    auto* filter = dynamic_cast<ModelToolkit::TValueModel<bool>*>(presentation()->getTestLogFilter());
    ASSERT_TRUE(mainViewModel && filter);
    // Counts are taken while the fixture's controller is alive. Each must drop by exactly one,
    // whatever other observers the process has.
    const std::size_t views = mainViewModel->observerCount();
    const std::size_t filters = filter->observerCount();
    const std::size_t codes = TValueEvent<DeviceStateChange>::publisher().count();
    const std::size_t progress = TValueEvent<DeviceProgress&>::publisher().count();
    const std::size_t users = TValueEvent<ChangeUser>::publisher().count();

    QAction* grid = window->action("actGrid");
    // Triggering a disabled action does nothing, so without this the check below would pass even
    // with the handler still connected.
    grid->setEnabled(true);
    // Destroys the controller alone. The actions belong to the owner widget, so the pointer to the
    // grid action stays valid.
    window->state.reset();

    EXPECT_EQ(mainViewModel->observerCount(), views - 1);
    EXPECT_EQ(filter->observerCount(), filters - 1);
    EXPECT_EQ(TValueEvent<DeviceStateChange>::publisher().count(), codes - 1);
    EXPECT_EQ(TValueEvent<DeviceProgress&>::publisher().count(), progress - 1);
    EXPECT_EQ(TValueEvent<ChangeUser>::publisher().count(), users - 1);
    grid->trigger();
    EXPECT_EQ(mainView(), PresentationManager::Training);
    // With a controller listening, code 3 would move the value from 0 to 5.
    publishCode(3);
    EXPECT_EQ(deviceState(), 0);
}

// The application manager of the process, built on a users record of its own
// rather than the application data of a data folder, so that a main window
// built later in the same process still finds its first start. The users'
// folders are made here, as a restore makes them.
AppManager* buildAppManager(const std::string& folder) {
    // The folder is set just for the building of the record and taken back right after it, so that
    // it does not stay in force for the rest of the process.
    ApplicationData::setDataFolder(folder);
    // Built before the manager, so it is destroyed after it at exit.
    static ApplicationData record;
    ApplicationData::setDataFolder("");
    AppManager* users = TSingleton<AppManager>::create(record, nullptr, folder);
    // Ben is added last and so becomes the current user, with id 1 after Anna's 0.
    for (const char* name : {"Anna", "Ben"}) {
        std::filesystem::create_directories(std::filesystem::path(folder) / name);
        (*users->getAddUser())(name, folder);
    }
    return users;
}

// The download starts while the new-user view shows: the user of the last
// switch is chosen again and the calendar comes back.
TEST_F(ProgramStateTest, DownloadStartingInTheWelcomeViewSelectsTheCurrentUserAgain) {
    // The manager is a singleton and can be created once per process, so one made on another
    // folder cannot be replaced.
    if (TSingleton<AppManager>::exists())
        GTEST_SKIP() << "an earlier test of this process built the application manager on its own folder";
    // Stored in the suite and not in the test, because the manager goes on using the folder after
    // the test has ended.
    s_users = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(s_users->isValid());
    AppManager* users = buildAppManager(s_users->path().toStdString() + "/");
    ASSERT_NE(users, nullptr);
    const int ben = users->getCurrentUserId();
    ASSERT_EQ(ben, 1);
    ModelToolkit::ISelectionModel* choice = users->getUserSelection();
    ASSERT_EQ(choice->selected(), ben);
    EventSpy<ShowNewUser> newUser;
    // The last entry is no user but asks for a new one, so the selection now differs from the
    // current user.
    choice->select(choice->count() - 1); // "New User"
    ASSERT_EQ(newUser.count, 1);
    setView(PresentationManager::Welcome);
    setProgramDeviceState(5);
    // Built after the switch to the new-user entry, so it counts only the change caused by the
    // download.
    EventSpy<ChangeUser> changed;

    publishProgress(1);

    // State 1 has to choose Ben again, which publishes his name once more, and then show the
    // calendar so that the logs arrive in the view of a real user.
    EXPECT_EQ(choice->selected(), ben);
    ASSERT_EQ(changed.count, 1);
    EXPECT_EQ(changed.values[0].name, "Ben");
    EXPECT_EQ(mainView(), PresentationManager::Training);
    EXPECT_TRUE(window->shows("pnlMain"));
    EXPECT_FALSE(window->shows("pnlWelcome"));
    EXPECT_EQ(deviceState(), 3);
}

} // namespace
