/*
 * Runs a bar with two rows of choices that steer what the main view shows. Adapters tie the user
 * combo, the secondary combo and the test-log box to objects held by the managers, while the
 * training and bar-style combos write their choice through callbacks. The constructor needs both
 * managers, builds the controls first, then the adapters, then the combo items, and ends by
 * applying the training view. Layout starts from fixed design positions and moves controls right
 * when translated or changed texts need more room; it runs again on show, resize and layout
 * requests.
 */
#include "ui/main/ttfratools.h"
#include "ui/main/frametext.h"

#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/wincolour.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/main/gadevicestate.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/comboadapters.h"
#include "ui/toolkit/displayadapters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace Norvak::Training {

using Platform::designFont;
using Platform::fromWinColour;
using SwToolkit::TSingleton;
namespace Palette = Platform::Palette;

namespace {

constexpr std::uint32_t TOOLS_BACK_COLOUR = 0xF5F6F4;
constexpr int WIDE_COMBO = 205;
constexpr int NARROW_COMBO = 180;

// Gives callers a reference they need not check: a missing manager throws. It is looked up anew on
// each call, so nothing here keeps a pointer to it.
PresentationManager& presentation() {
    PresentationManager* p = TSingleton<PresentationManager>::instance();
    if (!VERIFY(p != nullptr))
        throw std::logic_error("The presentation manager is gone");
    return *p;
}

// A manager passed in wins over the process-wide one; the result is not null, since a failed
// lookup throws.
AppManager* orSingleton(AppManager* users) {
    if (users)
        return users;
    AppManager* p = TSingleton<AppManager>::instance();
    if (!VERIFY(p != nullptr))
        throw std::logic_error("The application manager is gone");
    return p;
}

// A control of the bar where the design puts it, and the width it needs:
// what it needs beyond the design moves the controls after it right.
struct RowPlace {
    QWidget* widget;
    int left;
    int width;
    int needed;
};

// Places must come in order from left to right, because grown carries the extra width on to those
// after. With a label at 10 designed 45 wide but needing 60, grown becomes 15 and a combo designed
// at 60 goes to 75. A control needing less keeps its designed width. Top and height stay as
// buildControls set them.
void layoutRow(std::initializer_list<RowPlace> row) {
    int grown = 0;
    for (const RowPlace& place : row) {
        const int width = std::max(place.width, place.needed);
        place.widget->setGeometry(place.left + grown, place.widget->y(), width, place.widget->height());
        grown += width - place.width;
    }
}

// The width of a control's text and its decoration.
int textWidth(const QWidget* control, int padding = 0) {
    return control->sizeHint().width() + padding;
}

// The width of a combo frame whose list shows its longest item whole.
int textWidth(const TtfraCombo* combo) {
    // Measures the items themselves, so the width does not depend on which one is selected. An
    // empty list gives 0 and leaves only the decoration.
    const QComboBox* box = combo->cmb;
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    // The style adds the arrow and the borders around the text, which differ from one style to
    // another.
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QSize inner = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                       QSize(widest, box->fontMetrics().height()), box);
    // The frame may be wider than the box inside it, and that difference is added back: a frame of
    // 205 around a box of 201 adds 4.
    return inner.width() + combo->width() - box->width();
}

} // namespace

TTfraTools::TTfraTools(QWidget* parent) : TTfraTools(nullptr, parent) {}

TTfraTools::TTfraTools(AppManager* users, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TTfraTools"));
    buildControls();
    PresentationManager& views = presentation();
    m_secondaryAdapter = std::make_unique<GAZoltCombo>(cmbSecondary->cmb, views.getSecondaryView());
    m_userAdapter = std::make_unique<GAZoltCombo>(cmbUser->cmb, orSingleton(users)->getUserSelection());
    m_state = std::make_unique<GADeviceState>(pnlDeviceState, GADeviceState::Target::Panel);
    m_testLogsAdapter =
        std::make_unique<BuilderToolkit::TBooleanAdapter<QCheckBox>>(chbTestLogs, views.getTestLogFilter());
    // Connected only once the adapter exists, because the handler calls it without a check.
    connect(chbTestLogs, &QCheckBox::toggled, this, [this] { chbTestLogsChange(); });

    cmbTraining->Clear();
    cmbTraining->AddItem({tableText(TEXT_TRAINING_EFFECT_VIEW), PresentationManager::TrainingEffect});
    cmbTraining->AddItem({tableText(TEXT_TIME_VIEW), PresentationManager::TimeView});
    cmbTraining->setChangeCallback([this](TtfraCombo*) { trainingViewChanged(); });
    cmbTraining->SelectObject(PresentationManager::TrainingEffect);

    cmbBarStyle->Clear();
    cmbBarStyle->AddItem({tableText(TEXT_HR_ZONES), PresentationManager::HrZones});
    cmbBarStyle->AddItem({tableText(TEXT_HR_LIMITS), PresentationManager::HrLimits});
    cmbBarStyle->AddItem({tableText(TEXT_ACTIVITY), PresentationManager::ByActivity});
    cmbBarStyle->setChangeCallback([this](TtfraCombo*) { barStyleChanged(); });
    cmbBarStyle->SelectObject(PresentationManager::HrZones);

    // Called directly so that the view and the visibility of the second-row controls are set
    // whether or not SelectObject ran the callback.
    trainingViewChanged();
    layoutRows();
}

// The adapters work on child widgets, which QWidget's destructor deletes after this body, so they
// go first, in the reverse of the order they were made.
TTfraTools::~TTfraTools() {
    m_testLogsAdapter.reset();
    m_state.reset();
    m_userAdapter.reset();
    m_secondaryAdapter.reset();
}

void TTfraTools::buildControls() {
    // Without this a child widget would not paint the Window colour set below.
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, fromWinColour(TOOLS_BACK_COLOUR));
    setPalette(back);
    setFont(designFont(QStringLiteral("Trebuchet MS"), 13, true));
    resize(1000, FIRST_ROW_HEIGHT + SECOND_ROW_HEIGHT);

    const auto text = [this](const char* name, int id, int x, int y, int w) {
        auto* l = new QLabel(tableText(id), this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, TtfraCombo::HEIGHT);
        return l;
    };
    const auto combo = [this](const char* name, int x, int y, int w) {
        auto* c = new TtfraCombo(this);
        c->setObjectName(QLatin1String(name));
        c->setGeometry(x, y, w, TtfraCombo::HEIGHT);
        return c;
    };

    // First row.
    Label1 = text("Label1", TEXT_USER, 10, 2, 45);
    cmbUser = combo("cmbUser", 60, 2, WIDE_COMBO);
    pnlDeviceState = new QLabel(tableText(TEXT_PLUG_IN_VREX), this);
    pnlDeviceState->setObjectName(QStringLiteral("pnlDeviceState"));
    pnlDeviceState->setGeometry(285, 6, 356, 20);
    pnlDeviceState->setAlignment(Qt::AlignCenter);
    pnlDeviceState->setFont(designFont(QStringLiteral("Trebuchet MS"), 15, true));
    pnlDeviceState->setAutoFillBackground(true);
    QPalette state = pnlDeviceState->palette();
    state.setColor(QPalette::Window, fromWinColour(Palette::PALE_GREEN));
    state.setColor(QPalette::WindowText, fromWinColour(Palette::DARK_GREEN));
    pnlDeviceState->setPalette(state);
    chbTestLogs = new QCheckBox(tableText(TEXT_TEST_LOGS), this);
    chbTestLogs->setObjectName(QStringLiteral("chbTestLogs"));
    chbTestLogs->setToolTip(tableText(TEXT_TEST_LOGS_HINT));
    chbTestLogs->setGeometry(660, 4, 180, 24);

    // Second row.
    const int y = FIRST_ROW_HEIGHT + 3;
    Label2 = text("Label2", TEXT_SHOW, 10, y, 45);
    cmbTraining = combo("cmbTraining", 60, y, WIDE_COMBO);
    lblAnd = text("lblAnd", TEXT_AND, 275, y, 35);
    cmbSecondary = combo("cmbSecondary", 315, y, NARROW_COMBO);
    lblTimeAs = text("lblTimeAs", TEXT_TIME_AS, 505, y, 100);
    cmbBarStyle = combo("cmbBarStyle", 610, y, NARROW_COMBO);
}

void TTfraTools::layoutRows() {
    // The combos of both rows stand in one column after the wider label,
    // and are as wide as the wider of them needs.
    const int labels = std::max(textWidth(Label1), textWidth(Label2));
    const int combos = std::max(textWidth(cmbUser), textWidth(cmbTraining));
    // The centred device-state line keeps a little room at its ends.
    constexpr int STATE_PADDING = 8;
    constexpr int STATE_WIDTH = 356;
    constexpr int ROW_END_MARGIN = 10;
    layoutRow({{Label1, 10, 45, labels},
               {cmbUser, 60, WIDE_COMBO, combos},
               {pnlDeviceState, 285, STATE_WIDTH, textWidth(pnlDeviceState, STATE_PADDING)},
               {chbTestLogs, 660, 180, textWidth(chbTestLogs)}});
    // On a bar too narrow for all of it the device-state line gives way
    // first, down to its designed width, so the test-log box stays in view.
    const int overflow = chbTestLogs->geometry().right() + ROW_END_MARGIN - width();
    // Suppose the state line needs 456: it grows by 100 and the box ends at 939. On a bar 900 wide
    // the overflow is 939 + 10 - 900 = 49, so the line shrinks to 407 and the box moves from 760
    // to 711. An overflow above 100 would take only those 100, and the rest stays past the edge.
    const int giving = std::min(overflow, pnlDeviceState->width() - STATE_WIDTH);
    if (giving > 0) {
        pnlDeviceState->resize(pnlDeviceState->width() - giving, pnlDeviceState->height());
        chbTestLogs->move(chbTestLogs->x() - giving, chbTestLogs->y());
    }
    // A line cut short shows its beginning, and whole as the tip.
    pnlDeviceState->setAlignment(giving > 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    pnlDeviceState->setToolTip(giving > 0 ? pnlDeviceState->text() : QString());
    // Controls hidden in the training-effect view are placed too, so they stand right as soon as
    // they are shown.
    layoutRow({{Label2, 10, 45, labels},
               {cmbTraining, 60, WIDE_COMBO, combos},
               {lblAnd, 275, 35, textWidth(lblAnd)},
               {cmbSecondary, 315, NARROW_COMBO, textWidth(cmbSecondary)},
               {lblTimeAs, 505, 100, textWidth(lblTimeAs)},
               {cmbBarStyle, 610, NARROW_COMBO, textWidth(cmbBarStyle)}});
}

bool TTfraTools::event(QEvent* e) {
    // A label's new text, such as the next device-state line, asks for room;
    // one changed while the bar was hidden asks nothing.
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show || e->type() == QEvent::Resize)
        layoutRows();
    // The base class still has to handle the event; the layout above only adds to it.
    return QFrame::event(e);
}

QString TTfraTools::userName() const {
    return cmbUser->GetText();
}

void TTfraTools::trainingViewChanged() {
    // The ids are the enum values given to AddItem in the constructor, which is what makes the
    // cast below valid. A new item needs an id from the same enum.
    const int value = cmbTraining->selectedId();
    presentation().getTrainingView()->set(static_cast<PresentationManager::TrainVStat>(value));
    // The secondary view and the bar style apply to the time view only, so their combos and labels
    // are hidden otherwise.
    const bool timeView = value == PresentationManager::TimeView;
    lblAnd->setVisible(timeView);
    cmbSecondary->setVisible(timeView);
    cmbBarStyle->setVisible(timeView);
    lblTimeAs->setVisible(timeView);
}

void TTfraTools::barStyleChanged() {
    presentation().getDurationView()->set(
        static_cast<PresentationManager::DurVStat>(cmbBarStyle->selectedId()));
}

void TTfraTools::chbTestLogsChange() {
    m_testLogsAdapter->controlChanged();
}

} // namespace Norvak::Training
