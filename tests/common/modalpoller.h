#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

namespace Norvak::Test {

// Answers a modal dialog that the code under test opens inside its own
// event loop: every 10 ms it hands the modal widget in front, when there is
// one, to `answer`, until `answer` says it is done with it (true). The
// poller belongs to the test that makes it and stops when it goes, so a
// test whose dialog never came up ends with its own failure: nothing of it
// is left to run in a later test of the same process on locals that are
// gone. Make it after the locals `answer` uses, so it goes before them.
class ModalPoller {
public:
    static constexpr int INTERVAL_MS = 10;

    explicit ModalPoller(std::function<bool(QWidget* modal)> answer)
        : m_state(std::make_unique<State>(std::move(answer))) {
        State* state = m_state.get();
        QObject::connect(&state->timer, &QTimer::timeout, [state] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && state->answer(modal)) {
                state->timer.stop();
                state->done = true;
            }
        });
        state->timer.start(INTERVAL_MS);
    }

    // Whether `answer` was done with a dialog.
    bool done() const { return m_state && m_state->done; }
    // Stops looking, as going does.
    void stop() { m_state.reset(); }

private:
    struct State {
        explicit State(std::function<bool(QWidget*)> a) : answer(std::move(a)) {}
        std::function<bool(QWidget*)> answer;
        QTimer timer;
        bool done = false;
    };
    // On the heap, so the poller can be handed back from a function.
    std::unique_ptr<State> m_state;
};

} // namespace Norvak::Test
