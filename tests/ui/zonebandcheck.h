#pragma once
// The log graphs' zone bands show through where the heart-rate curve is not,
// and a sample of 255 (no reading) leaves a gap in the curve. The big graph
// and the mini graph draw the same log for this, with the zones shown.
#include "loggraphfixture.h"
#include "platform/chart/chart.h"
#include "platform/charttestsupport.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace Norvak::Test {

// 300 s at 120, 300 s of no reading, 300 s at 130.
inline GraphFields zonesWithAGap() {
    GraphFields f;
    f.samples = std::vector<unsigned char>(300, 120);
    f.samples.insert(f.samples.end(), 300, 255);
    f.samples.insert(f.samples.end(), 300, 130);
    f.duration = 900;
    return f;
}

// Zone 1's band behind the gap, the red curve on both sides of it, and no
// curve in the gap at each heart rate of `gapRates`.
inline void expectZoneBandThroughTheGap(Platform::TChart& chart, std::initializer_list<double> gapRates) {
    const QImage image = chart.grab().toImage();
    auto pixel = [&](double x, double y) { return QColor(image.pixel(chartPixel(chart, x, y))); };
    // bands.z1 RGB(205,250,190) at 60 % transparency over the white back wall.
    const QColor band = pixel(450, 103);
    EXPECT_NEAR(band.red(), 0.4 * 205 + 0.6 * 255, 3);
    EXPECT_NEAR(band.green(), 0.4 * 250 + 0.6 * 255, 3);
    EXPECT_NEAR(band.blue(), 0.4 * 190 + 0.6 * 255, 3);
    auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; };
    EXPECT_TRUE(red(pixel(150, 120)));
    EXPECT_TRUE(red(pixel(750, 130)));
    for (double rate : gapRates)
        EXPECT_FALSE(red(pixel(450, rate))) << rate;
}

} // namespace Norvak::Test
