#pragma once
#include <chrono>

namespace Norvak::Test {

// How long a test waits for what will happen: far above the normal time even
// on a loaded two-core machine under the sanitizers, so only a fault reaches
// it, and short enough that a hang ends as a failure well inside ctest's
// time-out. Every wait of the tests takes its ceiling from here.
inline constexpr std::chrono::milliseconds WAIT_LIMIT = std::chrono::minutes(1);

} // namespace Norvak::Test
