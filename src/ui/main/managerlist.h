#pragma once
#include "toolkit/singleton.h"
#include "toolkit/verify.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Os {
class IJobReceiver;
}
namespace Norvak::Platform {
class UserPrompt;
}

namespace Norvak::Training {

// What the composition root hands the managers it wires.
struct InstallContext {
    Os::IJobReceiver* jobReceiver = nullptr;
    std::string dataFolder;
    Platform::UserPrompt* prompt = nullptr;
};

// The process-wide managers in the order they come to exist, each with the
// name its shut-down line carries. Building walks the list forwards and
// shut-down walks the same list backwards, so a manager put into it is shut
// down in its place without a second list to keep in step.
class ManagerList {
public:
    template <class T> using Wiring = std::function<void(T&, const InstallContext&)>;

    // T is built here, then wired: wire hands it what it needs.
    template <class T> void install(const char* name, Wiring<T> wire = {}) {
        Entry entry{name, {}, &exists<T>, &destroy<T>, &reset<T>};
        entry.build = [wire = std::move(wire)](const InstallContext& context) {
            T* manager = SwToolkit::TSingleton<T>::instance();
            if (wire && VERIFY(manager != nullptr))
                wire(*manager, context);
        };
        m_entries.push_back(std::move(entry));
    }

    // T is built elsewhere (by the program entry, inside another manager's
    // constructor, or on its first use) but shut down in this place.
    template <class T> void place(const char* name) {
        m_entries.push_back(Entry{name, {}, &exists<T>, &destroy<T>, &reset<T>});
    }

    // Builds and wires the installed managers front to back. A constructor
    // that throws ends the building; shut-down still knows the whole list.
    void build(const InstallContext& context) const;

    // Destroys the managers back to front and bars each from being built
    // again; every one that existed leaves "Shutdown: <name>" in the trace.
    void shutdown() const;
    // The same shut-down, after which the managers may be built again: the
    // program starts over in the same process, as tests do.
    void reset() const;

private:
    struct Entry {
        const char* name;
        std::function<void(const InstallContext&)> build; // empty: built elsewhere
        bool (*exists)();
        void (*destroy)();
        void (*reset)();
    };

    template <class T> static bool exists() { return SwToolkit::TSingleton<T>::exists(); }
    template <class T> static void destroy() { SwToolkit::TSingleton<T>::exitCleanup(); }
    template <class T> static void reset() { SwToolkit::TSingleton<T>::reset(); }
    void end(bool forGood) const;

    std::vector<Entry> m_entries;
};

} // namespace Norvak::Training
