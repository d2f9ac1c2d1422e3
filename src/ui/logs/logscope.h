#pragma once

namespace Norvak::Training {

// A commit scope of its own for each log window, far above the scopes other
// windows and dialogs use, so no other commit ever reaches its edits. The
// first is 1,000,000. GUI thread only.
int nextLogWindowScope();

} // namespace Norvak::Training
