// The chart of the live-monitoring view: its bands, the curve and the two
// markers, the legend, the choice of background with its column of times,
// and what is placed by the chart's axes.
#include "ui/monitoring/ttframonitoring.h"

#include "platform/chart/chart.h"
#include "platform/chart/chartpoints.h"
#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/wincolour.h"
#include "toolkit/textids.h"
#include "ui/main/frametext.h"
#include "ui/monitoring/gamonitorrecorder.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace Norvak::Training {

using Platform::designFont;
using Platform::fromWinColour;
using Platform::TChartAxis;
using Platform::TColorBandTool;

namespace {

constexpr std::uint32_t CURVE_COLOUR = 217;
constexpr std::uint32_t PEAK_COLOUR = Platform::Palette::HEART_RED;
constexpr std::uint32_t AVERAGE_COLOUR = 5286500;
constexpr std::uint32_t BLUE = 0xFF0000;

constexpr int TIMES_WIDTH = 168;
constexpr int LEFT_MARGIN = 130;
constexpr int WIDE_RIGHT_MARGIN = 180;
constexpr int NARROW_RIGHT_MARGIN = 20;
constexpr int TOP_MARGIN = 65;
constexpr int BOTTOM_MARGIN = 10;
constexpr int MARKS_BACK_OFFSET = 84;
// Pixels left of a marker where its figure ends: clear of the rate axis' labels.
constexpr int MARKS_GAP = 40;

QFont timeFont() {
    // Narrower faces stand in for Arial, so that the times fit their column.
    QFont font = designFont(QStringLiteral("Arial"), 40, true);
    font.setStretch(QFont::Condensed);
    return font;
}

QLabel* timeLabel(QWidget* parent, const char* name, std::uint32_t colour) {
    QLabel* label = namedLabel(parent, name, QStringLiteral("00:00:00"), timeFont(), colour);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->hide();
    return label;
}

// A small clock face for the corner of the time axis.
class MiniClock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF face = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(QColor(0x50, 0x55, 0x5c), 2));
        p.setBrush(Qt::white);
        p.drawEllipse(face);
        const QPointF centre = face.center();
        p.drawLine(centre, centre + QPointF(0, -face.height() * 0.32));
        p.drawLine(centre, centre + QPointF(face.width() * 0.25, 0));
    }
};

// A small filled key of a legend, in one colour.
class ColourKey : public QWidget {
public:
    ColourKey(std::uint32_t colour, QWidget* parent) : QWidget(parent), m_colour(fromWinColour(colour)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_colour);
    }

private:
    QColor m_colour;
};

// The rounded light shape behind the average and peak figures.
class RoundedBack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xff, 0xff, 200));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// "h:mm" of a date-time (days).
QString clockText(double days) {
    const double fraction = days - std::floor(days);
    const int minutes = static_cast<int>(std::lround(fraction * 24 * 60)) % (24 * 60);
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Whole minutes between time labels, so that they do not crowd the axis.
double labelStepDays(const TChartAxis& axis, int pixels) {
    static constexpr int MINUTES[] = {1, 2, 5, 10, 15, 30, 60, 120, 240};
    const double rangeMinutes = (axis.maximum() - axis.minimum()) * 24 * 60;
    const int room = std::max(1, pixels / 60);
    for (int step : MINUTES)
        if (rangeMinutes / step <= room)
            return step / (24.0 * 60);
    return MINUTES[std::size(MINUTES) - 1] / (24.0 * 60);
}

} // namespace

int TTfraMonitoring::timesWidth() {
    return std::max(TIMES_WIDTH, QFontMetrics(timeFont()).horizontalAdvance(QStringLiteral("00:00:00")) + 4);
}

void TTfraMonitoring::buildChart() {
    using namespace Platform;
    Chart = new TChart(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setChartMargins(QMargins(100, TOP_MARGIN, 100, BOTTOM_MARGIN));
    Chart->setBackWallColour(0xFFFFFF);
    // The curve grows to hours of thick line: drawn as one polyline it keeps a tick's repaint short.
    Chart->setFastPolylines(true);

    TChartAxis& time = Chart->bottomAxis();
    time.setGridVisible(false);
    time.setLabelTextHook([](TChartAxis&, double value, QString& text) { text = clockText(value); });
    time.setNextLabelHook([this](TChartAxis& axis, int index, double& value, bool& stop) {
        const double step = labelStepDays(axis, Chart->width() - LEFT_MARGIN - WIDE_RIGHT_MARGIN);
        value = index == 0 ? std::ceil(value / step - 1e-9) * step : value + step;
        stop = false;
    });
    Chart->leftAxis().setMinMax(GAMonitorRecorder::RATE_MIN, GAMonitorRecorder::RATE_MAX);

    buildBands();
    buildCurveAndMarkers();
    shpPeakAvgBack = new RoundedBack(Chart);
    shpPeakAvgBack->setObjectName(QStringLiteral("shpPeakAvgBack"));
    shpPeakAvgBack->hide();
    const QFont legendFont = designFont(QStringLiteral("Tahoma"), 12, false);
    buildLegend(legendFont);
    buildBackChoice(legendFont);
    buildTimeLabels();
}

void TTfraMonitoring::buildBands() {
    using namespace Platform;
    // Behind the curve: the zone and limit bands, off until chosen.
    auto band = [this](const char* name, std::uint32_t colour, int transparency) {
        auto* tool = Chart->addTool<TColorBandTool>(&Chart->leftAxis());
        tool->setObjectName(QLatin1String(name));
        tool->setColour(colour);
        tool->setTransparency(transparency);
        tool->setActive(false);
        return tool;
    };
    bandZBelow = band("bandZBelow", BLUE, 70);
    bandZ1 = band("bandZ1", 12516045, 70);
    bandZ2 = band("bandZ2", 6288260, 70);
    bandZ3 = band("bandZ3", 756780, 70);
    bandZAbove = band("bandZAbove", 217, 70);
    bandLBelow = band("bandLBelow", BLUE, 70);
    bandLIn = band("bandLIn", 6288260, 70);
    bandLAbove = band("bandLAbove", 217, 60);
}

void TTfraMonitoring::buildCurveAndMarkers() {
    using namespace Platform;
    Series1 = Chart->addSeries<TLineSeries>();
    Series1->setObjectName(QStringLiteral("Series1"));
    Series1->setColour(CURVE_COLOUR);
    Series1->setLineWidth(4);

    // The average and the peak: two markers on axes of their own, labelled
    // with their figures beside the rate axis.
    m_pointsTime = Chart->addAxis(TChartAxis::Side::Top);
    m_pointsTime->setMinMax(0, 200);
    m_pointsTime->setVisible(false);
    m_pointsRate = Chart->addAxis(TChartAxis::Side::Left);
    m_pointsRate->setMinMax(40, 200);
    m_pointsRate->setVisible(false);
    Series2 = Chart->addSeries<TPointSeries>();
    Series2->setObjectName(QStringLiteral("Series2"));
    Series2->setHorizontalAxis(m_pointsTime);
    Series2->setVerticalAxis(m_pointsRate);
    Series2->setPointSize(QSize(22, 3));
    Series2->setMarkStyle(TChartSeries::MarkStyle::Value);
    Series2->setValueFormat(QStringLiteral("0"));
    Series2->setMarksFont(designFont(QStringLiteral("Arial"), 27, true));
    Series2->setMarksGap(MARKS_GAP);
    Series2->setMarksVisible(true);
    Series2->addXY(6, 0, {}, AVERAGE_COLOUR);
    Series2->addXY(6, 0, {}, PEAK_COLOUR);
}

void TTfraMonitoring::buildLegend(const QFont& legendFont) {
    pnlLegend = new QWidget(Chart);
    pnlLegend->setObjectName(QStringLiteral("pnlLegend"));
    auto* shpPeak = new ColourKey(PEAK_COLOUR, pnlLegend);
    shpPeak->setObjectName(QStringLiteral("shpPeak"));
    shpPeak->setGeometry(0, 6, 22, 4);
    auto* peakText = namedLabel(pnlLegend, "lblPeak", tableText(TEXT_PEAK_LEVEL), legendFont,
                                Platform::Palette::TEXT_GREY);
    peakText->setGeometry(28, 0, 100, 16);
    auto* shpAvg = new ColourKey(AVERAGE_COLOUR, pnlLegend);
    shpAvg->setObjectName(QStringLiteral("shpAvg"));
    shpAvg->setGeometry(0, 24, 22, 4);
    auto* avgText = namedLabel(pnlLegend, "lblAvg", tableText(TEXT_AVERAGE_LEVEL), legendFont,
                               Platform::Palette::TEXT_GREY);
    avgText->setGeometry(28, 18, 100, 16);
    pnlLegend->resize(130, 36);
}

// The choice of background, and the two small pictures at the corner of the axes.
void TTfraMonitoring::buildBackChoice(const QFont& legendFont) {
    lblBackColorsTitle = namedLabel(Chart, "lblBackColorsTitle", tableText(TEXT_BACK_COLOURS), legendFont,
                                    Platform::Palette::TEXT_GREY);
    lblBackColorsTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cmbBack = new QComboBox(Chart);
    cmbBack->setObjectName(QStringLiteral("cmbBack"));
    cmbBack->addItems({tableText(TEXT_OFF), tableText(TEXT_ZONES), tableText(TEXT_LIMITS)});
    QObject::connect(cmbBack, &QComboBox::currentIndexChanged, this, [this](int) { SetBackMode(); });

    imgMiniClock = new MiniClock(Chart);
    imgMiniClock->setObjectName(QStringLiteral("imgMiniClock"));
    imgMiniClock->resize(18, 18);
    ImgMiniHR = new TPulseMark(Chart);
    ImgMiniHR->setObjectName(QStringLiteral("ImgMiniHR"));
    ImgMiniHR->resize(18, 18);
}

void TTfraMonitoring::buildTimeLabels() {
    pnlTimes = new QWidget(Chart);
    pnlTimes->setObjectName(QStringLiteral("pnlTimes"));
    pnlTimes->hide();
    lblZBelow = timeLabel(pnlTimes, "lblZBelow", Platform::Palette::HR_BELOW);
    lblZ1 = timeLabel(pnlTimes, "lblZ1", Platform::Palette::HR_ZONE1);
    lblZ2 = timeLabel(pnlTimes, "lblZ2", Platform::Palette::HR_ZONE2);
    lblZ3 = timeLabel(pnlTimes, "lblZ3", Platform::Palette::HR_ZONE3);
    lblZAbove = timeLabel(pnlTimes, "lblZAbove", Platform::Palette::HR_ABOVE);
    lblLimitBelow = timeLabel(pnlTimes, "lblLimitBelow", Platform::Palette::HR_BELOW);
    lblLimitIn = timeLabel(pnlTimes, "lblLimitIn", Platform::Palette::HR_ZONE2);
    lblLimitAbove = timeLabel(pnlTimes, "lblLimitAbove", Platform::Palette::HR_ABOVE);
}

void TTfraMonitoring::SetBackMode() {
    const int mode = cmbBack->currentIndex();
    QMargins margins = Chart->chartMargins();
    margins.setLeft(LEFT_MARGIN);
    margins.setRight(mode != 0 ? WIDE_RIGHT_MARGIN : NARROW_RIGHT_MARGIN);
    Chart->setChartMargins(margins);
    shpPeakAvgBack->move(LEFT_MARGIN - MARKS_BACK_OFFSET, shpPeakAvgBack->y());
    m_zonesShown.set(mode == 1);
    m_limitsShown.set(mode == 2);
    pnlTimes->setVisible(mode != 0);
    PlaceChartMarks();
    PlaceTimeLabels();
}

void TTfraMonitoring::PlaceChartMarks() {
    Chart->layoutNow();
    const int x = static_cast<int>(Chart->bottomAxis().valueToPixel(Chart->bottomAxis().minimum()));
    const int y = static_cast<int>(Chart->leftAxis().valueToPixel(Chart->leftAxis().minimum()));
    // In the corner left of both axes' first labels.
    imgMiniClock->move(x - imgMiniClock->width() - 20, y + 3);
    ImgMiniHR->move(imgMiniClock->x(), imgMiniClock->y() - ImgMiniHR->height() - 5);
    pnlLegend->move(x, 14);
    const int top = static_cast<int>(Chart->leftAxis().valueToPixel(Chart->leftAxis().maximum()));
    shpPeakAvgBack->setGeometry(LEFT_MARGIN - MARKS_BACK_OFFSET, top, 60, std::max(0, y - top));
    KeepFiguresClearOfLabels();
}

void TTfraMonitoring::KeepFiguresClearOfLabels() {
    // The markers stand at a share of the plot's width, so their distance
    // from the rate axis grows with the window; the figures left of them
    // must still end a blank before the axis' widest label. They also end
    // before the heart at the foot of the axis: a low average stands at its
    // height, and is pushed further down by a peak as low.
    const TChartAxis& rate = Chart->leftAxis();
    const QFontMetricsF metrics(rate.labelFont());
    double widest = 0.0;
    for (const QString& label : rate.labelTexts())
        widest = std::max(widest, metrics.horizontalAdvance(label));
    const double labelsLeft = Chart->plotRect().left() - rate.labelDistance() - widest;
    const double clearLeft = std::min(labelsLeft, static_cast<double>(ImgMiniHR->x()));
    const double markerLeft =
        m_pointsTime->valueToPixel(Series2->point(0).x) - Series2->pointSize().width() / 2.0;
    const int gap = std::max(
        MARKS_GAP,
        static_cast<int>(std::ceil(markerLeft - clearLeft + metrics.horizontalAdvance(QLatin1Char(' ')))));
    if (gap != Series2->marksGap())
        Series2->setMarksGap(gap);
}

void TTfraMonitoring::PlaceTimeLabels() {
    if (pnlTimes->isHidden())
        return;
    IMonitorModels& m = *m_controller;
    const TChartAxis& axis = Chart->leftAxis();
    const int h = lblZ2->height();
    // Each label's middle beside the middle of its band.
    auto place = [&](QLabel* label, double value) {
        const int y = static_cast<int>(axis.valueToPixel(value)) - pnlTimes->y();
        label->move(label->x(), y - h / 2);
    };
    auto below = [&](QLabel* label, const QLabel* neighbour) {
        label->move(label->x(), std::max(label->y(), neighbour->y() + h));
    };
    auto above = [&](QLabel* label, const QLabel* neighbour) {
        label->move(label->x(), std::min(label->y(), neighbour->y() - h));
    };
    const double low = axis.minimum();
    place(lblLimitIn, (m.lowerLimit().get() + m.upperLimit().get()) / 2.0);
    place(lblLimitBelow, (low + m.lowerLimit().get()) / 2.0);
    below(lblLimitBelow, lblLimitIn);
    place(lblLimitAbove, m.upperLimit().get() + 0.0);
    lblLimitAbove->move(lblLimitAbove->x(), lblLimitAbove->y() - h / 2);
    above(lblLimitAbove, lblLimitIn);
    place(lblZ2, (m.zone2Bpm().get() + m.zone3Bpm().get()) / 2.0);
    place(lblZ1, (m.zone1Bpm().get() + m.zone2Bpm().get()) / 2.0);
    below(lblZ1, lblZ2);
    place(lblZBelow, (low + m.zone1Bpm().get()) / 2.0);
    below(lblZBelow, lblZ1);
    place(lblZ3, (m.zone3Bpm().get() + m.topBpm().get()) / 2.0);
    above(lblZ3, lblZ2);
    place(lblZAbove, m.topBpm().get() + 0.0);
    lblZAbove->move(lblZAbove->x(), lblZAbove->y() - h / 2);
    above(lblZAbove, lblZ3);
}

} // namespace Norvak::Training
