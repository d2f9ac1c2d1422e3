#pragma once
// The main window's controller of what is shown: it turns the main-view value
// into one visible view panel, the enabled actions and the menu, and the
// receiver's states and the download's progress into the device-state value.
#include "managers/deviceevents.h"
#include "managers/presentationmanager.h"
#include "managers/userevents.h"
#include "managers/viewevents.h"
#include "platform/report/printercall.h"
#include "platform/report/printerservice.h"
#include "toolkit/datetime.h"
#include "toolkit/observer.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/valueevent.h"
#include "toolkit/valuemodel.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenuBar;
class QTimer;
class QWidget;

namespace Norvak::Training {

class TfrmPintUserReport;
class TfrmPrintAnalyzeGrid;
class TfrmPrintLogDetails;
class TTfraPrintReport;

// Everything runs on the GUI thread; the device events reach it there through
// the device manager's hand-off.
class GASProgramState {
public:
    using MainVStat = PresentationManager::MainVStat;
    using MainViewModel = ModelToolkit::IValueModel<MainVStat>;

    // The values of the presentation manager's device-state model, as the
    // device-state displays show them.
    enum DeviceDisplay : int {
        PlugIn = 0,               // "Plug in vrex to PC"
        ReceiverFailure = 1,      // "Communication failure"
        AcceptConnection = 2,     // "Accept incoming conn."
        ReadingSettings = 3,      // "Downloading settings"
        ReadingLogs = 4,          // "Downloading Logs"
        WaitingConnection = 5,    // "Waiting for connection"
        CommunicationFailure = 6, // "Communication failure"
        ConnectionCancelled = 7,  // "Connection cancelled"
        TransferCompleted = 8,    // "Transfer Completed"
        WaitingHeartRate = 9,     // "Waiting for Heart Rate"
        ReceivingHeartRate = 10,  // "Receiving Heart Rate"
        Initializing = 11,        // "Initializing PC Vrex..."
    };

    static constexpr std::chrono::milliseconds NO_RECEIVER_DELAY{1000};
    static constexpr std::chrono::milliseconds ERROR_DELAY{3000};

    // The view panels; the main form writes them once it has built them.
    // Until then a view change touches only the actions and the menu bar.
    struct Panels {
        QWidget* pnlMain = nullptr;
        QWidget* pnlGrid = nullptr;
        QWidget* pnlSettings = nullptr;
        QWidget* pnlReport = nullptr;
        QWidget* pnlConnect = nullptr;
        QWidget* pnlSplash = nullptr;
        QWidget* pnlWelcome = nullptr;
        QWidget* pnlAbout = nullptr;
        QWidget* pnlPreviewReport = nullptr;
        QWidget* pnlPrint = nullptr;
        QWidget* pnlButtons = nullptr;
        QWidget* pnlTopMargin = nullptr;
        QWidget* pnlMonitoring = nullptr;
    };

    // actionOwner: holds the actions (found by object name) and the menu bar
    // whose object name contains "actMainMenu"; it must outlive the
    // controller, as must the main-view model.
    GASProgramState(QWidget* actionOwner, MainViewModel* mainView);
    ~GASProgramState();
    GASProgramState(const GASProgramState&) = delete;
    GASProgramState& operator=(const GASProgramState&) = delete;

    Panels& panels() { return m_panels; }

    // Runs first on every change of the main view, before any panel shows or
    // any event of the view is published: the window builds a view's frames
    // when the view is first shown.
    void setViewBuilder(std::function<void(MainVStat)> builder) { m_buildView = std::move(builder); }
    // The calendar was just built and set the first time window: no window
    // of an earlier view is given back to it.
    void forgetWindow() { m_windowRemembered = false; }

    // The main-view model changed.
    void mainViewChanged();

    // How long "no receiver" waits before the display asks to plug the
    // receiver in, and how long a communication failure shows before the
    // display goes back to waiting. Tests shorten them.
    void setNoReceiverDelay(std::chrono::milliseconds delay);
    void setErrorDelay(std::chrono::milliseconds delay);

private:
    using MainViewEvent = const MainViewModel::Event&;
    using BoolEvent = const ModelToolkit::IValueModel<bool>::Event&;
    using DeviceStateEvent = const ModelToolkit::ISelectionModel::Event&;
    using StateChangeEvent = SwToolkit::TValueEvent<DeviceStateChange>;
    using ProgressEvent = SwToolkit::TValueEvent<DeviceProgress&>;
    using RefreshLogViewsEvent = SwToolkit::TValueEvent<RefreshLogViews>;
    using LogsRecycledEvent = SwToolkit::TValueEvent<LogsRecycled>;
    using ChangeUserEvent = SwToolkit::TValueEvent<ChangeUser>;
    using PrintPreviewEvent = SwToolkit::TValueEvent<ShowPrintPreview>;

    void onMainView(MainViewEvent) { mainViewChanged(); }
    void testLogFilterChanged(BoolEvent);
    void onDeviceStateValue(DeviceStateEvent);
    void onDeviceStateChange(const StateChangeEvent& e);
    void onDeviceProgress(const ProgressEvent& e);
    void onRefreshLogViews(const RefreshLogViewsEvent& e);
    void onLogsRecycled(const LogsRecycledEvent& e);
    void onChangeUser(const ChangeUserEvent& e);
    void onShowPrintPreview(const PrintPreviewEvent& e);
    // The printing system's list of printers came, or did not come in time,
    // for the print request waiting.
    void printersAnswered(std::optional<Platform::PrinterList> printers);

    void bindActions(QWidget* actionOwner);
    void setMainView(MainVStat view);
    void testLogFilterOff();
    void rememberOrRestoreWindow(bool training);
    // The parts of a change of the main view (`v`): the views of the logs
    // (the grid, the recycle bin, the training calendar), the views of the
    // forms, the print preview (closed), live monitoring.
    void showLogViews(int v, bool training);
    void showFormViews(int v);
    void dropPrintPreview();
    void showMonitoring(int v, bool menu);
    void setGridWindow();
    void showMenu(bool menu);
    void paintNow();
    int deviceState() const;
    void setDeviceState(int value);
    void errorDelayOver();
    // Starts the download of a unit found before the first user existed.
    void takeWaitingUnit();
    // Tells the person how many downloaded logs could not be stored, and why.
    void reportNotStored(std::uint32_t count, int error);

    Panels m_panels;
    std::function<void(MainVStat)> m_buildView;
    // Subscribed in this order, unsubscribed in the reverse one.
    SwToolkit::TValueEventObserverProxy<GASProgramState, StateChangeEvent> m_stateChangeObserver;
    SwToolkit::TValueEventObserverProxy<GASProgramState, ProgressEvent> m_progressObserver;
    SwToolkit::TValueEventObserverProxy<GASProgramState, RefreshLogViewsEvent> m_refreshObserver;
    SwToolkit::TValueEventObserverProxy<GASProgramState, LogsRecycledEvent> m_recycledObserver;
    SwToolkit::TValueEventObserverProxy<GASProgramState, ChangeUserEvent> m_changeUserObserver;
    SwToolkit::TValueEventObserverProxy<GASProgramState, PrintPreviewEvent> m_printPreviewObserver;
    SwToolkit::TMemberObserverProxy<GASProgramState, MainViewEvent> m_mainViewObserver;
    SwToolkit::TMemberObserverProxy<GASProgramState, BoolEvent> m_testLogFilterObserver;
    SwToolkit::TMemberObserverProxy<GASProgramState, DeviceStateEvent> m_deviceStateObserver;

    QWidget* m_actionOwner;
    MainViewModel* m_mainView;
    ModelToolkit::IValueModel<bool>* m_testLogFilter;
    ModelToolkit::ISelectionModel* m_deviceState;
    // The context of the action handlers: their connections end with it.
    QObject m_handlers;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<QTimer> m_errorTimer;
    // The window of the training calendar, kept while another view shows.
    SwToolkit::time_type m_windowStart{};
    SwToolkit::time_type m_windowEnd{};
    bool m_windowRemembered = false;
    DownloadState m_lastProgress = DownloadState::None;
    // A unit's button was pressed before the first user existed, and the
    // unit is still found.
    bool m_unitWaiting = false;

    QAction* m_actGrid = nullptr;
    QAction* m_actTraining = nullptr;
    QAction* m_actSettings = nullptr;
    QAction* m_actReports = nullptr;
    QAction* m_actZoom = nullptr;
    QAction* m_actConnection = nullptr;
    QAction* m_actSplash = nullptr;
    QAction* m_actAbout = nullptr;
    QAction* m_actCreateManualLog = nullptr;
    QAction* m_actRecycleBin = nullptr;
    QAction* m_actPrint = nullptr;
    QAction* m_actMonitoring = nullptr;
    QMenuBar* m_menuBar = nullptr;
    // The print forms and the preview, made on the first print request; the
    // preview belongs to its host panel.
    std::unique_ptr<TfrmPrintLogDetails> m_logPrint;
    std::unique_ptr<TfrmPrintAnalyzeGrid> m_gridPrint;
    std::unique_ptr<TfrmPintUserReport> m_reportPrint;
    TTfraPrintReport* m_printPreview = nullptr;
    // A print request waits for the printing system to list its printers;
    // a later request or another view replaces or drops it.
    std::optional<ShowPrintPreview> m_printRequest;
    std::unique_ptr<Platform::PrinterCall<Platform::PrinterList>> m_printerList;
};

} // namespace Norvak::Training
