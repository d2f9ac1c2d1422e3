#include "ui/main/gadevicestate.h"
#include "ui/main/frametext.h"

#include "managers/presentationmanager.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace Norvak::Training {

using SwToolkit::StringManager;
using SwToolkit::TSingleton;

namespace {

// Texts of the device-state values are read into a buffer of this size.
constexpr int STATE_TEXT_SIZE = 256;

constexpr int STATE_DOWNLOADING_LOGS = 4;
constexpr int STATE_TRANSFER_COMPLETED = 8;

// What all displays show. Each writes the same texts and goes through the
// same values, so the last line written and the last step group run are
// theirs. A display built later (its view shown for the first time) starts
// from them: the value alone may be stale, as it stays on "Downloading
// settings" while logs are read and after a download ended, and values such
// as "Transfer Completed" name no step.
struct SharedState {
    int displays = 0;
    QString text;
    std::optional<GADeviceState::Group> step; // Waiting or Connect
};

SharedState& shared() {
    static SharedState state;
    return state;
}

std::optional<GADeviceState::Group> groupOf(int value) {
    using Group = GADeviceState::Group;
    switch (value) {
    case 0:
    case 11:
        return Group::Waiting;
    case 3:
    case 4:
    case 10:
        return Group::Busy;
    case 5:
    case 6:
    case 9:
        return Group::Connect;
    default:
        return std::nullopt;
    }
}

} // namespace

GADeviceState::GADeviceState(QLabel* label, Target target, std::chrono::milliseconds completionDelay)
    : m_panel(target == Target::Panel ? label : nullptr),
      m_statusPanel(target == Target::StatusPanel ? label : nullptr), m_deviceStateModel(nullptr),
      m_progressObserver(this, &GADeviceState::showProgress) {
    if (PresentationManager* presentation = TSingleton<PresentationManager>::instance(); VERIFY(presentation))
        m_deviceStateModel = presentation->getDeviceState();
    SharedState& all = shared();
    if (m_deviceStateModel) {
        m_deviceStateModel->attach(this);
        if (all.displays > 0 && !all.text.isEmpty())
            showText(all.text);
        else
            deviceStateChanged();
    }
    ++all.displays;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(completionDelay);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { completionTick(); });
}

GADeviceState::~GADeviceState() {
    m_timer.reset();
    if (m_deviceStateModel)
        m_deviceStateModel->detach(this);
    if (SharedState& all = shared(); --all.displays == 0)
        all = SharedState{};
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
    const std::optional<Group> which = groupOf(value);
    if (!which)
        return;
    if (*which != Group::Busy)
        shared().step = which;
    runGroup(*which);
}

void GADeviceState::catchUp() {
    if (!m_deviceStateModel)
        return;
    const std::optional<Group> step = shared().step;
    if (step)
        runGroup(*step);
    if (const std::optional<Group> current = groupOf(m_deviceStateModel->selected());
        current && current != step)
        runGroup(*current);
}

void GADeviceState::runGroup(Group which) {
    // A copy: a handler may register or remove handlers.
    const std::vector<Handler> run = group(which);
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
        QString line = tableText(TEXT_COMPLETED) + QStringLiteral(": ") + QString::number(progress.current) +
                       QLatin1Char(' ') + tableText(TEXT_NEW_LOGS) + QLatin1Char('.');
        if (progress.total != 0)
            line += QLatin1Char(' ') + QString::number(progress.total) + QLatin1Char(' ') +
                    tableText(TEXT_CORRUPTED) + QLatin1Char('.');
        if (progress.notStored != 0)
            line += QLatin1Char(' ') + QString::number(progress.notStored) + QLatin1Char(' ') +
                    tableText(TEXT_UNSTORED) + QLatin1Char('.');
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
    shared().text = text;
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
