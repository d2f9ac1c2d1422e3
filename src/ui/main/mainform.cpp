/*
 * Builds the main window in a fixed order: users, widgets, view state, frames, then action
 * bindings. From then on a view change goes from setMainView through the presentation manager's
 * model to the program state, which calls buildView to fill a panel that is still empty. Menu
 * commands look their manager up at the moment of the trigger, and requests from elsewhere arrive
 * as events at the On... handlers. Closing and building share m_framesFreed: once freeFrames has
 * run, no view is built again. The managers hold raw pointers to objects of this window, so the
 * destructor takes those back before the members go.
 */
#include "ui/main/mainform.h"

#include "exchange/backupmanager.h"
#include "exchange/ndffilemanager.h"
#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/windowmanager.h"
#include "monitoring/controller/monitorcontroller.h"
#include "platform/closeprogramevent.h"
#include "platform/dialogowner.h"
#include "platform/helppages.h"
#include "platform/languagechoice.h"
#include "platform/logwindowevents.h"
#include "platform/programtitle.h"
#include "platform/qtactionswitch.h"
#include "platform/userprompt.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "storage/applicationdata.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "toolkit/version.h"
#include "ui/charts/ttfrahistory.h"
#include "ui/charts/ttfraselection.h"
#include "ui/grid/ttfragrid.h"
#include "ui/logs/logwindowfactory.h"
#include "ui/main/btndecorator.h"
#include "ui/main/fraconnect.h"
#include "ui/main/gadevicestate.h"
#include "ui/main/gasprogramstate.h"
#include "ui/main/tfrmathleteedit.h"
#include "ui/main/ttfraabout.h"
#include "ui/main/ttfrasettings.h"
#include "ui/main/ttfrasplash.h"
#include "ui/main/ttfratools.h"
#include "ui/main/ttfrawelcome.h"
#include "ui/main/ttfrmacceptbelt.h"
#include "ui/main/ttfrmremoveuser.h"
#include "ui/main/unreadlogsnotice.h"
#include "ui/monitoring/ttframonitoring.h"
#include "ui/reports/ttfrareports.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

namespace Norvak::Training {

using Platform::FilledPanel;
using Platform::fromWinColour;
using Platform::ShapeButton;
using SwToolkit::TSingleton;

namespace {

// The panel must already have a layout; the pointer is used unchecked. Adding the frame also makes
// it a child of the panel if it was not one yet.
void place(QWidget* panel, QWidget* frame) {
    panel->layout()->addWidget(frame);
}

PresentationManager* presentation() {
    return TSingleton<PresentationManager>::instance();
}

// Changes only the model; showing the panel is left to whoever watches it. Without a manager the
// call does nothing beyond what VERIFY reports.
void setMainView(PresentationManager::MainVStat view) {
    if (PresentationManager* manager = presentation(); VERIFY(manager != nullptr))
        manager->getMainView()->set(view);
}

} // namespace

// The member initialisers run in the order of the header's declarations, so the job receiver and
// the configurer are complete before the observers subscribe and before the body asks for a
// manager.
TTfrmZoltMain::TTfrmZoltMain(const std::string& dataFolder, QWidget* parent)
    : QMainWindow(parent), m_configurer(this, &m_jobReceiver, dataFolder), m_dataFolder(dataFolder),
      m_showNewUserObserver(this, &TTfrmZoltMain::OnShowNewUser),
      m_askToChangeThreadObserver(this, &TTfrmZoltMain::OnAskToChangeThread),
      m_acceptBeltObserver(this, &TTfrmZoltMain::OnAcceptBelt),
      m_bringToFrontObserver(this, &TTfrmZoltMain::OnBringToFront) {
    if (TSingleton<WindowManager>::exists())
        m_logWindowClosed =
            std::make_unique<Platform::LogWindowClosedReceiver>(*TSingleton<WindowManager>::instance());
    m_pages = std::make_unique<Platform::PageOpener>();
    prepareUsers();
    buildLayout();
    // Both state objects are handed widgets or the window itself, so they come after buildLayout;
    // CreateViews below needs m_programState in turn.
    m_programState = std::make_unique<GASProgramState>(this, presentation()->getMainView());
    m_deviceState = std::make_unique<GADeviceState>(m_deviceStatePanel, GADeviceState::Target::StatusPanel);

    m_caption = caption();
    setWindowTitle(m_caption);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen reported, an area of exactly the minimum size stands in, which gives a window
    // of 1000 x 700 at 0, 0.
    fitInto(screen ? screen->availableGeometry() : QRect(0, 0, MIN_WIDTH, MIN_HEIGHT));

    // CreateViews enables a whole list of actions, among them some the managers control. Binding
    // comes after it, so a state that a manager sets on a bound action is not overwritten by that
    // list.
    CreateViews();
    bindManagerActions();
    actExitProgram->setEnabled(true);

    // Built once; the belt question and the heart-rate dialog show them again each time.
    m_acceptBelt = new TTfrmAcceptBelt(this);
    m_athleteEdit = new TfrmAthleteEdit(this);
}

TTfrmZoltMain::~TTfrmZoltMain() {
    // The frames go before the controllers they report to; the window
    // manager lets go of the actions before they go.
    freeFrames();
    // The factory and the switches are members and die only after this body, so the manager must
    // drop its pointers to them here.
    if (WindowManager* windows = TSingleton<WindowManager>::instance()) {
        // Closes the log windows this window's factory built.
        windows->setWindowFactory(nullptr);
        windows->bindActions(nullptr, nullptr);
    }
    if (TSingleton<NDFFileManager>::exists())
        TSingleton<NDFFileManager>::instance()->setImportAction(nullptr);
    if (TSingleton<BackupManager>::exists()) {
        TSingleton<BackupManager>::instance()->setBackupAction(nullptr);
        TSingleton<BackupManager>::instance()->setImportBackupAction(nullptr);
    }
}

QString TTfrmZoltMain::caption() {
    const std::string version = VersionInfo().GetVersionString(false, true, true, true);
    return Platform::PROGRAM_TITLE + QLatin1Char(' ') + QString::fromStdString(version);
}

namespace {

// Room left on the work area for the window's frame and title bar.
constexpr int FRAME_SPARE = 50;
constexpr int SIZE_STEP = 50;

// Shrinks one side in steps of 50 until it leaves 50 of the area free. For a height of 900 on an
// area of 800 the limit is 750, reached by way of 850 and 800. The max keeps the last step from
// passing the minimum.
int fittedSide(int design, int minimum, int area) {
    int side = design;
    while (side > area - FRAME_SPARE && side > minimum)
        side = std::max(side - SIZE_STEP, minimum);
    // At the minimum the spare room may be lost: an area of 720 still gets a height of 700. On an
    // area of 600 that no longer fits, so the side becomes 550. An area of 0 or less says nothing
    // about the screen and leaves the minimum.
    if (area <= 0 || side <= area)
        return side;
    // Smaller than the minimum, the window still leaves room for its title bar.
    return std::max(area - FRAME_SPARE, 1);
}

} // namespace

QSize TTfrmZoltMain::initialSize(const QSize& workArea) {
    return {fittedSide(DESIGN_WIDTH, MIN_WIDTH, workArea.width()),
            fittedSide(DESIGN_HEIGHT, MIN_HEIGHT, workArea.height())};
}

// The 50 for the frame is taken off before halving, because move places the frame and not the
// client area. On a work area of 1920 x 1040 the size is 1100 x 900, so left is 385 and top is 45.
// A negative remainder counts as 0, and the area's own corner is added last, which matters on a
// screen that does not start at 0, 0.
QRect TTfrmZoltMain::initialGeometry(const QRect& workArea) {
    const QSize size = initialSize(workArea.size());
    const int left = std::max(0, (workArea.width() - size.width() - FRAME_SPARE) / 2);
    const int top = std::max(0, (workArea.height() - size.height() - FRAME_SPARE) / 2);
    return {workArea.topLeft() + QPoint(left, top), size};
}

void TTfrmZoltMain::fitInto(const QRect& workArea) {
    const QRect place = initialGeometry(workArea);
    // Set before resize, since Qt raises a smaller size to the minimum. On an area 800 wide the
    // window gets 750, and an unbounded minimum of 1000 would push it past the edge.
    setMinimumSize(QSize(MIN_WIDTH, MIN_HEIGHT).boundedTo(place.size()));
    resize(place.size());
    // The place of the frame, so the title bar is on the area too.
    move(place.topLeft());
}

QPoint TTfrmZoltMain::logWindowPlace() const {
    // The views' panel starts right of the buttons and below the menu.
    return Panel1->mapToGlobal(QPoint(0, 0));
}

void TTfrmZoltMain::bringToFront() {
    Platform::bringWindowToFront(this);
}

// The close-program message takes the same way as the exit action: close, then closeEvent, then
// FormClose.
bool TTfrmZoltMain::event(QEvent* e) {
    if (e->type() == Platform::closeProgramEventType()) {
        close();
        return true;
    }
    return QMainWindow::event(e);
}

// There is no way to refuse: the frames are gone once FormClose returns, so the event has to be
// accepted. A window closed this way cannot be put to use again, as its views are not rebuilt.
void TTfrmZoltMain::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept();
}

void TTfrmZoltMain::prepareUsers() {
    // The users list the frames bind lives in the application manager; on a
    // first start there is no application data file yet, and the empty state
    // is stored so the next start finds one.
    const bool firstStart = !QFileInfo::exists(QString::fromStdString(ApplicationData::filePath()));
    // The manager is verified on every start because it is the left operand; only a first start
    // goes on to write the file.
    if (!VERIFY(TSingleton<AppManager>::instance() != nullptr) || !firstStart)
        return;
    ApplicationData* data = TSingleton<ApplicationData>::instance();
    if (!VERIFY(data != nullptr))
        return;
    // No current user and an empty list are set before save, so that is the state the file
    // receives. A failed save is only traced, and the session goes on with the same state in
    // memory.
    data->currentUser()->set(0);
    data->allUsers()->set({});
    if (!data->save())
        DebugTrace() << "Application data not written at first start\n";
}

void TTfrmZoltMain::CreateViews() {
    for (QAction* action :
         {actExitProgram, actmnuFile, HelpContents1, actBackupData, actImportBackup, actGrid, actReports,
          actSettings, actTraining, actConnection, actSplash, actAbout, actCloseWindows, actCreateManualLog,
          actRecycleBin, actRemoveUser, actCreateUser, actButtonPanel})
        action->setEnabled(true);
    // The FAQ page is a setting; without an address there is nothing to open.
    BrowseURL1->setEnabled(!Platform::HelpPages::faqUrl(Platform::programSettingsFile()).isEmpty());

    // The program state gets its panels before the first setMainView below, as it needs them to
    // show one.
    GASProgramState::Panels& panels = m_programState->panels();
    panels.pnlMain = pnlMain;
    panels.pnlReport = pnlReport;
    panels.pnlSettings = pnlSettings;
    panels.pnlWelcome = pnlWelcome;
    panels.pnlSplash = pnlSplash;
    panels.pnlGrid = pnlGrid;
    panels.pnlAbout = pnlAbout;
    panels.pnlConnect = pnlConnect;
    panels.pnlMonitoring = pnlMonitoring;
    panels.pnlPreviewReport = pnlPreviewReport;
    panels.pnlButtons = pnlButtons;
    panels.pnlTopMargin = pnlTopMargin;

    // The program starts on the splash view: its frame is built now, every
    // other view's when it is first shown, so the first window paints soon
    // and views the session never opens cost nothing.
    auto* splash = new TTfraSplash(pnlSplash);
    m_splash = splash;
    place(pnlSplash, splash);
    // Decorates what exists by now, the splash frame included. Frames built later are decorated by
    // buildView or buildCalendarView.
    BtnDecorator::decorateAll(this, true);
    m_programState->setViewBuilder([this](PresentationManager::MainVStat view) { buildView(view); });
    // A second later the splash picks the first real view.
    splash->startTimer();
    setMainView(PresentationManager::Splash);
}

// May be called at every view change: a frame is created only while its slot is empty. The
// calendar's three frames are left to buildCalendarView.
void TTfrmZoltMain::buildView(PresentationManager::MainVStat view) {
    // A closing window builds nothing again.
    if (m_framesFreed)
        return;
    QWidget* built = nullptr;
    // Generic because the slots are QPointers of different types. The frame keeps its concrete
    // type until it is stored, and built stays null when the slot was already filled, so an
    // existing frame is not decorated a second time.
    const auto make = [&built](auto& slot, QWidget* panel, auto create) {
        if (slot)
            return;
        auto* frame = create();
        slot = frame;
        place(panel, frame);
        built = frame;
    };
    switch (view) {
    case PresentationManager::Settings:
        // After a language change the settings frame asks this window to close.
        make(m_settings, pnlSettings, [this] { return new TTfraSettings(this, pnlSettings); });
        break;
    case PresentationManager::Connect:
        make(m_connect, pnlConnect, [this] { return new TTfraConnect(pnlConnect); });
        break;
    case PresentationManager::Reports:
        make(m_reports, pnlReport, [this] { return new TTfraReports(pnlReport); });
        break;
    case PresentationManager::Grid:
    case PresentationManager::RecycleBin:
        // One frame serves the log analysis and the recycle bin.
        make(m_grid, pnlGrid, [this] { return new TTfraGrid(pnlGrid); });
        break;
    case PresentationManager::Welcome:
        make(m_welcome, pnlWelcome, [this] { return new TTfraWelcome(m_dataFolder, pnlWelcome); });
        break;
    case PresentationManager::About:
        make(m_about, pnlAbout, [this] { return new TTfraAbout(pnlAbout); });
        break;
    case PresentationManager::Monitoring:
        // Without a monitor controller the slot stays empty, and the next change to this view
        // tries again.
        if (MonitorController* monitor = TSingleton<MonitorController>::instance())
            make(m_monitoring, pnlMonitoring, [&] { return new TTfraMonitoring(*monitor, pnlMonitoring); });
        break;
    // The splash frame is made in CreateViews, and the other two have no frame to build here.
    case PresentationManager::Splash:
    case PresentationManager::NoPanel:
    case PresentationManager::PrintPreview:
        break;
    // Training and the remaining views share the calendar. The return skips the decoration below,
    // which buildCalendarView does for itself.
    default:
        buildCalendarView();
        return;
    }
    if (built)
        BtnDecorator::decorateAll(built, true);
}

void TTfrmZoltMain::buildCalendarView() {
    // m_tools stands for all three frames. It is set first, so a call that comes in while the
    // other two are being built returns at once.
    if (m_framesFreed || m_tools)
        return;
    m_tools = new TTfraTools(pnlTools);
    place(pnlTools, m_tools);
    auto* selection = new TTfraSelection(pnlSelection);
    m_selection = selection;
    place(pnlSelection, selection);
    // The chart menu runs the window's own "Create log" and "Close All Windows".
    selection->bindActions(actCreateManualLog, actCloseWindows);
    selection->InitCharts();
    // The history strip comes after the calendar; its InitChart sets the
    // first time window, which the calendar adopts.
    auto* history = new TTfraHistory(pnlHistory);
    m_history = history;
    place(pnlHistory, history);
    history->InitChart();
    BtnDecorator::decorateAll(pnlMain, true);
    m_programState->forgetWindow();
}

// Without a window manager nothing is bound, the exchange actions included, since they are bound
// from the end of this method.
void TTfrmZoltMain::bindManagerActions() {
    WindowManager* windows = TSingleton<WindowManager>::instance();
    if (!VERIFY(windows != nullptr))
        return;
    // The switches let a manager enable or disable an action. This window owns them; the manager
    // only gets their addresses.
    m_closeWindowsSwitch = std::make_unique<Platform::QtActionSwitch>(actCloseWindows);
    m_createManualLogSwitch = std::make_unique<Platform::QtActionSwitch>(actCreateManualLog);
    connect(actCloseWindows, &QAction::triggered, this, [] {
        if (WindowManager* manager = TSingleton<WindowManager>::instance())
            manager->closeAllWindows();
    });
    connect(actCreateManualLog, &QAction::triggered, this, [] {
        if (WindowManager* manager = TSingleton<WindowManager>::instance())
            manager->createManualLog();
    });
    windows->bindActions(m_closeWindowsSwitch.get(), m_createManualLogSwitch.get());
    // The place is asked for through the lambda when it is needed and not stored, so it follows a
    // main window that has been moved or resized.
    m_logWindowFactory = std::make_unique<LogWindowFactory>([this] { return logWindowPlace(); });
    windows->setWindowFactory(m_logWindowFactory.get());
    bindExchangeActions();
}

void TTfrmZoltMain::bindExchangeActions() {
    // The managers enable the actions; a trigger runs their command.
    NDFFileManager* files = TSingleton<NDFFileManager>::instance();
    BackupManager* backups = TSingleton<BackupManager>::instance();
    // Both managers are needed: if one is missing, neither import nor backup is connected.
    if (!VERIFY(files != nullptr && backups != nullptr))
        return;
    m_importLogSwitch = std::make_unique<Platform::QtActionSwitch>(actImportLog);
    m_backupDataSwitch = std::make_unique<Platform::QtActionSwitch>(actBackupData);
    m_importBackupSwitch = std::make_unique<Platform::QtActionSwitch>(actImportBackup);
    // Their dialogs stand over this window.
    connect(actImportLog, &QAction::triggered, this, [this] {
        // The scope object has a name so that it lasts to the end of the lambda; a temporary would
        // be gone before importFiles runs.
        const Platform::DialogOwnerScope owner(this);
        if (NDFFileManager* manager = TSingleton<NDFFileManager>::instance())
            manager->importFiles();
    });
    connect(actBackupData, &QAction::triggered, this, [this] {
        const Platform::DialogOwnerScope owner(this);
        if (BackupManager* manager = TSingleton<BackupManager>::instance())
            manager->backup();
    });
    connect(actImportBackup, &QAction::triggered, this, [this] {
        const Platform::DialogOwnerScope owner(this);
        if (BackupManager* manager = TSingleton<BackupManager>::instance())
            manager->importBackup();
    });
    files->setImportAction(m_importLogSwitch.get());
    backups->setBackupAction(m_backupDataSwitch.get());
    backups->setImportBackupAction(m_importBackupSwitch.get());
}

// The left margin is applied twice, to the menu bar's contents and to the spacer in its corner if
// there is one. The other three margins keep their values.
void TTfrmZoltMain::setMenuMargin(int margin) {
    QMargins margins = actMainMenu->contentsMargins();
    margins.setLeft(margin);
    actMainMenu->setContentsMargins(margins);
    if (QWidget* spacer = actMainMenu->cornerWidget(Qt::TopLeftCorner)) {
        spacer->setFixedSize(margin, 1);
        actMainMenu->adjustSize();
    }
}

void TTfrmZoltMain::actExitProgramExecute() {
    close();
}

void TTfrmZoltMain::actCreateUserExecute() {
    setMainView(PresentationManager::Welcome);
}

void TTfrmZoltMain::actRemoveUserExecute() {
    Platform::OwnedDialog<TTfrmRemoveUser> dialog(TSingleton<AppManager>::instance(), this);
    dialog.exec();
}

// The model is switched first and then read back, so the panel and the menu margin follow what the
// model holds. Shown, the menu starts at the panel's width; hidden, at 5.
void TTfrmZoltMain::actButtonPanelExecute() {
    PresentationManager* manager = presentation();
    if (!VERIFY(manager != nullptr))
        return;
    ModelToolkit::IValueModel<bool>* visible = manager->getButtonPanelVisible();
    visible->set(!visible->get());
    const bool show = visible->get();
    pnlButtons->setVisible(show);
    setMenuMargin(show ? pnlButtons->width() : MENU_MARGIN_WITHOUT_BUTTONS);
}

void TTfrmZoltMain::HelpContents1Execute() {
    FormHelp(HELP_CONTEXT, 0);
}

// Goes from the configured name to a page and checks that page before opening it, so a problem is
// told to the user without a browser being started. The result is true for ignored commands and
// failures too.
bool TTfrmZoltMain::FormHelp(int command, int /*data*/) {
    if (command != HELP_CONTEXT && command != HELP_CONTEXTPOPUP)
        return true;
    const QString configured = QString::fromStdString(SwToolkit::StringManager::getString(TEXT_HELP_FILE));
    const QString page = Platform::HelpPages::pageFor(configured);
    if (const QString problem = Platform::HelpPages::problemWith(page); !problem.isEmpty()) {
        tellUser(problem.toStdString());
        return true;
    }
    // Without a browser the person learns where the help is and can open it some other way.
    m_pages->open(QUrl::fromLocalFile(page), [page] {
        tellUser(SwToolkit::StringManager::getString(TEXT_HELP_NOT_SHOWN, page.toStdString()));
    });
    return true;
}

bool TTfrmZoltMain::handingOverPage() const {
    return m_pages->busy();
}

void TTfrmZoltMain::BrowseURL1Execute() {
    // Read again: the address may have been set since the start.
    const QUrl url = Platform::HelpPages::faqUrl(Platform::programSettingsFile());
    if (url.isEmpty()) {
        DebugTrace() << "FAQ page not opened\n";
        return;
    }
    // A page that fails to open is only traced here, whereas FormHelp tells the user.
    m_pages->open(url, [] { DebugTrace() << "FAQ page not opened\n"; });
}

void TTfrmZoltMain::actEditUserHrExecute() {
    // The dialog is the last thing the constructor makes, and the QPointer is null until then.
    if (m_athleteEdit)
        m_athleteEdit->exec();
}

void TTfrmZoltMain::OnShowNewUser(const ShowNewUserEvent&) {
    setMainView(PresentationManager::Welcome);
}

void TTfrmZoltMain::OnAskToChangeThread(const AskToChangeThreadEvent&) {
    SelectionManager* selection = TSingleton<SelectionManager>::instance();
    if (!VERIFY(selection != nullptr))
        return;
    // Both ends are read before anything is sent, so a receiver that changes the selection cannot
    // alter the window on its way. The time window goes out first, the thread change after it.
    const TimeWindow window{selection->getStartTime()->get(), selection->getEndTime()->get()};
    { SwToolkit::TValueEvent<TimeWindow> changed(window); }
    { SwToolkit::TValueEvent<ThreadChanged> changed(ThreadChanged{}); }
}

void TTfrmZoltMain::OnAcceptBelt(const AcceptBeltEvent& e) {
    if (!VERIFY(m_acceptBelt != nullptr))
        return;
    // A reference to the asker's own object: the answer written below reaches the sender through
    // it. exec blocks, so the answer is there when this handler returns.
    AcceptBelt& question = e.value;
    m_acceptBelt->lblBeltId->setText(QString::number(question.beltId));
    // The user the tools bar shows is the current one.
    buildCalendarView();
    // Once the frames are freed buildCalendarView builds nothing, and m_tools is null.
    if (m_tools)
        m_acceptBelt->lblUser->setText(m_tools->userName());
    const int result = m_acceptBelt->exec();
    // Only mrOk accepts the belt. Every other result refuses it, and mrCancel also leaves for the
    // training view.
    question.answer = result == TTfrmAcceptBelt::mrOk;
    if (result == TTfrmAcceptBelt::mrCancel)
        setMainView(PresentationManager::Training);
}

void TTfrmZoltMain::OnBringToFront(const BringToFrontEvent&) {
    bringToFront();
}

void TTfrmZoltMain::FormClose() {
    // The link controller lets go of the receiver first.
    { SwToolkit::TValueEvent<int> linkChoice(-1); }
    // Hidden before the frames are deleted, so the user does not see the views disappear one by
    // one.
    hide();
    // The panel's own flag: the hidden window hides every panel.
    if (!pnlReport->isHidden()) {
        SwToolkit::TValueEvent<PrintPreviewReport> noPreview(PrintPreviewReport{});
    }
    // Comes after the events above, so a frame that listens to them is still alive when they are
    // sent.
    freeFrames();
}

void TTfrmZoltMain::freeFrames() {
    // Set before the first delete, so a view change set off by a dying frame builds nothing.
    // FormClose and the destructor both come here; the second time the QPointers are null and each
    // delete does nothing.
    m_framesFreed = true;
    delete m_settings.data();
    delete m_tools.data();
    delete m_selection.data();
    delete m_history.data();
    delete m_reports.data();
    delete m_welcome.data();
    delete m_splash.data();
    delete m_grid.data();
    delete m_about.data();
    delete m_connect.data();
    delete m_monitoring.data();
}

} // namespace Norvak::Training
