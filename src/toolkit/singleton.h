#pragma once
#include "toolkit/staticslot.h"
#include "toolkit/verify.h"

#include <cstdlib>
#include <utility>

namespace Norvak::SwToolkit {

// The accessor of every process-wide manager: the first call builds the object
// with its default constructor. The exit clean-up destroys the objects in the
// reverse order of their construction. A manager is never built again after
// its clean-up: a late call gets nullptr and leaves a VERIFY line, instead of
// resurrecting a manager whose neighbours are already gone.
template <class T> class TSingleton {
public:
    static T* instance() {
        auto& s = slot();
        if (T* p = s.get())
            return p;
        if (!VERIFY(!s.destroyed()))
            return nullptr;
        T* p = s.build(); // a throwing constructor leaves the slot empty
        std::atexit(&exitCleanup);
        return p;
    }

    // Builds the object with these arguments when nothing is built yet, so
    // that later instance() calls get it; answers the object in place.
    template <class... A> static T* create(A&&... args) {
        auto& s = slot();
        if (T* p = s.get())
            return p;
        if (!VERIFY(!s.destroyed()))
            return nullptr;
        T* p = s.build(std::forward<A>(args)...);
        std::atexit(&exitCleanup);
        return p;
    }

    static bool exists() { return slot().built(); }

    // What the exit clean-up runs; also callable directly.
    static void exitCleanup() { slot().destroy(); }

    // Destroys the object as the clean-up does, but a later instance() builds
    // a new one: for a process that starts its program over, as tests do.
    static void reset() { slot().reset(); }

private:
    static TStaticSlot<T>& slot() {
        static TStaticSlot<T> s; // constant-initialised, never destroyed
        return s;
    }
};

} // namespace Norvak::SwToolkit
