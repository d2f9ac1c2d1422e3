/*
 * Shows the manager's users in a list and deletes the current one on request. The selection
 * adapter ties the list to the manager's selection model, so the code here asks that model who is
 * selected and never hands a name or row to the delete command. A removal passes two gates in
 * order, the count of users and then the question. The list has to be without the model's last
 * entry whenever its lines are counted, so that entry is dropped after construction and after each
 * removal.
 */
#include "ui/main/ttfrmremoveuser.h"

#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/popupmessagemanager.h"
#include "platform/dialogowner.h"
#include "platform/messageboxpresenter.h"
#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "ui/toolkit/controltext.h"
#include "ui/toolkit/listboxadapter.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace Norvak::Training {

namespace Palette = Platform::Palette;

namespace {
// Entry texts are read into a buffer of this size.
constexpr int REMOVED_USER_TEXT_SIZE = 256;
} // namespace

// The window flags ask for a title bar without a close button, so the person leaves with the Close
// button or Escape.
TTfrmRemoveUser::TTfrmRemoveUser(AppManager* appManager, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_appManager(appManager) {
    setWindowTitle(QStringLiteral("Remove User"));
    setFixedSize(450, 200);
    setFont(Platform::designFont(QStringLiteral("Verdana"), 11, false));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Platform::fromWinColour(Platform::Palette::PALE_BLUE));
    setPalette(pal);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(8, 8, 210, 184);
    lstUsers = new QListWidget(frame);
    lstUsers->setStatusTip(QStringLiteral("Select a user and click Remove User to remove"));
    lstUsers->setToolTip(lstUsers->statusTip());
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    frameLayout->addWidget(lstUsers);

    Label1 = new QLabel(QStringLiteral("! WARNING !"), this);
    Label1->setFont(Platform::designFont(QStringLiteral("Verdana"), 16, true));
    Label1->setStyleSheet(QStringLiteral("color: red"));
    Label1->setGeometry(232, 16, 210, 24);
    Label2 = new QLabel(QStringLiteral("Removing user cannot be undone."), this);
    Label2->setGeometry(232, 48, 210, 20);

    btnCancel = new Platform::ShapeButton(QStringLiteral("Remove User"), this);
    btnCancel->setFont(Platform::designFont(QStringLiteral("Verdana"), 11, true));
    btnCancel->setStyleSheet(QStringLiteral("color: red"));
    btnCancel->setToolTip(QStringLiteral("Selected user will be removed"));
    btnCancel->setGeometry(232, 112, 100, 30);
    LMDSpeedButton1 = new Platform::ShapeButton(QStringLiteral("Close"), this);
    LMDSpeedButton1->setToolTip(QStringLiteral("Closes this window"));
    LMDSpeedButton1->setGeometry(342, 112, 100, 30);
    // With auto-default left on, Enter pressed in the list could trigger Remove User.
    for (auto* button : {btnCancel, LMDSpeedButton1})
        button->setAutoDefault(false);
    connect(btnCancel, &QAbstractButton::clicked, this, [this] { btnCancelClick(); });
    connect(LMDSpeedButton1, &QAbstractButton::clicked, this, [this] { LMDSpeedButton1Click(); });

    // The adapter comes before dropLastLine(), which needs the filled list. As a member it is also
    // destroyed before the QDialog base deletes the list widget it works on.
    m_usersAdapter = std::make_unique<BuilderToolkit::TSelectionAdapter<QListWidget>>(
        lstUsers, m_appManager->getUserSelection());
    dropLastLine();
}

// Defined here because the header only forward-declares TSelectionAdapter, and unique_ptr needs
// the complete type to delete it.
TTfrmRemoveUser::~TTfrmRemoveUser() = default;

void TTfrmRemoveUser::LMDSpeedButton1Click() {
    close();
}

void TTfrmRemoveUser::btnCancelClick() {
    // The lines are real users only, as the model's extra entry is gone: with two users the count
    // is 2 and removal may go on, with one it is refused.
    if (lstUsers->count() < 2) {
        SwToolkit::TSingleton<PopupMessageManager>::instance()->showMessage(
            SwToolkit::StringManager::getString(TEXT_REMOVE_REFUSED));
        return;
    }
    // A diary cannot be downloaded again: nothing goes without a Yes.
    if (!confirmRemoval())
        return;
    // The command removes whoever is current; picking a line made that user current.
    (*m_appManager->getDeleteUser())(Storage::ApplicationPath::get());
    // This relies on the removal having refilled the list from the model, extra entry included;
    // without a refill the call would take away a real user's line.
    dropLastLine();
}

bool TTfrmRemoveUser::confirmRemoval() {
    ModelToolkit::ISelectionModel* users = m_appManager->getUserSelection();
    // Filled with zeros, so the question gets an empty name rather than stray bytes if no text is
    // written.
    char name[REMOVED_USER_TEXT_SIZE] = {};
    users->getText(users->selected(), name, REMOVED_USER_TEXT_SIZE);
    Platform::OwnedDialog<QMessageBox> box(
        QMessageBox::Warning, BuilderToolkit::tableText(TEXT_REMOVE_USER),
        QString::fromStdString(SwToolkit::StringManager::getString(TEXT_REMOVE_QUESTION, name)),
        QMessageBox::Yes | QMessageBox::No, this);
    box->button(QMessageBox::Yes)->setText(BuilderToolkit::tableText(TEXT_YES));
    box->button(QMessageBox::No)->setText(BuilderToolkit::tableText(TEXT_NO));
    // Both Enter and Escape lead to No, so a hasty key press deletes nothing; the return below
    // counts only an explicit Yes.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    Platform::fitBoxToTitle(*box);
    return box.exec() == QMessageBox::Yes;
}

void TTfrmRemoveUser::dropLastLine() {
    // takeItem() hands the item over to the caller, so it must be deleted here. The list widget
    // itself stays in place, and an empty list is left alone.
    if (lstUsers->count() > 0)
        delete lstUsers->takeItem(lstUsers->count() - 1);
}

} // namespace Norvak::Training
