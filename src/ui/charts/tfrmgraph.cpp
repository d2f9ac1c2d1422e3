#include "ui/charts/tfrmgraph.h"

#include "platform/chart/chart.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"
#include "storage/traininglog.h"
#include "toolkit/mathutil.h"
#include "toolkit/units.h"
#include "ui/charts/gasecondaryviewpoint.h"
#include "ui/charts/hrbackground.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace Norvak::Training {

using Platform::clNone;
using Platform::TAnnotationTool;
using Platform::TChart;
using Platform::TChartAxis;
using Platform::TColorBandTool;
using Platform::TColorLineTool;
using Platform::TLineSeries;

namespace {

using HrBackground::HR_BOTTOM;
using HrBackground::HR_TOP;
using HrBackground::rgb;
// Pixels the speed part keeps free below its lowest and above its highest
// speed, so the step curve never runs along the heart-rate part's top.
constexpr double SPEED_OFFSET_BELOW = 20.0;
constexpr double SPEED_OFFSET_ABOVE = 21.0;
// The longest step the labels take; far beyond any log.
constexpr double MAX_LABEL_STEP = 1e9;

// A strip shaded from grey down to the window's colour.
class ShadeStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0.0, QColor(200, 200, 200));
        shade.setColorAt(1.0, QColor(243, 243, 243));
        painter.fillRect(rect(), shade);
    }
};

// A small filled circle before a check box, in the colour of what it switches.
class Circle : public QWidget {
public:
    Circle(QWidget* parent, const QColor& colour) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::gray, 1));
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_colour;
};

void styleAxis(TChartAxis& axis) {
    QCPAxis* plotAxis = axis.plotAxis();
    plotAxis->setBasePen(Qt::NoPen);
    plotAxis->grid()->setPen(QPen(QColor(192, 192, 192), 0));
    QFont font = plotAxis->tickLabelFont();
    font.setBold(true);
    plotAxis->setTickLabelFont(font);
    plotAxis->setTickLabelColor(Qt::gray);
}

TAnnotationTool* annotation(TChart& chart, std::uint32_t colour, const QString& text = {}) {
    auto* tool = chart.addTool<TAnnotationTool>(nullptr);
    tool->setColour(colour);
    tool->setFont(Platform::designFont(QStringLiteral("Arial"), 12, true));
    tool->setFrameColour(clNone);
    tool->setFill(clNone, 100);
    tool->setText(text);
    tool->setPosition(QPoint(0, 0));
    return tool;
}

QLabel* bandLabel(QWidget* chart, const char* name, std::uint32_t colour) {
    auto* label = new QLabel(chart);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(Platform::designFont(QStringLiteral("Arial"), 16, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Platform::fromWinColour(colour));
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->resize(80, 20);
    return label;
}

// A label's top moved by whole pixels while `overlaps` holds.
template <class Pred> int moveWhile(int top, int step, Pred overlaps) {
    for (int guard = 0; overlaps(top) && guard < 100000; ++guard)
        top += step;
    return top;
}

} // namespace

int logLabelStep(int chartWidth, int pixelsPerLabel, double maxSeconds) {
    const long long w = std::max(chartWidth, 0) / std::max(pixelsPerLabel, 1);
    const double minutes = std::isfinite(maxSeconds) ? std::clamp(maxSeconds * (1.0 / 60.0), 0.0, 1e12) : 0.0;
    const auto m = static_cast<long long>(minutes);
    static constexpr int steps[][2] = {{60, 1},    {300, 5},   {600, 10}, {900, 15},
                                       {1200, 20}, {1800, 30}, {3600, 60}};
    for (const auto& [step, divisor] : steps)
        if (w >= m / divisor)
            return step;
    // Too narrow even for hourly labels: as many hours apart as it takes to fit.
    const double hours = std::ceil(static_cast<double>(m) / (60.0 * static_cast<double>(std::max(w, 1LL))));
    return static_cast<int>(std::min(3600.0 * hours, MAX_LABEL_STEP));
}

QString logTimeLabel(double seconds) {
    // A time of day, so a label at 25 hours reads 1:00.
    const double day = SwToolkit::SecToTime(seconds);
    const double ofDay = day - std::floor(day);
    auto minutes = static_cast<long long>(std::floor(ofDay * 1440.0 + 1e-6));
    minutes = std::clamp(minutes, 0LL, 1439LL);
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

TfrmGraph::TfrmGraph(QWidget* owner, std::shared_ptr<TrainingLog> log) : QDialog(owner) {
    buildForm();
    // Each adapter observes its model from here until the window goes.
    for (auto* model : {&m_zonesShown, &m_limitsShown, &m_peakHrShown, &m_avgHrShown, &m_avgSpeedShown,
                        &m_speedShown, &m_speedAvailable, &m_limitsAvailable})
        m_boolAdapters.push_back(std::make_unique<BoolAdapter>(model));
    if (!log)
        return;
    m_log = std::move(log);
    TrainingLog& l = *m_log;
    for (auto* model : {l.hrZone1(), l.hrZone2(), l.hrZone3(), l.hrZoneAbove(), l.hrLimitBelow(),
                        l.hrLimitAbove(), l.maxHr(), l.avgHr()})
        m_intAdapters.push_back(std::make_unique<IntAdapter>(model));
    m_durationAdapter = std::make_unique<DoubleAdapter>(l.duration());
    for (auto* model : {l.hrLimitAboveTime(), l.hrLimitInTime(), l.hrLimitBelowTime(), l.logHrZoneAboveTime(),
                        l.logHrZone3Time(), l.logHrZone2Time(), l.logHrZone1Time(), l.logHrZoneBelowTime()})
        m_timeAdapters.push_back(std::make_unique<IntAdapter>(model));
    m_avgSpeedAdapter = std::make_unique<DoubleAdapter>(l.avgSpeed());
    m_intDurationDecorator.m_withTenths = false;
    m_doubleDurationDecorator.m_withTenths = false;
    bindModels();
    FillSeries();
    if (m_speedAvailable.get() != (l.distance()->get() != 0.0))
        m_speedAvailable.set(l.distance()->get() != 0.0);
    if (m_limitsAvailable.get() != (l.hrLimitAbove()->get() != 0))
        m_limitsAvailable.set(l.hrLimitAbove()->get() != 0);
    lblPageTitle->setText(titleText());
    m_labelStep = logLabelStep(Chart->width(), PIXELS_PER_LABEL, Chart->bottomAxis().maximum());
}

TfrmGraph::~TfrmGraph() {
    // The adapters leave their models in the reverse order of their creation.
    m_avgSpeedAdapter.reset();
    while (!m_timeAdapters.empty())
        m_timeAdapters.pop_back();
    m_durationAdapter.reset();
    while (!m_intAdapters.empty())
        m_intAdapters.pop_back();
    while (!m_boolAdapters.empty())
        m_boolAdapters.pop_back();
}

void TfrmGraph::buildForm() {
    setWindowTitle(QStringLiteral("Graph window"));
    setFont(Platform::designFont(QStringLiteral("MS Sans Serif"), 11, false));
    setMinimumSize(700, 500);
    resize(896, 582);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* pnlTitle = new Platform::FilledPanel(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setFillColour(QColor(240, 240, 240));
    pnlTitle->setFixedHeight(32);
    lblPageTitle = new QLabel(pnlTitle);
    lblPageTitle->setObjectName(QStringLiteral("lblPageTitle"));
    lblPageTitle->setFont(Platform::designFont(QStringLiteral("Trebuchet MS"), 16, true));
    auto* titleRow = new QHBoxLayout(pnlTitle);
    titleRow->setContentsMargins(12, 0, 12, 0);
    titleRow->addWidget(lblPageTitle);
    column->addWidget(pnlTitle);

    auto* pnlShadeTop = new ShadeStrip(this);
    pnlShadeTop->setObjectName(QStringLiteral("pnlShadeTop"));
    pnlShadeTop->setFixedHeight(15);
    column->addWidget(pnlShadeTop);

    auto* pnlBack = new QWidget(this);
    pnlBack->setObjectName(QStringLiteral("pnlBack"));
    column->addWidget(pnlBack, 1);
    auto* back = new QVBoxLayout(pnlBack);
    back->setContentsMargins(0, 0, 0, 0);
    auto* pnlData = new QWidget(pnlBack);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    back->addWidget(pnlData);
    auto* data = new QVBoxLayout(pnlData);
    data->setContentsMargins(0, 0, 0, 0);
    data->setSpacing(0);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    data->addLayout(middle, 1);

    auto* LMDSimplePanel1 = new QWidget(pnlData);
    LMDSimplePanel1->setObjectName(QStringLiteral("LMDSimplePanel1"));
    LMDSimplePanel1->setFixedWidth(232);
    middle->addWidget(LMDSimplePanel1);
    auto* LMDPanelFill1 = new Platform::FilledPanel(LMDSimplePanel1);
    LMDPanelFill1->setObjectName(QStringLiteral("LMDPanelFill1"));
    LMDPanelFill1->setFillColour(Qt::white);
    auto* fill1 = new QVBoxLayout(LMDSimplePanel1);
    fill1->setContentsMargins(0, 0, 0, 0);
    fill1->addWidget(LMDPanelFill1);

    const QFont controlFont = Platform::designFont(QStringLiteral("Trebuchet MS"), 13, true);
    auto place = [&](QWidget* w, const char* name, const QRect& at) {
        w->setObjectName(QString::fromLatin1(name));
        w->setFont(controlFont);
        w->setGeometry(at);
    };
    lblHRLevelOnOffTitle = new QLabel(QStringLiteral("Show:"), LMDPanelFill1);
    place(lblHRLevelOnOffTitle, "lblHRLevelOnOffTitle", QRect(16, 16, 200, 20));
    chbSpeed = new QCheckBox(QStringLiteral("Speed and Distance"), LMDPanelFill1);
    place(chbSpeed, "chbSpeed", QRect(44, 44, 180, 22));
    chbAvgSpeed = new QCheckBox(QStringLiteral("Average speed"), LMDPanelFill1);
    place(chbAvgSpeed, "chbAvgSpeed", QRect(44, 70, 180, 22));
    chbPeakHRLevel = new QCheckBox(QStringLiteral("Peak Heart Rate"), LMDPanelFill1);
    place(chbPeakHRLevel, "chbPeakHRLevel", QRect(44, 96, 180, 22));
    chbAvgHRLevel = new QCheckBox(QStringLiteral("Average Heart Rate"), LMDPanelFill1);
    place(chbAvgHRLevel, "chbAvgHRLevel", QRect(44, 122, 180, 22));
    const struct {
        const char* first;
        const char* second;
        QColor colour;
        int top;
    } circles[] = {{"Shape1", "Shape2", QColor(225, 240, 255), 77},
                   {"Shape3", "Shape4", QColor(255, 0, 0), 103},
                   {"Shape5", "Shape6", QColor(0, 128, 64), 129}};
    for (const auto& c : circles) {
        auto* a = new Circle(LMDPanelFill1, c.colour);
        a->setObjectName(QString::fromLatin1(c.first));
        a->setGeometry(16, c.top, 9, 9);
        auto* b = new Circle(LMDPanelFill1, c.colour);
        b->setObjectName(QString::fromLatin1(c.second));
        b->setGeometry(28, c.top, 9, 9);
    }
    lblBackColorsTitle = new QLabel(QStringLiteral("Select Heart Rate background:"), LMDPanelFill1);
    place(lblBackColorsTitle, "lblBackColorsTitle", QRect(16, 164, 200, 40));
    lblBackColorsTitle->setWordWrap(true);
    rdbLimits = new QRadioButton(QStringLiteral("Limits"), LMDPanelFill1);
    place(rdbLimits, "rdbLimits", QRect(44, 208, 170, 22));
    rdbZones = new QRadioButton(QStringLiteral("Zones"), LMDPanelFill1);
    place(rdbZones, "rdbZones", QRect(44, 232, 170, 22));
    rdbOff = new QRadioButton(QStringLiteral("Off"), LMDPanelFill1);
    place(rdbOff, "rdbOff", QRect(44, 256, 170, 22));
    for (QCheckBox* box : {chbSpeed, chbAvgSpeed, chbPeakHRLevel, chbAvgHRLevel})
        box->setChecked(true);
    rdbLimits->setChecked(true);

    auto* LMDSimplePanel2 = new QWidget(pnlData);
    LMDSimplePanel2->setObjectName(QStringLiteral("LMDSimplePanel2"));
    middle->addWidget(LMDSimplePanel2, 1);
    buildChart(LMDSimplePanel2);

    auto* LMDPanelFill2 = new Platform::FilledPanel(pnlData);
    LMDPanelFill2->setObjectName(QStringLiteral("LMDPanelFill2"));
    LMDPanelFill2->setFillColour(QColor(240, 240, 240));
    LMDPanelFill2->setFixedHeight(42);
    data->addWidget(LMDPanelFill2);
    auto* bottom = new QHBoxLayout(LMDPanelFill2);
    bottom->setContentsMargins(8, 6, 12, 6);
    bottom->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Close"), LMDPanelFill2);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedWidth(100);
    bottom->addWidget(btnClose);

    // Qt tells only `toggled` when code checks a box, and the handlers must
    // follow those changes as well as the user's.
    connect(chbSpeed, &QCheckBox::toggled, this, [this] { chbSpeedClick(); });
    connect(chbAvgSpeed, &QCheckBox::toggled, this, [this] { chbAvgSpeedClick(); });
    connect(chbPeakHRLevel, &QCheckBox::toggled, this, [this] { chbPeakHRLevelClick(); });
    connect(chbAvgHRLevel, &QCheckBox::toggled, this, [this] { chbAvgHRLevelClick(); });
    for (QRadioButton* button : {rdbLimits, rdbZones, rdbOff})
        connect(button, &QRadioButton::toggled, this, [this] { HRBackClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TfrmGraph::buildChart(QWidget* area) {
    Chart = new TChart(area);
    Chart->setObjectName(QStringLiteral("Chart"));
    auto* fill = new QVBoxLayout(area);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Chart);
    Chart->plot().setBackground(QColor(243, 243, 243));
    Chart->setBackWallColour(rgb(255, 255, 255));
    Chart->setChartMargins(QMargins(90, 70, 80, 30));
    Chart->setPanning(TChart::Panning::None);
    Chart->setLegend(TChart::Legend::None);

    TChartAxis& bottom = Chart->bottomAxis();
    styleAxis(bottom);
    bottom.setMinMax(0.0, 1.0);
    bottom.onNextLabel = [this](TChartAxis&, int index, double& value, bool& stop) {
        value = index == 0 ? 0.0 : value + m_labelStep;
        stop = false;
    };
    bottom.onLabelText = [](TChartAxis&, double value, QString& text) {
        text = value == 0.0 ? QStringLiteral(" ") : logTimeLabel(value);
    };
    TChartAxis& left = Chart->leftAxis();
    styleAxis(left);
    left.setMinMax(HR_BOTTOM, HR_TOP);
    left.setPosition(SPEED_PART, 1.0);

    topAxis = Chart->addAxis(TChartAxis::Side::Top);
    topAxis->setMinMax(0.0, 1.0);
    topAxis->setGridVisible(false);
    topAxis->plotAxis()->setTicks(false);
    topAxis->plotAxis()->setTickLabels(false);
    topAxis->plotAxis()->grid()->setPen(QPen(QColor(0, 128, 255), 0));

    speedAxis = Chart->addAxis(TChartAxis::Side::Left);
    styleAxis(*speedAxis);
    speedAxis->setPosition(0.0, SPEED_PART);
    speedAxis->setAutomatic(true);

    serHR = Chart->addSeries<TLineSeries>();
    serHR->setColour(rgb(255, 0, 0));
    serSpeed = Chart->addSeries<TLineSeries>();
    serSpeed->setColour(rgb(0, 128, 255));
    for (TLineSeries* series : {serHR, serSpeed}) {
        series->setLineWidth(2);
        series->setStairs(true);
    }

    distanceAxis = Chart->addAxis(TChartAxis::Side::Bottom);
    styleAxis(*distanceAxis);
    distanceAxis->setMinMax(0.0, 1.0);
    distanceAxis->setGridVisible(false);
    distanceAxis->setLabelSeries(serSpeed);
    distanceAxis->plotAxis()->setSubTicks(false);
    serSpeed->setHorizontalAxis(distanceAxis);
    serSpeed->setVerticalAxis(speedAxis);

    const HrBackground::Bands bands = HrBackground::addBands(*Chart, left);
    bandZBelow = bands.zBelow;
    bandZ1 = bands.z1;
    bandZ2 = bands.z2;
    bandZ3 = bands.z3;
    bandZAbove = bands.zAbove;
    bandLAbove = bands.lAbove;
    bandLIn = bands.lIn;
    bandLBelow = bands.lBelow;

    LinePeakHR = HrBackground::addLevelLine(*Chart, left, rgb(255, 0, 0));
    LineAvgHR = HrBackground::addLevelLine(*Chart, left, rgb(0, 128, 0));
    LineAvgSpeed = HrBackground::addLevelLine(*Chart, *speedAxis, rgb(168, 211, 255));

    clblPeak = annotation(*Chart, rgb(255, 0, 0));
    clblAvg = annotation(*Chart, rgb(0, 128, 0));
    for (TAnnotationTool* boxed : {clblPeak, clblAvg}) {
        boxed->setFrameColour(rgb(128, 128, 128));
        boxed->setFill(rgb(255, 255, 255), 50);
    }
    clblAvgSpeed = annotation(*Chart, rgb(0, 128, 255));
    clblDuration = annotation(*Chart, rgb(128, 128, 128));
    clblAvgSpeedTitle = annotation(*Chart, rgb(0, 128, 255), QStringLiteral("Average speed"));
    clblPeakTitle = annotation(*Chart, rgb(255, 0, 0), QStringLiteral("Peak Heart Rate"));
    clblPeakTitle->setPosition(QPoint(0, 20));
    clblAvgTitle = annotation(*Chart, rgb(0, 128, 0), QStringLiteral("Average Heart Rate"));
    clblAvgTitle->setPosition(QPoint(0, 40));

    lblLimitAbove = bandLabel(Chart, "lblLimitAbove", rgb(204, 0, 0));
    lblLimitIn = bandLabel(Chart, "lblLimitIn", rgb(78, 196, 52));
    lblLimitBelow = bandLabel(Chart, "lblLimitBelow", rgb(0, 87, 190));
    lblZAbove = bandLabel(Chart, "lblZAbove", rgb(204, 0, 0));
    lblZ3 = bandLabel(Chart, "lblZ3", rgb(9, 99, 9));
    lblZ2 = bandLabel(Chart, "lblZ2", rgb(78, 196, 52));
    lblZ1 = bandLabel(Chart, "lblZ1", rgb(154, 220, 114));
    lblZBelow = bandLabel(Chart, "lblZBelow", rgb(0, 87, 190));

    Chart->onResize = [this](TChart&) { ChartResize(); };
}

void TfrmGraph::bindModels() {
    BoolAdapter& zonesShown = *m_boolAdapters[0];
    BoolAdapter& limitsShown = *m_boolAdapters[1];
    BoolAdapter& peakHrShown = *m_boolAdapters[2];
    BoolAdapter& avgHrShown = *m_boolAdapters[3];
    BoolAdapter& avgSpeedShown = *m_boolAdapters[4];
    BoolAdapter& speedShown = *m_boolAdapters[5];
    BoolAdapter& speedAvailable = *m_boolAdapters[6];
    BoolAdapter& limitsAvailable = *m_boolAdapters[7];
    IntAdapter& maxHr = *m_intAdapters[6];
    IntAdapter& avgHr = *m_intAdapters[7];

    const IntAdapter::Formatter intDuration = [this](QObject* o, int& v, QString& t) {
        m_intDurationDecorator.decorate(o, v, t);
    };
    HrBackground::bindBands({bandZBelow, bandZ1, bandZ2, bandZ3, bandZAbove, bandLAbove, bandLIn, bandLBelow},
                            zonesShown, limitsShown,
                            {*m_intAdapters[0], *m_intAdapters[1], *m_intAdapters[2], *m_intAdapters[3],
                             *m_intAdapters[4], *m_intAdapters[5]},
                            [this](QObject*, int& v, QString&) { ZoneToBpm(v); });

    for (QObject* o : std::initializer_list<QObject*>{lblLimitBelow, lblLimitIn, lblLimitAbove})
        limitsShown.add(o, "visible");
    m_timeAdapters[0]->add(lblLimitAbove, "text", intDuration);
    m_timeAdapters[1]->add(lblLimitIn, "text", intDuration);
    m_timeAdapters[2]->add(lblLimitBelow, "text", intDuration);

    for (QObject* o : std::initializer_list<QObject*>{lblZAbove, lblZ3, lblZ2, lblZ1, lblZBelow})
        zonesShown.add(o, "visible");
    m_timeAdapters[3]->add(lblZAbove, "text", intDuration);
    m_timeAdapters[4]->add(lblZ3, "text", intDuration);
    m_timeAdapters[5]->add(lblZ2, "text", intDuration);
    m_timeAdapters[6]->add(lblZ1, "text", intDuration);
    m_timeAdapters[7]->add(lblZBelow, "text", intDuration);

    maxHr.add(LinePeakHR, "Value");
    maxHr.add(clblPeak, "Text");
    avgHr.add(LineAvgHR, "Value");
    avgHr.add(clblAvg, "Text");

    for (QObject* axis : std::initializer_list<QObject*>{&Chart->bottomAxis(), topAxis, distanceAxis})
        m_durationAdapter->add(axis, "Maximum");
    m_durationAdapter->add(clblDuration, "Text", [this](QObject* o, double& v, QString& t) {
        m_doubleDurationDecorator.decorate(o, v, t);
    });

    for (QObject* o :
         std::initializer_list<QObject*>{serSpeed, clblAvgSpeed, clblAvgSpeedTitle, LineAvgSpeed})
        speedShown.add(o, "Active");
    speedShown.add(chbSpeed, "checked", [this](QObject*, bool& v, QString&) { SpeedShownChanged(v); });
    speedShown.add(chbAvgSpeed, "checked");
    speedShown.add(chbAvgSpeed, "enabled");

    speedAvailable.add(chbSpeed, "enabled",
                       [this](QObject*, bool& v, QString&) { SpeedAvailableChanged(v); });
    speedAvailable.add(chbAvgSpeed, "enabled");

    const DoubleAdapter::Formatter avgSpeed = [this](QObject* o, double& v, QString& t) {
        AvgSpeedValue(o, v, t);
    };
    m_avgSpeedAdapter->add(clblAvgSpeed, "Text", avgSpeed);
    m_avgSpeedAdapter->add(LineAvgSpeed, "Value", avgSpeed);

    for (QObject* o : std::initializer_list<QObject*>{clblAvgSpeed, clblAvgSpeedTitle, LineAvgSpeed})
        avgSpeedShown.add(o, "Active");
    for (QObject* o : std::initializer_list<QObject*>{clblAvg, clblAvgTitle, LineAvgHR})
        avgHrShown.add(o, "Active");
    for (QObject* o : std::initializer_list<QObject*>{clblPeak, clblPeakTitle, LinePeakHR})
        peakHrShown.add(o, "Active");

    limitsAvailable.add(rdbZones, "enabled",
                        [this](QObject*, bool& v, QString&) { LimitsAvailableChanged(v); });
    limitsAvailable.add(rdbLimits, "enabled");
}

int TfrmGraph::zoneBpm(int percent) const {
    // The integer product first, then the hundredth, cut toward zero.
    const long long product = static_cast<long long>(m_log ? m_log->logFbMaxHr()->get() : 0) * percent;
    return static_cast<int>(std::trunc(static_cast<double>(product) * 0.01));
}

void TfrmGraph::ZoneToBpm(int& value) const {
    value = zoneBpm(value);
}

void TfrmGraph::SpeedShownChanged(bool value) {
    Chart->leftAxis().setPosition(value ? SPEED_PART : 0.0, 1.0);
    // The heart rates take the whole height then; speed labels would stand among
    // theirs, and the distances under the time axis belong to the speed curve.
    speedAxis->setVisible(value);
    distanceAxis->setVisible(value);
    Chart->layoutNow();
    PlaceBandLabels();
}

void TfrmGraph::SpeedAvailableChanged(bool value) {
    if (!value && m_speedShown.get())
        m_speedShown.set(false);
}

void TfrmGraph::AvgSpeedValue(QObject* component, double& value, QString& text) const {
    if (component == clblAvgSpeed)
        text = AvgSpeedText(value);
    value = SpeedInUnit(value);
}

void TfrmGraph::LimitsAvailableChanged(bool value) {
    // Checking "Off" runs the background handler, so both band sets go.
    if (!value)
        rdbOff->setChecked(true);
}

void TfrmGraph::chbSpeedClick() {
    if (m_speedShown.get() != chbSpeed->isChecked())
        m_speedShown.set(chbSpeed->isChecked());
}

void TfrmGraph::chbAvgSpeedClick() {
    if (m_avgSpeedShown.get() != chbAvgSpeed->isChecked())
        m_avgSpeedShown.set(chbAvgSpeed->isChecked());
}

void TfrmGraph::chbPeakHRLevelClick() {
    if (m_peakHrShown.get() != chbPeakHRLevel->isChecked())
        m_peakHrShown.set(chbPeakHRLevel->isChecked());
}

void TfrmGraph::chbAvgHRLevelClick() {
    if (m_avgHrShown.get() != chbAvgHRLevel->isChecked())
        m_avgHrShown.set(chbAvgHRLevel->isChecked());
}

void TfrmGraph::HRBackClick() {
    if (m_zonesShown.get() != rdbZones->isChecked())
        m_zonesShown.set(rdbZones->isChecked());
    if (m_limitsShown.get() != rdbLimits->isChecked())
        m_limitsShown.set(rdbLimits->isChecked());
}

double TfrmGraph::DistanceInUnit(double metres) {
    return std::round(Units::ConvertDistance(metres) * 100.0) / 100.0;
}

double TfrmGraph::SpeedInUnit(double metresPerSecond) {
    return std::round(GASecondaryViewPoint::convertSpeed(metresPerSecond) * 100.0) / 100.0;
}

QString TfrmGraph::DistanceMarkText(double distance) {
    return QString::fromStdString(SwToolkit::FloatToStrSep('.', distance)) + QLatin1Char('\n') +
           QString::fromLatin1(Units::DistanceUnitLabel());
}

QString TfrmGraph::AvgSpeedText(double metresPerSecond) {
    return QString::fromStdString(Units::FormatSpeed(metresPerSecond, 2)) + QLatin1Char(' ') +
           QString::fromLatin1(Units::SpeedUnitLabel());
}

void TfrmGraph::FillSeries() {
    serHR->clear();
    serSpeed->clear();
    if (!m_log)
        return;
    // The heart-rate curve keeps its points in x order, the lap ends merged in.
    std::vector<Platform::TChartPoint> hr;
    const std::vector<unsigned char> samples = m_log->hrSamples()->get();
    hr.reserve(samples.size() + 1);
    for (std::size_t i = 0; i < samples.size(); ++i)
        hr.push_back({static_cast<double>(i),
                      static_cast<double>(samples[i]),
                      {},
                      samples[i] == 255 ? clNone : Platform::clDefault});

    QLocale general;
    general.setNumberOptions(QLocale::OmitGroupSeparator);
    auto distanceLabel = [&](double metres) { return general.toString(DistanceInUnit(metres), 'g', 15); };

    const std::vector<TrainingLapData> laps = m_log->laps()->get();
    double running = 0.0;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const TrainingLapData& lap = laps[i];
        const bool last = i + 1 == laps.size();
        const double lapStart = lap.splitTime - lap.lapTime;
        const std::uint32_t hrColour = lap.avgHr == 255 ? clNone : Platform::clDefault;
        hr.push_back({lapStart, static_cast<double>(lap.avgHr), {}, hrColour});
        if (last)
            hr.push_back({lap.splitTime, static_cast<double>(lap.avgHr), {}, hrColour});
        const double speed = SpeedInUnit(lap.avgSpeed);
        const std::uint32_t colour = speed > 0.0 ? Platform::clDefault : clNone;
        QString label;
        if (colour != clNone)
            label = serSpeed->count() == 0 ? QString::fromLatin1(Units::DistanceUnitLabel())
                                           : distanceLabel(running);
        serSpeed->addXY(lapStart, speed, label, colour);
        running += lap.distance;
        if (last)
            serSpeed->addXY(lap.splitTime, speed, colour == clNone ? QString() : distanceLabel(running),
                            colour);
    }
    std::stable_sort(hr.begin(), hr.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    for (const auto& p : hr)
        serHR->addXY(p.x, p.y, p.label, p.colour);

    const double distance = m_log->distance()->get();
    if (distance != 0.0 && distance > running)
        serSpeed->addXY(m_log->duration()->get(), SpeedInUnit(m_log->avgSpeed()->get()),
                        DistanceMarkText(DistanceInUnit(distance)));
    fitSpeedAxis();
}

double TfrmGraph::HrPixel(double hr) const {
    return Chart->leftAxis().valueToPixel(hr);
}

void TfrmGraph::PlaceBandLabels() {
    if (!m_log)
        return;
    Chart->layoutNow();
    const int x = Chart->plot().axisRect()->right() + 5;
    for (QLabel* label :
         {lblLimitAbove, lblLimitIn, lblLimitBelow, lblZAbove, lblZ3, lblZ2, lblZ1, lblZBelow}) {
        label->adjustSize();
        label->move(x, label->y());
        label->raise();
    }
    const int h = lblZ2->font().pixelSize();
    const double min = Chart->leftAxis().minimum();
    auto top = [](double pixel) { return static_cast<int>(std::trunc(pixel)); };
    auto setTop = [](QLabel* label, int y) { label->move(label->x(), y); };

    const double lo = m_log->hrLimitBelow()->get();
    const double hi = m_log->hrLimitAbove()->get();
    const int inTop = top(HrMidPixel(lo, hi));
    setTop(lblLimitIn, inTop);
    setTop(lblLimitBelow, moveWhile(top(HrMidPixel(lo, min)), 1, [&](int t) { return t < inTop + h; }));
    setTop(lblLimitAbove, moveWhile(top(HrPixel(hi) - h), -1, [&](int t) { return inTop < t + h; }));

    const int avgTop = top(HrPixel(m_log->avgHr()->get()) - 5);
    int peakTop = top(HrPixel(m_log->maxHr()->get()) - 5);
    if (clblAvg->isActive())
        peakTop = moveWhile(peakTop, -1, [&](int t) { return avgTop < t + 5; });
    clblAvg->setPosition(QPoint(0, avgTop));
    clblPeak->setPosition(QPoint(0, peakTop));
    clblAvgSpeed->setPosition(QPoint(0, top(speedAxis->valueToPixel(LineAvgSpeed->value()) - 10)));

    const double z1 = zoneBpm(m_log->hrZone1()->get());
    const double z2 = zoneBpm(m_log->hrZone2()->get());
    const double z3 = zoneBpm(m_log->hrZone3()->get());
    const double zA = zoneBpm(m_log->hrZoneAbove()->get());
    const int z2Top = top(HrMidPixel(z2, z3));
    setTop(lblZ2, z2Top);
    const int z1Top = moveWhile(top(HrMidPixel(z1, z2)), 1, [&](int t) { return t < z2Top + h; });
    setTop(lblZ1, z1Top);
    setTop(lblZBelow, moveWhile(top(HrMidPixel(z1, min)), 1, [&](int t) { return t < z1Top + h; }));
    const int z3Top = moveWhile(top(HrMidPixel(z3, zA)), -1, [&](int t) { return z2Top < t + h; });
    setTop(lblZ3, z3Top);
    setTop(lblZAbove, moveWhile(top(HrPixel(zA) - h / 2), -1, [&](int t) { return z3Top < t + h; }));

    // The duration stands in the chart's bottom right corner.
    const QSize box = clblDuration->boxSize();
    clblDuration->setPosition(QPoint(Chart->width() - box.width() - 2, Chart->height() - box.height() - 2));
}

void TfrmGraph::fitSpeedAxis() {
    bool any = false;
    double low = 0.0;
    double high = 0.0;
    for (int i = 0; i < serSpeed->count(); ++i) {
        const Platform::TChartPoint& p = serSpeed->point(i);
        if (p.isNull())
            continue;
        low = any ? std::min(low, p.y) : p.y;
        high = any ? std::max(high, p.y) : p.y;
        any = true;
    }
    if (!any) {
        speedAxis->setAutomatic(true);
        return;
    }
    if (!(high > low)) {
        low -= 1.0;
        high += 1.0;
    }
    Chart->layoutNow();
    const double pixels = Chart->plot().axisRect()->height() * SPEED_PART;
    const double perPixel = (high - low) / std::max(pixels - SPEED_OFFSET_BELOW - SPEED_OFFSET_ABOVE, 1.0);
    speedAxis->setMinMax(low - SPEED_OFFSET_BELOW * perPixel, high + SPEED_OFFSET_ABOVE * perPixel);
}

void TfrmGraph::ChartResize() {
    m_labelStep = logLabelStep(Chart->width(), PIXELS_PER_LABEL, Chart->bottomAxis().maximum());
    Chart->invalidate();
    fitSpeedAxis();
    PlaceBandLabels();
}

void TfrmGraph::FormShow() {
    Chart->layoutNow();
    ChartResize();
}

void TfrmGraph::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

QString TfrmGraph::titleText() const {
    const SwToolkit::TDateTime start = SwToolkit::TimeTypeToDateTime(m_log->startTime()->get());
    const SwToolkit::time_type t = SwToolkit::DateTimeToTimeType(start);
    const QLocale locale;
    const QDate date(t.year, t.month, t.day);
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The program never knows the time zone.
    timeFormat.remove(QLatin1Char('t'));
    const QString time =
        locale.toString(QTime(t.hour, t.minute, t.second, t.millisecond), timeFormat.trimmed());
    if (start < 1.0)
        return time;
    if (start == std::floor(start))
        return locale.toString(date, QLocale::ShortFormat);
    return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

} // namespace Norvak::Training
