/*
 * Fills one table of function pointers from libcups when cups() is first called, and hands that
 * same table to later callers. A failed load, or a required name that is not found, leaves its
 * reason in `missing`; slots may be null whenever that text is not empty.
 */
#include "platform/report/cupslibrary.h"

#include "toolkit/debugtrace.h"

#include <dlfcn.h>
#include <string>

namespace Norvak::Platform {

namespace {

// The name Qt's print support links libcups by: both then share one copy of
// it, and with it the answer to the last request of each thread.
constexpr const char* CUPS_LIBRARY = "libcups.so.2";

template <class Function>
void resolve(void* library, Function& slot, const char* name, std::string& missing) {
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    if (!slot && missing.empty())
        missing = std::string(name) + " is not in " + CUPS_LIBRARY;
}

} // namespace

const Cups& cups() {
    static const Cups* const loaded = [] {
        auto* c = new Cups;
        void* library = ::dlopen(CUPS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = ::dlerror();
            c->missing = why ? why : CUPS_LIBRARY;
        } else {
#define NORVAK_CUPS_RESOLVE(name) resolve(library, c->name, #name, c->missing);
            NORVAK_CUPS_CALLS(NORVAK_CUPS_RESOLVE)
#undef NORVAK_CUPS_RESOLVE
            std::string none;
            // Its absence goes to a throwaway string, so startTls stays null and libcups still
            // counts as usable.
            resolve(library, c->startTls, "_httpTLSStart", none);
        }
        if (!c->missing.empty())
            DebugTrace() << "Print: CUPS cannot be used: " << c->missing.c_str() << "\n";
        return c;
    }();
    return *loaded;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    const auto lower = [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // True only where both names ended together: "lp" against "lp2" stops with '\0' against '2'.
    return *a == *b;
}

} // namespace Norvak::Platform
