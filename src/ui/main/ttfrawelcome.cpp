/*
 * Builds the panel that asks for a user name and carries the typed text from the field to the user
 * manager. Each text change is first offered to the name model through the adapter, then checked,
 * and the result sets both the Save button and the field's hint. Save creates the user and sets
 * the main view to Connect; Cancel selects the current user and sets it to Training. Both make the
 * example user first when the user list is empty, and both clear the field once the view is set.
 */
#include "ui/main/ttfrawelcome.h"

#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/userfolder.h"
#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/formbutton.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"

#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <cstring>
#include <utility>

namespace Norvak::Training {

using Platform::designFont;
using Platform::formButton;
using Platform::fromWinColour;
using SwToolkit::TSingleton;
namespace Palette = Platform::Palette;

TTfraWelcome::TTfraWelcome(std::string dataFolder, QWidget* parent)
    : TTfraWelcome(nullptr, std::move(dataFolder), parent) {}

// The acceptor is declared before the model in the class, so it exists when the model takes its
// address and is destroyed after it.
TTfraWelcome::TTfraWelcome(AppManager* users, std::string dataFolder, QWidget* parent)
    : QFrame(parent), m_users(users), m_dataFolder(std::move(dataFolder)),
      m_nameAcceptor(ModelToolkit::USER_NAME_FORBIDDEN_CHARS, false), m_nameModel(&m_nameAcceptor) {
    setObjectName(QStringLiteral("TTfraWelcome"));
    setMinimumSize(DESIGN_WIDTH, DESIGN_HEIGHT);
    resize(DESIGN_WIDTH, DESIGN_HEIGHT);
    buildControls();
    // The adapter must exist before textChanged is connected, because edtUserNameChange()
    // dereferences it without a test.
    m_nameAdapter = std::make_unique<BuilderToolkit::TEditAdapter<QLineEdit>>(edtUserName, &m_nameModel);
    // No textChanged has come for the still empty field, so Save is switched off by hand;
    // otherwise Enter would send an empty name to SaveClick().
    btnSave->setEnabled(false);
    // Every change, also one the adapter makes, is checked again.
    connect(edtUserName, &QLineEdit::textChanged, this, [this] { edtUserNameChange(); });
    connect(edtUserName, &QLineEdit::returnPressed, this, [this] { edtUserNameKeyDown(); });
    connect(btnSave, &QAbstractButton::clicked, this, [this] { SaveClick(); });
    connect(btnCancel, &QAbstractButton::clicked, this, [this] { CancelClick(); });
    // Resizing a widget that is not shown yet brings no immediate resizeEvent(), so the first
    // placement is done here.
    FrameResize();
}

TTfraWelcome::~TTfraWelcome() {
    // The adapter goes before the model it observes.
    m_nameAdapter.reset();
}

void TTfraWelcome::buildControls() {
    m_chrome = TViewChrome::build(this, tableText(TEXT_WELCOME_TITLE), "LMDLabel5",
                                  designFont(QStringLiteral("Trebuchet MS"), 17, true), Qt::AlignLeft);
    pnlPic = new TPictureBackground(this);
    pnlPic->setObjectName(QStringLiteral("pnlPic"));
    pnlPic->resize(PIC_WIDTH, PIC_HEIGHT);

    auto* image1 = new TPulseMark(pnlPic);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(40, 36, 96, 96);
    auto* image2 = new TPulseMark(pnlPic, fromWinColour(0x2F7E00));
    image2->setObjectName(QStringLiteral("Image2"));
    // 859 - 40 - 64 puts the left edge at 755, which leaves the same 40 pixels at the right that
    // Image1 has at the left.
    image2->setGeometry(PIC_WIDTH - 40 - 64, 36, 64, 64);

    LMDLabel1 = namedLabel(pnlPic, "LMDLabel1", tableText(TEXT_WELCOME),
                           designFont(QStringLiteral("Trebuchet MS"), 32, true), Palette::TEXT_GREY);
    LMDLabel1->setGeometry(170, 36, 500, 50);
    Label9 = namedLabel(pnlPic, "Label9", tableText(TEXT_CREATE_USER_NAME),
                        designFont(QStringLiteral("Trebuchet MS"), 15, true), Palette::TEXT_GREY);
    Label9->setGeometry(170, 100, 500, 24);

    edtUserName = new QLineEdit(pnlPic);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    // This limit counts UTF-16 units, not bytes: 30 letters such as "é" already take 60 bytes in
    // UTF-8.
    edtUserName->setMaxLength(MAX_NAME_LENGTH);
    limitUserNameField(edtUserName);
    edtUserName->setFont(designFont(QStringLiteral("Trebuchet MS"), 15, false));
    edtUserName->setToolTip(userNameHint(UserNameCheck::Empty));
    edtUserName->setGeometry(170, 132, 300, 30);

    btnSave = formButton(pnlPic, "btnSave", tableText(TEXT_SAVE),
                         {.hint = tableText(TEXT_SAVE_HINT), .geometry = QRect(486, 130, 100, 33)});
    btnCancel = formButton(pnlPic, "btnCancel", tableText(TEXT_CANCEL),
                           {.hint = tableText(TEXT_CANCEL_HINT), .geometry = QRect(596, 130, 100, 33)});

    Label10 = namedLabel(pnlPic, "Label10", tableText(TEXT_TEST_USER),
                         designFont(QStringLiteral("Verdana"), 11, false), 0x808080);
    Label10->setGeometry(170, 176, 560, 40);
    Label10->setVisible(false);
}

// A manager given to the constructor wins; otherwise the singleton is looked up again on each call
// and not kept. Callers test the result for null themselves.
AppManager* TTfraWelcome::appManager() const {
    AppManager* users = m_users ? m_users : TSingleton<AppManager>::instance();
    VERIFY(users != nullptr);
    return users;
}

void TTfraWelcome::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    edtUserName->setFocus(Qt::OtherFocusReason);
}

void TTfraWelcome::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    FrameResize();
}

// At the design size of 900 x 450 the picture lands at (20, 76), from (900 - 859) / 2 and (450 -
// 298) / 2.
void TTfraWelcome::FrameResize() {
    m_chrome.layout(size());
    // Integer division truncates toward zero, also when the frame is smaller.
    pnlPic->move((width() - pnlPic->width()) / 2, (height() - pnlPic->height()) / 2);
    pnlPic->raise();
}

UserNameCheck TTfraWelcome::checkName(const QString& trimmed) const {
    AppManager* users = appManager();
    // Without a manager no name counts as free, so Save stays disabled.
    return users ? checkUserName(*users, trimmed) : UserNameCheck::NotAllowed;
}

bool TTfraWelcome::userExists(const std::string& name) const {
    AppManager* users = appManager();
    return users && users->hasUser(name);
}

void TTfraWelcome::edtUserNameChange() {
    // A refused text leaves the model as it was; its notification puts the
    // kept text back into the edit.
    m_nameAdapter->commit();
    // The text is read only after the commit, so the check judges what the edit kept. It is
    // trimmed as in SaveClick(): " Ann " is checked and created as "Ann".
    const UserNameCheck check = checkName(edtUserName->text().trimmed());
    btnSave->setEnabled(check == UserNameCheck::Free);
    edtUserName->setToolTip(userNameHint(check));
}

void TTfraWelcome::edtUserNameKeyDown() {
    // Enter obeys the button's state, so a name that failed the check cannot get to SaveClick()
    // this way.
    if (btnSave->isEnabled())
        SaveClick();
}

void TTfraWelcome::createExampleUserWhenNone() {
    AppManager* users = appManager();
    if (users && users->getUsers()->get().empty())
        (*users->getCreateUser())(EXAMPLE_USER, m_dataFolder);
}

void TTfraWelcome::SaveClick() {
    AppManager* users = appManager();
    PresentationManager* presentation = TSingleton<PresentationManager>::instance();
    if (!users || !VERIFY(presentation != nullptr))
        return;
    const std::string name = edtUserName->text().trimmed().toStdString();
    createExampleUserWhenNone();
    (*users->getCreateUser())(name, m_dataFolder);
    // Success is judged by looking the user up afterwards, not by an answer from the command.
    if (!userExists(name)) {
        // The folder or its files could not be made, or the name was taken
        // meanwhile: the person stays here to choose again.
        const int error = users->lastCreateError();
        tellUser(error != 0 ? SwToolkit::StringManager::getString(TEXT_USER_NOT_CREATED_BECAUSE,
                                                                  std::strerror(error))
                            : SwToolkit::StringManager::getString(TEXT_USER_NOT_CREATED));
        // The name's standing may have changed since it was typed, so Save and the hint are worked
        // out again for the text still in the field.
        edtUserNameChange();
        return;
    }
    presentation->getMainView()->set(PresentationManager::Connect);
    btnSave->setEnabled(false);
    edtUserName->clear();
}

void TTfraWelcome::CancelClick() {
    AppManager* users = appManager();
    PresentationManager* presentation = TSingleton<PresentationManager>::instance();
    if (!users || !VERIFY(presentation != nullptr))
        return;
    createExampleUserWhenNone();
    // The current id is read after the example user may have been made, so the selection follows
    // the manager's state at that point.
    users->getUserSelection()->select(users->getCurrentUserId());
    presentation->getMainView()->set(PresentationManager::Training);
    edtUserName->clear();
}

} // namespace Norvak::Training
