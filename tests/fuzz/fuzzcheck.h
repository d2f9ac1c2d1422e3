#pragma once
// A broken promise of the code under fuzzing: the fuzzer keeps the input that
// made it, as it keeps one that crashes.

namespace Norvak::Fuzz {

inline void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace Norvak::Fuzz
