#pragma once
// A view that is not shown does no work for the events it follows: it holds
// them and catches up when it shows. A view whose window is not shown (being
// built, printed or measured) works at once.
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
    bool holding() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    bool m_held = false;
};

// The logs of the window for a chart adapter: handed to its rebuild at once
// while the chart is shown, else kept in their order until it shows.
class HeldLogs {
public:
    using Logs = std::vector<std::shared_ptr<TrainingLog>>;

    HeldLogs(QWidget& view, std::function<void(const Logs&)> rebuild);
    void logs(const Logs& logs);
    // The views start over: the logs held so far are not drawn.
    void clear() { m_logs.clear(); }
    std::size_t held() const { return m_logs.size(); }

private:
    void flush();

    HiddenViewGate m_gate;
    std::function<void(const Logs&)> m_rebuild;
    std::vector<Logs> m_logs;
};

} // namespace Norvak::Training
