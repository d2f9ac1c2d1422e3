// How the settings view is put together: the title, the user box and the
// device box, each a grid filled row by row.
#include "ui/main/frametext.h"
#include "ui/main/ttfrasettings.h"

#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/formbutton.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "ui/main/gridrows.h"
#include "ui/main/tfracombo.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <utility>

namespace Norvak::Training {

using Platform::designFont;
using Platform::FilledPanel;
using Platform::formButton;
using Platform::fromWinColour;
namespace Palette = Platform::Palette;

namespace {

constexpr int COMBO_WIDTH = 200;

constexpr std::uint32_t HEADING_COLOUR = 0x7E2F00;

// The five heart-rate zones, lowest first.
constexpr std::array<std::uint32_t, 5> ZONE_COLOURS{0xC8B49B, 0x50B478, 0x32C8F0, 0x2882F0, 0x3C3CDC};
constexpr int ZONE_MARK_WIDTH = 50;
constexpr int ZONE_MARK_HEIGHT = 14;
// From the left edge of one mark to that of the next: the 50 pixels of a mark and a gap of 2.
// Change it together with ZONE_MARK_WIDTH, or the marks touch or drift apart.
constexpr int ZONE_STEP = 52;
constexpr int ZONE_LABEL_WIDTH = 60;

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
    setTextColour(l, Palette::BLACK);
    return l;
}

QLabel* heading(QWidget* parent, const QString& text, int pixelHeight) {
    auto* l = label(parent, text);
    l->setFont(designFont(QStringLiteral("Trebuchet MS"), pixelHeight, true));
    // label() has just set black, so the heading colour has to come after it.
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
    border.setColor(QPalette::WindowText, fromWinColour(Palette::SILVER));
    b->setPalette(border);
    return b;
}

template <class Combo> Combo* combo(QWidget* parent, const char* name) {
    auto* c = new Combo(parent);
    c->setObjectName(QLatin1String(name));
    // The height comes from TtfraCombo whatever the Combo type is, so the language combo lines up
    // with the others, and the rename edit, which has the same size, can replace a combo without
    // moving the row.
    c->setFixedSize(COMBO_WIDTH, TtfraCombo::HEIGHT);
    return c;
}

// The grid of a box: both boxes keep the same margins and spacing.
void styleBoxGrid(QGridLayout* grid) {
    grid->setContentsMargins(12, 8, 12, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
}

// A row of a caption and a combo box beside it.
template <class Combo> Combo* addComboRow(TGridRows& rows, const QString& caption, const char* name) {
    QLabel* captionLabel = label(rows.parent(), caption);
    // Combo cannot be deduced from the arguments, so each caller names the type it wants; the
    // returned pointer is how the view keeps hold of the control.
    auto* c = combo<Combo>(rows.parent(), name);
    rows.addRow({captionLabel, c});
    return c;
}

// A row of a caption and a value the wrist unit reported.
QLabel* addValueRow(TGridRows& rows, const char* caption, const char* name) {
    QLabel* captionLabel = label(rows.parent(), QLatin1String(caption));
    QLabel* value = valueLabel(rows.parent(), name);
    rows.addRow({captionLabel, value});
    return value;
}

// Every button of the view: one size, its hint in the status bar too.
Platform::ButtonTraits viewButton(const QString& hint) {
    return {.hint = hint, .hintInStatusBar = true, .fixedSize = QSize(90, 28)};
}

} // namespace

// Builds from the outside in: pnlBack must exist before panMidle, and panMidle before the two
// boxes, because each is the parent of the next. The panels get no position here, only panMidle
// its fixed size.
void TTfraSettings::buildControls() {
    pnlBack = namedPanel(this, "pnlBack", Palette::FORM_BACK);
    pnlTitle = namedPanel(this, "pnlTitle", Palette::TITLE_BAND);
    auto* title = label(pnlTitle, QStringLiteral("Settings"), "lblTitle");
    title->setFont(designFont(QStringLiteral("Trebuchet MS"), 17, true));
    title->setGeometry(16, 0, 400, TITLE_HEIGHT);
    pnlShade = namedPanel(this, "pnlShade", Palette::TITLE_SHADE);

    panMidle = box(pnlBack, "panMidle");
    panMidle->setFixedSize(MIDDLE_WIDTH, MIDDLE_HEIGHT);
    auto* middle = new QVBoxLayout(panMidle);
    middle->setContentsMargins(10, 10, 10, 10);
    middle->setSpacing(8);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(10);
    // The factors 3 and 2 share out the width: of 500 pixels, 300 would go to the user box and 200
    // to the device box, as long as neither needs more for its content.
    boxes->addWidget(buildUserBox(), 3);
    boxes->addWidget(buildDeviceBox(), 2);
    middle->addLayout(boxes, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    btnClose = formButton(panMidle, "btnClose", QStringLiteral("Close"),
                          viewButton(QStringLiteral("Close settings")));
    footer->addWidget(btnClose);
    middle->addLayout(footer);
    connect(btnClose, &QAbstractButton::clicked, this, [this] { btnCloseClick(); });
}

// Fills the box from top to bottom: each build step adds its rows under those already there, so
// the order of the calls is the order on screen. The three columns are caption, field and button.
// The TGridRows object lives only during this call; the finished frame is what the caller puts
// into its layout.
QWidget* TTfraSettings::buildUserBox() {
    QFrame* frame = box(panMidle, "pnlUserSettings");
    TGridRows rows(frame, 3);
    styleBoxGrid(rows.grid());
    rows.addWide(heading(frame, QStringLiteral("USER SETTINGS"), 15));
    buildUserRow(rows);
    buildLanguageAndUnitRows(rows);
    buildActivityList(rows);
    // Has to follow buildActivityList, which sets lstActivities: the menu's handler captures the
    // pointer by value, and connecting to the list needs a real widget.
    buildActivityMenu(lstActivities);
    buildDefaultActivityRows(rows);

    chkConfirmDelete = new QCheckBox(QStringLiteral("Always confirm deletions"), frame);
    chkConfirmDelete->setObjectName(QStringLiteral("chkConfirmDelete"));
    setHint(chkConfirmDelete, QStringLiteral("Program verifies each deletion"));
    setTextColour(chkConfirmDelete, Palette::BLACK);
    rows.addWide(chkConfirmDelete);
    // toggled also fires when the program changes the check mark with setChecked, so the handler
    // runs then as well as on a click by the user.
    connect(chkConfirmDelete, &QCheckBox::toggled, this, [this] { chkConfirmDeleteChange(); });
    rows.stretchBelow();
    rows.grid()->setColumnStretch(1, 1);
    return frame;
}

void TTfraSettings::buildUserRow(TGridRows& rows) {
    QWidget* frame = rows.parent();
    QLabel* caption = label(frame, QStringLiteral("User"));
    cmbUser1 = combo<TtfraCombo>(frame, "cmbUser1");
    buildNameEdit(frame);
    btnEditUserName = formButton(frame, "btnEditUserName", QStringLiteral("rename"),
                                 viewButton(QStringLiteral("Edit user name")));
    // The button keeps its grid cell while hidden; otherwise the columns could shift whenever it
    // is hidden or shown again. sizePolicy() returns a copy, so the changed policy has to be set
    // back.
    QSizePolicy keep = btnEditUserName->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    btnEditUserName->setSizePolicy(keep);
    // The rename edit takes the combo's place while a name is typed.
    rows.addRow({caption, {cmbUser1, edtName}, btnEditUserName});
    connect(btnEditUserName, &QAbstractButton::clicked, this, [this] { btnEditUserNameClick(); });
}

void TTfraSettings::buildNameEdit(QWidget* parent) {
    edtName = new QLineEdit(parent);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(MAX_NAME_LENGTH);
    limitUserNameField(edtName);
    edtName->setFixedSize(COMBO_WIDTH, TtfraCombo::HEIGHT);
    // Keeps the typed text clear of the two buttons at the right end: room for both widths side by
    // side and 2 pixels more.
    edtName->setTextMargins(0, 0, 2 * NAME_BUTTON_WIDTH + 2, 0);
    // The row starts out with the combo showing. Being children of the edit, the two buttons
    // disappear and return with it.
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
        // A child takes over its parent's cursor unless it has its own, and a line edit shows the
        // text beam; the arrow marks these as buttons.
        b->setCursor(Qt::ArrowCursor);
    }
    // The edit is still empty, so there is nothing to save yet. Later changes of the text reach
    // edtNameChange, including those made with setText.
    btnSaveName->setEnabled(false);
    // Lets the view see the edit's events, such as keys and loss of focus, before the edit handles
    // them.
    edtName->installEventFilter(this);
    connect(edtName, &QLineEdit::textChanged, this, [this] { edtNameChange(); });
    connect(btnSaveName, &QToolButton::clicked, this, [this] { edtNameBtnClick(NameButton::Save); });
    connect(btnCancelName, &QToolButton::clicked, this, [this] { edtNameBtnClick(NameButton::Cancel); });
}

void TTfraSettings::buildLanguageAndUnitRows(TGridRows& rows) {
    cmbLang1 = addComboRow<TtfraLanguageCombo>(rows, QStringLiteral("Language"), "cmbLang1");
    rows.addWide(heading(rows.parent(), QStringLiteral("UNITS OF MEASUREMENT"), 13));
    cmbWeight = addComboRow<TtfraCombo>(rows, QStringLiteral("Weight"), "cmbWeight");
    cmbSpeed = addComboRow<TtfraCombo>(rows, QStringLiteral("Speed"), "cmbSpeed");
}

void TTfraSettings::buildActivityList(TGridRows& rows) {
    QWidget* frame = rows.parent();
    rows.addWide(heading(frame, QStringLiteral("Activities"), 13));
    lstActivities = new QTreeWidget(frame);
    lstActivities->setObjectName(QStringLiteral("lstActivities"));
    lstActivities->setFixedHeight(112);
    // Without this policy Qt does not emit customContextMenuRequested, and the menu connected in
    // buildActivityMenu would not open.
    lstActivities->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* activityButtons = new QVBoxLayout;
    btnAddActivity = formButton(frame, "btnAddActivity", QStringLiteral("Add"),
                                viewButton(QStringLiteral("Add new activity")));
    btnRemoveAct = formButton(frame, "btnRemoveAct", QStringLiteral("Delete"),
                              viewButton(QStringLiteral("Delete selected activity")));
    activityButtons->addWidget(btnAddActivity);
    activityButtons->addWidget(btnRemoveAct);
    activityButtons->addStretch(1);
    // The list spans the caption and field columns, which leaves the third column for its buttons,
    // under the rename button of the user row.
    rows.addRow({TGridRows::Cell(lstActivities, 2), activityButtons});
    connect(btnAddActivity, &QAbstractButton::clicked, this, [this] { AddActivity(); });
    connect(btnRemoveAct, &QAbstractButton::clicked, this, [this] { RemoveActivity(); });
}

void TTfraSettings::buildActivityMenu(QTreeWidget* list) {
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
    // A tree widget reports the point relative to its viewport, not to its outer edge, so the
    // viewport has to translate it; going through the list itself would put the menu off by the
    // header and frame. popup returns at once, and the chosen action comes back through the
    // triggered signals above.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { mnuActivities->popup(list->viewport()->mapToGlobal(at)); });
}

void TTfraSettings::buildDefaultActivityRows(TGridRows& rows) {
    rows.addWide(heading(rows.parent(), QStringLiteral("Default activities"), 13));
    cmbActFootVrex = addComboRow<TtfraCombo>(rows, QStringLiteral("with Foot Vrex"), "cmbActFootVrex");
    cmbActBikeVrex = addComboRow<TtfraCombo>(rows, QStringLiteral("with Bike Vrex"), "cmbActBikeVrex");
    cmbActGPSVrex = addComboRow<TtfraCombo>(rows, QStringLiteral("with GPS Vrex"), "cmbActGPSVrex");
}

QWidget* TTfraSettings::buildDeviceBox() {
    QFrame* frame = box(panMidle, "pnlDeviceSettings");
    TGridRows rows(frame, 2);
    styleBoxGrid(rows.grid());
    rows.addWide(heading(frame, QStringLiteral("DEVICE SETTINGS"), 15));
    rows.addWide(heading(frame, QStringLiteral("Personal"), 13));
    lblBirthDate = addValueRow(rows, "Birthdate", "lblBirthDate");
    lblMaxHR = addValueRow(rows, "Max HR", "lblMaxHR");
    lblUpperHRLimit = addValueRow(rows, "Upper HR Limit", "lblUpperHRLimit");
    lblLowerHRLimit = addValueRow(rows, "Lower HR Limit", "lblLowerHRLimit");
    lblHeightInDevice = addValueRow(rows, "Height", "lblHeightInDevice");
    lblWeightInDevice = addValueRow(rows, "Weight", "lblWeightInDevice");

    rows.addWide(heading(frame, QStringLiteral("HR Zones"), 13));
    // Five coloured marks, lowest zone first; each bound stands under the
    // edge between two marks.
    auto* zones = new QWidget(frame);
    zones->setObjectName(QStringLiteral("pnlZones"));
    const int zoneCount = static_cast<int>(ZONE_COLOURS.size());
    // With five marks: 4 * 52 + 50 = 258 up to the right edge of the last one, and 30 more for
    // half a label, 288 in all. The last bound ends at 237 and the labels reach down to 38, so
    // both stay inside the 288 by 40 pixels.
    zones->setFixedSize((zoneCount - 1) * ZONE_STEP + ZONE_MARK_WIDTH + ZONE_LABEL_WIDTH / 2, 40);
    for (int i = 0; i < zoneCount; ++i) {
        auto* mark = new FilledPanel(zones);
        mark->setObjectName(QStringLiteral("pnlZone%1").arg(i + 1));
        mark->setFillColour(fromWinColour(ZONE_COLOURS[static_cast<std::size_t>(i)]));
        mark->setGeometry(i * ZONE_STEP, 2, ZONE_MARK_WIDTH, ZONE_MARK_HEIGHT);
    }
    // Pairs the address of each member with its object name, so that one loop can create a label
    // and store it. The order is that on screen from left to right, with one bound fewer than
    // there are marks.
    const std::array<std::pair<QLabel**, const char*>, 4> bounds{{{&lblHRBelow, "lblHRBelow"},
                                                                  {&lblHR3Top, "lblHR3Top"},
                                                                  {&lblHR4, "lblHR4"},
                                                                  {&lblAbove5, "lblAbove5"}}};
    for (int i = 0; i < static_cast<int>(bounds.size()); ++i) {
        QLabel* bound = label(zones, QStringLiteral("-"), bounds[static_cast<std::size_t>(i)].second);
        // The middle of the gap after mark i: for i = 0 it is 0 + 50 + 1 = 51, between a mark
        // ending at 50 and the next starting at 52. The label then runs from 21 to 81 with its
        // text centred on 51.
        const int edge = i * ZONE_STEP + ZONE_MARK_WIDTH + 1;
        bound->setGeometry(edge - ZONE_LABEL_WIDTH / 2, 2 + ZONE_MARK_HEIGHT + 2, ZONE_LABEL_WIDTH, 20);
        bound->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        *bounds[static_cast<std::size_t>(i)].first = bound;
    }
    rows.addWide(zones);

    // Built by hand and not with addValueRow, because the caption here has the look of a heading.
    QLabel* activityClass = heading(frame, QStringLiteral("Activity class"), 13);
    lblActClass = valueLabel(frame, "lblActClass");
    rows.addRow({activityClass, lblActClass});
    mActivityDescription = new QPlainTextEdit(frame);
    mActivityDescription->setObjectName(QStringLiteral("mActivityDescription"));
    mActivityDescription->setFont(designFont(QStringLiteral("Trebuchet MS"), 12, false));
    mActivityDescription->setMinimumHeight(80);
    // stretchLastRow acts on the row added last, so it has to be called before the note adds its
    // own.
    rows.addWide(mActivityDescription);
    // The description takes the height the box has over.
    rows.stretchLastRow();

    auto* note =
        label(frame, QStringLiteral("THESE SETTINGS CAN ONLY BE CHANGED ON THE DEVICE"), "lblDeviceNote");
    note->setWordWrap(true);
    note->setFont(designFont(QStringLiteral("Trebuchet MS"), 11, true));
    setTextColour(note, Palette::GREY);
    rows.addWide(note);
    rows.grid()->setColumnStretch(1, 1);
    return frame;
}

} // namespace Norvak::Training
