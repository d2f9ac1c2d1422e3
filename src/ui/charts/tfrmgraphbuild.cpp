/*
 * Builds the graph window's widgets and its chart, once, when the window is constructed. A title
 * bar stands on top, the switches on the left, the chart beside them and the close button below;
 * signals are connected last, when the controls they use exist. Values, texts and label places set
 * here are starting points that the property adapters and the resize handler replace. The checked
 * boxes must agree with the starting values of the window's switch models, since no handler runs
 * while they are set.
 */
#include "platform/chart/chart.h"
#include "platform/chart/chartcolours.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"
#include "ui/charts/hrbackground.h"
#include "ui/charts/tfrmgraph.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The graph window's controls and chart.

namespace Norvak::Training {

using Platform::clNone;
using Platform::TAnnotationTool;
using Platform::TChart;
using Platform::TChartAxis;
using Platform::TLineSeries;

namespace {

using HrBackground::HR_BOTTOM;
using HrBackground::HR_TOP;
using HrBackground::rgb;

// A strip shaded from grey down to the window's colour.
class ShadeStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The gradient spans the current height, so the shade reaches its end colour at the lower
        // edge whatever the strip's size.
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
        // Half a pixel is taken off each side so that the outline, one pixel wide and centred on
        // the ellipse's edge, stays inside the widget. For a 9 pixel circle the edge runs from 0.5
        // to 8.5.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_colour;
};

void styleAxis(TChartAxis& axis) {
    axis.setLinePen(Qt::NoPen);
    // A width of 0 makes a cosmetic pen in Qt: one pixel wide under any scaling.
    axis.setGridPen(QPen(QColor(192, 192, 192), 0));
    QFont font = axis.labelFont();
    font.setBold(true);
    axis.setLabelFont(font);
    axis.setLabelColour(Qt::gray);
}

// Adds a bare text to the chart, without frame or fill, at the top left corner. Callers move it or
// give it a box afterwards.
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

// Makes an ordinary label as a child of the chart, not one of the chart's own tools, so the
// chart's layout does not move it; PlaceBandLabels does. The parent owns it.
QLabel* bandLabel(QWidget* chart, const char* name, std::uint32_t colour) {
    auto* label = new QLabel(chart);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(Platform::designFont(QStringLiteral("Arial"), 16, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Platform::fromWinColour(colour));
    label->setPalette(palette);
    // Lets mouse events pass to the chart beneath, which the label would otherwise cover.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A provisional size; PlaceBandLabels fits the label to its text.
    label->resize(80, 20);
    return label;
}

} // namespace

// Sets up nested layouts from the outside in. The title and button rows have fixed heights and the
// switch panel a fixed width, so the chart takes up the whole change when the window is resized.
void TfrmGraph::buildForm() {
    setWindowTitle(QStringLiteral("Graph window"));
    setFont(Platform::designFont(QStringLiteral("MS Sans Serif"), 11, false));
    setMinimumSize(700, 500);
    resize(896, 582);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTitle(*column);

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
    buildSwitches(LMDSimplePanel1);

    auto* LMDSimplePanel2 = new QWidget(pnlData);
    LMDSimplePanel2->setObjectName(QStringLiteral("LMDSimplePanel2"));
    middle->addWidget(LMDSimplePanel2, 1);
    buildChart(LMDSimplePanel2);

    buildButtons(pnlData, *data);
    // Kept for last: the handlers write to the switch models, and ticking the boxes while they are
    // being built should not reach them.
    connectControls();
}

// Leaves the title empty; the constructor sets its text once the log is known.
void TfrmGraph::buildTitle(QVBoxLayout& column) {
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
    column.addWidget(pnlTitle);

    auto* pnlShadeTop = new ShadeStrip(this);
    pnlShadeTop->setObjectName(QStringLiteral("pnlShadeTop"));
    pnlShadeTop->setFixedHeight(15);
    column.addWidget(pnlShadeTop);
}

// Places the switches at fixed positions on a white panel, without a layout. The three radio
// buttons share this panel as their parent, which is what makes Qt uncheck the others when one is
// checked; HRBackClick depends on that.
void TfrmGraph::buildSwitches(QWidget* panel) {
    auto* LMDPanelFill1 = new Platform::FilledPanel(panel);
    LMDPanelFill1->setObjectName(QStringLiteral("LMDPanelFill1"));
    LMDPanelFill1->setFillColour(Qt::white);
    auto* fill1 = new QVBoxLayout(panel);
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
    // Each top lies 7 pixels below that of its check box, 77 against 70 for the average speed,
    // which roughly centres a 9 pixel circle beside a 22 pixel box. A box that moves needs its
    // circles moved too.
    const struct {
        const char* first;
        const char* second;
        QColor colour;
        int top;
    } circles[] = {{"Shape1", "Shape2", QColor(225, 240, 255), 77},
                   {"Shape3", "Shape4", QColor(255, 0, 0), 103},
                   {"Shape5", "Shape6", QColor(0, 128, 64), 129}};
    for (const auto& c : circles) {
        // The pair covers x from 16 to 37 and so ends before the check boxes, which begin at 44.
        // The panel owns both circles.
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
    // Matches the models, in which speed, average speed, peak and average all start as shown.
    for (QCheckBox* box : {chbSpeed, chbAvgSpeed, chbPeakHRLevel, chbAvgHRLevel})
        box->setChecked(true);
    // Matches the models too: limits start as shown, zones as hidden.
    rdbLimits->setChecked(true);
}

void TfrmGraph::buildButtons(QWidget* panel, QVBoxLayout& column) {
    auto* LMDPanelFill2 = new Platform::FilledPanel(panel);
    LMDPanelFill2->setObjectName(QStringLiteral("LMDPanelFill2"));
    LMDPanelFill2->setFillColour(QColor(240, 240, 240));
    LMDPanelFill2->setFixedHeight(42);
    column.addWidget(LMDPanelFill2);
    auto* bottom = new QHBoxLayout(LMDPanelFill2);
    bottom->setContentsMargins(8, 6, 12, 6);
    // The stretch takes the free width and keeps the button at the right edge.
    bottom->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("Close"), LMDPanelFill2);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedWidth(100);
    bottom->addWidget(btnClose);
}

void TfrmGraph::connectControls() {
    // Qt tells only `toggled` when code checks a box, and the handlers must
    // follow those changes as well as the user's.
    connect(chbSpeed, &QCheckBox::toggled, this, [this] { chbSpeedClick(); });
    connect(chbAvgSpeed, &QCheckBox::toggled, this, [this] { chbAvgSpeedClick(); });
    connect(chbPeakHRLevel, &QCheckBox::toggled, this, [this] { chbPeakHRLevelClick(); });
    connect(chbAvgHRLevel, &QCheckBox::toggled, this, [this] { chbAvgHRLevelClick(); });
    // "Off" has no model of its own, but is connected like the others; the handler reads the two
    // other buttons and finds neither checked.
    for (QRadioButton* button : {rdbLimits, rdbZones, rdbOff})
        connect(button, &QRadioButton::toggled, this, [this] { HRBackClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

// Creates the chart and its parts. The curves and the level lines use the axes by pointer, so
// buildAxes has to come first.
void TfrmGraph::buildChart(QWidget* area) {
    Chart = new TChart(area);
    Chart->setObjectName(QStringLiteral("Chart"));
    auto* fill = new QVBoxLayout(area);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Chart);
    Chart->setBackgroundColour(QColor(243, 243, 243));
    Chart->setBackWallColour(rgb(255, 255, 255));
    // The margins hold what stands outside the plot: the boxes of the peak and average on the
    // left, the three titles above, the times of the bands on the right and the duration at the
    // bottom right.
    Chart->setChartMargins(QMargins(90, 70, 80, 30));
    Chart->setPanning(TChart::Panning::None);
    Chart->setLegend(TChart::Legend::None);

    // The steps keep the order in which the chart's axes, curves and tools
    // are made: within each layer, the chart draws in that order.
    buildAxes();
    buildCurves();
    buildLevels();
    buildAnnotations();
    buildBandLabels();
    // Connected after all parts are made, because the handler reads the speed curve and its axis.
    connect(Chart, &TChart::resized, this, [this] { ChartResize(); });
}

void TfrmGraph::buildAxes() {
    TChartAxis& bottom = Chart->bottomAxis();
    styleAxis(bottom);
    bottom.setMinMax(0.0, 1.0);
    // Called for one label after another. The first call settles the step for the whole pass, so
    // the spacing cannot change halfway; with a step of 300 the values run 0, 300, 600. The hook
    // leaves the end to the axis, which is why the step must be above 0.
    bottom.setNextLabelHook([this](TChartAxis& axis, int index, double& value, bool& stop) {
        if (index == 0)
            m_drawnStep = readableLogLabelStep(axis, m_labelStep);
        value = index == 0 ? 0.0 : value + m_drawnStep;
        stop = false;
    });
    // The label at 0 is a single blank. The exact comparison works because the hook above sets the
    // first value to 0.0 itself.
    bottom.setLabelTextHook([](TChartAxis&, double value, QString& text) {
        text = value == 0.0 ? QStringLiteral(" ") : logTimeLabel(value);
    });
    TChartAxis& left = Chart->leftAxis();
    styleAxis(left);
    // A fixed range, so a heart rate's place depends on the chart's size and the axis position,
    // not on the log.
    left.setMinMax(HR_BOTTOM, HR_TOP);
    // The heart rates begin where the speed part ends, at 0.45 of the height. SpeedShownChanged
    // moves this border when the speed is hidden.
    left.setPosition(SPEED_PART, 1.0);

    topAxis = Chart->addAxis(TChartAxis::Side::Top);
    topAxis->setMinMax(0.0, 1.0);
    // Grid, ticks and labels are all off, so this axis shows no scale, though its maximum still
    // follows the duration.
    topAxis->setGridVisible(false);
    topAxis->setTicksVisible(false);
    topAxis->setLabelsVisible(false);
    topAxis->setGridPen(QPen(QColor(0, 128, 255), 0));

    speedAxis = Chart->addAxis(TChartAxis::Side::Left);
    styleAxis(*speedAxis);
    speedAxis->setPosition(0.0, SPEED_PART);
    // In force until fitSpeedAxis finds speeds and sets a range.
    speedAxis->setAutomatic(true);

    // The distances covered, under the time axis.
    distanceAxis = Chart->addAxis(TChartAxis::Side::Bottom);
    styleAxis(*distanceAxis);
    distanceAxis->setMinMax(0.0, 1.0);
    distanceAxis->setGridVisible(false);
    distanceAxis->setSubTicksVisible(false);
}

// Makes the two curves as steps and ties the speed curve to its own pair of axes. The heart-rate
// curve keeps the axes the chart gives it.
void TfrmGraph::buildCurves() {
    serHR = Chart->addSeries<TLineSeries>();
    serHR->setColour(rgb(255, 0, 0));
    serSpeed = Chart->addSeries<TLineSeries>();
    serSpeed->setColour(rgb(0, 128, 255));
    for (TLineSeries* series : {serHR, serSpeed}) {
        series->setLineWidth(2);
        // A step holds its value until the next point. That is why FillSeries can describe a lap
        // by its start alone and adds an end just for the last one.
        series->setStairs(true);
    }
    // The speed curve's points carry the distance labels.
    distanceAxis->setLabelSeries(serSpeed);
    // This axis gets the same maximum as the time axis, so speeds and heart rates of the same
    // second stand above each other.
    serSpeed->setHorizontalAxis(distanceAxis);
    serSpeed->setVerticalAxis(speedAxis);
}

void TfrmGraph::buildLevels() {
    TChartAxis& left = Chart->leftAxis();
    bands = HrBackground::addBands(*Chart, left);
    LinePeakHR = HrBackground::addLevelLine(*Chart, left, rgb(255, 0, 0));
    LineAvgHR = HrBackground::addLevelLine(*Chart, left, rgb(0, 128, 0));
    // Measured on the speed axis, so its value must be in the displayed speed unit; the other two
    // lines are heart rates on the left axis.
    LineAvgSpeed = HrBackground::addLevelLine(*Chart, *speedAxis, rgb(168, 211, 255));
}

// Makes the texts drawn in the chart. Those created without a text get it from the adapters and
// their place from PlaceBandLabels; the three titles keep both as set here, 20 pixels apart from
// the top left corner.
void TfrmGraph::buildAnnotations() {
    clblPeak = annotation(*Chart, rgb(255, 0, 0));
    clblAvg = annotation(*Chart, rgb(0, 128, 0));
    // These two stand beside their lines and can come close to each other, so PlaceBandLabels uses
    // the box height to keep them apart.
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
}

// One label for each band, for the time spent in it. They start without text; the adapters fill
// them in and show the set that belongs to the chosen background.
void TfrmGraph::buildBandLabels() {
    lblLimitAbove = bandLabel(Chart, "lblLimitAbove", rgb(204, 0, 0));
    lblLimitIn = bandLabel(Chart, "lblLimitIn", rgb(78, 196, 52));
    lblLimitBelow = bandLabel(Chart, "lblLimitBelow", rgb(0, 87, 190));
    lblZAbove = bandLabel(Chart, "lblZAbove", rgb(204, 0, 0));
    lblZ3 = bandLabel(Chart, "lblZ3", rgb(9, 99, 9));
    lblZ2 = bandLabel(Chart, "lblZ2", rgb(78, 196, 52));
    lblZ1 = bandLabel(Chart, "lblZ1", rgb(154, 220, 114));
    lblZBelow = bandLabel(Chart, "lblZBelow", rgb(0, 87, 190));
}

} // namespace Norvak::Training
