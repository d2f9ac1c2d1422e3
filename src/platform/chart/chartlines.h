#pragma once
// Series drawn as a line through their points, or as the area under it.
#include "platform/chart/chartseries.h"

#include <cstdint>
#include <memory>

namespace Norvak::Platform {

class TChartHost;

// Points joined by a line in x order; a null point leaves a gap.
class TLineSeries : public TChartSeries {
    Q_OBJECT

public:
    explicit TLineSeries(TChartHost& host);
    ~TLineSeries() override;

    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int pixels);

    // A marker drawn at each point, filled in the point's colour.
    enum class PointerStyle { Rectangle, Circle, Triangle, Diamond };
    struct Pointer {
        bool visible = false;
        int horizontalSize = 4; // half widths in pixels
        int verticalSize = 4;
        std::uint32_t frameColour = 0; // black
        PointerStyle style = PointerStyle::Rectangle;
    };
    const Pointer& pointer() const { return m_pointer; }
    void setPointer(const Pointer& pointer);

    // Stairs: each value holds until the next point, then the line steps.
    bool stairs() const { return m_stairs; }
    void setStairs(bool on);

protected:
    // With `area`, the area under the line is filled too.
    TLineSeries(TChartHost& host, bool area);

private:
    // The line on the plot (chartlines.cpp).
    class LineDrawing;
    TLineSeries(TChartHost& host, std::unique_ptr<LineDrawing> line);

    const std::unique_ptr<LineDrawing> m_line;
    int m_lineWidth = 1;
    Pointer m_pointer;
    bool m_stairs = false;
};

// A line whose area down to zero is filled in the series' colour.
class TAreaSeries : public TLineSeries {
    Q_OBJECT

public:
    explicit TAreaSeries(TChartHost& host) : TLineSeries(host, true) {}
};

} // namespace Norvak::Platform
