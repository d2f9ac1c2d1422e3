/*
 * Lets a chart put off drawing while it is hidden and catch up at its next show. HeldLogs::logs
 * either rebuilds at once or parks the logs as ids with weak pointers and tells the gate that work
 * waits. The gate's event filter then calls flush, which turns the entries back into logs and
 * hands them to the same rebuild callback. Deletions reported in between thin out the waiting
 * list.
 */
#include "ui/charts/hiddenview.h"

#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/singleton.h"

#include <QEvent>
#include <algorithm>
#include <utility>

namespace Norvak::Training {

HiddenViewGate::HiddenViewGate(QWidget& view) : m_view(&view) {
    view.installEventFilter(this);
}

bool hiddenInShownWindow(const QWidget& view) {
    return view.window()->isVisible() && !view.isVisible();
}

bool HiddenViewGate::hidden() const {
    return m_view && hiddenInShownWindow(*m_view);
}

// m_held is tested after the event type, so other events leave it set, and it is cleared before
// the callback, so a show raised from inside onShown does not run it twice.
bool HiddenViewGate::eventFilter(QObject* watched, QEvent* event) {
    // Before the view paints: what it shows is caught up by then.
    if (watched == m_view && event->type() == QEvent::Show && std::exchange(m_held, false) && onShown)
        onShown();
    return QObject::eventFilter(watched, event);
}

HeldLogs::HeldLogs(QWidget& view, std::function<void(const Logs&)> rebuild)
    : m_gate(view), m_rebuild(std::move(rebuild)) {
    m_gate.onShown = [this] { flush(); };
    SwToolkit::subscribeEvent<LogsDeleted>(this);
}

HeldLogs::~HeldLogs() {
    SwToolkit::unsubscribeEvent<LogsDeleted>(this);
}

void HeldLogs::clear() {
    m_pending = false;
    m_waiting.clear();
}

std::vector<int> HeldLogs::held() const {
    std::vector<int> ids;
    for (const Waiting& w : m_waiting)
        ids.push_back(w.id);
    return ids;
}

// m_pending stays set even when no entry is left: the next show then still rebuilds, with an empty
// list.
void HeldLogs::notify(const SwToolkit::TValueEvent<LogsDeleted>& e) {
    const std::vector<int>& gone = e.value.ids;
    std::erase_if(m_waiting,
                  [&](const Waiting& w) { return std::find(gone.begin(), gone.end(), w.id) != gone.end(); });
}

void HeldLogs::flush() {
    if (!std::exchange(m_pending, false))
        return;
    // A log the cache dropped meanwhile is read again, as the window would.
    LogManager* cache =
        SwToolkit::TSingleton<LogManager>::exists() ? SwToolkit::TSingleton<LogManager>::instance() : nullptr;
    Logs logs;
    for (const Waiting& w : std::exchange(m_waiting, {})) {
        std::shared_ptr<TrainingLog> log = w.log.lock();
        if (!log && cache) {
            log = cache->getLog(w.id);
            if (log && !log->isLoaded()) // its file went without a word
                log.reset();
        }
        if (log)
            logs.push_back(std::move(log));
    }
    m_rebuild(logs);
}

void HeldLogs::logs(const Logs& logs) {
    if (!m_gate.hidden()) {
        // The window supersedes any that waited.
        clear();
        m_rebuild(logs);
        return;
    }
    m_waiting.clear();
    // The id is stored beside the weak pointer because flush needs it once the log has expired.
    for (const std::shared_ptr<TrainingLog>& log : logs)
        if (log)
            m_waiting.push_back({log->logId()->get(), log});
    m_pending = true;
    m_gate.hold();
}

} // namespace Norvak::Training
