#pragma once
#include <QString>

namespace Norvak::Platform {

// A message that ends the start of the program, before any window exists. It
// always goes to the standard error output, and to a modal message box where
// a screen can show one: on the offscreen and minimal platforms nobody could
// close the box, and the program would never end.
void showStartupError(const QString& title, const QString& text);

// The same for a warning after which the program starts.
void showStartupWarning(const QString& title, const QString& text);

} // namespace Norvak::Platform
