/*
 * Starts or stops the timer; start() on an active one would restart its countdown.
 */
#include "platform/widgets/ttimer.h"

namespace Norvak::Platform {

TTimer::TTimer(QObject* parent) : QTimer(parent) {}

void TTimer::setEnabled(bool on) {
    if (on && !isActive())
        start();
    else if (!on)
        stop();
}

} // namespace Norvak::Platform
