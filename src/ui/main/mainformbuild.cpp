// How the main window is put together: panels, menus, actions, the button
// panel and the status bar.
#include "ui/main/frametext.h"
#include "ui/main/mainform.h"

#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/windowmanager.h"
#include "platform/closeprogramevent.h"
#include "platform/helppages.h"
#include "platform/languagechoice.h"
#include "platform/logwindowevents.h"
#include "platform/palette.h"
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
#include "toolkit/verify.h"
#include "toolkit/version.h"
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
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace Norvak::Training {

using Platform::FilledPanel;
using Platform::fromWinColour;
using Platform::ShapeButton;
using SwToolkit::TSingleton;
namespace Palette = Platform::Palette;

namespace {

// Windows colour order holds red in the lowest byte, so 0xDFE4E6 reads as red E6, green E4, blue
// DF. Such values have to pass through fromWinColour() before Qt uses them.
constexpr std::uint32_t BAR_COLOUR = 0xDFE4E6;
constexpr std::uint32_t SHADE_DARK = 0xC8C8C8;
constexpr std::uint32_t SHADE_LIGHT = 0xE0E0E0;
constexpr int TOP_MARGIN_HEIGHT = 25;
constexpr int MENU_HEIGHT = 25;
// Thickness of every shade strip: the width of the upright ones and the height of the two that lie
// above and below the views.
constexpr int SHADE_WIDTH = 4;
constexpr int TOOLS_HEIGHT = 72;
constexpr int HISTORY_HEIGHT = 128;
constexpr int STATUS_BAR_HEIGHT = 20;
constexpr int DEVICE_STATE_WIDTH = 200;
constexpr int VIEW_BUTTON_WIDTH = 70;
constexpr int VIEW_BUTTON_HEIGHT = 65;
constexpr int VIEW_BUTTON_FONT = 10;
constexpr int VIEW_BUTTON_SMALLEST_FONT = 7;

// Sets the ground colour through the palette. A plain child widget does not paint its Window
// colour by itself and would show its parent through, so the auto-fill flag has to go with the
// colour.
void fill(QWidget* widget, std::uint32_t winColour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, fromWinColour(winColour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A view panel: a named, borderless host whose one frame fills it.
QWidget* viewPanel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    // buildViewPanels() fetches this layout back through layout() and casts it to QVBoxLayout, so
    // the type chosen here and that cast have to change together.
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

// Keeps half a line of the label's font between its text and the ends of
// the status bar, now and after a change of font. `sides` are the ends it
// keeps the room at; on the other side its text meets its neighbour's.
class StatusBarText : public QLabel {
public:
    // Neither constructor sets the margin. The derived classes call keepMargin() in their own
    // constructors, and a later change of font reaches it through changeEvent().
    explicit StatusBarText(QWidget* parent, Qt::Edges sides = Qt::LeftEdge | Qt::RightEdge)
        : QLabel(parent), m_sides(sides) {}
    StatusBarText(const QString& text, QWidget* parent, Qt::Edges sides)
        : QLabel(text, parent), m_sides(sides) {}

protected:
    void changeEvent(QEvent* e) override {
        // The base class goes first, so that the label has dealt with its new font before the
        // margin is measured from it.
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange)
            keepMargin();
    }
    void keepMargin() {
        // Whole-number division: a font 13 pixels high gives a margin of 6. A side missing from
        // m_sides gets 0.
        const int margin = fontMetrics().height() / 2;
        setContentsMargins(m_sides.testFlag(Qt::LeftEdge) ? margin : 0, 0,
                           m_sides.testFlag(Qt::RightEdge) ? margin : 0, 0);
    }

private:
    Qt::Edges m_sides;
};

// A panel of the status bar: as wide as designed, wider for a longer text,
// which it never cuts.
class StatusPanel final : public StatusBarText {
public:
    StatusPanel(int width, QWidget* parent, Qt::Edges sides) : StatusBarText(parent, sides), m_width(width) {
        keepMargin();
    }
    // Takes the larger value in each direction. With a designed width of 200, a text that needs
    // 150 pixels still gets 200 and one that needs 240 gets 240. The 0 leaves the height to the
    // label.
    QSize sizeHint() const override { return QLabel::sizeHint().expandedTo(QSize(m_width, 0)); }
    // A layout may shrink a widget down to its minimum hint. Returning the full hint here is what
    // keeps a crowded bar from cutting the text.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_width;
};

class StatusCaption final : public StatusBarText {
public:
    StatusCaption(const QString& text, QWidget* parent, Qt::Edges sides)
        : StatusBarText(text, parent, sides) {
        keepMargin();
    }
};

// One size for all the view buttons: the designed one, or less where the
// fallback family is wider and a caption would not fit its button between
// the margins, broken between its words.
void fitViewButtonFont(const std::vector<ShapeButton*>& buttons) {
    // Tries 10, 9, 8 and then 7, giving each size to all the buttons before any is tested, so they
    // always end with the same font. If a caption does not fit even at 7, the loop runs out and
    // the buttons stay at 7.
    for (int size = VIEW_BUTTON_FONT; size >= VIEW_BUTTON_SMALLEST_FONT; --size) {
        const QFont font = Platform::designFont(QStringLiteral("Trebuchet MS"), size, true);
        for (ShapeButton* button : buttons)
            button->setFont(font);
        // One button that does not fit sends the whole group to the next smaller size.
        if (std::all_of(buttons.begin(), buttons.end(), [](const ShapeButton* b) { return b->textFits(); }))
            return;
    }
}

// Keeps the menu's first item clear of the button panel: the menu bar lays
// its items out after a corner widget of the size it hints.
class MenuMargin : public QWidget {
public:
    using QWidget::QWidget;
    // A plain widget without a layout hints no valid size, so the corner would take no room.
    // Hinting the minimum size lets the margin be set by giving this widget a minimum width.
    QSize sizeHint() const override { return minimumSize(); }
};

} // namespace

// Stacks the window from top to bottom: top margin, menu bar, then a body that takes the remaining
// height, with the status bar below the central widget. The order of the build calls matters,
// because later steps use actions and panels made by earlier ones.
void TTfrmZoltMain::buildLayout() {
    fill(this, Palette::FORM_BACK);
    // Child widgets inherit this font unless they are given one of their own, as the menu bar and
    // the view buttons are.
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    fill(client, Palette::FORM_BACK);
    setCentralWidget(client);
    auto* rows = new QVBoxLayout(client);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    pnlTopMargin = namedPanel(client, "pnlTopMargin", BAR_COLOUR);
    pnlTopMargin->setFixedHeight(TOP_MARGIN_HEIGHT);
    rows->addWidget(pnlTopMargin);

    // Has to come before buildMenu() and buildButtonPanel(), which both hand the action members to
    // the widgets they make.
    buildActions();
    actMainMenu = new QMenuBar(client);
    // The style sheet in buildMenu() selects the bar by this name, so the name has to be set to
    // the same text or the style no longer applies.
    actMainMenu->setObjectName(QStringLiteral("actMainMenu"));
    rows->addWidget(actMainMenu);
    buildMenu();

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The stretch of 1 gives the body all the height that the fixed top margin and menu bar leave.
    rows->addLayout(body, 1);

    pnlButtons = namedPanel(client, "pnlButtons", BAR_COLOUR);
    pnlButtons->setFixedWidth(BUTTON_PANEL_WIDTH);
    body->addWidget(pnlButtons);
    buildButtonPanel();
    // Two strips side by side, the darker one next to the button panel. The loop after Panel1 adds
    // the mirrored pair, lighter one first, so the dark strips lie outermost on both sides.
    for (auto [name, colour] :
         {std::pair{"LMDPanelFill1", SHADE_DARK}, std::pair{"LMDPanelFill3", SHADE_LIGHT}}) {
        FilledPanel* shade = namedPanel(client, name, colour);
        shade->setFixedWidth(SHADE_WIDTH);
        body->addWidget(shade);
    }

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelRows = new QVBoxLayout(Panel1);
    panelRows->setContentsMargins(0, 0, 0, 0);
    panelRows->setSpacing(0);
    FilledPanel* topShade = namedPanel(Panel1, "LMDPanelFill5", SHADE_LIGHT);
    topShade->setFixedHeight(SHADE_WIDTH);
    panelRows->addWidget(topShade);
    auto* views = new QWidget(Panel1);
    panelRows->addWidget(views, 1);
    buildViewPanels(views);
    FilledPanel* bottomShade = namedPanel(Panel1, "LMDPanelFill2", SHADE_LIGHT);
    bottomShade->setFixedHeight(SHADE_WIDTH);
    panelRows->addWidget(bottomShade);
    // The one stretching column of the body. The button panel and the four strips have fixed
    // widths, so the views get the body's width less BUTTON_PANEL_WIDTH and 4 * 4 = 16 pixels, and
    // gain the panel's width when it is hidden.
    body->addWidget(Panel1, 1);

    for (auto [name, colour] :
         {std::pair{"pnlRightShade", SHADE_LIGHT}, std::pair{"pnlRightMargin", SHADE_DARK}}) {
        FilledPanel* shade = namedPanel(client, name, colour);
        shade->setFixedWidth(SHADE_WIDTH);
        body->addWidget(shade);
    }

    buildStatusBar();
}

// Creates the actions that the menus and the view buttons share. Since both show the same QAction,
// enabling or disabling it once changes the menu entry and the button together.
void TTfrmZoltMain::buildActions() {
    // Every action is disabled until the part of the program that runs it
    // is in place; the hints show in the status bar.
    const auto make = [this](QAction*& action, const char* name, const char* text, const char* hint) {
        // The reference parameter puts the new action straight into the window's member, and the
        // window as parent deletes it.
        action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QLatin1String(name));
        action->setStatusTip(QString::fromUtf8(hint));
        action->setEnabled(false);
    };
    // The letter after & is the key that picks the entry in an open menu, so it should be unique
    // within its menu. "I&mport Log" uses M because "&Import backup" in the same menu already has
    // I.
    make(actPrint, "actPrint", "&Print", "");
    make(actBackupData, "actBackupData", "&Backup Data", "Create a backup of current users data");
    make(actImportBackup, "actImportBackup", "&Import backup", "Import a backup of user data");
    make(actImportLog, "actImportLog", "I&mport Log", "");
    make(actExitProgram, "actExitProgram", "&Exit", "Closes the program");
    make(actTraining, "actTraining", "&Training", "Go to Training view");
    make(actZoomWeek, "actZoomWeek", "&7 days", "");
    make(actZoomMonth, "actZoomMonth", "&30 days", "");
    make(actZoomYear, "actZoomYear", "&Year", "");
    make(actGrid, "actGrid", "&Log Analyze", "Go to Log Analyze view");
    make(actReports, "actReports", "&Reports", "Go to Reports view");
    make(actSettings, "actSettings", "&Settings", "Go to settings view");
    make(actRecycleBin, "actRecycleBin", "Re&cycle Bin", "Go to recycle bin view");
    make(actMonitoring, "actMonitoring", "&Monitoring", "Go to Monitoring view");
    make(actCreateManualLog, "actCreateManualLog", "C&reate log", "Create a manula log");
    make(actCloseWindows, "actCloseWindows", "&Close All Windows", "Close all opende log detail windows");
    make(actRemoveUser, "actRemoveUser", "R&emove user...", "Open a dialog to remove user profile");
    make(actCreateUser, "actCreateUser", "Cre&ate new user...", "Go to user creation view");
    make(actConnection, "actConnection", "&Get connected to device",
         "Get details how to connect to your Norvak device");
    make(actButtonPanel, "actButtonPanel", "&Show button panel", "Show / Hide button panel");
    make(actSplash, "actSplash", "Splash", "");
    make(actAbout, "actAbout", "&About", "");
    make(HelpContents1, "HelpContents1", "&Contents", "");
    make(BrowseURL1, "BrowseURL1", "&Internet FAQ", "");

    // The check mark starts on because the panel starts out shown. setChecked() emits toggled()
    // but not triggered(), so setting the mark from code does not run actButtonPanelExecute().
    actButtonPanel->setCheckable(true);
    actButtonPanel->setChecked(true);
    // Qt ignores the shortcut of a disabled action, so F1 does nothing until HelpContents1 is
    // enabled.
    HelpContents1->setShortcut(QKeySequence(Qt::Key_F1));
    HelpContents1->setShortcutContext(Qt::WindowShortcut);
    // F1 works also while a view hides the menu.
    addAction(HelpContents1);

    // A disabled group keeps its actions disabled even when setEnabled(true) is called on one of
    // them. An action that joins this group is therefore held back until it leaves the group or
    // the group is enabled.
    m_notYetThere = new QActionGroup(this);
    m_notYetThere->setObjectName(QStringLiteral("notYetThere"));
    // A group is exclusive by default, which would let only one of its checkable actions be
    // checked at a time. None leaves their check marks independent.
    m_notYetThere->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    m_notYetThere->setEnabled(false);

    // Six actions get their slot here. The others are created without a connection in this method,
    // so enabling one of them does not by itself make it do anything.
    connect(actExitProgram, &QAction::triggered, this, &TTfrmZoltMain::actExitProgramExecute);
    connect(actCreateUser, &QAction::triggered, this, &TTfrmZoltMain::actCreateUserExecute);
    connect(actRemoveUser, &QAction::triggered, this, &TTfrmZoltMain::actRemoveUserExecute);
    connect(actButtonPanel, &QAction::triggered, this, &TTfrmZoltMain::actButtonPanelExecute);
    connect(HelpContents1, &QAction::triggered, this, &TTfrmZoltMain::HelpContents1Execute);
    connect(BrowseURL1, &QAction::triggered, this, &TTfrmZoltMain::BrowseURL1Execute);
}

void TTfrmZoltMain::buildMenu() {
    // On a platform with a system-wide menu bar, a native one would leave the window, and the
    // fixed height, the corner margin and the style sheet below would lose their effect.
    actMainMenu->setNativeMenuBar(false);
    actMainMenu->setFixedHeight(MENU_HEIGHT);
    actMainMenu->setFont(Platform::designFont(QStringLiteral("Tahoma"), 11, false));
    const QColor bar = fromWinColour(BAR_COLOUR);
    // The selectors name the bar, so the popup menus do not take these rules and are coloured
    // through their palettes at the end. darker(112) divides the brightness by 1.12, which makes
    // the selected item about a tenth darker than the bar.
    actMainMenu->setStyleSheet(QStringLiteral("QMenuBar#actMainMenu { background: %1; spacing: 10px; }"
                                              "QMenuBar#actMainMenu::item { background: transparent;"
                                              " padding: 4px 6px; }"
                                              "QMenuBar#actMainMenu::item:selected { background: %2; }")
                                   .arg(bar.name(), bar.darker(112).name()));
    auto* margin = new MenuMargin(actMainMenu);
    margin->setObjectName(QStringLiteral("menuMargin"));
    actMainMenu->setCornerWidget(margin, Qt::TopLeftCorner);
    // Beside the button panel, where showing the panel again puts it: the
    // menu never moves when the panel is hidden and shown.
    setMenuMargin(BUTTON_PANEL_WIDTH);

    QMenu* file = actMainMenu->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // A menu is enabled, named and given a shortcut through its own action, which is why this one
    // is kept as a member.
    actmnuFile = file->menuAction();
    actmnuFile->setObjectName(QStringLiteral("actmnuFile"));
    // While this is disabled the File menu cannot be opened and Ctrl+F is ignored, whatever the
    // state of the entries inside it.
    actmnuFile->setEnabled(false);
    actmnuFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Triggering a menu's action by its shortcut only emits the signal. Making it the bar's active
    // action is what opens the menu.
    connect(actmnuFile, &QAction::triggered, this, [this] { actMainMenu->setActiveAction(actmnuFile); });
    file->addAction(actPrint);
    // The entry keeps its place at the top of the menu but is not shown until the action is made
    // visible.
    actPrint->setVisible(false);
    file->addAction(actBackupData);
    file->addAction(actImportBackup);
    file->addAction(actImportLog);
    file->addAction(actExitProgram);

    QMenu* view = actMainMenu->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    view->addAction(actTraining);
    QMenu* zoom = view->addMenu(QStringLiteral("S&et zoom to"));
    zoom->setObjectName(QStringLiteral("mnuZoom"));
    // As with the File menu, this action governs the whole submenu: while it is disabled, the
    // three zoom entries cannot be reached from the View menu.
    actZoom = zoom->menuAction();
    actZoom->setObjectName(QStringLiteral("actZoom"));
    actZoom->setEnabled(false);
    // The submenu is coloured on its own, because the loop at the end covers just the four menus
    // of the bar.
    fill(zoom, Palette::FORM_BACK);
    zoom->addAction(actZoomWeek);
    zoom->addAction(actZoomMonth);
    zoom->addAction(actZoomYear);
    view->addAction(actGrid);
    view->addAction(actReports);
    view->addAction(actSettings);
    view->addAction(actRecycleBin);
    view->addAction(actMonitoring);

    QMenu* actions = actMainMenu->addMenu(QStringLiteral("&Actions"));
    actions->setObjectName(QStringLiteral("mnuActions"));
    actions->addAction(actCreateManualLog);
    actions->addAction(actCloseWindows);
    actions->addAction(actRemoveUser);
    actions->addAction(actCreateUser);
    actions->addAction(actConnection);
    actions->addAction(actButtonPanel);

    QMenu* help = actMainMenu->addMenu(QStringLiteral("Hel&p"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(HelpContents1);
    help->addAction(BrowseURL1);
    help->addAction(actAbout);

    for (QMenu* menu : {file, view, actions, help})
        fill(menu, BAR_COLOUR);
}

// Fills the panel with one button per view, each run by the action of the matching menu entry, so
// buildActions() must have run.
void TTfrmZoltMain::buildButtonPanel() {
    auto* column = new QVBoxLayout(pnlButtons);
    // With the side margins of 1 and 2, a button 70 pixels wide needs a panel of at least 73.
    column->setContentsMargins(1, 6, 2, 6);
    column->setSpacing(4);
    ShapeButton::Look look;
    look.colour = fromWinColour(Palette::BUTTON_FACE);
    look.enterColour = fromWinColour(Palette::BUTTON_ENTER);
    look.down = fromWinColour(Palette::BUTTON_DOWN);
    look.mouseOver = fromWinColour(Palette::BUTTON_HOVER);
    look.up = fromWinColour(Palette::BUTTON_UP);
    look.brushColour = fromWinColour(Palette::SILVER);
    look.bevelColour = fromWinColour(Palette::GREY);
    look.bevelLightColour = fromWinColour(Palette::WHITE);
    look.bevelShadowColour = fromWinColour(Palette::GREY);
    look.shadowColour = fromWinColour(Palette::SILVER);
    look.shape = ShapeButton::Shape::RoundRectangle;
    look.roundPercent = 10;
    look.shadowDepth = 2;
    // The order here is the order on screen, top to bottom. The names are the buttons' object
    // names and need not match the actions beside them: btnPrint runs actTraining.
    const std::pair<const char*, QAction*> buttons[] = {
        {"btnPrint", actTraining},        {"LMDShapeButton1", actGrid},       {"LMDShapeButton2", actReports},
        {"LMDShapeButton3", actSettings}, {"LMDShapeButton4", actMonitoring},
    };
    std::vector<ShapeButton*> made;
    for (const auto& [name, action] : buttons) {
        auto* button = new ShapeButton(pnlButtons);
        button->setObjectName(QLatin1String(name));
        // Keeps this look when the house style is applied to the window.
        button->setTag(1);
        button->setLook(look);
        button->setFixedSize(VIEW_BUTTON_WIDTH, VIEW_BUTTON_HEIGHT);
        button->setCursor(Qt::PointingHandCursor);
        button->setShowHint(true);
        button->setAction(action);
        column->addWidget(button, 0, Qt::AlignHCenter);
        made.push_back(button);
    }
    // Takes up the spare height, so the buttons stay together at the top. The five of them with
    // the four gaps between take 5 * 65 + 4 * 4 = 341 pixels.
    column->addStretch(1);
    // Comes last because the test of whether a text fits needs each button to have its action and
    // its fixed size already.
    fitViewButtonFont(made);
}

void TTfrmZoltMain::buildViewPanels(QWidget* host) {
    // Every view panel fills the same cell; the visible one is the view.
    auto* cell = new QGridLayout(host);
    cell->setContentsMargins(0, 0, 0, 0);
    // Holds the addresses of the members, not their values, because the panels do not exist yet.
    // The loop writes each new panel through its address, so a further view needs a member and one
    // line here.
    const std::pair<QWidget**, const char*> panels[] = {
        {&pnlAbout, "pnlAbout"},
        {&pnlConnect, "pnlConnect"},
        {&pnlGrid, "pnlGrid"},
        {&pnlLogChart, "pnlLogChart"},
        {&pnlMain, "pnlMain"},
        {&pnlPreviewChart, "pnlPreviewChart"},
        {&pnlPreviewReport, "pnlPreviewReport"},
        {&pnlReport, "pnlReport"},
        {&pnlSettings, "pnlSettings"},
        {&pnlSplash, "pnlSplash"},
        {&pnlWelcome, "pnlWelcome"},
        {&pnlMonitoring, "pnlMonitoring"},
    };
    for (const auto& [slot, name] : panels) {
        *slot = viewPanel(host, name);
        // Panels in the same cell lie on top of each other, so whoever changes the view has to
        // hide the old panel as well as show the new one.
        cell->addWidget(*slot, 0, 0);
        (*slot)->setVisible(*slot == pnlMain);
    }

    // The cast holds because viewPanel() gives each panel a QVBoxLayout.
    auto* calendar = static_cast<QVBoxLayout*>(pnlMain->layout());
    pnlTools = viewPanel(pnlMain, "pnlTools");
    pnlTools->setFixedHeight(TOOLS_HEIGHT);
    pnlSelection = viewPanel(pnlMain, "pnlSelection");
    pnlHistory = viewPanel(pnlMain, "pnlHistory");
    pnlHistory->setFixedHeight(HISTORY_HEIGHT);
    calendar->addWidget(pnlTools);
    // The middle part takes the height left by the two fixed ones: in a panel 600 pixels high, 600
    // - 72 - 128 = 400.
    calendar->addWidget(pnlSelection, 1);
    calendar->addWidget(pnlHistory);
}

void TTfrmZoltMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    fill(bar, BAR_COLOUR);
    // The grip would take up the right end of the bar, where the device state belongs.
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(STATUS_BAR_HEIGHT);
    // The caption and the state read as one line, "Device state: ...", at
    // the bar's right end, where a hint shown in the bar leaves them: the
    // bar's own spacing stands between them.
    m_deviceStateCaption = new StatusCaption(QStringLiteral("Device state:"), bar, Qt::LeftEdge);
    // Written by the device-state display. As wide as designed, so the
    // caption keeps its place while the state changes.
    m_deviceStatePanel = new StatusPanel(DEVICE_STATE_WIDTH, bar, Qt::RightEdge);
    m_deviceStatePanel->setObjectName(QStringLiteral("deviceStatePanel"));
    m_deviceStatePanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Shown left of the device state while logs of the time window could not be read.
    m_unreadLogsPanel = new QLabel(bar);
    m_unreadLogsPanel->setObjectName(QStringLiteral("unreadLogsPanel"));
    m_unreadLogsPanel->setStyleSheet(QStringLiteral("color: #C00000"));
    // The window owns the notice, while the label it writes to belongs to the status bar.
    m_unreadLogs = std::make_unique<UnreadLogsNotice>(m_unreadLogsPanel);
    // Permanent widgets line up at the right end from left to right in the order they are added,
    // so these three calls fix the sequence: unread logs, caption, state. Temporary messages do
    // not cover them.
    bar->addPermanentWidget(m_unreadLogsPanel);
    bar->addPermanentWidget(m_deviceStateCaption);
    bar->addPermanentWidget(m_deviceStatePanel);
}

} // namespace Norvak::Training
