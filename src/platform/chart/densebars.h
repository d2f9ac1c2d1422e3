#pragma once
#include <QColor>
#include <QRect>
#include <QRectF>
#include <vector>

class QPainter;

namespace Norvak::Platform {

// One bar as it is drawn: its rectangle in the painter's pixels and its fill.
struct DenseBar {
    QRectF rect;
    QColor fill;
};

// Draws bars so many that they overlap at the plot's width (a calendar of
// years), pixel by pixel: every pixel of `clip` takes the colour of the last
// bar over it, as drawing the bars one after another would leave it, but no
// covered part of a bar is drawn. Each bar has a one-pixel outline in `pen`
// and, with bevelPixels, a lit top and left edge and a shaded bottom and right
// edge of that width inside it. False when the painter needs every bar drawn
// (scaled, vector output, a high-density device, colours that let the bars
// under them show through); the caller then draws them one by one.
bool drawDenseBars(QPainter& painter, const std::vector<DenseBar>& bars, const QRect& clip, const QColor& pen,
                   int bevelPixels);

} // namespace Norvak::Platform
