#pragma once
#include "os/thread.h"
#include "toolkit/nulltype.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>

namespace Norvak::Os {

// A thread-safe FIFO: any number of producers append, consumers take from the
// front and may wait for items with a time-out. The semaphore counts the
// queued items, so a waiting consumer sleeps instead of polling.
//
// Time-outs are measured on the steady clock, the clock the semaphore waits on;
// an injected test clock would make the two disagree.
template <class T> class Queue {
public:
    using Lock = SwToolkit::TLock<TMutex>;

    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Appends the n items in order and counts them for the consumers.
    void write_back(const T* data, std::size_t n) {
        if (n == 0 || data == nullptr)
            return;
        Lock lock(m_mutex);
        // Declared after the lock, so it releases while the lock is still held:
        // `clear` then never sees a count above the items it removes.
        Signaller signaller(m_semaphore);
        for (std::size_t i = 0; i < n; ++i) {
            m_items.push_back(data[i]);
            ++signaller.count;
        }
    }

    void write_back(const T& item) { write_back(&item, 1); }

    // Takes up to n items into dest, waiting at most timeoutMs for the whole
    // call (not per item). Returns how many were taken; a time-out of 0 takes
    // only what is queued now.
    std::size_t read_front(T* dest, std::size_t n, unsigned timeoutMs) {
        if (n == 0 || dest == nullptr)
            return 0;
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::milliseconds(timeoutMs);
        std::size_t taken = 0;
        while (taken < n) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            // Once the time is up, what is queued is still taken: a caller
            // held up between the two clock readings gets the queued items.
            if (!(elapsed < limit ? m_semaphore.tryAcquireFor(limit - elapsed) : takeCounted()))
                break;
            Lock lock(m_mutex);
            // A `clear` between the wait and the lock may have taken the item.
            if (m_items.empty())
                continue;
            dest[taken++] = std::move(m_items.front());
            m_items.pop_front();
            // Whatever else is counted already comes without another wait.
            while (taken < n && !m_items.empty() && m_semaphore.tryAcquire()) {
                dest[taken++] = std::move(m_items.front());
                m_items.pop_front();
            }
        }
        return taken;
    }

    // Drops every queued item and brings the count back to zero.
    void clear() {
        Lock lock(m_mutex);
        m_items.clear();
        while (m_semaphore.tryAcquire()) {
        }
    }

    std::size_t size() {
        Lock lock(m_mutex);
        return m_items.size();
    }

private:
    // One count without waiting while items are queued: a try may fail
    // while another thread changes the count, so it is tried again as long
    // as the items say that a count is there to take.
    bool takeCounted() {
        while (!m_semaphore.tryAcquire()) {
            Lock lock(m_mutex);
            if (m_items.empty())
                return false;
        }
        return true;
    }

    // Counts in the number of items appended so far, also when an append throws.
    class Semaphore {
    public:
        void release(std::ptrdiff_t n) { m_count.release(n); }
        bool tryAcquire() { return m_count.tryAcquireFor(std::chrono::milliseconds(0)); }
        bool tryAcquireFor(std::chrono::milliseconds timeout) {
            return timeout.count() <= 0 ? tryAcquire() : m_count.tryAcquireFor(timeout);
        }

    private:
        TSemaphore m_count;
    };

    struct Signaller {
        explicit Signaller(Semaphore& s) : semaphore(s) {}
        ~Signaller() {
            if (count > 0)
                semaphore.release(count);
        }
        Signaller(const Signaller&) = delete;
        Signaller& operator=(const Signaller&) = delete;
        Semaphore& semaphore;
        std::ptrdiff_t count = 0;
    };

    TMutex m_mutex;
    Semaphore m_semaphore;
    std::deque<T> m_items;
};

} // namespace Norvak::Os
