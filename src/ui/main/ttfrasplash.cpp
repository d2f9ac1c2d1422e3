/*
 * Shows the start-up picture and, on a timer tick, replaces it with the first real view. The frame
 * builds its controls once and centres the picture again on each resize; startTimer begins the
 * wait, and the tick handler asks the managers about users and logs and sets the main view. User
 * and log managers given to the constructor win over the process-wide ones, while the presentation
 * manager comes from its singleton. A separate fixed-size window can hold the same frame.
 */
#include "ui/main/ttfrasplash.h"
#include "ui/main/frametext.h"

#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "managers/usermanager/usermanager.h"
#include "platform/programtitle.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"

#include <QGuiApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace Norvak::Training {

using Platform::designFont;
using SwToolkit::TSingleton;

TTfraSplash::TTfraSplash(QWidget* parent) : TTfraSplash(nullptr, nullptr, parent) {}

TTfraSplash::TTfraSplash(AppManager* users, UserManager* logs, QWidget* parent)
    : QFrame(parent), m_users(users), m_logs(logs) {
    setObjectName(QStringLiteral("TTfraSplash"));
    resize(DESIGN_WIDTH, DESIGN_HEIGHT);
    buildControls();
    timStart = new QTimer(this);
    timStart->setObjectName(QStringLiteral("timStart"));
    timStart->setInterval(START_INTERVAL);
    connect(timStart, &QTimer::timeout, this, [this] { timStartTimer(); });
    // Qt holds back the resize event of a widget not yet shown, so the first layout is done by
    // hand. It needs the panels made by buildControls.
    FrameResize();
}

void TTfraSplash::buildControls() {
    m_chrome = TViewChrome::build(this, tableText(TEXT_STARTING), "LMDLabel5",
                                  designFont(QStringLiteral("Verdana"), 13, true), Qt::AlignRight);
    pnlImage = new QFrame(m_chrome.pnlBack);
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    pnlImage->resize(IMAGE_WIDTH, IMAGE_HEIGHT);
    // The picture fills the panel and does not follow the frame's size.
    imgSplash = new TSplashPicture(pnlImage);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->setGeometry(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT);
    Image1 = new TPulseMark(pnlImage, QColor(0xff, 0x6b, 0x6b));
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(IMAGE_WIDTH - 78, 20, 54, 54);
    Label1 = new QLabel(tableText(TEXT_FAMILY), pnlImage);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(designFont(QStringLiteral("Verdana"), 11, false));
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, QColor(0xd8, 0xee, 0xf4));
    Label1->setPalette(palette);
    Label1->setGeometry(30, IMAGE_HEIGHT - 34, IMAGE_WIDTH - 60, 20);
}

void TTfraSplash::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    FrameResize();
}

// Keeps the picture centred even where it is cut off: on a back panel 443 wide the 557-pixel
// picture goes to (443 - 557) / 2 = -57 and loses the same on both sides.
void TTfraSplash::FrameResize() {
    m_chrome.layout(size());
    const QWidget* back = m_chrome.pnlBack;
    // Integer division truncates toward zero, also when the picture is larger.
    pnlImage->move((back->width() - pnlImage->width()) / 2, (back->height() - pnlImage->height()) / 2);
}

void TTfraSplash::startTimer() {
    timStart->start();
}

void TTfraSplash::setTimerInterval(int ms) {
    timStart->setInterval(ms);
}

void TTfraSplash::timStartTimer() {
    // Starts at 1, so the first tick takes 1 and decides; a later tick takes 0 and returns, even
    // after another startTimer.
    const int taken = m_ticksLeft;
    if (m_ticksLeft > 0)
        --m_ticksLeft;
    if (taken != 1)
        return;
    // Stopped before the managers are checked, so the timer is off on the early returns too.
    timStart->stop();

    PresentationManager* presentation = TSingleton<PresentationManager>::instance();
    AppManager* users = m_users ? m_users : TSingleton<AppManager>::instance();
    if (!VERIFY(presentation != nullptr && users != nullptr))
        return;
    auto* mainView = presentation->getMainView();
    if (users->getUsers()->get().empty()) {
        mainView->set(PresentationManager::Welcome);
        return;
    }
    UserManager* logs = m_logs ? m_logs : TSingleton<UserManager>::instance();
    // A missing log manager counts as no logs and leads to the connect guide.
    const bool hasLogs = VERIFY(logs != nullptr) && !logs->getLogDescriptors().get().empty();
    mainView->set(hasLogs ? PresentationManager::Training : PresentationManager::Connect);
}

// With these flags the window keeps its title bar but asks for no system menu or close button.
TTfrmSplash::TTfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TTfrmSplash"));
    setWindowTitle(Platform::PROGRAM_TITLE);
    setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TfraSplash1 = new TTfraSplash(this);
    TfraSplash1->setObjectName(QStringLiteral("TfraSplash1"));
    layout->addWidget(TfraSplash1);
    // Shown before the main window exists: centred on the screen it will use.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(), size());
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
}

} // namespace Norvak::Training
