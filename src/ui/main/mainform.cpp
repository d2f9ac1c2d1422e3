#include "ui/main/mainform.h"

#include "managers/appmanager.h"
#include "managers/windowmanager.h"
#include "platform/closeprogramevent.h"
#include "platform/logwindowevents.h"
#include "platform/userprompt.h"
#include "platform/wincolour.h"
#include "storage/applicationdata.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"
#include "toolkit/version.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>

namespace Norvak::Training {

using SwToolkit::TSingleton;

namespace {

constexpr std::uint32_t FORM_COLOUR = 0xF3F3F3;
constexpr std::uint32_t STATUS_BAR_COLOUR = 0xDFE4E6;
constexpr int STATUS_BAR_HEIGHT = 20;
constexpr int DEVICE_STATE_CAPTION_WIDTH = 700;
constexpr int DEVICE_STATE_WIDTH = 200;

void fill(QWidget* widget, std::uint32_t winColour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Platform::fromWinColour(winColour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

TTfrmZoltMain::TTfrmZoltMain(const std::string& dataFolder, QWidget* parent)
    : QMainWindow(parent), m_configurer(this, &m_jobReceiver, dataFolder) {
    if (TSingleton<WindowManager>::exists())
        m_logWindowClosed =
            std::make_unique<Platform::LogWindowClosedReceiver>(*TSingleton<WindowManager>::instance());
    prepareUsers();

    m_caption = caption();
    setWindowTitle(m_caption);
    buildLayout();
}

TTfrmZoltMain::~TTfrmZoltMain() = default;

QString TTfrmZoltMain::caption() {
    const std::string version = VersionInfo().GetVersionString(false, true, true, true);
    return QStringLiteral("Norvak Kelvado Zolt ") + QString::fromStdString(version);
}

QSize TTfrmZoltMain::initialSize(const QSize& workArea) {
    int width = 1100;
    int height = 900;
    for (;;) {
        if (width <= workArea.width() - 50 || height <= workArea.height() - 50)
            break;
        if (width > MIN_WIDTH)
            width -= 50;
        height -= 50;
        if (height <= MIN_HEIGHT)
            break;
    }
    return {width, height};
}

void TTfrmZoltMain::bringToFront() {
    Platform::bringWindowToFront(this);
}

bool TTfrmZoltMain::event(QEvent* e) {
    if (e->type() == Platform::closeProgramEventType()) {
        close();
        return true;
    }
    return QMainWindow::event(e);
}

void TTfrmZoltMain::prepareUsers() {
    // The users list the frames bind lives in the application manager; on a
    // first start there is no application data file yet, and the empty state
    // is stored so the next start finds one.
    const bool firstStart = !QFileInfo::exists(QString::fromStdString(ApplicationData::filePath()));
    if (!VERIFY(TSingleton<AppManager>::instance() != nullptr) || !firstStart)
        return;
    ApplicationData* data = TSingleton<ApplicationData>::instance();
    if (!VERIFY(data != nullptr))
        return;
    data->currentUser()->set(0);
    data->allUsers()->set({});
    if (!data->save())
        DebugTrace() << "Application data not written at first start\n";
}

void TTfrmZoltMain::buildLayout() {
    fill(this, FORM_COLOUR);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    auto* client = new QWidget(this);
    fill(client, FORM_COLOUR);
    setCentralWidget(client);

    QStatusBar* bar = statusBar();
    fill(bar, STATUS_BAR_COLOUR);
    bar->setSizeGripEnabled(false);
    bar->setMinimumHeight(STATUS_BAR_HEIGHT);
    m_deviceStateCaption = new QLabel(QStringLiteral("Device state:"), bar);
    m_deviceStateCaption->setFixedWidth(DEVICE_STATE_CAPTION_WIDTH);
    bar->addWidget(m_deviceStateCaption);
    // Written by the device-state display.
    m_deviceState = new QLabel(bar);
    m_deviceState->setFixedWidth(DEVICE_STATE_WIDTH);
    m_deviceState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addPermanentWidget(m_deviceState);

    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, MIN_WIDTH, MIN_HEIGHT);
    resize(initialSize(area.size()));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), area));
}

} // namespace Norvak::Training
