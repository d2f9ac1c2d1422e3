#pragma once
// What a reader needs of a report chart, read from its last drawing (on
// screen or on a print): every bar's mark inside the plot, the legend inside
// the picture and over nothing, and the axis labels inside the picture and
// clear of each other and of the legend.
#include "common/chartaccess.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"

#include <QFontMetrics>
#include <QRect>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace Norvak::Test {

// Where an axis wrote its tick labels, left to right or bottom to top, as
// the plot places them: centred on their tick, beyond the ticks' outer
// length and the labels' padding.
inline std::vector<QRect> tickLabelRects(const QCPAxis& axis) {
    std::vector<QRect> rects;
    if (!axis.visible() || !axis.tickLabels())
        return rects;
    const QRect plot = axis.axisRect()->rect();
    const QFontMetrics metrics(axis.tickLabelFont());
    const int away = axis.offset() + std::max(0, std::max(axis.tickLengthOut(), axis.subTickLengthOut())) +
                     axis.tickLabelPadding();
    const QVector<double> ticks = axis.tickVector();
    const QVector<QString> labels = axis.tickVectorLabels();
    for (int i = 0; i < std::min(ticks.size(), labels.size()); ++i) {
        if (!axis.range().contains(ticks[i]))
            continue;
        const QSize size =
            metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignCenter, labels[i]).size();
        const int at = static_cast<int>(std::lround(axis.coordToPixel(ticks[i])));
        QRect r(QPoint(), size);
        switch (axis.axisType()) {
        case QCPAxis::atBottom:
            r.moveTopLeft(QPoint(at - size.width() / 2, plot.bottom() + away));
            break;
        case QCPAxis::atTop:
            r.moveBottomLeft(QPoint(at - size.width() / 2, plot.top() - away));
            break;
        case QCPAxis::atLeft:
            r.moveTopRight(QPoint(plot.left() - away, at - size.height() / 2));
            break;
        case QCPAxis::atRight:
            r.moveTopLeft(QPoint(plot.right() + away, at - size.height() / 2));
            break;
        }
        rects.push_back(r);
    }
    std::sort(rects.begin(), rects.end(), [&axis](const QRect& a, const QRect& b) {
        return axis.orientation() == Qt::Horizontal ? a.left() < b.left() : a.top() > b.top();
    });
    return rects;
}

// `drawn`: the rectangle the chart was last drawn in, in its own pixels
// (the widget's for the screen, the print's size for a print).
inline void expectReadable(Platform::TChart& chart, const QRect& drawn) {
    QCustomPlot& plot = Norvak::Test::plotOf(chart);
    const QRect area = plot.axisRect()->rect();
    const QRect legend = chart.legendRect();
    if (!legend.isEmpty()) {
        EXPECT_TRUE(drawn.contains(legend)) << "legend";
        // Beside the plot: no bar, mark or slice can lie under it.
        EXPECT_FALSE(area.intersects(legend)) << "legend over the plot";
    }
    for (int s = 0; s < chart.seriesCount(); ++s) {
        Platform::TChartSeries* series = chart.series(s);
        if (!series->isActive())
            continue;
        if (auto* pie = dynamic_cast<Platform::TPieSeries*>(series)) {
            EXPECT_FALSE(pie->pieRect().intersects(QRectF(legend))) << "legend over the pie";
            continue;
        }
        if (!series->marksVisible())
            continue;
        for (int i = 0; i < series->count(); ++i) {
            const QRectF mark = series->markRect(i);
            EXPECT_FALSE(mark.isEmpty()) << "mark " << i << " not drawn";
            EXPECT_TRUE(QRectF(area).contains(mark)) << "mark " << i << " leaves the plot";
        }
    }
    for (QCPAxis* axis : plot.axisRect()->axes()) {
        const std::vector<QRect> labels = tickLabelRects(*axis);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(drawn.contains(labels[i])) << "axis label " << i << " leaves the picture";
            EXPECT_FALSE(labels[i].intersects(legend)) << "legend over axis label " << i;
            // Neighbours a pixel apart at least: they never touch.
            if (i + 1 < labels.size()) {
                const QRect gap = labels[i].adjusted(-1, -1, 1, 1);
                EXPECT_FALSE(gap.intersects(labels[i + 1]))
                    << "axis labels " << i << " and " << i + 1 << " touch";
            }
        }
    }
}

} // namespace Norvak::Test
