#include "platform/chart/densebars.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace Norvak::Platform {

namespace {

QColor mix(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// A bar on the pixel grid: the outline runs along the box's border pixels.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0; // inclusive
    int bottom = 0;
    int bevel = 0;
    QRgb pen = 0;
    QRgb fill = 0;
    QRgb lit = 0;
    QRgb shaded = 0;

    QRgb colourAt(int x, int y) const {
        if (x == left || x == right || y == top || y == bottom)
            return pen;
        if (bevel > 0) {
            // Distances to the inner edges, inside the outline.
            const int dl = x - left - 1;
            const int dr = right - 1 - x;
            const int dt = y - top - 1;
            const int db = bottom - 1 - y;
            // The shade is drawn over the light: it wins along the diagonals.
            if ((db < bevel && db <= dl) || (dr < bevel && dr <= dt))
                return shaded;
            if (dt < bevel || dl < bevel)
                return lit;
        }
        return fill;
    }
};

// Pixels of the device one to one; the plot shifts its smoothed drawing by
// half a pixel, which the pixel grid takes as it stands.
bool canDrawPixels(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform& t = painter.transform();
    return device && engine && engine->type() == QPaintEngine::Raster &&
           t.type() <= QTransform::TxTranslate && std::abs(t.dx()) <= 0.5 && std::abs(t.dy()) <= 0.5 &&
           device->devicePixelRatioF() == 1.0;
}

// Takes the rows of [from, to] that `covered` does not hold, and adds them to it.
template <class Paint>
void paintUncovered(std::vector<std::pair<int, int>>& covered, int from, int to, Paint paint) {
    int y = from;
    for (const auto& [a, b] : covered) {
        if (b < y)
            continue;
        if (a > to)
            break;
        if (a > y)
            paint(y, a - 1);
        y = std::max(y, b + 1);
        if (y > to)
            break;
    }
    if (y <= to)
        paint(y, to);
    // Merge [from, to] in, keeping the list sorted and disjoint.
    std::pair<int, int> add{from, to};
    std::vector<std::pair<int, int>> merged;
    merged.reserve(covered.size() + 1);
    bool placed = false;
    for (const auto& span : covered) {
        if (span.second + 1 < add.first) {
            merged.push_back(span);
        } else if (add.second + 1 < span.first) {
            if (!placed) {
                merged.push_back(add);
                placed = true;
            }
            merged.push_back(span);
        } else {
            add = {std::min(add.first, span.first), std::max(add.second, span.second)};
        }
    }
    if (!placed)
        merged.push_back(add);
    covered = std::move(merged);
}

} // namespace

bool drawDenseBars(QPainter& painter, const std::vector<DenseBar>& bars, const QRect& clip, const QColor& pen,
                   int bevelPixels) {
    if (clip.isEmpty() || bars.empty())
        return true;
    if (!canDrawPixels(painter) || pen.alpha() != 255)
        return false;
    std::vector<Box> boxes;
    boxes.reserve(bars.size());
    for (const DenseBar& bar : bars) {
        if (bar.fill.alpha() != 255)
            return false;
        const QRectF r = bar.rect.normalized();
        Box box;
        box.left = static_cast<int>(std::lround(r.left()));
        box.right = std::max(box.left, static_cast<int>(std::lround(r.right())));
        box.top = static_cast<int>(std::lround(r.top()));
        box.bottom = std::max(box.top, static_cast<int>(std::lround(r.bottom())));
        if (bevelPixels > 0)
            box.bevel =
                std::min(bevelPixels, static_cast<int>(std::floor(std::min(r.width(), r.height()) / 4.0)));
        box.pen = pen.rgb();
        box.fill = bar.fill.rgb();
        box.lit = mix(bar.fill, Qt::white).rgb();
        box.shaded = mix(bar.fill, Qt::black).rgb();
        boxes.push_back(box);
    }

    // The bars over each pixel column, in drawing order.
    const int columns = clip.width();
    std::vector<int> start(static_cast<std::size_t>(columns) + 1, 0);
    for (const Box& box : boxes)
        for (int x = std::max(box.left, clip.left()); x <= std::min(box.right, clip.right()); ++x)
            ++start[static_cast<std::size_t>(x - clip.left()) + 1];
    for (std::size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<int> next(start.begin(), start.end() - 1);
    std::vector<int> over(static_cast<std::size_t>(start.back()));
    for (std::size_t j = 0; j < boxes.size(); ++j)
        for (int x = std::max(boxes[j].left, clip.left()); x <= std::min(boxes[j].right, clip.right()); ++x)
            over[static_cast<std::size_t>(next[static_cast<std::size_t>(x - clip.left())]++)] =
                static_cast<int>(j);

    QImage image(clip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<std::pair<int, int>> covered;
    for (int c = 0; c < columns; ++c) {
        covered.clear();
        const int x = clip.left() + c;
        // From the last drawn back: each bar shows only where no later one lies.
        for (int k = start[static_cast<std::size_t>(c) + 1] - 1; k >= start[static_cast<std::size_t>(c)];
             --k) {
            const Box& box = boxes[static_cast<std::size_t>(over[static_cast<std::size_t>(k)])];
            const int from = std::max(box.top, clip.top());
            const int to = std::min(box.bottom, clip.bottom());
            if (from > to)
                continue;
            paintUncovered(covered, from, to, [&](int y0, int y1) {
                for (int y = y0; y <= y1; ++y)
                    reinterpret_cast<QRgb*>(image.scanLine(y - clip.top()))[c] = box.colourAt(x, y);
            });
        }
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(clip.topLeft(), image);
    painter.restore();
    return true;
}

} // namespace Norvak::Platform
