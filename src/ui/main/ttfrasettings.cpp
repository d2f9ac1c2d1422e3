#include "ui/main/ttfrasettings.h"
#include "ui/main/frametext.h"

#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/userfolder.h"
#include "managers/usermanager/usermanager.h"
#include "platform/closeprogramevent.h"
#include "platform/languagechoice.h"
#include "platform/userprompt.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "storage/applicationdata.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/verify.h"
#include "ui/main/gaactivitylist.h"
#include "ui/main/gazoltlanguagecombo.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/comboadapters.h"
#include "ui/toolkit/displayadapters.h"
#include "ui/toolkit/labeladapters.h"
#include "ui/toolkit/prepostfixadapters.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <stdexcept>

namespace Norvak::Training {

using BuilderToolkit::TBooleanAdapter;
using BuilderToolkit::TEditAdapter;
using BuilderToolkit::TGASelectionMemoText;
using BuilderToolkit::TPrePostFixTextAdapter;
using ModelToolkit::TValueTextModel;
using Platform::designFont;
using Platform::FilledPanel;
using Platform::fromWinColour;
using Platform::ShapeButton;
using SwToolkit::TSingleton;

namespace {

constexpr int ID_DELETE_ACTIVITY = 1912;
constexpr int ID_DELETE_ACTIVITY_CAPTION = 4123;
constexpr int ID_LANGUAGE_SHUTDOWN = 4000;
constexpr int ID_RENAME_FAILED = 4196;

// Long enough for a user's name as the user list shows it.
constexpr int USER_TEXT_SIZE = 33;
constexpr int NAME_BUTTON_WIDTH = 20;
constexpr int COMBO_WIDTH = 200;

constexpr std::uint32_t BACK_COLOUR = 0xF3F3F3;
constexpr std::uint32_t TITLE_COLOUR = 0xE6E4DF;
constexpr std::uint32_t SHADE_COLOUR = 0xC8C4BE;
constexpr std::uint32_t BOX_BORDER = 0xC0C0C0;
constexpr std::uint32_t HEADING_COLOUR = 0x7E2F00;
constexpr std::uint32_t NOTE_COLOUR = 0x808080;
constexpr std::uint32_t TEXT_COLOUR = 0x000000;

// The five heart-rate zones, lowest first.
constexpr std::array<std::uint32_t, 5> ZONE_COLOURS{0xC8B49B, 0x50B478, 0x32C8F0, 0x2882F0, 0x3C3CDC};
constexpr int ZONE_MARK_WIDTH = 50;
constexpr int ZONE_MARK_HEIGHT = 14;
constexpr int ZONE_STEP = 52;
constexpr int ZONE_LABEL_WIDTH = 60;

UserManager& userManager() {
    UserManager* manager = TSingleton<UserManager>::instance();
    if (!VERIFY(manager != nullptr))
        throw std::logic_error("The user manager is gone");
    return *manager;
}

AppManager& appManager() {
    AppManager* manager = TSingleton<AppManager>::instance();
    if (!VERIFY(manager != nullptr))
        throw std::logic_error("The application manager is gone");
    return *manager;
}

void showMessage(int id) {
    if (PopupMessageManager* popup = TSingleton<PopupMessageManager>::instance(); VERIFY(popup))
        popup->showMessage(SwToolkit::StringManager::getString(id));
}

void setHint(QWidget* widget, const QString& hint) {
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

// The boxes draw their border in the text colour of their palette; their
// captions and values must not take that grey over.
void setTextColour(QWidget* widget, std::uint32_t colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, fromWinColour(colour));
    widget->setPalette(palette);
}

QLabel* label(QWidget* parent, const QString& text, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    setTextColour(l, TEXT_COLOUR);
    return l;
}

QLabel* heading(QWidget* parent, const QString& text, int pixelHeight) {
    auto* l = label(parent, text);
    l->setFont(designFont(QStringLiteral("Trebuchet MS"), pixelHeight, true));
    setTextColour(l, HEADING_COLOUR);
    return l;
}

// A value the wrist unit reported: shown, never edited.
QLabel* valueLabel(QWidget* parent, const char* name) {
    auto* l = label(parent, QStringLiteral("-"), name);
    l->setMinimumWidth(80);
    return l;
}

QFrame* box(QWidget* parent, const char* name) {
    auto* b = namedPanel(parent, name, 0xFFFFFF);
    b->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette border = b->palette();
    border.setColor(QPalette::WindowText, fromWinColour(BOX_BORDER));
    b->setPalette(border);
    return b;
}

template <class Combo> Combo* combo(QWidget* parent, const char* name) {
    auto* c = new Combo(parent);
    c->setObjectName(QLatin1String(name));
    c->setFixedSize(COMBO_WIDTH, TtfraCombo::HEIGHT);
    return c;
}

ShapeButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new ShapeButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(90, 28);
    setHint(b, hint);
    return b;
}

} // namespace

TTfraSettings::TTfraSettings(QObject* notify, QWidget* parent)
    : TTfraSettings(notify, QCoreApplication::applicationDirPath(), parent) {}

TTfraSettings::TTfraSettings(QObject* notify, const QString& programFolder, QWidget* parent)
    : QFrame(parent), m_nameAcceptor(ModelToolkit::USER_NAME_FORBIDDEN_CHARS, false),
      m_userName(&m_nameAcceptor) {
    m_constructing = true;
    m_notify = notify;
    setObjectName(QStringLiteral("TTfraSettings"));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    setFont(designFont(QStringLiteral("Trebuchet MS"), 13, true));
    buildControls();
    bindModels(programFolder);

    UserManager& users = userManager();
    // Observers of the activity class learn its value only from a change.
    users.getActivityClass().set(users.getActivityClass().get());
    pnlBack->setMinimumSize(panMidle->width() + 10, panMidle->height() + 10);
    Platform::closeProgramEventType();
    m_constructing = false;
}

TTfraSettings::~TTfraSettings() {
    edtName->removeEventFilter(this);
}

void TTfraSettings::buildControls() {
    pnlBack = namedPanel(this, "pnlBack", BACK_COLOUR);
    pnlTitle = namedPanel(this, "pnlTitle", TITLE_COLOUR);
    auto* title = label(pnlTitle, QStringLiteral("Settings"), "lblTitle");
    title->setFont(designFont(QStringLiteral("Trebuchet MS"), 17, true));
    title->setGeometry(16, 0, 400, TITLE_HEIGHT);
    pnlShade = namedPanel(this, "pnlShade", SHADE_COLOUR);

    panMidle = box(pnlBack, "panMidle");
    panMidle->setFixedSize(MIDDLE_WIDTH, MIDDLE_HEIGHT);
    auto* middle = new QVBoxLayout(panMidle);
    middle->setContentsMargins(10, 10, 10, 10);
    middle->setSpacing(8);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(10);
    boxes->addWidget(buildUserBox(), 3);
    boxes->addWidget(buildDeviceBox(), 2);
    middle->addLayout(boxes, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    btnClose = button(panMidle, "btnClose", QStringLiteral("Close"), QStringLiteral("Close settings"));
    footer->addWidget(btnClose);
    middle->addLayout(footer);
    connect(btnClose, &QAbstractButton::clicked, this, [this] { btnCloseClick(); });
}

QWidget* TTfraSettings::buildUserBox() {
    QFrame* frame = box(panMidle, "pnlUserSettings");
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(12, 8, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    int row = 0;
    grid->addWidget(heading(frame, QStringLiteral("USER SETTINGS"), 15), row++, 0, 1, 3);
    buildUserRow(frame, grid, row);
    buildLanguageAndUnitRows(frame, grid, row);
    buildActivityList(frame, grid, row);
    buildActivityMenu();
    buildDefaultActivityRows(frame, grid, row);

    chkConfirmDelete = new QCheckBox(QStringLiteral("Always confirm deletions"), frame);
    chkConfirmDelete->setObjectName(QStringLiteral("chkConfirmDelete"));
    setHint(chkConfirmDelete, QStringLiteral("Program verifies each deletion"));
    setTextColour(chkConfirmDelete, TEXT_COLOUR);
    grid->addWidget(chkConfirmDelete, row++, 0, 1, 3);
    connect(chkConfirmDelete, &QCheckBox::toggled, this, [this] { chkConfirmDeleteChange(); });
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    return frame;
}

void TTfraSettings::buildUserRow(QFrame* frame, QGridLayout* grid, int& row) {
    grid->addWidget(label(frame, QStringLiteral("User")), row, 0);
    cmbUser1 = combo<TtfraCombo>(frame, "cmbUser1");
    grid->addWidget(cmbUser1, row, 1);
    buildNameEdit(frame);
    grid->addWidget(edtName, row, 1);
    btnEditUserName =
        button(frame, "btnEditUserName", QStringLiteral("rename"), QStringLiteral("Edit user name"));
    QSizePolicy keep = btnEditUserName->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    btnEditUserName->setSizePolicy(keep);
    grid->addWidget(btnEditUserName, row++, 2);
    connect(btnEditUserName, &QAbstractButton::clicked, this, [this] { btnEditUserNameClick(); });
}

void TTfraSettings::buildNameEdit(QFrame* frame) {
    edtName = new QLineEdit(frame);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(MAX_NAME_LENGTH);
    limitUserNameField(edtName);
    edtName->setFixedSize(COMBO_WIDTH, TtfraCombo::HEIGHT);
    edtName->setTextMargins(0, 0, 2 * NAME_BUTTON_WIDTH + 2, 0);
    edtName->hide();
    // The two buttons sit inside the edit and never take the focus from it,
    // so clicking them does not count as leaving the edit.
    btnSaveName = new QToolButton(edtName);
    btnSaveName->setObjectName(QStringLiteral("btnSaveName"));
    btnSaveName->setText(QStringLiteral("+"));
    btnCancelName = new QToolButton(edtName);
    btnCancelName->setObjectName(QStringLiteral("btnCancelName"));
    btnCancelName->setText(QStringLiteral("-"));
    setHint(btnSaveName, QStringLiteral("Save user name"));
    setHint(btnCancelName, QStringLiteral("Cancel user name"));
    for (QToolButton* b : {btnSaveName, btnCancelName}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->setCursor(Qt::ArrowCursor);
    }
    btnSaveName->setEnabled(false);
    edtName->installEventFilter(this);
    connect(edtName, &QLineEdit::textChanged, this, [this] { edtNameChange(); });
    connect(btnSaveName, &QToolButton::clicked, this, [this] { edtNameBtnClick(NameButton::Save); });
    connect(btnCancelName, &QToolButton::clicked, this, [this] { edtNameBtnClick(NameButton::Cancel); });
}

void TTfraSettings::buildLanguageAndUnitRows(QFrame* frame, QGridLayout* grid, int& row) {
    grid->addWidget(label(frame, QStringLiteral("Language")), row, 0);
    cmbLang1 = combo<TtfraLanguageCombo>(frame, "cmbLang1");
    grid->addWidget(cmbLang1, row++, 1);

    grid->addWidget(heading(frame, QStringLiteral("UNITS OF MEASUREMENT"), 13), row++, 0, 1, 3);
    grid->addWidget(label(frame, QStringLiteral("Weight")), row, 0);
    cmbWeight = combo<TtfraCombo>(frame, "cmbWeight");
    grid->addWidget(cmbWeight, row++, 1);
    grid->addWidget(label(frame, QStringLiteral("Speed")), row, 0);
    cmbSpeed = combo<TtfraCombo>(frame, "cmbSpeed");
    grid->addWidget(cmbSpeed, row++, 1);
}

void TTfraSettings::buildActivityList(QFrame* frame, QGridLayout* grid, int& row) {
    grid->addWidget(heading(frame, QStringLiteral("Activities"), 13), row++, 0, 1, 3);
    lstActivities = new QTreeWidget(frame);
    lstActivities->setObjectName(QStringLiteral("lstActivities"));
    lstActivities->setFixedHeight(112);
    lstActivities->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addWidget(lstActivities, row, 0, 1, 2);
    auto* activityButtons = new QVBoxLayout;
    btnAddActivity =
        button(frame, "btnAddActivity", QStringLiteral("Add"), QStringLiteral("Add new activity"));
    btnRemoveAct =
        button(frame, "btnRemoveAct", QStringLiteral("Delete"), QStringLiteral("Delete selected activity"));
    activityButtons->addWidget(btnAddActivity);
    activityButtons->addWidget(btnRemoveAct);
    activityButtons->addStretch(1);
    grid->addLayout(activityButtons, row++, 2);
    connect(btnAddActivity, &QAbstractButton::clicked, this, [this] { AddActivity(); });
    connect(btnRemoveAct, &QAbstractButton::clicked, this, [this] { RemoveActivity(); });
}

void TTfraSettings::buildActivityMenu() {
    mnuActivities = new QMenu(this);
    mnuActivities->setObjectName(QStringLiteral("mnuActivities"));
    connect(mnuActivities->addAction(QStringLiteral("Edit name")), &QAction::triggered, this,
            [this] { mnuActEditNameClick(); });
    connect(mnuActivities->addAction(QStringLiteral("Edit Color")), &QAction::triggered, this,
            [this] { mnuActEditColorClick(); });
    connect(mnuActivities->addAction(QStringLiteral("Add new activity")), &QAction::triggered, this,
            [this] { AddActivity(); });
    connect(mnuActivities->addAction(QStringLiteral("Delete activity")), &QAction::triggered, this,
            [this] { RemoveActivity(); });
    connect(lstActivities, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuActivities->popup(lstActivities->viewport()->mapToGlobal(at)); });
}

void TTfraSettings::buildDefaultActivityRows(QFrame* frame, QGridLayout* grid, int& row) {
    grid->addWidget(heading(frame, QStringLiteral("Default activities"), 13), row++, 0, 1, 3);
    grid->addWidget(label(frame, QStringLiteral("with Foot Vrex")), row, 0);
    cmbActFootVrex = combo<TtfraCombo>(frame, "cmbActFootVrex");
    grid->addWidget(cmbActFootVrex, row++, 1);
    grid->addWidget(label(frame, QStringLiteral("with Bike Vrex")), row, 0);
    cmbActBikeVrex = combo<TtfraCombo>(frame, "cmbActBikeVrex");
    grid->addWidget(cmbActBikeVrex, row++, 1);
    grid->addWidget(label(frame, QStringLiteral("with GPS Vrex")), row, 0);
    cmbActGPSVrex = combo<TtfraCombo>(frame, "cmbActGPSVrex");
    grid->addWidget(cmbActGPSVrex, row++, 1);
}

QWidget* TTfraSettings::buildDeviceBox() {
    QFrame* frame = box(panMidle, "pnlDeviceSettings");
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(12, 8, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    int row = 0;
    grid->addWidget(heading(frame, QStringLiteral("DEVICE SETTINGS"), 15), row++, 0, 1, 2);
    grid->addWidget(heading(frame, QStringLiteral("Personal"), 13), row++, 0, 1, 2);
    const auto addValue = [&](const char* caption, const char* name) {
        grid->addWidget(label(frame, QLatin1String(caption)), row, 0);
        QLabel* value = valueLabel(frame, name);
        grid->addWidget(value, row++, 1);
        return value;
    };
    lblBirthDate = addValue("Birthdate", "lblBirthDate");
    lblMaxHR = addValue("Max HR", "lblMaxHR");
    lblUpperHRLimit = addValue("Upper HR Limit", "lblUpperHRLimit");
    lblLowerHRLimit = addValue("Lower HR Limit", "lblLowerHRLimit");
    lblHeightInDevice = addValue("Height", "lblHeightInDevice");
    lblWeightInDevice = addValue("Weight", "lblWeightInDevice");

    grid->addWidget(heading(frame, QStringLiteral("HR Zones"), 13), row++, 0, 1, 2);
    // Five coloured marks, lowest zone first; each bound stands under the
    // edge between two marks.
    auto* zones = new QWidget(frame);
    zones->setObjectName(QStringLiteral("pnlZones"));
    const int zoneCount = static_cast<int>(ZONE_COLOURS.size());
    zones->setFixedSize((zoneCount - 1) * ZONE_STEP + ZONE_MARK_WIDTH + ZONE_LABEL_WIDTH / 2, 40);
    for (int i = 0; i < zoneCount; ++i) {
        auto* mark = new FilledPanel(zones);
        mark->setObjectName(QStringLiteral("pnlZone%1").arg(i + 1));
        mark->setFillColour(fromWinColour(ZONE_COLOURS[static_cast<std::size_t>(i)]));
        mark->setGeometry(i * ZONE_STEP, 2, ZONE_MARK_WIDTH, ZONE_MARK_HEIGHT);
    }
    const std::array<std::pair<QLabel**, const char*>, 4> bounds{{{&lblHRBelow, "lblHRBelow"},
                                                                  {&lblHR3Top, "lblHR3Top"},
                                                                  {&lblHR4, "lblHR4"},
                                                                  {&lblAbove5, "lblAbove5"}}};
    for (int i = 0; i < static_cast<int>(bounds.size()); ++i) {
        QLabel* bound = label(zones, QStringLiteral("-"), bounds[static_cast<std::size_t>(i)].second);
        const int edge = i * ZONE_STEP + ZONE_MARK_WIDTH + 1;
        bound->setGeometry(edge - ZONE_LABEL_WIDTH / 2, 2 + ZONE_MARK_HEIGHT + 2, ZONE_LABEL_WIDTH, 20);
        bound->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        *bounds[static_cast<std::size_t>(i)].first = bound;
    }
    grid->addWidget(zones, row++, 0, 1, 2);

    grid->addWidget(heading(frame, QStringLiteral("Activity class"), 13), row, 0);
    lblActClass = valueLabel(frame, "lblActClass");
    grid->addWidget(lblActClass, row++, 1);
    mActivityDescription = new QPlainTextEdit(frame);
    mActivityDescription->setObjectName(QStringLiteral("mActivityDescription"));
    mActivityDescription->setFont(designFont(QStringLiteral("Trebuchet MS"), 12, false));
    mActivityDescription->setMinimumHeight(80);
    grid->addWidget(mActivityDescription, row++, 0, 1, 2);

    auto* note =
        label(frame, QStringLiteral("THESE SETTINGS CAN ONLY BE CHANGED ON THE DEVICE"), "lblDeviceNote");
    note->setWordWrap(true);
    note->setFont(designFont(QStringLiteral("Trebuchet MS"), 11, true));
    setTextColour(note, NOTE_COLOUR);
    grid->addWidget(note, row++, 0, 1, 2);
    grid->setRowStretch(row - 2, 1);
    grid->setColumnStretch(1, 1);
    return frame;
}

void TTfraSettings::bindModels(const QString& programFolder) {
    UserManager& users = userManager();
    m_activityList = std::make_unique<GAActivityList>(
        lstActivities, &users.getActivityEditor(), &users.getActivityChoices(), &users.getActivityEditName(),
        &users.getActivityEditColour());
    m_footVrex = std::make_unique<GAZoltCombo>(cmbActFootVrex->cmb, &users.getFootVrexActivity());
    m_bikeVrex = std::make_unique<GAZoltCombo>(cmbActBikeVrex->cmb, &users.getBikeVrexActivity());
    m_gpsVrex = std::make_unique<GAZoltCombo>(cmbActGPSVrex->cmb, &users.getGpsVrexActivity());
    m_weightUnit = std::make_unique<GAZoltCombo>(cmbWeight->cmb, &users.getWeightUnitSelection());
    m_speedUnit = std::make_unique<GAZoltCombo>(cmbSpeed->cmb, &users.getSpeedUnitSelection());
    m_user = std::make_unique<GAZoltCombo>(cmbUser1->cmb, appManager().getUserSelection());
    m_confirmDelete =
        std::make_unique<TBooleanAdapter<QCheckBox>>(chkConfirmDelete, &users.getConfirmDeletions());

    const auto plain = [](QLabel* target, ModelToolkit::ITextModel* model) {
        return std::make_unique<TPrePostFixTextAdapter<QLabel>>(target, model, QString(), QString());
    };
    m_maxHrText = std::make_unique<TValueTextModel<int>>(&users.getMaxHR());
    m_maxHr = plain(lblMaxHR, m_maxHrText.get());
    m_upperLimitText = std::make_unique<TValueTextModel<int>>(&users.getUpperHRLimit());
    m_upperLimit = plain(lblUpperHRLimit, m_upperLimitText.get());
    m_lowerLimitText = std::make_unique<TValueTextModel<int>>(&users.getLowerHRLimit());
    m_lowerLimit = plain(lblLowerHRLimit, m_lowerLimitText.get());
    m_weightInDevice = plain(lblWeightInDevice, &users.getWeightInDevice());
    m_heightInDevice = plain(lblHeightInDevice, &users.getHeightInDevice());
    m_zoneBelowText = std::make_unique<TValueTextModel<int>>(&users.getHRZoneBelow());
    m_zoneBelow = std::make_unique<TPrePostFixTextAdapter<QLabel>>(
        lblHRBelow, m_zoneBelowText.get(), QStringLiteral("< "), QStringLiteral(" %"));
    m_zone3TopText = std::make_unique<TValueTextModel<int>>(&users.getHRZone3Top());
    m_zone3Top = plain(lblHR3Top, m_zone3TopText.get());
    m_zone4Text = std::make_unique<TValueTextModel<int>>(&users.getHRZone4());
    m_zone4 = plain(lblHR4, m_zone4Text.get());
    m_zoneAboveText = std::make_unique<TValueTextModel<int>>(&users.getHRZoneAbove());
    m_zoneAbove = std::make_unique<TPrePostFixTextAdapter<QLabel>>(
        lblAbove5, m_zoneAboveText.get(), QStringLiteral("> "), QStringLiteral(" %"));
    m_activityClassText = std::make_unique<TValueTextModel<double>>(&users.getActivityClass(), 1);
    m_activityClass = plain(lblActClass, m_activityClassText.get());
    m_birthday = std::make_unique<DateTextAdapter<QLabel>>(lblBirthDate, &users.getBirthday(), false);
    m_activityDescription = std::make_unique<TGASelectionMemoText<QPlainTextEdit>>(
        mActivityDescription, &users.getActivityClassSelection());
    m_userNameAdapter = std::make_unique<TEditAdapter<QLineEdit>>(edtName, &m_userName);

    m_language = std::make_unique<GAZoltLanguageCombo>(
        cmbLang1, Platform::LanguageChoice(programFolder, Platform::programSettingsFile()));
    cmbLang1->setChangeCallback([this](TtfraCombo*) { cmbLang1cmbChange(); });
}

void TTfraSettings::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    FrameResize();
}

void TTfraSettings::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    FrameResize();
}

void TTfraSettings::FrameResize() {
    // A hidden main window has nothing to lay out yet; it is done when shown.
    const QWidget* shown = parentWidget() ? parentWidget() : this;
    if (!shown->isVisible())
        return;
    const int top = SHADE_HEIGHT + TITLE_HEIGHT;
    pnlTitle->setGeometry(0, 0, width(), TITLE_HEIGHT);
    pnlShade->setGeometry(0, TITLE_HEIGHT, width(), SHADE_HEIGHT);
    pnlBack->setGeometry(0, top, std::max(width(), pnlBack->minimumWidth()),
                         std::max(height() - top, pnlBack->minimumHeight()));
    // Integer division rounds toward zero, as the layout expects.
    const int left = (pnlBack->width() - panMidle->width()) / 2;
    const int middleTop = top + (pnlBack->height() - panMidle->height()) / 2;
    panMidle->move(pnlBack->mapFrom(this, QPoint(left, middleTop)));
}

void TTfraSettings::btnCloseClick() {
    if (PresentationManager* presentation = TSingleton<PresentationManager>::instance(); VERIFY(presentation))
        presentation->getMainView()->set(PresentationManager::Training);
}

void TTfraSettings::AddActivity() {
    m_activityList->addActivity();
}

void TTfraSettings::RemoveActivity() {
    if (userManager().getConfirmDeletions().get()) {
        Platform::UserPrompt prompt(window());
        if (!prompt.askOkCancel(SwToolkit::StringManager::getString(ID_DELETE_ACTIVITY_CAPTION),
                                SwToolkit::StringManager::getString(ID_DELETE_ACTIVITY)))
            return;
    }
    m_activityList->removeActivity();
}

void TTfraSettings::mnuActEditNameClick() {
    m_activityList->editName();
}

void TTfraSettings::mnuActEditColorClick() {
    m_activityList->editColour();
}

void TTfraSettings::chkConfirmDeleteChange() {
    if (m_confirmDelete)
        m_confirmDelete->controlChanged();
}

void TTfraSettings::btnEditUserNameClick() {
    ApplicationData* data = TSingleton<ApplicationData>::instance();
    char name[USER_TEXT_SIZE] = {};
    if (VERIFY(data != nullptr))
        appManager().getUserSelection()->getText(data->currentUser()->get(), name, USER_TEXT_SIZE);
    edtName->setText(QString::fromUtf8(name));
    btnSaveName->setEnabled(false);
    edtName->show();
    cmbUser1->hide();
    btnEditUserName->hide();
    edtName->setFocus(Qt::OtherFocusReason);
}

void TTfraSettings::edtNameChange() {
    // A refused text makes the model tell its views again, which puts the
    // last accepted text back into the edit.
    if (m_userNameAdapter)
        m_userNameAdapter->commit();
    QString name;
    const UserNameCheck check = checkName(name);
    btnSaveName->setEnabled(check == UserNameCheck::Free);
    edtName->setToolTip(userNameHint(check));
}

UserNameCheck TTfraSettings::checkName(QString& name) const {
    // Another user's name, the user's own or "New User" is refused too.
    name = edtName->text().trimmed();
    return checkUserName(appManager(), name);
}

bool TTfraSettings::edtNameKeyDown(int key) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btnSaveName->isEnabled()) {
        edtNameBtnClick(NameButton::Save);
        return true;
    }
    if (key == Qt::Key_Escape) {
        edtNameBtnClick(NameButton::Cancel);
        return true;
    }
    return false;
}

void TTfraSettings::edtNameBtnClick(NameButton which) {
    if (which == NameButton::Save) {
        QString name;
        if (checkName(name) != UserNameCheck::Free)
            return;
        const std::string wanted = name.toStdString();
        userManager().renameUser(wanted);
        if (!appManager().hasUser(wanted)) {
            // The edit stays, so the name can be changed or the renaming given up.
            showMessage(ID_RENAME_FAILED);
            edtName->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    leaveRenameMode();
}

void TTfraSettings::edtNameExit() {
    leaveRenameMode();
}

void TTfraSettings::leaveRenameMode() {
    if (edtName->isHidden())
        return;
    cmbUser1->show();
    btnEditUserName->show();
    edtName->hide();
}

bool TTfraSettings::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edtName) {
        if (e->type() == QEvent::KeyPress) {
            if (edtNameKeyDown(static_cast<QKeyEvent*>(e)->key()))
                return true;
        } else if (e->type() == QEvent::FocusOut) {
            // A message box or a menu over the window does not move the
            // focus to another control: the edit is not left then.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                edtNameExit();
        } else if (e->type() == QEvent::Resize) {
            const int height = edtName->height() - 4;
            btnCancelName->setGeometry(edtName->width() - 2 - NAME_BUTTON_WIDTH, 2, NAME_BUTTON_WIDTH,
                                       height);
            btnSaveName->setGeometry(btnCancelName->x() - NAME_BUTTON_WIDTH, 2, NAME_BUTTON_WIDTH, height);
        }
    }
    return QFrame::eventFilter(watched, e);
}

void TTfraSettings::cmbLang1cmbChange() {
    if (m_constructing) {
        m_constructing = false;
        return;
    }
    // The language in use chosen again changes nothing.
    if (!m_language->choiceIsNew())
        return;
    showMessage(ID_LANGUAGE_SHUTDOWN);
    m_language->languageChanged();
    Platform::postCloseProgram(m_notify.data());
}

} // namespace Norvak::Training
