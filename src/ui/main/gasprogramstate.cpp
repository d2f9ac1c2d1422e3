#include "ui/main/gasprogramstate.h"

#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/selectionmanager.h"
#include "platform/report/printerservice.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/reports/tfrmpintuserreport.h"
#include "ui/reports/tfrmprintanalyzegrid.h"
#include "ui/reports/tfrmprintlogdetails.h"
#include "ui/reports/ttfraprintreport.h"

#include <QAction>
#include <QLayout>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stop_token>
#include <utility>

namespace Norvak::Training {

using SwToolkit::time_type;
using SwToolkit::TSingleton;
using SwToolkit::TValueEvent;

namespace {

void setVisible(QWidget* w, bool visible) {
    if (w)
        w->setVisible(visible);
}

void setEnabled(QAction* a, bool enabled) {
    if (a)
        a->setEnabled(enabled);
}

// The widget's own flag, not whether its window shows it.
bool shown(const QWidget* w) {
    return w && !w->isHidden();
}

int milliseconds(std::chrono::milliseconds delay) {
    return static_cast<int>(delay.count());
}

// Before the first user exists nobody could own a unit's logs. Without an
// application manager (a controller on its own) every user check is left to
// the download.
bool noUserYet() {
    return TSingleton<AppManager>::exists() && TSingleton<AppManager>::instance()->getUsers()->get().empty();
}

} // namespace

GASProgramState::GASProgramState(QWidget* actionOwner, MainViewModel* mainView)
    : m_stateChangeObserver(this, &GASProgramState::onDeviceStateChange),
      m_progressObserver(this, &GASProgramState::onDeviceProgress),
      m_refreshObserver(this, &GASProgramState::onRefreshLogViews),
      m_recycledObserver(this, &GASProgramState::onLogsRecycled),
      m_changeUserObserver(this, &GASProgramState::onChangeUser),
      m_printPreviewObserver(this, &GASProgramState::onShowPrintPreview),
      m_mainViewObserver(this, &GASProgramState::onMainView),
      m_testLogFilterObserver(this, &GASProgramState::testLogFilterChanged),
      m_deviceStateObserver(this, &GASProgramState::onDeviceStateValue), m_actionOwner(actionOwner),
      m_mainView(mainView), m_timer(std::make_unique<QTimer>()), m_errorTimer(std::make_unique<QTimer>()) {
    PresentationManager* presentation = TSingleton<PresentationManager>::instance();
    m_testLogFilter = presentation->getTestLogFilter();
    m_deviceState = presentation->getDeviceState();
    m_mainView->attach(&m_mainViewObserver);
    m_testLogFilter->attach(&m_testLogFilterObserver);
    m_deviceState->attach(&m_deviceStateObserver);

    m_timer->setSingleShot(true);
    m_timer->setInterval(milliseconds(NO_RECEIVER_DELAY));
    QObject::connect(m_timer.get(), &QTimer::timeout, &m_handlers, [this] { setDeviceState(PlugIn); });
    // The failure text stays for a while without holding up the GUI thread.
    m_errorTimer->setSingleShot(true);
    m_errorTimer->setInterval(milliseconds(ERROR_DELAY));
    QObject::connect(m_errorTimer.get(), &QTimer::timeout, &m_handlers, [this] { errorDelayOver(); });

    if (VERIFY(actionOwner != nullptr))
        bindActions(actionOwner);
}

GASProgramState::~GASProgramState() {
    m_deviceState->detach(&m_deviceStateObserver);
    m_testLogFilter->detach(&m_testLogFilterObserver);
    m_mainView->detach(&m_mainViewObserver);
}

void GASProgramState::setNoReceiverDelay(std::chrono::milliseconds delay) {
    m_timer->setInterval(milliseconds(delay));
}

void GASProgramState::setErrorDelay(std::chrono::milliseconds delay) {
    m_errorTimer->setInterval(milliseconds(delay));
}

void GASProgramState::bindActions(QWidget* actionOwner) {
    struct Binding {
        const char* name;
        QAction* GASProgramState::*member;
        int view; // -1: no handler
        bool enabled;
    };
    static const Binding bindings[] = {
        {"actSettings", &GASProgramState::m_actSettings, PresentationManager::Settings, false},
        {"actReports", &GASProgramState::m_actReports, PresentationManager::Reports, false},
        {"actTraining", &GASProgramState::m_actTraining, PresentationManager::Training, false},
        {"actZoom", &GASProgramState::m_actZoom, -1, false},
        {"actGrid", &GASProgramState::m_actGrid, PresentationManager::Grid, false},
        {"actConnection", &GASProgramState::m_actConnection, PresentationManager::Connect, true},
        {"actSplash", &GASProgramState::m_actSplash, PresentationManager::Splash, true},
        {"actAbout", &GASProgramState::m_actAbout, PresentationManager::About, true},
        // The window manager gives it its handler.
        {"actCreateManualLog", &GASProgramState::m_actCreateManualLog, -1, false},
        {"actRecycleBin", &GASProgramState::m_actRecycleBin, PresentationManager::RecycleBin, false},
        {"actPrint", &GASProgramState::m_actPrint, PresentationManager::PrintPreview, false},
        {"actMonitoring", &GASProgramState::m_actMonitoring, PresentationManager::Monitoring, false},
    };
    const QList<QAction*> actions = actionOwner->findChildren<QAction*>();
    for (QAction* action : actions) {
        for (const Binding& b : bindings) {
            if (action->objectName() != QLatin1String(b.name))
                continue;
            this->*b.member = action;
            if (b.view >= 0) {
                const auto view = static_cast<MainVStat>(b.view);
                QObject::connect(action, &QAction::triggered, &m_handlers,
                                 [this, view] { setMainView(view); });
            }
            action->setEnabled(b.enabled);
        }
    }
    for (QMenuBar* bar : actionOwner->findChildren<QMenuBar*>()) {
        if (bar->objectName().contains(QLatin1String("actMainMenu")))
            m_menuBar = bar;
    }
}

void GASProgramState::setMainView(MainVStat view) {
    m_mainView->set(view);
}

void GASProgramState::mainViewChanged() {
    if (m_buildView)
        m_buildView(m_mainView->get());
    const int v = static_cast<signed char>(m_mainView->get());
    const bool training = v <= PresentationManager::TrainingAlias || v > PresentationManager::Monitoring;
    const bool menu = v != PresentationManager::Welcome && v != PresentationManager::Splash &&
                      v != PresentationManager::Monitoring;

    if (m_menuBar && !menu) {
        m_menuBar->hide();
        setVisible(m_panels.pnlTopMargin, true);
        setVisible(m_panels.pnlButtons, false);
    }
    rememberOrRestoreWindow(training);
    showLogViews(v, training);
    showFormViews(v);
    dropPrintPreview();
    setEnabled(m_actPrint, training);
    setVisible(m_panels.pnlPrint, v == PresentationManager::PrintPreview);
    showMonitoring(v, menu);
    if (m_menuBar)
        showMenu(menu);
}

void GASProgramState::showLogViews(int v, bool training) {
    Panels& p = m_panels;
    // Log analysis.
    if (v == PresentationManager::Grid)
        TValueEvent<SetRecycleMode> mode(SetRecycleMode{false});
    setEnabled(m_actGrid, v != PresentationManager::Grid);
    setVisible(p.pnlGrid, v == PresentationManager::Grid);
    if (shown(p.pnlGrid)) {
        testLogFilterOff();
        setGridWindow();
    }

    // Recycle bin: the same grid in its other mode.
    setEnabled(m_actRecycleBin, v != PresentationManager::RecycleBin);
    if (v == PresentationManager::RecycleBin) {
        setVisible(p.pnlGrid, true);
        TValueEvent<SetRecycleMode> mode(SetRecycleMode{true});
    }

    // Training calendar.
    setEnabled(m_actTraining, !training);
    if (m_actZoom)
        m_actZoom->setVisible(false);
    setVisible(p.pnlMain, training);
    if (p.pnlMain)
        testLogFilterOff();
    if (m_actCreateManualLog)
        m_actCreateManualLog->setVisible(training);
}

void GASProgramState::showFormViews(int v) {
    Panels& p = m_panels;
    setEnabled(m_actSettings, v != PresentationManager::Settings);
    setVisible(p.pnlSettings, v == PresentationManager::Settings);
    setEnabled(m_actConnection, v != PresentationManager::Connect);
    setVisible(p.pnlConnect, v == PresentationManager::Connect);
    setEnabled(m_actReports, v != PresentationManager::Reports);
    // The figures are worked out again before the view shows them.
    if (v == PresentationManager::Reports)
        TValueEvent<RefreshReport> refresh(RefreshReport{});
    setVisible(p.pnlReport, v == PresentationManager::Reports);
    setEnabled(m_actAbout, v != PresentationManager::About);
    setVisible(p.pnlAbout, v == PresentationManager::About);

    setVisible(p.pnlSplash, v == PresentationManager::Splash);
    setVisible(p.pnlWelcome, v == PresentationManager::Welcome);
}

void GASProgramState::dropPrintPreview() {
    // Any open report preview closes on every change of view, and a print
    // request that waits for the printers is dropped.
    m_printRequest.reset();
    m_printerList.reset();
    if (m_panels.pnlPreviewReport)
        TValueEvent<PrintPreviewReport> close(PrintPreviewReport{nullptr});
}

void GASProgramState::showMonitoring(int v, bool menu) {
    if (!m_actMonitoring)
        return;
    // Qt paints every widget double-buffered already.
    setVisible(m_panels.pnlMonitoring, v == PresentationManager::Monitoring);
    m_actMonitoring->setEnabled(v != PresentationManager::Monitoring);
    showMenu(menu);
    paintNow();
    // The device link goes to live monitoring or back to the download.
    TValueEvent<int> linkChoice(v == PresentationManager::Monitoring ? 1 : 0);
}

void GASProgramState::showMenu(bool menu) {
    const bool buttons = menu && TSingleton<PresentationManager>::instance()->getButtonPanelVisible()->get();
    setVisible(m_panels.pnlButtons, buttons);
    setVisible(m_menuBar, menu);
    setVisible(m_panels.pnlTopMargin, !menu);
}

void GASProgramState::rememberOrRestoreWindow(bool training) {
    SelectionManager* selection = TSingleton<SelectionManager>::instance();
    if (!VERIFY(selection != nullptr))
        return;
    if (!training) {
        m_windowStart = selection->getStartTime()->get();
        m_windowEnd = selection->getEndTime()->get();
        m_windowRemembered = true;
        return;
    }
    // Before any other view showed there is nothing to give back.
    if (!m_windowRemembered)
        return;
    if (SwToolkit::CompareTimeType(selection->getStartTime()->get(), m_windowStart) != 0 ||
        SwToolkit::CompareTimeType(selection->getEndTime()->get(), m_windowEnd) != 0)
        selection->setWindow(m_windowStart, m_windowEnd);
}

void GASProgramState::setGridWindow() {
    // From the first day of the previous month to the end of today.
    const time_type now = SwToolkit::NowTimeType();
    time_type start{now.year, static_cast<int16_t>(now.month - 1), 1, 0, 0, 0, 0};
    if (start.month < 1) {
        start.month = 12;
        start.year = static_cast<int16_t>(now.year - 1);
    }
    const time_type end{now.year, now.month, now.day, 23, 59, 59, 0};
    if (SelectionManager* selection = TSingleton<SelectionManager>::instance(); VERIFY(selection != nullptr))
        selection->setWindow(start, end);
}

void GASProgramState::testLogFilterOff() {
    if (m_testLogFilter->get())
        m_testLogFilter->set(false);
}

void GASProgramState::testLogFilterChanged(BoolEvent) {
    TValueEvent<RefreshLogViews> refresh(RefreshLogViews{});
}

void GASProgramState::paintNow() {
    // Paints what changed without running other events inside this handler.
    if (m_actionOwner)
        m_actionOwner->window()->repaint();
}

int GASProgramState::deviceState() const {
    return m_deviceState->selected();
}

void GASProgramState::setDeviceState(int value) {
    m_deviceState->select(value);
}

void GASProgramState::onDeviceStateValue(DeviceStateEvent) {
    // Whatever changed the value meanwhile wins over the end of the failure delay.
    if (m_errorTimer->isActive() && deviceState() != CommunicationFailure)
        m_errorTimer->stop();
}

void GASProgramState::errorDelayOver() {
    setDeviceState(WaitingConnection);
}

void GASProgramState::onDeviceStateChange(const StateChangeEvent& e) {
    m_timer->stop();
    // A held press belongs to the unit found last: any other code means the
    // link let go of it (lost, channel opened anew, receiver gone, released).
    m_unitWaiting = false;
    const bool monitoring = shown(m_panels.pnlMonitoring);
    switch (e.value.code) {
    case DeviceStateCode::ChannelOpen:
        if (!monitoring)
            setDeviceState(WaitingConnection);
        break;
    case DeviceStateCode::NoReceiver:
        // A receiver that comes back within the delay never shows "plug in".
        m_timer->start();
        break;
    case DeviceStateCode::UnitFound: {
        setDeviceState(WaitingConnection);
        // The press is kept until the first user exists, and the download
        // runs then: refused now, it would need a second press.
        if (noUserYet()) {
            m_unitWaiting = true;
            DebugTrace() << "The unit waits for the first user\n";
            break;
        }
        TValueEvent<GetLogsFromDevice> download(GetLogsFromDevice{});
        break;
    }
    case DeviceStateCode::UnitLost:
        if (m_lastProgress == DownloadState::Stopped || m_lastProgress == DownloadState::Finished)
            setDeviceState(WaitingConnection);
        break;
    case DeviceStateCode::ReceiverFound:
    case DeviceStateCode::DownloadReleased:
        setDeviceState(Initializing);
        break;
    case DeviceStateCode::BeltListening:
        if (monitoring)
            setDeviceState(WaitingHeartRate);
        break;
    case DeviceStateCode::BeltAccepted:
        if (deviceState() != CommunicationFailure)
            setDeviceState(ReceivingHeartRate);
        break;
    default:
        break;
    }
    paintNow();
}

void GASProgramState::onDeviceProgress(const ProgressEvent& e) {
    m_lastProgress = e.value.state;
    if (e.value.notStored != 0)
        reportNotStored(e.value.notStored, e.value.storeError);
    switch (e.value.state) {
    case DownloadState::Requested:
        if (m_mainView->get() == PresentationManager::Welcome) {
            // The new-user view had chosen "New User": the download belongs to
            // the current user, whose calendar shows it. Before the first user
            // exists there is nobody to show: the view stays, and the unit is
            // refused by the user check.
            AppManager* users = TSingleton<AppManager>::instance();
            if (VERIFY(users != nullptr) && !users->getUsers()->get().empty()) {
                users->getUserSelection()->select(users->getCurrentUserId());
                m_mainView->set(PresentationManager::Training);
            }
        }
        setDeviceState(ReadingSettings);
        break;
    case DownloadState::Reading: {
        TValueEvent<RefreshTimeWindow> refresh(RefreshTimeWindow{});
        break;
    }
    case DownloadState::DeviceError: {
        const int state = deviceState();
        if (state == CommunicationFailure) {
            setDeviceState(WaitingConnection);
        } else if (state != PlugIn) {
            setDeviceState(CommunicationFailure);
            m_errorTimer->start();
        }
        break;
    }
    case DownloadState::Finished: {
        {
            TValueEvent<RefreshTimeWindow> refresh(RefreshTimeWindow{});
        }
        m_mainView->set(PresentationManager::Training);
        break;
    }
    default:
        break;
    }
    // Repainted here, not by running the event loop: a nested loop would run
    // further progress inside this observer.
    paintNow();
}

void GASProgramState::reportNotStored(std::uint32_t count, int error) {
    const std::string text = SwToolkit::StringManager::getString(TEXT_NOT_STORED, static_cast<int>(count),
                                                                 std::strerror(error != 0 ? error : EIO));
    // Shown once the download's last step is over, not inside its publication:
    // the other displays show the end of the download first.
    QTimer::singleShot(0, &m_handlers, [text] { tellUser(text); });
}

void GASProgramState::onRefreshLogViews(const RefreshLogViewsEvent&) {
    { TValueEvent<ClearLogViews> clear(ClearLogViews{}); }
    TValueEvent<RefreshTimeWindow> refresh(RefreshTimeWindow{});
}

void GASProgramState::onLogsRecycled(const LogsRecycledEvent&) {}

void GASProgramState::onChangeUser(const ChangeUserEvent&) {
    m_testLogFilter->set(false);
    // The last two weeks up to the end of today.
    const double today = std::trunc(SwToolkit::Now());
    if (SelectionManager* selection = TSingleton<SelectionManager>::instance(); VERIFY(selection != nullptr))
        selection->setWindow(SwToolkit::DateTimeToTimeType(today - 14.0),
                             SwToolkit::DateTimeToTimeType(today + 1.0));
    // Once the command that made the user has returned: the welcome view
    // makes the example user first and the person's own user next, and then
    // chooses the view the download starts from. Started in the middle, the
    // download would still find the welcome view and bring up the calendar.
    if (m_unitWaiting)
        QTimer::singleShot(0, &m_handlers, [this] { takeWaitingUnit(); });
}

void GASProgramState::takeWaitingUnit() {
    if (!m_unitWaiting || noUserYet())
        return;
    m_unitWaiting = false;
    TValueEvent<GetLogsFromDevice> download(GetLogsFromDevice{});
}

void GASProgramState::onShowPrintPreview(const PrintPreviewEvent& e) {
    // Whether there is a printer is asked off the window's thread: the
    // printing system may keep the asker waiting.
    m_printRequest = e.value;
    std::shared_ptr<Platform::IPrinterService> service = Platform::sharedPrinterService();
    m_printerList = std::make_unique<Platform::PrinterCall<Platform::PrinterList>>(
        [service](std::stop_token stop) { return service->printers(stop); },
        [this](std::optional<Platform::PrinterList> printers) { printersAnswered(std::move(printers)); },
        Platform::printerAnswerWait());
}

void GASProgramState::printersAnswered(std::optional<Platform::PrinterList> printers) {
    m_printerList.reset();
    if (!m_printRequest)
        return;
    const ShowPrintPreview request = std::move(*m_printRequest);
    m_printRequest.reset();
    const bool answered = printers && printers->answered;
    if (!answered || printers->names.isEmpty()) {
        // "No printer" only where the printing system says so.
        const int text = printers && printers->unusable ? TEXT_PRINTING_UNUSABLE
                         : answered                     ? TEXT_NO_PRINTER
                                                        : TEXT_NO_ANSWER;
        tellUser(SwToolkit::StringManager::getString(text));
        return;
    }
    // The forms and the preview are made once, on the first request.
    if (!m_gridPrint) {
        m_logPrint = std::make_unique<TfrmPrintLogDetails>();
        m_gridPrint = std::make_unique<TfrmPrintAnalyzeGrid>();
        m_reportPrint = std::make_unique<TfrmPintUserReport>();
        if (QWidget* host = m_panels.pnlPreviewReport) {
            m_printPreview = new TTfraPrintReport(host);
            if (host->layout())
                host->layout()->addWidget(m_printPreview);
        }
    }
    PreviewReport* report = nullptr;
    // A log that cannot be loaded has nothing to print.
    if (request.kind == ShowPrintPreview::Kind::LogDetails && !request.logIds.empty() &&
        m_logPrint->SetLog(request.logIds.front()))
        report = &m_logPrint->QRep();
    if (request.kind == ShowPrintPreview::Kind::AnalysisGrid) {
        m_gridPrint->SetData(request.rows, request.title);
        report = &m_gridPrint->QRep();
    }
    if (request.kind == ShowPrintPreview::Kind::PeriodReport && request.series.size() == 3) {
        m_reportPrint->SetData(request.title, request.series[0], request.series[1], request.series[2],
                               request.texts);
        report = &m_reportPrint->QRep();
    }
    if (report && m_panels.pnlPreviewReport) {
        m_panels.pnlPreviewReport->show();
        m_panels.pnlPreviewReport->raise();
    }
    TValueEvent<PrintPreviewReport> preview(PrintPreviewReport{report});
}

} // namespace Norvak::Training
