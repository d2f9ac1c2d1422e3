#pragma once
#include "managers/deviceevents.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/valueevent.h"

#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

class QLabel;
class QTimer;

namespace Norvak::Training {

// Shows the state of the device link as one short line: the text of the
// presentation manager's device-state value and, while a download runs, its
// progress and result. Every display observes the same model and events, so
// all of them show the same line. Owners register handlers that run when the
// value enters one of three groups. GUI thread only.
class GADeviceState : public ModelToolkit::ISelectionModel::Observer {
public:
    // A member function of an owner, called with no arguments; two handlers
    // are equal when they name the same member of the same object.
    class Handler {
    public:
        template <auto Member, class T> static Handler bind(T* object) {
            return Handler(&call<T, Member>, object);
        }
        void operator()() const { m_code(m_object); }
        bool operator==(const Handler& other) const = default;

    private:
        using Code = void (*)(void*);
        Handler(Code code, void* object) : m_code(code), m_object(object) {}
        template <class T, auto Member> static void call(void* object) {
            (static_cast<T*>(object)->*Member)();
        }

        Code m_code;
        void* m_object;
    };

    // Waiting: values 0 and 11; Connect: 5, 6 and 9; Busy: 3, 4 and 10.
    enum class Group { Waiting, Connect, Busy };

    // The line the display writes to.
    enum class Target {
        Panel,       // a caption panel, repainted at once
        StatusPanel, // a panel of the status bar
    };

    static constexpr std::chrono::milliseconds COMPLETION_DELAY{5000};

    // Shows at once the line the other displays show, or the current
    // value's text when there is no other. The label is not owned and may go
    // first. completionDelay: how long a completion text stays before the
    // value becomes "Transfer Completed" (tests shorten it).
    GADeviceState(QLabel* label, Target target, std::chrono::milliseconds completionDelay = COMPLETION_DELAY);
    ~GADeviceState();
    GADeviceState(const GADeviceState&) = delete;
    GADeviceState& operator=(const GADeviceState&) = delete;

    // Appends the handler unless an equal one is already in the group.
    void addHandler(Group group, const Handler& handler);
    // Removes the first equal handler; the others keep their order.
    void removeHandler(Group group, const Handler& handler);

    // Shows the value's text and runs the handlers of its group.
    void deviceStateChanged();
    // For an owner that registers its handlers after building the display:
    // runs the handlers of the step the displays are at (the last of the
    // Waiting and Connect groups they went through), then those of the
    // current value's group when that is another. The line stays as it is.
    void catchUp();

    // The line last written.
    QString text() const { return m_text; }
    // Whether a completion text waits to become "Transfer Completed".
    bool completionPending() const;

private:
    using ProgressEvent = SwToolkit::TValueEvent<DeviceProgress&>;

    void notify(const ModelToolkit::ISelectionModel::Event&) override { deviceStateChanged(); }
    void showProgress(const ProgressEvent& e);
    void showText(const QString& text);
    QString stateText(int value) const;
    std::vector<Handler>& group(Group group);
    void runGroup(Group group);
    void completionTick();

    QPointer<QLabel> m_panel;
    QPointer<QLabel> m_statusPanel;
    ModelToolkit::ISelectionModel* m_deviceStateModel;
    SwToolkit::TValueEventObserverProxy<GADeviceState, ProgressEvent> m_progressObserver;
    std::unique_ptr<QTimer> m_timer;
    std::vector<Handler> m_groupWaiting;
    std::vector<Handler> m_groupConnect;
    std::vector<Handler> m_groupBusy;
    QString m_text;
};

} // namespace Norvak::Training
