#pragma once
// A point of a chart series.
#include "platform/chart/chartcolours.h"

#include <QString>
#include <cstdint>

namespace Norvak::Platform {

struct TChartPoint {
    double x = 0.0;
    double y = 0.0;
    QString label;
    std::uint32_t colour = clDefault;

    bool isNull() const { return colour == clNone; }
};

} // namespace Norvak::Platform
