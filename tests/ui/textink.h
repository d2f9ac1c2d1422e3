#pragma once
// Where a widget's text lies as it is drawn: the columns of the widget's
// picture that hold the dark pixels of its letters. The program's texts are
// black or near it, darker than any outline, bevel or shade it draws.
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

namespace Norvak::Test {

struct InkColumns {
    int first = -1; // -1: no text drawn
    int last = -1;
};

inline InkColumns inkColumns(QWidget& widget) {
    constexpr int DARKEST_NON_TEXT = 64;
    const QImage image = widget.grab().toImage();
    InkColumns ink;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) >= DARKEST_NON_TEXT)
                continue;
            if (ink.first < 0)
                ink.first = x;
            ink.last = x;
            break;
        }
    }
    return ink;
}

// The least room a text keeps from an edge to read well: half a line of the
// font it is drawn in.
inline int roomFor(const QWidget& widget) {
    return QFontMetrics(widget.font()).height() / 2;
}

} // namespace Norvak::Test
