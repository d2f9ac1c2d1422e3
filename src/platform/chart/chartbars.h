#pragma once
// Series drawn as bars, each in its point's colour.
#include "platform/chart/chartseries.h"

#include <QRectF>
#include <cstdint>
#include <memory>

namespace Norvak::Platform {

class TChartHost;

// Vertical bars from zero, each in its point's colour.
class TBarSeries : public TChartSeries {
    Q_OBJECT

public:
    enum class WidthUnit { Percent, Pixels };
    explicit TBarSeries(TChartHost& host);
    ~TBarSeries() override;

    // Percent: of the smallest step between the series' x values (of 1 when
    // it has one x), shared by the bars side by side. Pixels: each bar's width.
    void setBarWidth(double width, WidthUnit unit);
    double barWidth() const { return m_width; }
    WidthUnit barWidthUnit() const { return m_unit; }

    // Horizontal bars run from zero along the horizontal axis to the point's
    // x and stand at its y; vertical ones (the default) the other way round.
    bool isHorizontal() const { return m_horizontal; }
    void setHorizontal(bool on);

    // 0 a flat rectangle; 8 a bevelled bar, lit from the top left: a lighter
    // edge along the top and left, a darker one along the bottom and right.
    // Other numbers draw flat rectangles.
    static constexpr int BAR_STYLE_BEVEL = 8;
    void setBarStyle(int style);
    // The width of a bevel edge in pixels.
    static constexpr int BEVEL_PIXELS = 2;

    // The colour of the bars' outline (0x00BBGGRR); black at first.
    std::uint32_t penColour() const { return m_penColour; }
    void setPenColour(std::uint32_t colour);

    // A mark stands beyond its bar's end; the automatic value axis leaves
    // room for the marks of the longest bars.
    QRectF markRect(int index) const override;

protected:
    bool xRange(double& low, double& high) const override;
    double upperForMarks(double low, double high, double pixels) override;
    // Inside a bar's rectangle, as drawn (stacked and side by side included).
    int hitTest(const QPointF& pixel) const override;

private:
    // The bars on the plot (chartbars.cpp).
    class BarsDrawing;
    TBarSeries(TChartHost& host, std::unique_ptr<BarsDrawing> bars);
    // An active series of bars takes a place at each x; its bars stack on
    // the ones made before or share their group.
    int barsAtOneX() const override { return isActive() ? 1 : 0; }
    void joinBars(ChartBarsTogether& together) override;
    // The smallest step between the places of the drawn bars, 1 without one.
    double xStep() const;
    // Where a bar stands: x for vertical bars, y for horizontal ones.
    double keyOf(int index) const;

    const std::unique_ptr<BarsDrawing> m_bars;
    bool m_horizontal = false;
    int m_style = 0;
    std::uint32_t m_penColour = 0;
    double m_width = 70.0;
    WidthUnit m_unit = WidthUnit::Percent;
};

} // namespace Norvak::Platform
