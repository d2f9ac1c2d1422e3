/*
 * Connects the settings controls to the models of the user and application managers and handles
 * what a plain binding cannot. The constructor builds the controls, then bindModels joins them to
 * the models through adapters that the frame owns. Renaming is a mode of its own: the edit takes
 * the place of the user combo, its text is checked at every change, and only saving passes it to
 * the user manager. A new language ends in a close message to m_notify. The layout is skipped
 * while the window is hidden and made up for on show.
 */
#include "ui/main/ttfrasettings.h"
#include "ui/main/frametext.h"

#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/usermanager/usermanager.h"
#include "platform/closeprogramevent.h"
#include "platform/languagechoice.h"
#include "platform/programfiles.h"
#include "platform/userprompt.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "storage/applicationdata.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/main/gaactivitylist.h"
#include "ui/main/gazoltlanguagecombo.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/comboadapters.h"
#include "ui/toolkit/displayadapters.h"
#include "ui/toolkit/labeladapters.h"
#include "ui/toolkit/prepostfixadapters.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Norvak::Training {

using BuilderToolkit::TBooleanAdapter;
using BuilderToolkit::TEditAdapter;
using BuilderToolkit::TGASelectionMemoText;
using BuilderToolkit::TPrePostFixTextAdapter;
using ModelToolkit::TValueTextModel;
using Platform::designFont;
using SwToolkit::TSingleton;

namespace {

// Long enough for a user's name as the user list shows it.
constexpr int USER_TEXT_SIZE = 33;

// Callers get a reference they need not check: a missing manager ends in an exception. The same
// holds for appManager below.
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

// Without a popup manager the message is dropped and the caller goes on.
void showMessage(int id) {
    if (PopupMessageManager* popup = TSingleton<PopupMessageManager>::instance(); VERIFY(popup))
        popup->showMessage(SwToolkit::StringManager::getString(id));
}

} // namespace

TTfraSettings::TTfraSettings(QObject* notify, QWidget* parent)
    : TTfraSettings(notify, Platform::ProgramFiles::programFolder(), parent) {}

// m_userName is given a pointer to m_nameAcceptor, so the acceptor has to stay declared before it
// in the class. The controls must exist before bindModels, which hands them to the adapters.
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
    // Leaves at least 5 pixels around the middle panel on every side once FrameResize has centred
    // it, however small the frame gets.
    pnlBack->setMinimumSize(panMidle->width() + 10, panMidle->height() + 10);
    Platform::closeProgramEventType();
    m_constructing = false;
}

// Child widgets are deleted by QWidget's destructor, after the members of this class are gone.
// Taking the filter off first keeps events of the edit during that time out of eventFilter.
TTfraSettings::~TTfraSettings() {
    edtName->removeEventFilter(this);
}

// The order matters in two places: a text model comes before the adapter that is given its raw
// pointer, and the language callback is set last. It must keep matching the order of the members
// in the header, which decides how the bindings are taken down.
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

    // For labels that show the model's text with nothing around it. Weight and height are text
    // models already; the numbers below first need a TValueTextModel to turn them into text.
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
    // The two outer zones carry their comparison sign and unit with them, so a lower bound of 50
    // reads "< 50 %". The zones between them show the bare number.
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
    // Set only after the language combo has been filled, so nothing that happens during the
    // filling can reach cmbLang1cmbChange.
    cmbLang1->setChangeCallback([this](TtfraCombo*) { cmbLang1cmbChange(); });
}

void TTfraSettings::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    FrameResize();
}

// FrameResize does nothing while the parent is hidden, so a resize in that time has left the
// panels where they were. By the time this event arrives the parent counts as visible and the
// layout goes through.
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
    // The back panel takes what is left under the title and shade but never less than its minimum;
    // in a smaller frame its right and lower parts are cut off.
    pnlBack->setGeometry(0, top, std::max(width(), pnlBack->minimumWidth()),
                         std::max(height() - top, pnlBack->minimumHeight()));
    // Integer division rounds toward zero, as the layout expects.
    const int left = (pnlBack->width() - panMidle->width()) / 2;
    // With a middle panel of 799 by 550 in a frame of 811 by 613, the back panel starts at 47 and
    // is 566 high, so left is 6 and middleTop is 47 + 8 = 55. Both are in the frame's coordinates;
    // mapFrom turns them into the back panel's, where the top becomes 8.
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

// The setting is read from the model, not from the check box. With it off the activity goes at
// once; with it on, anything but OK leaves the list as it was.
void TTfraSettings::RemoveActivity() {
    if (userManager().getConfirmDeletions().get()) {
        Platform::UserPrompt prompt(window());
        if (!prompt.askOkCancel(SwToolkit::StringManager::getString(TEXT_DELETE_ACTIVITY_CAPTION),
                                SwToolkit::StringManager::getString(TEXT_DELETE_ACTIVITY)))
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

// The check box can change before bindModels has made the adapter; such a change is passed over.
void TTfraSettings::chkConfirmDeleteChange() {
    if (m_confirmDelete)
        m_confirmDelete->controlChanged();
}

// Enters the rename mode, which leaveRenameMode ends. The edit starts with the name of the current
// user, or empty when there is no application data, since the buffer is zeroed.
void TTfraSettings::btnEditUserNameClick() {
    ApplicationData* data = TSingleton<ApplicationData>::instance();
    char name[USER_TEXT_SIZE] = {};
    if (VERIFY(data != nullptr))
        appManager().getUserSelection()->getText(data->currentUser()->get(), name, USER_TEXT_SIZE);
    edtName->setText(QString::fromUtf8(name));
    // Comes after setText, so Save starts disabled even if the new text has just run through
    // edtNameChange. It is enabled again by the first change to a free name.
    btnSaveName->setEnabled(false);
    edtName->show();
    cmbUser1->hide();
    btnEditUserName->hide();
    // The edit needs the focus for the mode to end by itself: losing it is what calls edtNameExit.
    edtName->setFocus(Qt::OtherFocusReason);
}

// The commit has to come before the check, because it may change the text in the edit; the button
// and the hint then fit the text that is really there.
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

// Fills name even when the answer is a refusal. Blanks at the ends do not count: " Sam " is
// checked, and later saved, as "Sam".
UserNameCheck TTfraSettings::checkName(QString& name) const {
    // Another user's name, the user's own or "New User" is refused too.
    name = edtName->text().trimmed();
    return checkUserName(appManager(), name);
}

// Enter is taken only while Save is enabled; otherwise it goes on to the edit and the mode stays.
// Escape gives up the renaming whatever has been typed.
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

// Cancel goes straight to leaving the mode. Save checks the name once more instead of relying on
// the button's state, which dates from the last change of the text.
void TTfraSettings::edtNameBtnClick(NameButton which) {
    if (which == NameButton::Save) {
        QString name;
        if (checkName(name) != UserNameCheck::Free)
            return;
        const std::string wanted = name.toStdString();
        userManager().renameUser(wanted);
        // renameUser gives no result that is used here, so success is judged by whether a user of
        // that name now exists. This works because the check above let through only a name that
        // was still free.
        if (!appManager().hasUser(wanted)) {
            // The edit stays, so the name can be changed or the renaming given up.
            showMessage(TEXT_RENAME_FAILED);
            edtName->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    leaveRenameMode();
}

// Leaving the edit for another control counts as giving up: the typed name is not saved.
void TTfraSettings::edtNameExit() {
    leaveRenameMode();
}

void TTfraSettings::leaveRenameMode() {
    // Hiding an edit that has the focus sends it a FocusOut, which leads back here through
    // edtNameExit; the edit already counts as hidden then and the second call ends. isHidden looks
    // at the edit's own state, so the mode can also be left while the whole view is not on screen.
    if (edtName->isHidden())
        return;
    cmbUser1->show();
    btnEditUserName->show();
    edtName->hide();
}

// Sees the events of the rename edit before the edit does. Only a key that edtNameKeyDown takes is
// held back; focus and size changes still reach the edit afterwards.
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
            // The edit already has its new size here. The buttons stand inside it at the right, 2
            // pixels from the edges: in an edit 200 wide and 24 high, Cancel is at 178 and Save at
            // 158, both 20 high.
            const int height = edtName->height() - 4;
            btnCancelName->setGeometry(edtName->width() - 2 - NAME_BUTTON_WIDTH, 2, NAME_BUTTON_WIDTH,
                                       height);
            btnSaveName->setGeometry(btnCancelName->x() - NAME_BUTTON_WIDTH, 2, NAME_BUTTON_WIDTH, height);
        }
    }
    return QFrame::eventFilter(watched, e);
}

void TTfraSettings::cmbLang1cmbChange() {
    // A call while the frame is still being built only clears the flag; it is not taken as a
    // choice of the user.
    if (m_constructing) {
        m_constructing = false;
        return;
    }
    // The language in use chosen again changes nothing.
    if (!m_language->choiceIsNew())
        return;
    // The user is told first, then the choice is handled, and only then is the close message
    // posted, so the change is dealt with before the program is asked to end.
    showMessage(TEXT_LANGUAGE_SHUTDOWN);
    m_language->languageChanged();
    Platform::postCloseProgram(m_notify.data());
}

} // namespace Norvak::Training
