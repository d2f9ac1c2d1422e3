#pragma once
#include "common/waitlimit.h"
#include "os/functormgr.h"
#include "toolkit/singleton.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace Norvak::Test {

// The GUI thread's event loop for tests without Qt: while it lives, jobs that
// worker threads hand to the GUI thread queue here and run on the test's
// thread when it pumps.
class JobPump final : public Os::IJobReceiver {
public:
    JobPump() {
        m_functors = SwToolkit::TSingleton<Os::FunctorMgr>::instance();
        m_functors->setGuiThread(std::this_thread::get_id());
        m_functors->setReceiver(this, Os::FunctorMgr::JOB_MESSAGE);
    }
    ~JobPump() {
        m_functors->clearReceiver(this);
        // Owned jobs that never ran are freed, as the event loop would.
        for (auto& [owned, job] : m_jobs)
            if (owned)
                delete job;
    }
    JobPump(const JobPump&) = delete;
    JobPump& operator=(const JobPump&) = delete;

    bool postJob(bool owned, SwToolkit::FunctorAbs* job) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.emplace_back(owned, job);
        }
        m_changed.notify_all();
        return true;
    }

    // Runs the queued jobs until `done` holds or `limit` passed; answers `done`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = WAIT_LIMIT) {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            runOne(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Runs jobs for a while, for things that must not happen.
    void runFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end)
            runOne(std::chrono::milliseconds(10));
    }

private:
    void runOne(std::chrono::milliseconds wait) {
        std::pair<bool, SwToolkit::FunctorAbs*> next{false, nullptr};
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_changed.wait_for(lock, wait, [&] { return !m_jobs.empty(); }))
                return;
            next = m_jobs.front();
            m_jobs.pop_front();
        }
        Os::FunctorMgr::execute(next.first, next.second);
    }

    Os::FunctorMgr* m_functors = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<bool, SwToolkit::FunctorAbs*>> m_jobs;
};

} // namespace Norvak::Test
