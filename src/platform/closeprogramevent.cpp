#include "platform/closeprogramevent.h"

#include "toolkit/verify.h"

#include <QCoreApplication>
#include <QObject>

namespace Norvak::Platform {
namespace {
// A number of our own for the message; Qt hands out another one if it is taken.
constexpr int CLOSE_EVENT_HINT = QEvent::User + 0x413;
} // namespace

QEvent::Type closeProgramEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(CLOSE_EVENT_HINT));
    return type;
}

bool postCloseProgram(QObject* mainWindow) {
    if (!VERIFY(mainWindow != nullptr))
        return false;
    QCoreApplication::postEvent(mainWindow, new QEvent(closeProgramEventType()));
    return true;
}

} // namespace Norvak::Platform
