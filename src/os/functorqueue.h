#pragma once
#include "os/functor.h"
#include "os/thread.h"
#include "toolkit/nulltype.h"

#include <cstddef>
#include <new>

namespace Norvak::Os {

// Room for one job built inside a ring slot. The largest job in use (a member
// call with a shared pointer argument) fills it exactly on 64-bit.
struct FunctorStorage {
    static constexpr std::size_t SIZE = 48;
    alignas(std::max_align_t) unsigned char bytes[SIZE];
};

// One ring slot. `inPlace` tells that the job was built in `storage` and is
// destroyed with the slot; otherwise it belongs to its poster.
template <class Storage> struct QueueNode {
    SwToolkit::FunctorAbs* job = nullptr;
    bool inPlace = false;
    Storage storage;
};

// Bookkeeping of a bounded ring of jobs; the nodes live in the derived
// FunctorQueue. Posters fill the node at the write index under the mutex; the
// one consumer takes the node at the read index after the semaphore let it
// through and frees it with `pop`.
template <class Storage> class FunctorQueueBase {
public:
    using Node = QueueNode<Storage>;
    using Lock = SwToolkit::TLock<TMutex>;

    FunctorQueueBase(const FunctorQueueBase&) = delete;
    FunctorQueueBase& operator=(const FunctorQueueBase&) = delete;

    // Queues a job the poster keeps; false when the ring is full.
    bool post(SwToolkit::FunctorAbs* job) {
        Lock lock(m_mutex);
        if (m_count == m_capacity)
            return false;
        Node& node = m_nodes[m_write];
        node.job = job;
        node.inPlace = false;
        signal();
        return true;
    }

    // Builds a copy of `job` inside the write node; the caller holds the mutex
    // and has checked that the ring has room.
    template <class F> void emplaceLocked(const F& job) {
        static_assert(sizeof(F) <= sizeof(Storage), "a job posted in place must fit the ring slot");
        static_assert(alignof(F) <= alignof(Storage), "a job posted in place must fit the slot's alignment");
        Node& node = m_nodes[m_write];
        node.job = ::new (static_cast<void*>(&node.storage)) F(job);
        node.inPlace = true;
        signal();
    }

    // Counts the write node as posted. Called with the mutex held.
    void signal() {
        m_write = (m_write + 1) % m_capacity;
        ++m_count;
        m_semaphore.release();
    }

    // Frees the head node, destroying an in-place job.
    void pop() {
        Lock lock(m_mutex);
        Node& node = m_nodes[m_read];
        if (node.inPlace)
            node.job->~FunctorAbs();
        node.job = nullptr;
        node.inPlace = false;
        m_read = (m_read + 1) % m_capacity;
        --m_count;
    }

    // The consumer's side: waits until a job was posted, then reads the head
    // node without the mutex (only the consumer moves the read index, and
    // posters write free nodes only).
    void waitForJob() { m_semaphore.acquire(); }
    Node& head() { return m_nodes[m_read]; }

    int count() {
        Lock lock(m_mutex);
        return m_count;
    }
    int countLocked() const { return m_count; }
    int capacity() const { return m_capacity; }
    TMutex& mutex() { return m_mutex; }

protected:
    FunctorQueueBase(Node* nodes, int capacity) : m_nodes(nodes), m_capacity(capacity) {}
    ~FunctorQueueBase() = default;

    // Destroys the in-place jobs still queued, without running them.
    void destroyQueued() {
        Lock lock(m_mutex);
        for (int i = 0; i < m_capacity; ++i) {
            Node& node = m_nodes[i];
            if (node.job && node.inPlace)
                node.job->~FunctorAbs();
            node.job = nullptr;
            node.inPlace = false;
        }
        m_count = 0;
    }

private:
    Node* const m_nodes;
    const int m_capacity;
    int m_read = 0;
    int m_write = 0;
    int m_count = 0;
    TMutex m_mutex;
    TSemaphore m_semaphore;
};

template <class Storage, int N> class FunctorQueue final : public FunctorQueueBase<Storage> {
    static_assert(N > 0, "a ring needs at least one slot");

public:
    FunctorQueue() : FunctorQueueBase<Storage>(m_nodes, N) {}
    ~FunctorQueue() { this->destroyQueued(); }

private:
    QueueNode<Storage> m_nodes[N];
};

} // namespace Norvak::Os
