#include "ui/main/gadevicestate.h"
#include "ui/main/frametext.h"

#include "managers/presentationmanager.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/verify.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace Norvak::Training {

using SwToolkit::StringManager;
using SwToolkit::TSingleton;

namespace {

// Texts of the device-state values are read into a buffer of this size.
constexpr int STATE_TEXT_SIZE = 256;

constexpr int STATE_DOWNLOADING_LOGS = 4;
constexpr int STATE_TRANSFER_COMPLETED = 8;

constexpr int ID_COMPLETED = 1931;
constexpr int ID_NEW_LOGS = 1932;
constexpr int ID_CORRUPTED = 1933;
constexpr int ID_NOT_STORED = 4200;

} // namespace

GADeviceState::GADeviceState(QLabel* label, Target target, std::chrono::milliseconds completionDelay)
    : m_panel(target == Target::Panel ? label : nullptr),
      m_statusPanel(target == Target::StatusPanel ? label : nullptr), m_deviceStateModel(nullptr),
      m_progressObserver(this, &GADeviceState::showProgress) {
    if (PresentationManager* presentation = TSingleton<PresentationManager>::instance(); VERIFY(presentation))
        m_deviceStateModel = presentation->getDeviceState();
    if (m_deviceStateModel) {
        m_deviceStateModel->attach(this);
        deviceStateChanged();
    }
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(completionDelay);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { completionTick(); });
}

GADeviceState::~GADeviceState() {
    m_timer.reset();
    if (m_deviceStateModel)
        m_deviceStateModel->detach(this);
}

void GADeviceState::addHandler(Group which, const Handler& handler) {
    std::vector<Handler>& handlers = group(which);
    if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
        handlers.push_back(handler);
}

void GADeviceState::removeHandler(Group which, const Handler& handler) {
    std::vector<Handler>& handlers = group(which);
    if (auto it = std::find(handlers.begin(), handlers.end(), handler); it != handlers.end())
        handlers.erase(it);
}

bool GADeviceState::completionPending() const {
    return m_timer && m_timer->isActive();
}

void GADeviceState::deviceStateChanged() {
    if (!m_deviceStateModel)
        return;
    const int value = m_deviceStateModel->selected();
    showText(stateText(value));

    std::vector<Handler>* handlers = nullptr;
    switch (value) {
    case 0:
    case 11:
        handlers = &m_groupWaiting;
        break;
    case 3:
    case 4:
    case 10:
        handlers = &m_groupBusy;
        break;
    case 5:
    case 6:
    case 9:
        handlers = &m_groupConnect;
        break;
    default:
        return;
    }
    // A copy: a handler may register or remove handlers.
    const std::vector<Handler> run = *handlers;
    for (const Handler& handler : run)
        handler();
}

void GADeviceState::showProgress(const ProgressEvent& e) {
    const DeviceProgress& progress = e.value;
    switch (progress.state) {
    case DownloadState::Reading:
        showText(stateText(STATE_DOWNLOADING_LOGS) + QLatin1Char(' ') + QString::number(progress.current) +
                 QLatin1Char('/') + QString::number(progress.total));
        break;
    case DownloadState::Finished: {
        // In the finished state `total` counts the logs skipped as corrupted.
        QString line = tableText(ID_COMPLETED) + QStringLiteral(": ") + QString::number(progress.current) +
                       QLatin1Char(' ') + tableText(ID_NEW_LOGS) + QLatin1Char('.');
        if (progress.total != 0)
            line += QLatin1Char(' ') + QString::number(progress.total) + QLatin1Char(' ') +
                    tableText(ID_CORRUPTED) + QLatin1Char('.');
        if (progress.notStored != 0)
            line += QLatin1Char(' ') + QString::number(progress.notStored) + QLatin1Char(' ') +
                    tableText(ID_NOT_STORED) + QLatin1Char('.');
        showText(line);
        m_timer->start();
        break;
    }
    case DownloadState::Stopped:
        showText(stateText(7));
        break;
    default:
        break;
    }
}

void GADeviceState::showText(const QString& text) {
    m_text = text;
    if (m_panel) {
        m_panel->setText(text);
        // The download's steps run on the GUI thread; painting now keeps the
        // line current without handing control back to the event loop.
        m_panel->repaint();
    }
    if (m_statusPanel)
        m_statusPanel->setText(text);
}

QString GADeviceState::stateText(int value) const {
    char buffer[STATE_TEXT_SIZE] = {};
    if (m_deviceStateModel)
        m_deviceStateModel->getText(value, buffer, STATE_TEXT_SIZE);
    return QString::fromUtf8(buffer);
}

std::vector<GADeviceState::Handler>& GADeviceState::group(Group which) {
    switch (which) {
    case Group::Connect:
        return m_groupConnect;
    case Group::Busy:
        return m_groupBusy;
    case Group::Waiting:
        break;
    }
    return m_groupWaiting;
}

void GADeviceState::completionTick() {
    m_timer->stop();
    if (m_deviceStateModel)
        m_deviceStateModel->select(STATE_TRANSFER_COMPLETED);
}

} // namespace Norvak::Training
