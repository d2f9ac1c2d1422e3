#pragma once
// Private to src/platform/chart: not for other folders. The plot's line
// graph, drawn in narrow strips where a long line would cost the painter dear.
#include <qcustomplot.h>

class QPainter;
class QPointF;

namespace Norvak::Platform {

// Draws the polyline through `count` points as QPainter::drawPolyline draws
// it with the painter's pen, pixel for pixel, at less cost for a long
// antialiased line with many points. Qt fills the outline of such a stroke
// in bands of scanlines and starts a band again whenever its cells outgrow a
// small buffer, so a line that zigzags across the plot is walked over and
// over. Drawn strip by strip, each clipped to its strip, with the points
// that reach into it and one more at each side, every stroke stays small;
// inside a strip the outline is the same as the whole line's, so each pixel
// gets the same coverage. Used only where that holds: x never decreasing,
// a solid pen wider than a pixel, antialiasing, no transform beyond a shift,
// a raster painter. Answers the strips drawn, 0 where the line was drawn whole.
int drawPolylineInStrips(QPainter& painter, const QPointF* points, int count);

// A QCPGraph whose line goes through drawPolylineInStrips.
class ChartGraph : public QCPGraph {
public:
    ChartGraph(QCPAxis* key, QCPAxis* value) : QCPGraph(key, value) {}

    // The strips the line took at its last drawing; 0 where it was drawn
    // whole (what the tests that the strips are used read).
    int stripsDrawn() const { return m_strips; }

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

private:
    mutable int m_strips = 0;
};

} // namespace Norvak::Platform
