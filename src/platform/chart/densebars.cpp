#include "platform/chart/densebars.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace Norvak::Platform {

namespace {

// Halfway between two colours, as the bar's own drawing mixes its edges.
QRgb mix(QRgb a, QRgb b) {
    return qRgb((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2);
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

// The rows of one pixel column that later bars already cover: sorted spans,
// each at least a row apart from the next.
class Coverage {
public:
    void clear() { m_spans.clear(); }
    // Every row from `top` to `bottom` covered: nothing more shows in the column.
    bool full(int top, int bottom) const {
        return m_spans.size() == 1 && m_spans.front().first <= top && m_spans.front().second >= bottom;
    }

    // Paints the rows of [from, to] not covered yet and covers them.
    template <class Paint> void cover(int from, int to, Paint paint) {
        int y = from;
        bool painted = false;
        for (const auto& [a, b] : m_spans) {
            if (b < y)
                continue;
            if (a > to)
                break;
            if (a > y) {
                paint(y, a - 1);
                painted = true;
            }
            y = std::max(y, b + 1);
            if (y > to)
                break;
        }
        if (y <= to) {
            paint(y, to);
            painted = true;
        }
        // Nothing painted: [from, to] lies within one span already.
        if (painted)
            merge(from, to);
    }

private:
    void merge(int from, int to) {
        std::pair<int, int> add{from, to};
        m_merged.clear();
        bool placed = false;
        for (const auto& span : m_spans) {
            if (span.second + 1 < add.first) {
                m_merged.push_back(span);
            } else if (add.second + 1 < span.first) {
                if (!placed) {
                    m_merged.push_back(add);
                    placed = true;
                }
                m_merged.push_back(span);
            } else {
                add = {std::min(add.first, span.first), std::max(add.second, span.second)};
            }
        }
        if (!placed)
            m_merged.push_back(add);
        // The two lists trade places and keep their room: no allocation per bar.
        m_spans.swap(m_merged);
    }

    std::vector<std::pair<int, int>> m_spans;
    std::vector<std::pair<int, int>> m_merged;
};

// The bars on the pixel grid with their colours; false when one is not opaque.
bool toBoxes(const std::vector<DenseBar>& bars, const QColor& pen, int bevelPixels, std::vector<Box>& boxes) {
    boxes.reserve(bars.size());
    const QRgb penRgb = pen.rgb();
    // Bars mostly share a few colours: their edges' mixes are made once per run.
    QRgb fill = 0;
    QRgb lit = 0;
    QRgb shaded = 0;
    bool mixed = false;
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
        if (const QRgb own = bar.fill.rgb(); !mixed || own != fill) {
            fill = own;
            lit = mix(own, qRgb(255, 255, 255));
            shaded = mix(own, qRgb(0, 0, 0));
            mixed = true;
        }
        box.pen = penRgb;
        box.fill = fill;
        box.lit = lit;
        box.shaded = shaded;
        boxes.push_back(box);
    }
    return true;
}

} // namespace

bool drawDenseBars(QPainter& painter, const std::vector<DenseBar>& bars, const QRect& clip, const QColor& pen,
                   int bevelPixels) {
    if (clip.isEmpty() || bars.empty())
        return true;
    if (!canDrawPixels(painter) || pen.alpha() != 255)
        return false;
    std::vector<Box> boxes;
    if (!toBoxes(bars, pen, bevelPixels, boxes))
        return false;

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
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    Coverage covered;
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
            covered.cover(from, to, [&](int y0, int y1) {
                uchar* row = bits + (y0 - clip.top()) * bytesPerLine;
                for (int y = y0; y <= y1; ++y, row += bytesPerLine)
                    reinterpret_cast<QRgb*>(row)[c] = box.colourAt(x, y);
            });
            if (covered.full(clip.top(), clip.bottom()))
                break;
        }
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(clip.topLeft(), image);
    painter.restore();
    return true;
}

} // namespace Norvak::Platform
