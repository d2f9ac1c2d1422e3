#pragma once
// What every part of the chart shares: colours, number formats, the mouse
// over the chart and the points of a series.
#include <QString>
#include <cstdint>
#include <qnamespace.h>

namespace Norvak::Platform {

// Colours are 0x00BBGGRR values. A point coloured clNone is a null point: it
// is kept in the list but not drawn (a gap in a line, no bar). clDefault
// draws the point in its series' colour.
inline constexpr std::uint32_t clNone = 0x1FFFFFFF;
inline constexpr std::uint32_t clDefault = 0x20000000;

// Writes a number by a format such as "##0 %" or "#,##0.###": '0' is a digit
// always written, '#' a digit written when it is significant, ',' anywhere
// among the integer digits groups the thousands, '.' the decimal point (the
// locale's separators are written); other characters before or after the
// digits stand as they are. The value is rounded to the decimals given and
// is not scaled ('%' is plain text).
QString formatFloat(double value, const QString& format);

// A mouse event over the chart: the button that changed (none for a move),
// the buttons held, the modifiers and the pixel in the chart's coordinates.
struct TChartMouse {
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    int x = 0;
    int y = 0;
};

struct TChartPoint {
    double x = 0.0;
    double y = 0.0;
    QString label;
    std::uint32_t colour = clDefault;

    bool isNull() const { return colour == clNone; }
};

} // namespace Norvak::Platform
