#pragma once
#include "platform/chart/chartseries.h"

#include <QFont>
#include <QRectF>
#include <QSize>
#include <memory>

namespace Norvak::Platform {

// Points drawn as filled rectangles of a fixed pixel size, each in its own
// colour, without a line. With marks visible each point's mark is written
// left of its rectangle in the point's colour, also outside the plot, so a
// point can label its own height beside an axis. Marks that would overlap
// move apart up and down, the higher point's upwards (of two at one height,
// the later point's).
class TPointSeries : public TChartSeries {
    Q_OBJECT

public:
    explicit TPointSeries(TChartHost& host);
    ~TPointSeries() override;

    // Rectangle width and height in pixels.
    QSize pointSize() const { return m_size; }
    void setPointSize(const QSize& size);
    void setMarksFont(const QFont& font);
    // Pixels between a mark's right end and its rectangle.
    int marksGap() const { return m_gap; }
    void setMarksGap(int pixels);
    QRectF markRect(int index) const override;

private:
    // The points on the plot (chartpoints.cpp).
    class PointsDrawing;
    TPointSeries(TChartHost& host, std::unique_ptr<PointsDrawing> points);

    const std::unique_ptr<PointsDrawing> m_points;
    QSize m_size{9, 9};
    QFont m_marksFont;
    int m_gap = 4;
};

} // namespace Norvak::Platform
