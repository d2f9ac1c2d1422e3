#pragma once
#include "platform/chart/chartseries.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

namespace Norvak::Platform {

// A pie of the points' y values in descending order, each slice in its
// point's colour (clDefault: a colour of its own from a palette). Slices under
// the "other" threshold are merged into one last slice. The pie is our own
// drawing in the middle of the plot; the series takes no part in the axes.
class TPieSeries : public TChartSeries {
    Q_OBJECT

public:
    struct Slice {
        int index = -1; // the point's index, -1 for the merged "other" slice
        QString label;
        double value = 0.0;
        double percent = 0.0;
        QColor colour;
        double startAngle = 0.0; // degrees counter-clockwise from three o'clock
        double spanAngle = 0.0;
    };

    explicit TPieSeries(TChartHost& host);
    ~TPieSeries() override;

    // Degrees counter-clockwise the first (biggest) slice starts from three o'clock.
    void setRotation(double degrees);
    // Slices under this share of the total (percent) merge into the "other" slice; 0: none.
    void setOtherThreshold(double percent);
    void setOtherText(const QString& text);
    // The biggest slice is moved out of the pie by this percent of the radius.
    void setExplodeBiggest(int percent);
    void setShadow(bool on);

    // The slices as drawn, biggest first, the "other" slice last. Points that
    // are null or not above zero make no slice.
    std::vector<Slice> slices() const;
    // "25 %": a slice's share for a percentage legend.
    static QString percentText(const Slice& slice);
    // The square the pie was last drawn in, with its exploded slice and its
    // shadow, in the pixels of that drawing; empty when none was drawn.
    QRectF pieRect() const;

protected:
    bool xRange(double& low, double& high) const override;
    int hitTest(const QPointF& pixel) const override;

private:
    // The pie on the plot (chartpie.cpp).
    class PieDrawing;
    TPieSeries(TChartHost& host, std::unique_ptr<PieDrawing> pie);
    // A line per slice, its share left of its name.
    void legendPoints(std::vector<ChartLegendLine>& lines) const override;

    const std::unique_ptr<PieDrawing> m_pie;
    double m_rotation = 0.0;
    double m_otherThreshold = 5.0;
    QString m_otherText = "Other";
    int m_explode = 0;
    bool m_shadow = false;
};

} // namespace Norvak::Platform
