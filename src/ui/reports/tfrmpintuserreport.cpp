/*
 * Lays out a one-page landscape print of a title, overview figures and three charts, and fills it
 * from the series and texts handed in. The constructor places the labels once and borrows the
 * charts of three report frames that the object owns, so SetData has just texts and points to
 * replace and two time axes to refit. The axes call back into the label methods here, which read
 * the series that SetData copied. SetData therefore has to run before the report is prepared, or
 * the figures and charts have nothing to show.
 */
#include "ui/reports/tfrmpintuserreport.h"

#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"
#include "platform/widgets/designfont.h"
#include "toolkit/datetime.h"
#include "toolkit/textids.h"
#include "ui/reports/reportcharts.h"
#include "ui/toolkit/controltext.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

namespace Norvak::Training {

using BuilderToolkit::tableText;
using BuilderToolkit::toQString;
using Platform::RChart;
using Platform::ReportBand;
using Platform::RLabel;
using Platform::RShape;
using Platform::TChartAxis;

namespace {

constexpr double USER_MARGIN_MM = 12.7;
constexpr double HEADER_HEIGHT = 36.0;
constexpr double DETAIL_HEIGHT = 650.0;
constexpr double USER_ROW_HEIGHT = 22.0;
constexpr double ROW_STEP = 28.0;
constexpr double SIDE = 24.0;

QFont userPrintFont(int pixels = 13, bool bold = false) {
    return Platform::designFont(QStringLiteral("Trebuchet MS"), pixels, bold);
}

QString userHhmm(double seconds) {
    return toQString(SwToolkit::SecToStrHHMMTime(seconds));
}

void copySeries(Platform::TChartSeries& series, const PrintSeries& from) {
    // Emptying the series first makes a repeated SetData replace the points instead of adding to
    // them.
    series.clear();
    // The shortest of the four lists sets the count: lists of 7, 7, 5 and 7 entries give five
    // points, and no index runs past an end.
    const std::size_t n = std::min({from.x.size(), from.y.size(), from.label.size(), from.colour.size()});
    for (std::size_t i = 0; i < n; ++i)
        series.addXY(from.x[i], from.y[i], QString::fromStdString(from.label[i]), from.colour[i]);
}

// An axis without time to show runs from 0 to 1; otherwise it scales itself.
void fitTimeAxis(TChartAxis& axis, double largest) {
    if (largest == 0) {
        axis.setAutomatic(false);
        axis.setMinMax(0, 1);
    } else {
        // Automatic scaling has to be switched back on, since an earlier SetData without any time
        // may have fixed the range at 0 to 1.
        axis.setAutomatic(true);
    }
}

} // namespace

TfrmPintUserReport::TfrmPintUserReport()
    : m_te(std::make_unique<TTfraReportTE>()), m_zones(std::make_unique<TTfraReportZones>()),
      m_acts(std::make_unique<TTfraReportActivities>()) {
    using Platform::ReportForm;
    m_report.setOrientation(ReportForm::Orientation::Landscape);
    m_report.setMargins(USER_MARGIN_MM, USER_MARGIN_MM, USER_MARGIN_MM, USER_MARGIN_MM);
    // The data set holds one record: the detail band prints once.
    m_report.setMasterCount(1);
    // Read after orientation and margins are set, because the positions below are worked out from
    // this width.
    const double width = m_report.contentRect().width();
    const double half = width / 2.0;

    ReportBand& header = m_report.pageHeader();
    header.setHeight(HEADER_HEIGHT);
    header.setBottomLine(1.0);
    header.add<RLabel>(QRectF(0, 0, 400, HEADER_HEIGHT - 4), QStringLiteral("NORVAK KELVADO ZOLT"),
                       userPrintFont(16, true));
    header
        .add<Platform::RSysData>(QRectF(width - 200, 0, 200, HEADER_HEIGHT - 4),
                                 Platform::RSysData::Kind::Date, userPrintFont())
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    ReportBand& detail = m_report.detail();
    detail.setHeight(DETAIL_HEIGHT);
    // With a band height of 650 the frame runs from 4 to 644, which leaves 6 below it inside the
    // band.
    detail.add<RShape>(QRectF(0, 4, width, DETAIL_HEIGHT - 10), RShape::Kind::Rectangle, Qt::black);
    lblRepTitle = detail.add<RLabel>(QRectF(16, 12, width - 32, 32), QString(), userPrintFont(18, true));

    // The overview: caption, value and, where the figure has one, its unit,
    // line by line as the reports view shows them, so that a reader finds
    // each figure where the screen had it.
    detail.add<RLabel>(QRectF(SIDE, 60, 300, 24), QStringLiteral("OVERVIEW"), userPrintFont(15, true));
    const double rowsTop = 94.0;
    auto row = [&](int i, const char* caption, RLabel** value, RLabel** unit) {
        const double y = rowsTop + i * ROW_STEP;
        detail.add<RLabel>(QRectF(SIDE, y, 180, USER_ROW_HEIGHT), QString::fromLatin1(caption),
                           userPrintFont());
        *value = detail.add<RLabel>(QRectF(SIDE + 190, y, 150, USER_ROW_HEIGHT), QString(),
                                    userPrintFont(13, true));
        (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (unit)
            *unit =
                detail.add<RLabel>(QRectF(SIDE + 348, y, 80, USER_ROW_HEIGHT), QString(), userPrintFont());
    };
    row(0, "Total logs", &lblCount, nullptr);
    row(1, "Total duration", &lblDur, nullptr);
    row(2, "Distance", &lblDist, &lblToUnit);
    row(3, "Foot Vrex", &lblFoot, &lblFootUnit);
    row(4, "Bike Vrex", &lblBike, &lblBikeUnit);
    row(5, "GPS Vrex", &lblGPS, &lblGPSUnit);
    row(6, "Energy consumption", &lblEnergy, &lblEnergyUnit);
    // The energy text is the bare figure; its unit is fixed.
    lblEnergyUnit->setText(QStringLiteral("kcal"));

    // The charts with the titles they carry in the reports view.
    auto chart = [&](ReportChartFrame& frame, const QRectF& area) {
        // The title is copied as text now, so a later change of the frame's title does not reach
        // the print.
        detail.add<RLabel>(QRectF(area.left(), area.top(), area.width(), 22), frame.title()->text(),
                           userPrintFont(13, true));
        // The frame's own chart is handed over, not a copy, so the points that SetData puts into
        // its series are the ones printed.
        detail.add<RChart>(QRectF(area.left(), area.top() + 24, area.width(), area.height() - 24),
                           frame.Chart1);
    };
    // The pie stands beside the overview from 56 to 332; the two bar charts share the lower part
    // from 344 to 634, inside the frame that ends at 644.
    chart(*m_acts, QRectF(half + 10, 56, half - 34, 276));
    chart(*m_te, QRectF(SIDE, 344, half - 44, 290));
    chart(*m_zones, QRectF(half + 10, 344, half - 34, 290));

    TChartAxis& teBottom = m_te->Chart1->bottomAxis();
    // One hook serves both axes of this chart, and the method it calls tells them apart by
    // address. The hooks hold this object's address, one reason why the class must stay
    // uncopyable.
    auto teLabels = [this](TChartAxis& a, double v, QString& t) { QRDBChart1GetAxisLabel(a, v, t); };
    m_te->Chart1->leftAxis().setLabelTextHook(teLabels);
    teBottom.setLabelTextHook(teLabels);
    teBottom.setNextLabelHook(
        [this](TChartAxis& a, int i, double& v, bool& s) { QRDBChart1GetNextAxisLabel(a, i, v, s); });
    m_zones->rightAxis->setLabelTextHook(
        [this](TChartAxis& a, double v, QString& t) { QRDBChart2GetAxisLabel(a, v, t); });
    m_zones->rightAxis->setNextLabelHook(
        [this](TChartAxis& a, int i, double& v, bool& s) { QRDBChart2GetNextAxisLabel(a, i, v, s); });
}

// Defined here because the header just declares the frame types, and unique_ptr needs the complete
// types to delete them.
TfrmPintUserReport::~TfrmPintUserReport() = default;

void TfrmPintUserReport::SetData(const std::string& title, const PrintSeries& teSeries,
                                 const PrintSeries& zonesSeries, const PrintSeries& activitiesSeries,
                                 const std::map<int, std::string>& texts) {
    lblRepTitle->setText(QString::fromStdString(title));
    m_report.setJobTitle(QString::fromStdString(title));
    copySeries(*serTE(), teSeries);
    copySeries(*serZones(), zonesSeries);
    copySeries(*serActs(), activitiesSeries);
    // Must follow the copies, as the largest values are read from the series just filled. Time
    // runs along x in the training-effect chart and along y in the zones chart.
    fitTimeAxis(m_te->Chart1->bottomAxis(), largestX(*serTE()));
    fitTimeAxis(*m_zones->rightAxis, largestY(*serZones()));

    // A missing key yields an empty string, which also clears what an earlier call left in the
    // label.
    auto text = [&](int key) {
        const auto found = texts.find(key);
        return found == texts.end() ? QString() : QString::fromStdString(found->second);
    };
    lblCount->setText(text(0));
    lblDur->setText(text(1));
    lblEnergy->setText(text(2));
    lblDist->setText(text(3));
    lblBike->setText(text(4));
    lblFoot->setText(text(5));
    lblGPS->setText(text(6));
    // One text serves the four distance units; the energy unit is left alone, as the constructor
    // has set it for good.
    for (RLabel* unit : {lblToUnit, lblBikeUnit, lblFootUnit, lblGPSUnit})
        unit->setText(text(7));
}

void TfrmPintUserReport::QRDBChart1GetAxisLabel(TChartAxis& axis, double value, QString& text) {
    if (&axis == &m_te->Chart1->bottomAxis()) {
        text = userHhmm(value);
        return;
    }
    if (&axis == &m_te->Chart1->leftAxis()) {
        // A mark at 3.0 or 3.4 becomes class 3 and takes the text two after TEXT_MINOR, so the
        // five text ids must stay consecutive. Marks outside 1 to 5 keep the text they came with.
        const int teClass = static_cast<int>(std::trunc(value));
        if (teClass >= 1 && teClass <= 5)
            text = tableText(TEXT_MINOR + teClass - 1);
    }
}

void TfrmPintUserReport::QRDBChart1GetNextAxisLabel(TChartAxis& axis, int index, double& value, bool& stop) {
    if (&axis != &m_te->Chart1->bottomAxis())
        return;
    // Worked out anew for each label, so the step fits the data and the axis as they are at that
    // moment.
    const double step = timeAxisStep(axis, 9, largestX(*serTE()));
    // Written as a negation so that a step that is not a number is turned away too; value and stop
    // then stay as the axis passed them.
    if (!(step > 0))
        return; // the axis' own labels
    stop = false;
    // The first label is put at zero whatever the axis proposed, and later ones add a step to the
    // value before: a step of 600 seconds gives 0, 600, 1200.
    value = index == 0 ? 0.0 : value + step;
}

void TfrmPintUserReport::QRDBChart2GetAxisLabel(TChartAxis& axis, double value, QString& text) {
    if (&axis == m_zones->rightAxis)
        text = userHhmm(value);
}

void TfrmPintUserReport::QRDBChart2GetNextAxisLabel(TChartAxis& axis, int index, double& value, bool& stop) {
    if (&axis != m_zones->rightAxis)
        return;
    // The same scheme as for the training-effect chart, but measured on y, where this chart has
    // its time.
    const double step = timeAxisStep(axis, 11, largestY(*serZones()));
    if (!(step > 0))
        return;
    stop = false;
    value = index == 0 ? 0.0 : value + step;
}

// This and the accessors below return pointers into the frames owned here, so the pointers must
// not outlive this object.
Platform::TChart* TfrmPintUserReport::ChartTE() const {
    return m_te->Chart1;
}
Platform::TChart* TfrmPintUserReport::ChartZones() const {
    return m_zones->Chart1;
}
Platform::TChart* TfrmPintUserReport::ChartActs() const {
    return m_acts->Chart1;
}
Platform::TBarSeries* TfrmPintUserReport::serTE() const {
    return m_te->serTE;
}
Platform::TBarSeries* TfrmPintUserReport::serZones() const {
    return m_zones->serZones;
}
Platform::TPieSeries* TfrmPintUserReport::serActs() const {
    return m_acts->serActivities;
}
Platform::TChartAxis* TfrmPintUserReport::zonesAxis() const {
    return m_zones->rightAxis;
}

} // namespace Norvak::Training
