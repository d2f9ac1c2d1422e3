#pragma once
#include "os/functor.h"
#include "os/functorqueue.h"
#include "os/thread.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <chrono>
#include <exception>
#include <thread>
#include <type_traits>

namespace Norvak::Os {

// A worker that runs jobs one at a time, in posting order, from a bounded ring.
// Any thread may post. Once `terminate` was called every post is refused at
// once; the jobs already queued still run before the thread ends.
template <class Storage> class FunctorThreadBase : public TThreadAbs {
public:
    using Queue = FunctorQueueBase<Storage>;

    // Wakes the worker so it sees the stop flag; it does nothing itself.
    class StopFunctor final : public SwToolkit::FunctorAbs {
    public:
        void operator()() override {}
    };

    // Frees the head node when the job is done, also when it threw.
    class FunctorMsg {
    public:
        explicit FunctorMsg(Queue& queue) : m_queue(queue), m_node(queue.head()) {}
        ~FunctorMsg() { m_queue.pop(); }
        FunctorMsg(const FunctorMsg&) = delete;
        FunctorMsg& operator=(const FunctorMsg&) = delete;
        SwToolkit::FunctorAbs& job() { return *m_node.job; }

    private:
        Queue& m_queue;
        QueueNode<Storage>& m_node;
    };

    // The stopped flag is set or the ring is full.
    bool isBusy() {
        typename Queue::Lock lock(m_queue->mutex());
        return stopRequested() || m_queue->countLocked() == m_queue->capacity();
    }

    // Occupied slots, the running job included.
    int count() { return m_queue->count(); }
    int capacity() const { return m_queue->capacity(); }

    // Queues a job that the caller keeps alive until it has run. Refused at
    // once when the ring is full, and with a VERIFY line when the worker is
    // stopping or could not be created.
    bool post(SwToolkit::FunctorAbs* job) {
        if (!VERIFY(job != nullptr))
            return false;
        typename Queue::Lock lock(m_queue->mutex());
        if (!acceptsPostsLocked() || m_queue->countLocked() == m_queue->capacity())
            return false;
        return m_queue->post(job);
    }

    // Queues a copy of `job` built inside the ring, waiting for room while the
    // ring is full. Refused (false and a VERIFY line) when the worker is
    // stopping or could not be created, also when that happens during the wait,
    // and when nobody could make room: the ring is full and the caller is the
    // worker itself, or the worker has not been started.
    template <class F> bool postCopy(const F& job) {
        static_assert(std::is_base_of_v<SwToolkit::FunctorAbs, F>, "only jobs can be posted");
        static_assert(sizeof(F) <= sizeof(Storage), "a job posted in place must fit the ring slot");
        for (;;) {
            {
                typename Queue::Lock lock(m_queue->mutex());
                if (!acceptsPostsLocked())
                    return false;
                if (m_queue->countLocked() < m_queue->capacity()) {
                    m_queue->emplaceLocked(job);
                    return true;
                }
                if (!VERIFY(!isCurrentThread()) || !VERIFY(isStarted()))
                    return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    template <class Owner, class R> bool postCopy(Owner* owner, R (Owner::*member)()) {
        return postCopy(SwToolkit::TMemberFunctor0<Owner, R>(owner, member));
    }

    template <class Owner, class R, class A>
    bool postCopy(Owner* owner, R (Owner::*member)(A), std::type_identity_t<std::remove_cvref_t<A>> arg) {
        return postCopy(SwToolkit::TMemberFunctor1<Owner, R, A>(owner, member, std::move(arg)));
    }

protected:
    FunctorThreadBase(Queue* queue, signed char priority, unsigned stackSize)
        : TThreadAbs(priority, stackSize), m_queue(queue) {}

    void run() override {
        while (!stopRequested())
            runNext();
        // Drain: what was queued before the stop still runs.
        while (m_queue->count() > 0)
            runNext();
    }

    // Wakes the worker; when the ring is full the post fails, which is harmless
    // because the worker reads the flag after its current job.
    void stop() override { m_queue->post(&stopFunctor()); }

private:
    static StopFunctor& stopFunctor() {
        static StopFunctor s;
        return s;
    }

    bool acceptsPostsLocked() const { return VERIFY(!stopRequested()) && VERIFY(!creationFailed()); }

    void runNext() {
        m_queue->waitForJob();
        FunctorMsg msg(*m_queue);
        try {
            msg.job()();
        } catch (const std::exception& e) {
            DebugTrace() << "Worker job failed: " << e.what() << "\n";
        } catch (...) {
            DebugTrace() << "Worker job failed with an unknown exception\n";
        }
    }

    Queue* const m_queue;
};

template <int N> class FunctorThread final : public FunctorThreadBase<FunctorStorage> {
public:
    explicit FunctorThread(signed char priority = PRIORITY_NORMAL, unsigned stackSize = 0)
        : FunctorThreadBase<FunctorStorage>(&m_queue, priority, stackSize) {}

    // The owner normally terminated and joined already; a forgotten shutdown
    // must not leave the thread running on a ring that is going away.
    ~FunctorThread() override {
        if (!VERIFY(!isJoinable())) {
            terminate();
            join();
        }
    }

private:
    FunctorQueue<FunctorStorage, N> m_queue;
};

} // namespace Norvak::Os
