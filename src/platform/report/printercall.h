#pragma once
// A call to the printing system (printerservice.h), run on a thread of its
// own: a scheduler that stopped, or a print server gone from the network,
// never holds up the thread that asked, which goes on turning its event loop
// and gets the answer from it. It waits a bounded time: when the wait is
// over it gets no answer, and the call is asked to stop and left behind.
// A call left behind holds shares of everything it uses, ends on its own
// and frees them; nothing waits for it, not even the end of the program.
#include "platform/detachedcall.h"
#include "platform/report/printingnotes.h"
#include "toolkit/debugtrace.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace Norvak::Platform {

template <class Result> class PrinterCall {
public:
    using Work = typename DetachedCall<Result>::Work;
    // Runs on the calling thread, from its event loop, once: with the call's
    // result, or with none when `wait` passed first (or no thread could run
    // the call). It may destroy the PrinterCall.
    using Answered = std::function<void(std::optional<Result>)>;

    PrinterCall(Work work, Answered answered, std::chrono::milliseconds wait)
        : m_answered(std::move(answered)), m_wait(wait), m_notes(std::make_shared<PrintingNotes>()),
          m_call(
              [notes = m_notes, work = std::move(work)](std::stop_token stop) {
                  const PrintingNotesOnThisThread keep(notes);
                  return work(stop);
              },
              [this] { answer(m_call.take()); }) {
        m_deadline.setSingleShot(true);
        // Never before the wait is over, as a coarse timer may be.
        m_deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_deadline, &QTimer::timeout, [this] { giveUp(); });
        if (m_call.started()) {
            m_deadline.start(wait);
        } else {
            DebugTrace() << "Print: no thread could be started to ask the printing system\n";
            m_wait = std::chrono::milliseconds(0);
            m_deadline.start(0);
        }
    }
    // A call that has not answered is asked to stop and left behind.
    ~PrinterCall() = default;
    PrinterCall(const PrinterCall&) = delete;
    PrinterCall& operator=(const PrinterCall&) = delete;

private:
    void giveUp() {
        m_call.abandon();
        // What the call saw of the printing system tells a server that
        // stopped answering from one that answered, every time, with
        // something the printing library sends its request again for.
        if (m_wait.count() > 0) {
            const std::string notes = m_notes->forLog();
            DebugTrace() << "Print: the printing system did not answer within "
                         << static_cast<long long>(m_wait.count()) << " ms"
                         << (notes.empty() ? std::string() : "; " + notes) << "\n";
        }
        answer(std::nullopt);
    }

    // The last thing done here: the answer may destroy this object.
    void answer(std::optional<Result> result) {
        m_deadline.stop();
        if (!m_answered)
            return;
        Answered answered = std::move(m_answered);
        m_answered = nullptr;
        answered(std::move(result));
    }

    Answered m_answered;
    std::chrono::milliseconds m_wait;
    QTimer m_deadline;
    // What the call saw of the printing system, shared with its thread.
    std::shared_ptr<PrintingNotes> m_notes;
    // Last: made after, and gone before, what its answer touches.
    DetachedCall<Result> m_call;
};

} // namespace Norvak::Platform
