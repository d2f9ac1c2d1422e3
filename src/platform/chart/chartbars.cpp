#include "platform/chart/chart.h"

#include "platform/wincolour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace Norvak::Platform {

namespace {

// Bars each in its own colour. The data are kept in the order of the colours.
class ChartBars : public QCPBars {
public:
    ChartBars(QCPAxis* key, QCPAxis* value) : QCPBars(key, value) {}

    void setColours(std::vector<QColor> colours) { m_colours = std::move(colours); }
    void setIndexes(std::vector<int> indexes) { m_indexes = std::move(indexes); }

    // The model index of the last drawn bar holding `pixel`, -1 for none.
    int barAt(const QPointF& pixel) const {
        if (!mKeyAxis || !mValueAxis)
            return -1;
        int found = -1;
        std::size_t i = 0;
        for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it, ++i) {
            const QRectF bar = getBarRect(it->key, it->value).normalized();
            // The drawn outline covers the rectangle's right and bottom edges too.
            if (i < m_indexes.size() && pixel.x() >= bar.left() && pixel.x() <= bar.right() &&
                pixel.y() >= bar.top() && pixel.y() <= bar.bottom())
                found = m_indexes[i];
        }
        return found;
    }

protected:
    void draw(QCPPainter* painter) override {
        if (!mKeyAxis || !mValueAxis)
            return;
        applyDefaultAntialiasingHint(painter);
        painter->setPen(mPen);
        std::size_t i = 0;
        for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it, ++i) {
            painter->setBrush(i < m_colours.size() ? QBrush(m_colours[i]) : mBrush);
            painter->drawPolygon(getBarRect(it->key, it->value));
        }
    }

private:
    std::vector<QColor> m_colours;
    std::vector<int> m_indexes;
};

} // namespace

// --- TBarSeries ---

void TBarSeries::setBarWidth(double width, WidthUnit unit) {
    m_width = width;
    m_unit = unit;
    changed();
}

void TBarSeries::setHorizontal(bool on) {
    m_horizontal = on;
    changed();
}

double TBarSeries::keyOf(int index) const {
    return m_horizontal ? point(index).y : point(index).x;
}

QCPAbstractPlottable* TBarSeries::createPlottable(QCPAxis* key, QCPAxis* value) {
    // Called with the horizontal axis first; horizontal bars stand on the vertical one.
    return m_horizontal ? new ChartBars(value, key) : new ChartBars(key, value);
}

void TBarSeries::fill(QCPAbstractPlottable* plottable) {
    auto* bars = static_cast<ChartBars*>(plottable);
    std::vector<int> order;
    for (int i = 0; i < count(); ++i)
        if (!point(i).isNull())
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return keyOf(a) < keyOf(b); });
    QVector<double> keys;
    QVector<double> values;
    std::vector<QColor> colours;
    for (int i : order) {
        keys.push_back(keyOf(i));
        values.push_back(m_horizontal ? point(i).x : point(i).y);
        colours.push_back(pointColour(i));
    }
    bars->setData(keys, values, true);
    bars->setColours(std::move(colours));
    bars->setIndexes(std::move(order));
    bars->setPen(QPen(Qt::black, 0));
    bars->setBrush(QBrush(fromWinColour(colour())));
    if (m_unit == WidthUnit::Pixels) {
        bars->setWidthType(QCPBars::wtAbsolute);
        bars->setWidth(m_width);
    } else {
        bars->setWidthType(QCPBars::wtPlotCoords);
        bars->setWidth(m_width / 100.0 * xStep() / chart().sideBySideBars());
    }
}

double TBarSeries::xStep() const {
    std::vector<double> xs;
    for (int i = 0; i < count(); ++i)
        if (!point(i).isNull())
            xs.push_back(keyOf(i));
    std::sort(xs.begin(), xs.end());
    double step = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < xs.size(); ++i)
        if (xs[i] > xs[i - 1])
            step = std::min(step, xs[i] - xs[i - 1]);
    return std::isfinite(step) ? step : 1.0;
}

int TBarSeries::hitTest(const QPointF& pixel) const {
    auto* bars = dynamic_cast<ChartBars*>(plottable());
    return bars ? bars->barAt(pixel) : -1;
}

bool TBarSeries::xRange(double& low, double& high) const {
    bool any = false;
    for (int i = 0; i < count(); ++i) {
        if (point(i).isNull())
            continue;
        low = any ? std::min(low, keyOf(i)) : keyOf(i);
        high = any ? std::max(high, keyOf(i)) : keyOf(i);
        any = true;
    }
    if (!any)
        return false;
    // The whole bar shows, with its neighbours when side by side.
    if (m_unit == WidthUnit::Percent) {
        const double half = m_width / 100.0 * xStep() / 2.0;
        low -= half;
        high += half;
    }
    return true;
}

} // namespace Norvak::Platform
