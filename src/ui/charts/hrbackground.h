#pragma once

#include <cstdint>

namespace Norvak::Platform {
class TChart;
class TChartAxis;
class TColorBandTool;
class TColorLineTool;
} // namespace Norvak::Platform

namespace Norvak::Training {

// What the heart-rate graphs of one log (the mini graph and the graph
// window) draw alike: the heart-rate range, the zone and limit bands behind
// the curve, and the dotted level lines.
namespace HrBackground {

constexpr std::uint32_t rgb(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16);
}

// The top of the heart-rate range; the bands above the zones and limits reach it.
constexpr double HR_TOP = 250.0;
constexpr double HR_BOTTOM = 20.0;
constexpr int BAND_TRANSPARENCY = 60;

// The zone bands (below, 1, 2, 3, above) and the limit bands (above, in,
// below), empty but for the two "above" bands, which start at 0 and end at
// HR_TOP; the graphs bind their bounds to the log's values.
struct Bands {
    Platform::TColorBandTool* zBelow;
    Platform::TColorBandTool* z1;
    Platform::TColorBandTool* z2;
    Platform::TColorBandTool* z3;
    Platform::TColorBandTool* zAbove;
    Platform::TColorBandTool* lAbove;
    Platform::TColorBandTool* lIn;
    Platform::TColorBandTool* lBelow;
};
Bands addBands(Platform::TChart& chart, Platform::TChartAxis& axis);

// A wide dotted line behind the series that the mouse cannot move.
Platform::TColorLineTool* addLevelLine(Platform::TChart& chart, Platform::TChartAxis& axis,
                                       std::uint32_t colour);

} // namespace HrBackground
} // namespace Norvak::Training
