#pragma once
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Norvak::Platform {

// Runs a call that may block for ever (a name lookup, a proxy
// configuration fetched from a server that never answers) on a thread of
// its own, and tells the calling thread's event loop when it has ended. The
// caller may stop waiting at any time: the call is left behind, ends on its
// own and frees what it holds; nothing ever waits for it, not even the end
// of the program.
template <class Result> class DetachedCall {
public:
    // ended runs on the calling thread, from its event loop, once the call
    // has a result.
    DetachedCall(std::function<Result()> call, std::function<void()> ended)
        : m_shared(std::make_shared<Shared>()) {
        if (m_shared->wake < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_shared->wake, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this, ended = std::move(ended)] {
                             eventfd_t count = 0;
                             ::eventfd_read(m_shared->wake, &count);
                             m_notifier->setEnabled(false);
                             ended();
                         });
        try {
            std::thread([shared = m_shared, call = std::move(call)]() mutable {
                Result result = call();
                const std::lock_guard lock(shared->mutex);
                shared->result = std::move(result);
                ::eventfd_write(shared->wake, 1);
            }).detach();
        } catch (const std::system_error&) {
            m_notifier.reset();
        }
    }
    // Leaves the call behind when it has not ended.
    ~DetachedCall() = default;
    DetachedCall(const DetachedCall&) = delete;
    DetachedCall& operator=(const DetachedCall&) = delete;

    // False when no thread could be started: the call will never end.
    bool started() const { return m_notifier != nullptr; }
    // The result once the call has ended; nothing before.
    std::optional<Result> result() const {
        const std::lock_guard lock(m_shared->mutex);
        return m_shared->result;
    }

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

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace Norvak::Platform
