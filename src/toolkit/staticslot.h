#pragma once
#include <cstdlib>
#include <new>
#include <utility>

namespace Norvak::SwToolkit {

// Storage for one process-wide object that is built on first use and destroyed
// by the exit clean-up. The slot itself is trivially destructible, so it stays
// usable while other static objects are being destroyed: code that runs after
// the clean-up sees `destroyed()` instead of touching a dead object.
template <class T> class TStaticSlot {
public:
    T* get() { return m_built ? std::launder(reinterpret_cast<T*>(m_storage)) : nullptr; }
    bool built() const { return m_built; }
    bool destroyed() const { return m_destroyed; }

    // Builds the object; when the constructor throws the slot stays empty.
    template <class... A> T* build(A&&... args) {
        T* p = ::new (static_cast<void*>(m_storage)) T(std::forward<A>(args)...);
        m_built = true;
        return p;
    }

    void destroy() {
        reset();
        m_destroyed = true;
    }

    // Destroys the object, if any, and leaves the slot free to build again.
    void reset() {
        if (m_built) {
            m_built = false;
            std::launder(reinterpret_cast<T*>(m_storage))->~T();
        }
    }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
    bool m_built;
    bool m_destroyed;
};

} // namespace Norvak::SwToolkit
