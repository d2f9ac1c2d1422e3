#pragma once
#include <mutex>

namespace Norvak::SwToolkit {

// The empty policy: no lock, no base, no state.
struct NullType {};

// Scoped guard over a lock object. Over NullType it does nothing; over a real
// mutex it holds the mutex for its lifetime.
template <class M> class TLock {
public:
    explicit TLock(M& m) : m_guard(m) {}
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    std::lock_guard<M> m_guard;
};

template <> class TLock<NullType> {
public:
    explicit TLock(NullType&) {}
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;
};

} // namespace Norvak::SwToolkit
