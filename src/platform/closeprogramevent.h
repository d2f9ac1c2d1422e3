#pragma once
// The "close the program" message: the settings frame posts it after a
// language change, and the main window closes when it arrives. The event
// carries nothing but its type.
#include <QEvent>

class QObject;

namespace Norvak::Platform {

// The type of the close message, claimed once per process.
QEvent::Type closeProgramEventType();

// Posts the close message to the main window; it is handled from the event
// loop, after the sender's own handling has returned. False for a null target.
bool postCloseProgram(QObject* mainWindow);

} // namespace Norvak::Platform
