#pragma once

namespace Norvak {

// Writes "[s.mmm] VERIFY(expr) failed: file: F, line: N" to the error log and
// returns false. Never throws, never stops the program.
bool verifyFailed(const char* expression, const char* file, int line) noexcept;

} // namespace Norvak

// Internal check: true when the condition holds; otherwise one error-log line
// and false, so the caller takes its own failure branch.
#define VERIFY(cond) ((cond) ? true : ::Norvak::verifyFailed(#cond, __FILE__, __LINE__))
