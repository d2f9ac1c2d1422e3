#pragma once

namespace Norvak::Platform {

// Routes the toolkit's failure messages to a modal message box.
void installMessageBoxHandler();

} // namespace Norvak::Platform
