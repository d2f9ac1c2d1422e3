#pragma once
// A view that is not shown does no work for the events it follows: it holds
// them and catches up when it shows. A view whose window is not shown (being
// built, printed or measured) works at once.
#include "managers/userevents.h"
#include "toolkit/valueevent.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace Norvak::Training {

class TrainingLog;

// True while the view's window is shown and the view is not.
bool hiddenInShownWindow(const QWidget& view);

class HiddenViewGate : public QObject {
public:
    explicit HiddenViewGate(QWidget& view);

    // True while the view's window is shown and the view is not.
    bool hidden() const;
    // Runs when the view shows after work was held for it.
    std::function<void()> onShown;
    // The caller held work: onShown runs at the view's next show.
    void hold() { m_held = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    bool m_held = false;
};

// The logs of the window for a chart adapter: handed to its rebuild at once
// while the chart is shown, else the last window's logs wait until it shows.
// Each window event carries the whole window, so the last one is all the
// next show needs. Waiting logs are not held: they stay the log cache's to
// keep or drop, and a log deleted meanwhile is never drawn.
class HeldLogs : private SwToolkit::IObserver<const SwToolkit::TValueEvent<LogsDeleted>&> {
public:
    using Logs = std::vector<std::shared_ptr<TrainingLog>>;

    HeldLogs(QWidget& view, std::function<void(const Logs&)> rebuild);
    ~HeldLogs();
    HeldLogs(const HeldLogs&) = delete;
    HeldLogs& operator=(const HeldLogs&) = delete;

    void logs(const Logs& logs);
    // The views start over: the logs waiting so far are not drawn.
    void clear();
    // The ids of the logs that wait for the next show, in their order.
    std::vector<int> held() const;

private:
    struct Waiting {
        int id;
        std::weak_ptr<TrainingLog> log;
    };

    void notify(const SwToolkit::TValueEvent<LogsDeleted>& e) override;
    void flush();

    HiddenViewGate m_gate;
    std::function<void(const Logs&)> m_rebuild;
    // A window came while the view was hidden, its logs in `m_waiting`.
    bool m_pending = false;
    std::vector<Waiting> m_waiting;
};

} // namespace Norvak::Training
