#pragma once
// What the chart tests share: where a value lands on screen.
#include "platform/chart/chart.h"

#include <QPoint>
#include <cmath>

namespace Norvak::Test {

// The pixel of (x, y) on the chart's bottom and left axes, rounded.
inline QPoint chartPixel(Platform::TChart& chart, double x, double y) {
    return QPoint(static_cast<int>(std::lround(chart.bottomAxis().valueToPixel(x))),
                  static_cast<int>(std::lround(chart.leftAxis().valueToPixel(y))));
}

} // namespace Norvak::Test
