/*
 * Builds the charts of a training report and turns their raw seconds into readable axis and mark
 * texts. The zone and training-effect constructors create five points up front, to be filled by
 * index, and register hooks through which the chart asks for label positions and texts. Their time
 * axes share one path: the next-label hook takes the largest value of the series, timeAxisStep
 * picks a step from it, and the label hook writes each position as a time.
 */
#include "ui/reports/reportcharts.h"

#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"
#include "platform/chart/numberformat.h"
#include "toolkit/datetime.h"
#include "toolkit/textids.h"
#include "ui/toolkit/controltext.h"

#include <QLabel>
#include <QMargins>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace Norvak::Training {

using BuilderToolkit::tableText;
using BuilderToolkit::toQString;
using Platform::TBarSeries;
using Platform::TChart;
using Platform::TChartAxis;
using Platform::TChartSeries;
using Platform::TPieSeries;

namespace {

constexpr int TITLE_HEIGHT = 20;

// Colours of the training-effect classes 1 to 5 (0x00BBGGRR).
constexpr std::uint32_t TE_COLOURS[5] = {15850956, 14592896, 13732173, 12474112, 6579455};

// One generator serves all demo values. It is seeded on the first call and then kept, so repeated
// fills go on with the sequence instead of restarting it.
std::mt19937& demoRandom() {
    static std::mt19937 random(std::random_device{}());
    return random;
}

int randomBelow(int n) {
    return static_cast<int>(demoRandom()() % static_cast<unsigned>(n));
}

QString hhmm(double seconds) {
    return toQString(SwToolkit::SecToStrHHMMTime(seconds));
}

} // namespace

// The first point replaces the starting 0 instead of being compared with it, so points of -5 and
// -2 give -2, not 0.
double largestX(const TChartSeries& series) {
    double most = 0.0;
    for (int i = 0; i < series.count(); ++i)
        most = i == 0 ? series.point(i).x : std::max(most, series.point(i).x);
    return most;
}

double largestY(const TChartSeries& series) {
    double most = 0.0;
    for (int i = 0; i < series.count(); ++i)
        most = i == 0 ? series.point(i).y : std::max(most, series.point(i).y);
    return most;
}

double timeAxisStep(const TChartAxis& axis, int labels, double largest) {
    const double least = axis.labelSpacing(hhmm(largest));
    // Tries the most labels first and stops at the first step that is wide enough: with labels at
    // 7 it goes from 7 down to 2. The largest value goes in as hours, 5400 seconds as 1.5.
    for (int n = labels; n > 1; --n)
        if (const double step = SwToolkit::TimeAxisStep(n, largest / 3600.0); step >= least)
            return step;
    // The last resort, a single label, is returned without a check of its spacing, so callers
    // still have to test for a step above 0.
    return SwToolkit::TimeAxisStep(1, largest / 3600.0);
}

ReportChartFrame::ReportChartFrame(QWidget* parent, const QString& title, int width, int height)
    : QFrame(parent), m_title(new QLabel(title, this)) {
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setObjectName("Chart1Title");
    Chart1 = new TChart(this);
    Chart1->setObjectName("Chart1");
    Chart1->setPanning(TChart::Panning::None);
    // A widget still hidden gets its resize event before it is first shown, so resizeEvent places
    // the title and chart by then.
    resize(width, height);
}

void ReportChartFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    m_title->setGeometry(6, 2, width() - 12, TITLE_HEIGHT);
    // Title and gap take 22 pixels, so a frame 213 high leaves 191 for the chart; the max keeps a
    // lower frame from asking for a negative height.
    Chart1->setGeometry(0, TITLE_HEIGHT + 2, width(), std::max(0, height() - TITLE_HEIGHT - 2));
}

// ---- Activities ----

TTfraReportActivities::TTfraReportActivities(QWidget* parent)
    : ReportChartFrame(parent, QStringLiteral("Activities"), 360, 213) {
    setObjectName("TfraReportActivities");
    serActivities = Chart1->addSeries<TPieSeries>();
    serActivities->setMarksVisible(false);
    serActivities->setPercentFormat(QStringLiteral("##0 %"));
    serActivities->setRotation(90);
    serActivities->setShadow(true);
    serActivities->setOtherThreshold(5);
    serActivities->setOtherText(tableText(TEXT_OTHER));
    serActivities->setExplodeBiggest(15);
    // A pie has no use for axes.
    Chart1->leftAxis().setVisible(false);
    Chart1->bottomAxis().setVisible(false);
    // Beside the pie, so that no slice lies under it.
    Chart1->setLegend(TChart::Legend::Points);
    Chart1->setLegendAlignment(TChart::LegendAlignment::Right);
    Chart1->setLegendTransparent(true);
}

void TTfraReportActivities::FillDemo(int count) {
    static const char* const NAMES[14] = {
        "Running",      "Hiking", "Skiing", "Swimming", "Cycling",   "Nordic walking", "Flying",
        "Snowboarding", "Gym",    "Joga",   "Outdoors", "Badminton", "Hockey",         "Inline skating"};
    serActivities->clear();
    // Caps the count at the length of NAMES; zero or a negative count leaves the pie empty.
    const int n = std::min(count, 14);
    for (int i = 0; i < n; ++i) {
        const double value = randomBelow(6000);
        const int r = randomBelow(255);
        int red = 200, green = 200, blue = 200;
        // One part of a light grey is swapped for a random one, a different part from slice to
        // slice: 0 to 5 vary blue, red, green, blue, green, red.
        if (i % 3 == 0)
            blue = r;
        else if (i % 2 == 1)
            red = r;
        else
            green = r;
        QString label = QString::fromLatin1(NAMES[i]);
        if (i == 0 || i == 2 || i == 3)
            label += QStringLiteral(" %1 km").arg(1 + randomBelow(30));
        serActivities->addXY(i, value, label, static_cast<std::uint32_t>(red + 256 * green + 65536 * blue));
    }
}

// ---- Heart-rate zones ----

TTfraReportZones::TTfraReportZones(QWidget* parent)
    : ReportChartFrame(parent, QStringLiteral("Heart Rate zones"), 389, 200) {
    setObjectName("TfraReportZones");
    setFixedHeight(200);
    rightAxis = Chart1->addAxis(TChartAxis::Side::Right);
    Chart1->leftAxis().setVisible(false);
    serZones = Chart1->addSeries<TBarSeries>();
    serZones->setVerticalAxis(rightAxis);
    serZones->setBarStyle(TBarSeries::BAR_STYLE_BEVEL);
    serZones->setBarWidth(95, TBarSeries::WidthUnit::Percent);
    serZones->setMarksVisible(true);
    serZones->setMarkStyle(TChartSeries::MarkStyle::Percent);
    serZones->setPercentFormat(QStringLiteral("##0 %"));
    serZones->setMarksTransparent(true);
    // The points must exist before an adapter writes to them, as TPrAdChartSeries skips an index
    // the series lacks. The names come from five consecutive text ids.
    for (int i = 0; i < 5; ++i)
        serZones->addXY(i, 0.0, tableText(TEXT_ZONE_BAR_BELOW + i));
    // Every zone keeps its name under its bar, however long a language makes it.
    Chart1->bottomAxis().setLabelSeries(serZones);
    Chart1->bottomAxis().setNamesAxis(true);
    Chart1->bottomAxis().setGridVisible(false);
    rightAxis->setLabelTextHook([this](TChartAxis& a, double v, QString& t) { Chart1GetAxisLabel(a, v, t); });
    rightAxis->setNextLabelHook(
        [this](TChartAxis& a, int i, double& v, bool& s) { Chart1GetNextAxisLabel(a, i, v, s); });
    serZones->setMarkTextHook([this](TChartSeries& s, int i, QString& t) { serZonesGetMarkText(s, i, t); });
}

void TTfraReportZones::Chart1GetAxisLabel(TChartAxis& axis, double value, QString& text) {
    if (&axis == rightAxis)
        text = hhmm(value);
}

void TTfraReportZones::Chart1GetNextAxisLabel(TChartAxis& axis, int index, double& value, bool& stop) {
    if (&axis != rightAxis)
        return;
    const double step = timeAxisStep(axis, 7, largestY(*serZones));
    // The negated test also catches a step that is not a number.
    if (!(step > 0))
        return; // the axis' own labels
    stop = false;
    // value is expected to hold the previous label on entry, so a step of 1800 yields 0, 1800,
    // 3600 and so on.
    value = index == 0 ? 0.0 : value + step;
}

void TTfraReportZones::serZonesGetMarkText(TChartSeries& series, int index, QString& text) {
    const double y = series.point(index).y;
    // text arrives with the percentage from the series' mark style, and the time goes on a second
    // line; an empty zone shows no time.
    text = y != 0 ? text + QStringLiteral("\n") + hhmm(y) : QStringLiteral("0 %");
}

// ---- Training effect ----

TTfraReportTE::TTfraReportTE(QWidget* parent)
    : ReportChartFrame(parent, QStringLiteral("Training Effect"), 326, 200) {
    setObjectName("TfraReportTE");
    setFixedHeight(200);
    // 100 pixels left of the bars hold the class names, 25 stay free above.
    Chart1->setPlotMinimumMargins(QMargins(100, 25, 0, 0));
    serTE = Chart1->addSeries<TBarSeries>();
    serTE->setHorizontal(true);
    serTE->setBarStyle(TBarSeries::BAR_STYLE_BEVEL);
    serTE->setBarWidth(75, TBarSeries::WidthUnit::Percent);
    serTE->setMarksVisible(true);
    serTE->setMarkStyle(TChartSeries::MarkStyle::Percent);
    serTE->setPercentFormat(QStringLiteral("##0 % "));
    serTE->setMarksTransparent(true);
    // y is the class and x the bar length, so point i belongs to class i + 1; the left axis labels
    // and FillDemo count on that.
    for (int i = 0; i < 5; ++i)
        serTE->addXY(0.0, i + 1, QString(), TE_COLOURS[i]);
    TChartAxis& left = Chart1->leftAxis();
    left.setAutomatic(false);
    // Half a unit of room beyond classes 1 and 5 keeps the outer bars from being cut at the plot's
    // edge.
    left.setMinMax(0.5, 5.5);
    left.setGridVisible(false);
    // The class names: wrapped into the left margin, never left out.
    left.setNamesAxis(true);
    Chart1->bottomAxis().setMinimum(0.0);
    auto labels = [this](TChartAxis& a, double v, QString& t) { Chart1GetAxisLabel(a, v, t); };
    left.setLabelTextHook(labels);
    Chart1->bottomAxis().setLabelTextHook(labels);
    // The classes 1 to 5, one label each.
    left.setNextLabelHook([](TChartAxis&, int index, double& value, bool& stop) {
        // Indexes 0 to 4 give 1 to 5; from 5 on, value and stop go back as they came, leaving the
        // end of the labels to the chart.
        if (index < 5) {
            value = index + 1;
            stop = false;
        }
    });
    Chart1->bottomAxis().setNextLabelHook(
        [this](TChartAxis& a, int i, double& v, bool& s) { Chart1GetNextAxisLabel(a, i, v, s); });
    serTE->setMarkTextHook([this](TChartSeries& s, int i, QString& t) { serTEGetMarkText(s, i, t); });
    // Class 5 on top as its bar; right of the bars, clear of them and their marks.
    Chart1->setLegend(TChart::Legend::Points);
    Chart1->setLegendAlignment(TChart::LegendAlignment::Right);
    Chart1->setLegendInverted(true);
    Chart1->setLegendTransparent(true);
}

void TTfraReportTE::Chart1GetAxisLabel(TChartAxis& axis, double value, QString& text) {
    if (&axis == &Chart1->bottomAxis()) {
        text = hhmm(value);
        return;
    }
    if (&axis == &Chart1->leftAxis()) {
        // Cuts to the whole class, so 3.0 and 3.7 both pick TEXT_MINOR + 2, while 0.5 becomes 0
        // and leaves text as it came.
        const int teClass = static_cast<int>(std::trunc(value));
        if (teClass >= 1 && teClass <= 5)
            text = tableText(TEXT_MINOR + teClass - 1);
    }
}

void TTfraReportTE::Chart1GetNextAxisLabel(TChartAxis& axis, int index, double& value, bool& stop) {
    if (&axis != &Chart1->bottomAxis())
        return;
    const double step = timeAxisStep(axis, 5, largestX(*serTE));
    if (!(step > 0))
        return;
    stop = false;
    // Unlike on the zones' axis, the first label stays where the chart proposes it; later ones
    // build on the value passed in.
    if (index > 0)
        value += step;
}

// The bars lie along x, so their share is of the x values.
void TTfraReportTE::serTEGetMarkText(TChartSeries& series, int index, QString& text) {
    const double x = series.point(index).x;
    if (x == 0) {
        text = QStringLiteral("0 %");
        return;
    }
    // x is not zero here, so the sum of absolute values is above zero and can divide: a bar of 600
    // in a total of 2400 gives 25.
    double total = 0.0;
    for (int i = 0; i < series.count(); ++i)
        total += std::abs(series.point(i).x);
    text = Platform::formatFloat(x / total * 100.0, series.percentFormat()) + QStringLiteral(" ") + hhmm(x);
}

void TTfraReportTE::FillDemo() {
    // Rebuilds the points only if their number is off; otherwise they keep their colours, and just
    // length and label change below.
    if (serTE->count() != 5) {
        serTE->clear();
        for (int i = 0; i < 5; ++i)
            serTE->addXY(0.0, i + 1, QString(), TE_COLOURS[i]);
    }
    static const int LIMITS[5] = {10, 30, 99, 50, 3};
    static const char* const LABELS[5] = {"3 Logs", "7 Logs", "13 Logs", "2 Logs", "1 Logs"};
    for (int i = 0; i < 5; ++i) {
        serTE->setX(i, randomBelow(LIMITS[i]));
        serTE->setLabel(i, QString::fromLatin1(LABELS[i]));
    }
}

} // namespace Norvak::Training
