#pragma once
#include "platform/loopwaker.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

namespace Norvak::Platform {

// Runs a call that may block for ever (a name lookup, a proxy
// configuration fetched from a server that never answers, a printing
// system that stopped) on a thread of its own, and tells the calling
// thread's event loop when it has ended. The caller may stop waiting at any
// time: the call is asked to stop and left behind, ends on its own and
// frees what it holds; nothing ever waits for it, not even the end of the
// program.
template <class Result> class DetachedCall {
public:
    // A call that can stop early watches its token; others let it be.
    using Work = std::function<Result(std::stop_token)>;

    // ended runs on the calling thread, from its event loop, once the call
    // has a result, unless the call was abandoned first. It may destroy the
    // DetachedCall.
    DetachedCall(Work work, std::function<void()> ended)
        : m_shared(std::make_shared<Shared>()), m_waker([this, ended = std::move(ended)] {
              m_waker.silence();
              ended();
          }) {
        if (!m_waker.ready())
            return;
        m_shared->waker = &m_waker;
        try {
            std::thread([shared = m_shared, work = std::move(work), stop = m_stop.get_token()] {
                Result result = work(stop);
                const std::lock_guard lock(shared->mutex);
                shared->result = std::move(result);
                if (shared->waker)
                    shared->waker->wake();
            }).detach();
            m_started = true;
        } catch (const std::system_error&) {
            m_shared->waker = nullptr;
        }
    }
    ~DetachedCall() { abandon(); }
    DetachedCall(const DetachedCall&) = delete;
    DetachedCall& operator=(const DetachedCall&) = delete;

    // False when no thread could be started: the call will never end.
    bool started() const { return m_started; }
    // The result, taken out, once the call has ended; nothing before.
    std::optional<Result> take() {
        const std::lock_guard lock(m_shared->mutex);
        return std::exchange(m_shared->result, std::nullopt);
    }
    // Asks the call to stop and waits for it no more: ended does not run,
    // and the call, when it ends, touches nothing of this object.
    void abandon() {
        m_stop.request_stop();
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->waker = nullptr;
        }
        m_waker.silence();
    }

private:
    // What the thread and the caller share; the last of them frees it.
    struct Shared {
        std::mutex mutex;
        std::optional<Result> result;
        // The caller's waker while the caller waits; under the mutex.
        const LoopWaker* waker = nullptr;
    };

    std::shared_ptr<Shared> m_shared;
    std::stop_source m_stop;
    LoopWaker m_waker;
    bool m_started = false;
};

} // namespace Norvak::Platform
