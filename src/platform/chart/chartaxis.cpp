#include "platform/chart/chartaxis.h"

#include "platform/chart/chartaxis_p.h"
#include "platform/chart/charthost_p.h"
#include "platform/chart/chartplot_p.h"
#include "platform/chart/chartprotocol_p.h"
#include "platform/chart/chartseries.h"
#include "platform/chart/namefit.h"
#include "toolkit/verify.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMargins>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <qcustomplot.h>

namespace Norvak::Platform {

namespace {

// Measured label boxes an axis keeps; more are measured afresh.
constexpr qsizetype MEASURED_LABELS = 512;

// Lines a name takes at most under or over the plot, and beside it.
constexpr int MOST_LINES_ACROSS = 2;
constexpr int MOST_LINES_BESIDE = 4;

} // namespace

// Ticks, labels and grid of one axis, only inside the axis' [minimum, maximum],
// from the axis' hooks or its label series when it has them.
class TChartAxis::Ticker : public QCPAxisTicker {
public:
    explicit Ticker(TChartAxis& axis) : m_axis(&axis) {}

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override {
        (void)range;
        ticks.clear();
        if (subTicks)
            subTicks->clear();
        if (tickLabels)
            tickLabels->clear();
        if (!m_axis)
            return;
        m_axis->m_drawing->labelledLength = plotLength();
        m_axis->m_drawing->shortened.clear();
        const double low = m_axis->minimum();
        const double high = m_axis->maximum();
        const double slack = (high - low) * 1e-9;
        if (TChartSeries* series = m_axis->labelSeries())
            pointLabels(*series, low, high, slack, ticks, tickLabels);
        else
            valueLabels(locale, formatChar, precision, ticks, subTicks, tickLabels);
        if (m_axis && tickLabels && m_axis->namesAxis())
            fitNames(ticks, *tickLabels);
    }

private:
    struct PointLabel {
        double at;
        QString text;
    };

    // Labels at the values the hooks give, or at the plot's own.
    void valueLabels(const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                     QVector<double>* subTicks, QVector<QString>* tickLabels) {
        const double low = m_axis->minimum();
        const double high = m_axis->maximum();
        const double slack = (high - low) * 1e-9;
        if (!m_axis->m_nextLabel || !nextLabels(low, high, slack, ticks)) {
            QVector<double> all;
            QVector<double> subs;
            QCPAxisTicker::generate(QCPRange(low, high), locale, formatChar, precision, all,
                                    subTicks ? &subs : nullptr, nullptr);
            for (double tick : all)
                if (tick >= low - slack && tick <= high + slack)
                    ticks.push_back(tick);
            if (subTicks)
                for (double tick : subs)
                    if (tick >= low - slack && tick <= high + slack)
                        subTicks->push_back(tick);
        }
        if (!tickLabels || !m_axis)
            return;
        for (double tick : ticks) {
            QString text = getTickLabel(tick, locale, formatChar, precision);
            if (m_axis->m_labelText)
                m_axis->m_labelText(*m_axis, tick, text);
            tickLabels->push_back(text);
        }
    }

    // Each name fitted to the room between its neighbours' places and the
    // picture's edges along the axis; a name without text takes no room.
    void fitNames(const QVector<double>& ticks, QVector<QString>& labels) {
        const QCPAxis& axis = *m_axis->m_drawing->axis;
        const QRect view = axis.parentPlot()->viewport();
        const bool flat = m_axis->isHorizontal();
        const QFont font = ChartPlot::paintedTickLabelFont(m_axis->labelFont());
        const double blank = m_axis->labelBlank();
        const double first = flat ? view.left() : view.top();
        const double last = flat ? view.left() + view.width() - 1 : view.top() + view.height() - 1;
        std::vector<qsizetype> named;
        std::vector<double> pixel;
        QStringList names;
        for (qsizetype i = 0; i < std::min(ticks.size(), labels.size()); ++i)
            if (!labels[i].isEmpty()) {
                named.push_back(i);
                pixel.push_back(axis.coordToPixel(ticks[i]));
                names.push_back(labels[i]);
            }
        // Names that share their beginning keep what tells them apart, worked
        // out once a name must be shortened; most draws shorten none.
        std::optional<QStringList> ends;
        for (std::size_t k = 0; k < named.size(); ++k) {
            // Its picture is centred on its place in whole pixels: a pixel more.
            double room = 2.0 * std::min(pixel[k] - first, last - pixel[k]) - 1.0;
            if (k > 0)
                room = std::min(room, std::abs(pixel[k] - pixel[k - 1]) - blank - 1.0);
            if (k + 1 < named.size())
                room = std::min(room, std::abs(pixel[k + 1] - pixel[k]) - blank - 1.0);
            const int along = static_cast<int>(std::floor(std::max(room, 0.0)));
            QString& label = labels[named[k]];
            const int width = flat ? along : widthBeside();
            const int lines = flat ? MOST_LINES_ACROSS : linesIn(font, along);
            if (nameFits(label, font, width, lines))
                continue;
            if (!ends)
                ends = distinctEnds(names);
            const QString whole = label;
            const FittedName fitted = fitName(whole, font, width, lines, (*ends)[static_cast<qsizetype>(k)]);
            label = fitted.text;
            if (fitted.shortened) {
                const QSize box = nameBox(label, font);
                m_axis->m_drawing->shortened.push_back(
                    {pixel[k], static_cast<double>(flat ? box.width() : box.height()), whole});
            }
        }
    }

    // The most lines of a name that stand in `pixels` of height, one at least.
    static int linesIn(const QFont& font, int pixels) {
        QString lines = QStringLiteral("X");
        int count = 1;
        while (count < MOST_LINES_BESIDE && nameBox(lines + QStringLiteral("\nX"), font).height() <= pixels) {
            lines += QStringLiteral("\nX");
            ++count;
        }
        return count;
    }

    // The width a name beside the plot may take: what the plot's least
    // margin on that side leaves beyond the ticks, or a third of the
    // picture where that is more.
    int widthBeside() const {
        const QCPAxis& axis = *m_axis->m_drawing->axis;
        const QMargins least = axis.axisRect()->minimumMargins();
        const int margin = m_axis->side() == Side::Left ? least.left() : least.right();
        const int taken = axis.offset() + std::max(0, axis.tickLengthOut()) + axis.tickLabelPadding();
        return std::max(margin - taken, axis.parentPlot()->viewport().width() / 3);
    }

    int plotLength() const {
        const QRect plot = m_axis->m_drawing->axis->axisRect()->rect();
        return m_axis->isHorizontal() ? plot.width() : plot.height();
    }

    // The series' drawn points inside the range, in the order of their place,
    // as many as keep a blank between them.
    void pointLabels(const TChartSeries& series, double low, double high, double slack,
                     QVector<double>& ticks, QVector<QString>* tickLabels) {
        std::vector<PointLabel> labels;
        for (int i = 0; i < series.count(); ++i) {
            const TChartPoint& p = series.point(i);
            const double at = m_axis->isHorizontal() ? p.x : p.y;
            if (!p.isNull() && at >= low - slack && at <= high + slack)
                labels.push_back({at, p.label});
        }
        std::stable_sort(labels.begin(), labels.end(),
                         [](const PointLabel& a, const PointLabel& b) { return a.at < b.at; });
        for (PointLabel& label : labels)
            if (m_axis->m_labelText)
                m_axis->m_labelText(*m_axis, label.at, label.text);
        for (const PointLabel& label : m_axis->namesAxis() ? labels : apart(labels)) {
            ticks.push_back(label.at);
            if (tickLabels)
                tickLabels->push_back(label.text);
        }
    }

    // The labels that stay a blank from their neighbours, each centred on its
    // place: the first and the last always, between them from the first on
    // each that keeps clear of the one before and of the last. A label
    // without text takes no room.
    std::vector<PointLabel> apart(const std::vector<PointLabel>& labels) const {
        if (labels.size() <= 2)
            return labels;
        const QCPAxis* axis = m_axis->m_drawing->axis;
        const double blank = m_axis->labelBlank();
        std::vector<double> pixel;
        std::vector<double> extent;
        for (const PointLabel& label : labels) {
            pixel.push_back(axis->coordToPixel(label.at));
            extent.push_back(label.text.isEmpty() ? 0.0 : m_axis->labelExtent(label.text));
        }
        const auto clear = [&](std::size_t a, std::size_t b) {
            return extent[a] == 0.0 || extent[b] == 0.0 ||
                   std::abs(pixel[b] - pixel[a]) >= (extent[a] + extent[b]) / 2 + blank;
        };
        const std::size_t last = labels.size() - 1;
        std::vector<PointLabel> kept{labels.front()};
        std::size_t previous = 0;
        for (std::size_t i = 1; i < last; ++i) {
            if (extent[i] == 0.0) {
                kept.push_back(labels[i]);
                continue;
            }
            if (!clear(previous, i) || !clear(i, last))
                continue;
            kept.push_back(labels[i]);
            previous = i;
        }
        kept.push_back(labels.back());
        return kept;
    }

    // False when the hook leaves the first label to the default labels.
    bool nextLabels(double low, double high, double slack, QVector<double>& ticks) {
        double value = low;
        for (int index = 0;; ++index) {
            if (!VERIFY(index < TChartAxis::MAX_LABELS))
                return true;
            const double previous = value;
            bool stop = true;
            m_axis->m_nextLabel(*m_axis, index, value, stop);
            if (!m_axis) // the hook removed the chart
                return true;
            if (stop)
                return index > 0;
            if (index > 0 && !(value > previous))
                return true;
            if (value > high + slack)
                return true;
            if (value >= low - slack)
                ticks.push_back(value);
        }
    }

    QPointer<TChartAxis> m_axis;
};

TChartAxis::TChartAxis(TChartHost& host, std::unique_ptr<Drawing> drawing, Side side)
    : m_host(&host), m_drawing(std::move(drawing)), m_side(side) {
    QCPAxis& axis = *m_drawing->axis;
    axis.setTicker(QSharedPointer<QCPAxisTicker>(new Ticker(*this)));
    axis.setVisible(true);
    axis.grid()->setVisible(true);
    m_look = {axis.basePen(),       axis.ticks(),          axis.tickPen(),           axis.subTicks(),
              axis.subTickPen(),    axis.tickLengthIn(),   axis.tickLengthOut(),     axis.tickLabels(),
              axis.tickLabelFont(), axis.tickLabelColor(), axis.tickLabelRotation(), axis.tickLabelPadding(),
              axis.offset(),        axis.labelFont(),      axis.grid()->pen()};
}

TChartAxis::~TChartAxis() = default;

std::unique_ptr<TChartAxis> ChartCalls::makeAxis(TChartHost& host, QCPAxis* plotAxis, TChartAxis::Side side) {
    // The constructor is the chart's own: the factory of its axes.
    return std::unique_ptr<TChartAxis>(
        new TChartAxis(host, std::make_unique<TChartAxis::Drawing>(plotAxis), side));
}

QCPAxis* ChartCalls::plotAxis(const TChartAxis& axis) {
    return axis.m_drawing->axis;
}

TChartAxis::NextLabel TChartAxis::setNextLabelHook(NextLabel hook) {
    std::swap(hook, m_nextLabel);
    changed();
    return hook;
}

TChartAxis::LabelText TChartAxis::setLabelTextHook(LabelText hook) {
    std::swap(hook, m_labelText);
    changed();
    return hook;
}

TChartAxis::FitRange TChartAxis::setFitRangeHook(FitRange hook) {
    std::swap(hook, m_fitRange);
    changed();
    return hook;
}

void TChartAxis::changed() {
    m_host->invalidate();
}

void TChartAxis::setMinMax(double minimum, double maximum) {
    // A fixed range set again changes nothing.
    if (!m_automatic && minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    m_automatic = false;
    changed();
}

void TChartAxis::setMinimum(double minimum) {
    setMinMax(minimum, m_maximum);
}
void TChartAxis::setMaximum(double maximum) {
    setMinMax(m_minimum, maximum);
}

TChartSeries* TChartAxis::labelSeries() const {
    return m_labelSeries;
}

void TChartAxis::setLabelSeries(TChartSeries* series) {
    m_labelSeries = series;
    changed();
}

void TChartAxis::setNamesAxis(bool on) {
    m_names = on;
    changed();
}

bool TChartAxis::shortenedNameAt(const QPoint& pixel, QString& whole, QRect& room) const {
    const QCPAxis& axis = *m_drawing->axis;
    if (m_drawing->shortened.empty() || axis.getPartAt(pixel) != QCPAxis::spTickLabels)
        return false;
    const double along = isHorizontal() ? pixel.x() : pixel.y();
    for (const Drawing::Shortened& name : m_drawing->shortened) {
        if (std::abs(along - name.pixel) > name.extent / 2)
            continue;
        whole = name.whole;
        // Along the axis the label's own extent, across it the axis' margin.
        const QRect plot = axis.axisRect()->rect();
        const QMargins margins = axis.axisRect()->margins();
        const int from = static_cast<int>(std::floor(name.pixel - name.extent / 2));
        const int to = static_cast<int>(std::ceil(name.pixel + name.extent / 2));
        switch (m_side) {
        case Side::Bottom:
            room = QRect(QPoint(from, plot.bottom() + 1), QPoint(to, plot.bottom() + margins.bottom()));
            break;
        case Side::Top:
            room = QRect(QPoint(from, plot.top() - margins.top()), QPoint(to, plot.top() - 1));
            break;
        case Side::Left:
            room = QRect(QPoint(plot.left() - margins.left(), from), QPoint(plot.left() - 1, to));
            break;
        case Side::Right:
            room = QRect(QPoint(plot.right() + 1, from), QPoint(plot.right() + margins.right(), to));
            break;
        }
        return true;
    }
    return false;
}

void TChartAxis::setAutomatic(bool on) {
    m_automatic = on;
    m_automaticMinimum = true;
    changed();
}

void TChartAxis::setAutomaticMaximum(double minimum) {
    m_minimum = minimum;
    m_automatic = true;
    m_automaticMinimum = false;
    changed();
}

void TChartAxis::setPosition(double start, double end) {
    if (!VERIFY(start >= 0.0 && start < end && end <= 1.0))
        return;
    m_start = start;
    m_end = end;
    changed();
}

void TChartAxis::setPadding(int low, int high) {
    m_padLow = std::max(0, low);
    m_padHigh = std::max(0, high);
    changed();
}

void TChartAxis::setVisible(bool on) {
    m_visible = on;
    changed();
}

void TChartAxis::setTitle(const QString& title) {
    m_title = title;
    changed();
}

void TChartAxis::setGridVisible(bool on) {
    m_grid = on;
    changed();
}

double TChartAxis::labelExtent(const QString& text) const {
    // The plot paints a label as a picture of whole pixels with its lines
    // centred in it, the picture centred on its tick: up to a pixel wider
    // than the letters, and that picture is what must keep clear.
    const QFont font = ChartPlot::paintedTickLabelFont(m_look.labelFont);
    Drawing& drawn = *m_drawing;
    if (font != drawn.measuredFont || drawn.measured.size() >= MEASURED_LABELS) {
        drawn.measured.clear();
        drawn.measuredFont = font;
    }
    auto known = drawn.measured.constFind(text);
    if (known == drawn.measured.constEnd())
        known = drawn.measured.insert(text, ChartPlot::tickLabelBox(font, text));
    const QRect box = *known;
    // A turned label takes the room of its sides in turn.
    const double turn = m_look.labelRotation * std::numbers::pi / 180.0;
    const double along = isHorizontal() ? box.width() : box.height();
    const double across = isHorizontal() ? box.height() : box.width();
    return std::abs(std::cos(turn)) * along + std::abs(std::sin(turn)) * across;
}

double TChartAxis::labelBlank() const {
    return QFontMetricsF(ChartPlot::paintedTickLabelFont(m_look.labelFont))
        .horizontalAdvance(QLatin1Char(' '));
}

double TChartAxis::labelSpacing(const QString& widest) const {
    const QCPAxis& axis = *m_drawing->axis;
    const QRect plot = axis.axisRect()->rect();
    const double pixels = isHorizontal() ? plot.width() : plot.height();
    const double perPixel = axis.range().size() / pixels;
    if (!(pixels > 0.0) || !std::isfinite(perPixel))
        return std::numeric_limits<double>::infinity();
    return (labelExtent(widest) + labelBlank()) * perPixel;
}

double TChartAxis::pixelLength() const {
    const QRect plot = m_drawing->axis->axisRect()->rect();
    const double pixels = (isHorizontal() ? plot.width() : plot.height()) * (m_end - m_start);
    return std::max(0.0, pixels - m_padLow - m_padHigh);
}

double TChartAxis::valueToPixel(double value) const {
    m_host->arrange();
    return m_drawing->axis->coordToPixel(value);
}

double TChartAxis::pixelToValue(double pixel) const {
    m_host->arrange();
    return m_drawing->axis->pixelToCoord(pixel);
}

void TChartAxis::plotRange(double& lower, double& upper) const {
    const double low = m_minimum;
    double high = m_maximum;
    if (!(high > low))
        high = low + 1.0;
    const double k = (high - low) / (m_end - m_start);
    if (isHorizontal()) {
        lower = low - m_start * k;
        upper = high + (1.0 - m_end) * k;
    } else {
        lower = low - (1.0 - m_end) * k;
        upper = high + m_start * k;
    }
}

void TChartAxis::scaleToSeries(const std::vector<std::unique_ptr<TChartSeries>>& series) {
    QCPAxis& axis = *m_drawing->axis;
    axis.setVisible(m_visible);
    axis.grid()->setVisible(m_grid);
    axis.setLabel(m_title);
    syncLook();
    m_seriesRange = false;
    if (m_automatic) {
        double low = 0.0;
        double high = 0.0;
        bool any = false;
        for (const auto& one : series) {
            double ownLow = 0.0;
            double ownHigh = 0.0;
            if (!ChartCalls::rangeOn(*one, *this, ownLow, ownHigh))
                continue;
            low = any ? std::min(low, ownLow) : ownLow;
            high = any ? std::max(high, ownHigh) : ownHigh;
            any = true;
        }
        if (any) {
            if (m_automaticMinimum)
                m_minimum = low;
            m_maximum = high;
            m_seriesRange = true;
            m_seriesMinimum = m_minimum;
            m_seriesMaximum = m_maximum;
        }
    }
    double lower = 0.0;
    double upper = 0.0;
    plotRange(lower, upper);
    axis.setRange(QCPRange(lower, upper));
}

bool TChartAxis::fitToPlot(const std::vector<std::unique_ptr<TChartSeries>>& series) {
    QCPAxis& axis = *m_drawing->axis;
    const QRect plot = axis.axisRect()->rect();
    const int length = isHorizontal() ? plot.width() : plot.height();
    // Labels chosen by their room were chosen for the plot as it was before
    // this layout.
    const bool labelled =
        (axis.ticks() || axis.tickLabels() || axis.grid()->visible()) && axis.range().size() > 0;
    bool moved = labelled && (m_nextLabel || labelSeries()) && m_drawing->labelledLength != length;
    if (m_automatic && m_seriesRange && m_fitRange) {
        double low = m_seriesMinimum;
        double high = m_seriesMaximum;
        m_fitRange(*this, pixelLength(), low, high);
        if (low != m_minimum || high != m_maximum) {
            m_minimum = low;
            m_maximum = high;
            moved = true;
        }
    }
    const double pixels = length;
    double lower = 0.0;
    double upper = 0.0;
    plotRange(lower, upper);
    QCPRange range(lower, upper);
    if (const int pad = m_padLow + m_padHigh; pad > 0 && pixels > pad) {
        // The plot's range runs on by the padding's share at both ends.
        const double perPixel = range.size() / (pixels - pad);
        range = QCPRange(range.lower - m_padLow * perPixel, range.upper + m_padHigh * perPixel);
    }
    // An automatic axis leaves room for the marks beyond its series' points.
    const double top = range.upper;
    if (m_automatic)
        for (const auto& one : series)
            range.upper =
                std::max(range.upper, ChartCalls::upperForMarksOn(*one, *this, range.lower, top, pixels));
    if (axis.range() != range) {
        axis.setRange(range);
        moved = true;
    }
    return moved;
}

} // namespace Norvak::Platform
