/*
 * Creates the coloured bands and level lines behind a heart-rate curve and ties the band edges to
 * value adapters. addBands makes the tools with fixed colours and mostly empty ranges, and
 * bindBands then attaches their edges and their visibility to the adapters, so it needs the bands
 * that addBands returned. addLevelLine stands apart from both.
 */
#include "ui/charts/hrbackground.h"

#include "platform/chart/chart.h"

namespace Norvak::Training::HrBackground {

using Platform::TChart;
using Platform::TChartAxis;
using Platform::TColorBandTool;
using Platform::TColorLineTool;

Bands addBands(TChart& chart, TChartAxis& axis) {
    auto band = [&](std::uint32_t colour, double low, double high) {
        auto* tool = chart.addTool<TColorBandTool>(&axis);
        tool->setColour(colour);
        tool->setTransparency(BAND_TRANSPARENCY);
        tool->setStartValue(low);
        tool->setEndValue(high);
        return tool;
    };
    Bands bands{};
    // Red is the low byte in rgb, so (0, 0, 255) gives 0xFF0000, which is blue.
    bands.zBelow = band(rgb(0, 0, 255), 0.0, 0.0);
    bands.z1 = band(rgb(205, 250, 190), 0.0, 0.0);
    bands.z2 = band(rgb(132, 243, 95), 0.0, 0.0);
    bands.z3 = band(rgb(44, 140, 11), 0.0, 0.0);
    bands.zAbove = band(rgb(217, 0, 0), 0.0, HR_TOP);
    bands.lAbove = band(rgb(217, 0, 0), 0.0, HR_TOP);
    bands.lIn = band(rgb(132, 243, 95), 0.0, 0.0);
    bands.lBelow = band(rgb(0, 0, 255), 0.0, 0.0);
    return bands;
}

TColorLineTool* addLevelLine(TChart& chart, TChartAxis& axis, std::uint32_t colour) {
    auto* tool = chart.addTool<TColorLineTool>(&axis);
    tool->setColour(colour);
    tool->setPen(5, Qt::DotLine);
    tool->setDrawBehind(true);
    tool->setDraggable(false);
    return tool;
}

// Each boundary drives two properties, the end of one band and the start of the next, so
// neighbours meet without a gap or overlap. If toBpm turns zone1 into 120, zBelow ends at 120 and
// z1 starts there. The start of the lowest bands and the end of the highest are not bound and keep
// what addBands gave them. Limit values are bound without toBpm.
void bindBands(const Bands& bands, VCLToolkit::TPropertyAdapter<bool>& zonesShown,
               VCLToolkit::TPropertyAdapter<bool>& limitsShown, const BandValues& values,
               const VCLToolkit::TPropertyAdapter<int>::Formatter& toBpm) {
    for (QObject* o : {bands.lBelow, bands.lIn, bands.lAbove})
        limitsShown.add(o, "Active");
    values.limitBelow.add(bands.lBelow, "EndValue");
    values.limitBelow.add(bands.lIn, "StartValue");
    values.limitAbove.add(bands.lIn, "EndValue");
    values.limitAbove.add(bands.lAbove, "StartValue");

    for (QObject* o : {bands.zBelow, bands.z1, bands.z2, bands.z3, bands.zAbove})
        zonesShown.add(o, "Active");
    values.zone1.add(bands.zBelow, "EndValue", toBpm);
    values.zone1.add(bands.z1, "StartValue", toBpm);
    values.zone2.add(bands.z1, "EndValue", toBpm);
    values.zone2.add(bands.z2, "StartValue", toBpm);
    values.zone3.add(bands.z2, "EndValue", toBpm);
    values.zone3.add(bands.z3, "StartValue", toBpm);
    values.zoneAbove.add(bands.z3, "EndValue", toBpm);
    values.zoneAbove.add(bands.zAbove, "StartValue", toBpm);
}

} // namespace Norvak::Training::HrBackground
