#pragma once
#include "managers/deviceevents.h"
#include "managers/presentationmanager.h"
#include "managers/viewevents.h"
#include "platform/guijobreceiver.h"
#include "toolkit/valueevent.h"
#include "ui/main/appconfigurer.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QMenuBar;

namespace Norvak::Platform {
class LogWindowClosedReceiver;
class PageOpener;
class QtActionSwitch;
} // namespace Norvak::Platform

namespace Norvak::Training {

class GADeviceState;
class GASProgramState;
class LogWindowFactory;
class TfrmAthleteEdit;
class TTfraConnect;
class TTfraTools;
class TTfrmAcceptBelt;
class UnreadLogsNotice;

// The program's one main window. Building it builds the composition root and
// so every manager, the menu and its actions, the button panel and the view
// panels with their frames; the presentation manager's main view decides
// which panel shows. It runs the jobs worker threads hand to the GUI thread,
// closes on the close-program message, shows help and asks whether a belt
// heard during live monitoring may record.
class TTfrmZoltMain final : public QMainWindow {
public:
    // The first size where the screen has room for it.
    static constexpr int DESIGN_WIDTH = 1100;
    static constexpr int DESIGN_HEIGHT = 900;
    static constexpr int MIN_WIDTH = 1000;
    static constexpr int MIN_HEIGHT = 700;
    // The menu's left margin: beside the button panel, or at the edge.
    static constexpr int BUTTON_PANEL_WIDTH = 73;
    static constexpr int MENU_MARGIN_WITHOUT_BUTTONS = 5;
    // The help commands that open the help contents; others do nothing.
    static constexpr int HELP_CONTEXT = 1;
    static constexpr int HELP_CONTEXTPOPUP = 8;

    // dataFolder: the program's folder (the data folder).
    explicit TTfrmZoltMain(const std::string& dataFolder, QWidget* parent = nullptr);
    ~TTfrmZoltMain() override;
    TTfrmZoltMain(const TTfrmZoltMain&) = delete;
    TTfrmZoltMain& operator=(const TTfrmZoltMain&) = delete;

    // "Norvak Kelvado Zolt " and the version as major.minor.release.
    static QString caption();
    // The window size for a screen's work area: each side shrinks from
    // 1100 x 900 in steps of 50 until it fits with 50 to spare for the
    // window's frame, not below the minimum; a side the area cannot hold even
    // at the minimum takes what the area leaves after the 50 for the frame.
    static QSize initialSize(const QSize& workArea);
    // The window's first place on a work area: that size, centred with the
    // spare room left for the frame, the top-left never outside the area.
    static QRect initialGeometry(const QRect& workArea);
    // Sizes and places the window for a work area; the minimum size gives way
    // only where the area is smaller.
    void fitInto(const QRect& workArea);
    // Where a log details window opens on the screen: beside the button
    // panel and below the menu, so both stay in reach of the mouse while the
    // window stays on top.
    QPoint logWindowPlace() const;

    // Restores, shows, raises and activates the window (another copy of the
    // program asked for it).
    void bringToFront();

    // What the form's actions run.
    void actExitProgramExecute();
    void actCreateUserExecute();
    void actRemoveUserExecute();
    void actButtonPanelExecute();
    void HelpContents1Execute();
    void BrowseURL1Execute();
    // Shows the athlete's heart-rate dialog; no action runs it.
    void actEditUserHrExecute();
    // Opens the help contents for the commands 1 and 8; always true.
    bool FormHelp(int command, int data);
    // Whether a help or FAQ page is still being handed to the desktop.
    bool handingOverPage() const;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    using ShowNewUserEvent = SwToolkit::TValueEvent<ShowNewUser>;
    using AskToChangeThreadEvent = SwToolkit::TValueEvent<AskToChangeThread>;
    using AcceptBeltEvent = SwToolkit::TValueEvent<AcceptBelt&>;
    using BringToFrontEvent = SwToolkit::TValueEvent<BringToFront>;

    void prepareUsers();
    void buildLayout();
    void buildActions();
    void buildMenu();
    void buildButtonPanel();
    void buildViewPanels(QWidget* host);
    void buildStatusBar();
    void CreateViews();
    // Builds the frames of a view the first time it shows.
    void buildView(PresentationManager::MainVStat view);
    // The training calendar's tools bar, calendar and history strip.
    void buildCalendarView();
    void bindManagerActions();
    void bindExchangeActions();
    void FormClose();
    void freeFrames();
    void setMenuMargin(int margin);

    void OnShowNewUser(const ShowNewUserEvent& e);
    void OnAskToChangeThread(const AskToChangeThreadEvent& e);
    void OnAcceptBelt(const AcceptBeltEvent& e);
    void OnBringToFront(const BringToFrontEvent& e);

    // Declared before the configurer, which makes it the jobs' receiver.
    Platform::GuiJobReceiver m_jobReceiver;
    AppConfigurer m_configurer;
    std::unique_ptr<Platform::LogWindowClosedReceiver> m_logWindowClosed;
    std::string m_dataFolder;
    QString m_caption;

    // Menu, actions and panels; all owned by the window.
    QMenuBar* actMainMenu = nullptr;
    QWidget* pnlTopMargin = nullptr;
    QWidget* pnlButtons = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* pnlMain = nullptr;
    QWidget* pnlTools = nullptr;
    QWidget* pnlSelection = nullptr;
    QWidget* pnlHistory = nullptr;
    QWidget* pnlAbout = nullptr;
    QWidget* pnlConnect = nullptr;
    QWidget* pnlGrid = nullptr;
    QWidget* pnlLogChart = nullptr;
    QWidget* pnlPreviewChart = nullptr;
    QWidget* pnlPreviewReport = nullptr;
    QWidget* pnlReport = nullptr;
    QWidget* pnlSettings = nullptr;
    QWidget* pnlSplash = nullptr;
    QWidget* pnlWelcome = nullptr;
    QWidget* pnlMonitoring = nullptr;
    QLabel* m_deviceStateCaption = nullptr;
    QLabel* m_deviceStatePanel = nullptr;
    QLabel* m_unreadLogsPanel = nullptr;

    QAction* actmnuFile = nullptr;
    QAction* actPrint = nullptr;
    QAction* actBackupData = nullptr;
    QAction* actImportBackup = nullptr;
    QAction* actImportLog = nullptr;
    QAction* actExitProgram = nullptr;
    QAction* actTraining = nullptr;
    QAction* actZoom = nullptr;
    QAction* actZoomWeek = nullptr;
    QAction* actZoomMonth = nullptr;
    QAction* actZoomYear = nullptr;
    QAction* actGrid = nullptr;
    QAction* actReports = nullptr;
    QAction* actSettings = nullptr;
    QAction* actRecycleBin = nullptr;
    QAction* actMonitoring = nullptr;
    QAction* actCreateManualLog = nullptr;
    QAction* actCloseWindows = nullptr;
    QAction* actRemoveUser = nullptr;
    QAction* actCreateUser = nullptr;
    QAction* actConnection = nullptr;
    QAction* actButtonPanel = nullptr;
    QAction* actSplash = nullptr;
    QAction* actAbout = nullptr;
    QAction* HelpContents1 = nullptr;
    QAction* BrowseURL1 = nullptr;
    // The actions of the views and bindings that are not part of the program
    // yet: the group keeps them disabled, whatever a view change enables.
    QActionGroup* m_notYetThere = nullptr;

    // The view frames, children of their panels, built when their view first
    // shows; freed by FormClose, and forgotten by themselves when they go.
    QPointer<QWidget> m_selection;
    QPointer<QWidget> m_history;
    QPointer<QWidget> m_reports;
    QPointer<TTfraTools> m_tools;
    QPointer<QWidget> m_settings;
    QPointer<QWidget> m_welcome;
    QPointer<QWidget> m_splash;
    QPointer<QWidget> m_grid;
    QPointer<QWidget> m_about;
    QPointer<TTfraConnect> m_connect;
    QPointer<QWidget> m_monitoring;
    bool m_framesFreed = false;

    // The dialogs built once at start and shown when asked.
    QPointer<TTfrmAcceptBelt> m_acceptBelt;
    QPointer<TfrmAthleteEdit> m_athleteEdit;

    std::unique_ptr<Platform::QtActionSwitch> m_closeWindowsSwitch;
    std::unique_ptr<Platform::QtActionSwitch> m_createManualLogSwitch;
    // Builds the log windows while this window lives.
    std::unique_ptr<LogWindowFactory> m_logWindowFactory;
    std::unique_ptr<Platform::QtActionSwitch> m_importLogSwitch;
    std::unique_ptr<Platform::QtActionSwitch> m_backupDataSwitch;
    std::unique_ptr<Platform::QtActionSwitch> m_importBackupSwitch;
    std::unique_ptr<GASProgramState> m_programState;
    std::unique_ptr<GADeviceState> m_deviceState;
    std::unique_ptr<UnreadLogsNotice> m_unreadLogs;
    // Hands the help and FAQ pages to the desktop.
    std::unique_ptr<Platform::PageOpener> m_pages;

    // Subscribed in this order, unsubscribed in the reverse.
    SwToolkit::TValueEventObserverProxy<TTfrmZoltMain, ShowNewUserEvent> m_showNewUserObserver;
    SwToolkit::TValueEventObserverProxy<TTfrmZoltMain, AskToChangeThreadEvent> m_askToChangeThreadObserver;
    SwToolkit::TValueEventObserverProxy<TTfrmZoltMain, AcceptBeltEvent> m_acceptBeltObserver;
    SwToolkit::TValueEventObserverProxy<TTfrmZoltMain, BringToFrontEvent> m_bringToFrontObserver;
};

} // namespace Norvak::Training
