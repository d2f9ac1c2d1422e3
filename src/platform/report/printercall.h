#pragma once
// A call to the printing system (printerservice.h), run on a thread of its
// own: a scheduler that stopped, or a print server gone from the network,
// never holds up the thread that asked, which goes on turning its event loop
// and gets the answer from it. It waits a bounded time: when the wait is
// over it gets no answer, and the call is asked to stop and left behind.
// A call left behind holds shares of everything it uses, ends on its own
// and frees them; nothing waits for it, not even the end of the program.
#include "toolkit/debugtrace.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Norvak::Platform {

template <class Result> class PrinterCall {
public:
    using Work = std::function<Result(std::stop_token)>;
    // Runs on the calling thread, from its event loop, once: with the call's
    // result, or with none when `wait` passed first (or no thread could run
    // the call). It may destroy the PrinterCall.
    using Answered = std::function<void(std::optional<Result>)>;

    PrinterCall(Work work, Answered answered, std::chrono::milliseconds wait)
        : m_shared(std::make_shared<Shared>()), m_answered(std::move(answered)), m_wait(wait) {
        m_deadline.setSingleShot(true);
        // Never before the wait is over, as a coarse timer may be.
        m_deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_deadline, &QTimer::timeout, [this] { giveUp(); });
        if (m_shared->wake >= 0 && start(std::move(work))) {
            m_notifier = std::make_unique<QSocketNotifier>(m_shared->wake, QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                             [this] { ended(); });
            m_deadline.start(wait);
        } else {
            DebugTrace() << "Print: no thread could be started to ask the printing system\n";
            m_wait = std::chrono::milliseconds(0);
            m_deadline.start(0);
        }
    }
    // A call that has not answered is asked to stop and left behind.
    ~PrinterCall() { m_stop.request_stop(); }
    PrinterCall(const PrinterCall&) = delete;
    PrinterCall& operator=(const PrinterCall&) = delete;

private:
    // What the thread and the caller share; the last of them frees it.
    struct Shared {
        Shared() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
        ~Shared() {
            if (wake >= 0)
                ::close(wake);
        }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
        std::mutex mutex;
        std::optional<Result> result;
        const int wake;
    };

    bool start(Work work) {
        try {
            std::thread([shared = m_shared, work = std::move(work), stop = m_stop.get_token()] {
                Result result = work(stop);
                const std::lock_guard lock(shared->mutex);
                shared->result = std::move(result);
                ::eventfd_write(shared->wake, 1);
            }).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void ended() {
        eventfd_t count = 0;
        ::eventfd_read(m_shared->wake, &count);
        std::optional<Result> result;
        {
            const std::lock_guard lock(m_shared->mutex);
            result = std::move(m_shared->result);
        }
        answer(std::move(result));
    }

    void giveUp() {
        m_stop.request_stop();
        if (m_wait.count() > 0)
            DebugTrace() << "Print: the printing system did not answer within "
                         << static_cast<long long>(m_wait.count()) << " ms\n";
        answer(std::nullopt);
    }

    // The last thing done here: the answer may destroy this object.
    void answer(std::optional<Result> result) {
        m_deadline.stop();
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (!m_answered)
            return;
        Answered answered = std::move(m_answered);
        m_answered = nullptr;
        answered(std::move(result));
    }

    std::shared_ptr<Shared> m_shared;
    std::stop_source m_stop;
    Answered m_answered;
    std::chrono::milliseconds m_wait;
    QTimer m_deadline;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace Norvak::Platform
