#pragma once
// The mouse over a chart, as the chart's events and tools receive it.
#include <qnamespace.h>

namespace Norvak::Platform {

// A mouse event over the chart: the button that changed (none for a move),
// the buttons held, the modifiers and the pixel in the chart's coordinates.
struct TChartMouse {
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    int x = 0;
    int y = 0;
};

} // namespace Norvak::Platform
