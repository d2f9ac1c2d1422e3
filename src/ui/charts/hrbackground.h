#pragma once
#include "ui/toolkit/propertyadapter.h"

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

// The log's values the bands follow, each an adapter of its value model.
struct BandValues {
    VCLToolkit::TPropertyAdapter<int>& zone1;
    VCLToolkit::TPropertyAdapter<int>& zone2;
    VCLToolkit::TPropertyAdapter<int>& zone3;
    VCLToolkit::TPropertyAdapter<int>& zoneAbove;
    VCLToolkit::TPropertyAdapter<int>& limitBelow;
    VCLToolkit::TPropertyAdapter<int>& limitAbove;
};
// Shows the zone and limit bands by their switches and lays each band
// between the values that bound it; zone values go through toBpm.
void bindBands(const Bands& bands, VCLToolkit::TPropertyAdapter<bool>& zonesShown,
               VCLToolkit::TPropertyAdapter<bool>& limitsShown, const BandValues& values,
               const VCLToolkit::TPropertyAdapter<int>::Formatter& toBpm);

// A wide dotted line behind the series that the mouse cannot move.
Platform::TColorLineTool* addLevelLine(Platform::TChart& chart, Platform::TChartAxis& axis,
                                       std::uint32_t colour);

} // namespace HrBackground
} // namespace Norvak::Training
