/*
 * Builds a small heart-rate chart for one log and keeps its decorations in step with value models.
 * The constructor makes the widgets first, then the adapters, and only then binds them, because
 * binding needs both. The curve itself is copied into the series once. The radio buttons write two
 * flags, and the band adapters follow those flags. Laying out the frame sizes the chart, whose
 * resized signal then refits the time labels and the heart-rate axis.
 */
#include "ui/charts/tlogminigraph.h"

#include "platform/chart/chart.h"
#include "platform/chart/chartcolours.h"
#include "platform/chart/chartpoint.h"
#include "platform/dialogowner.h"
#include "platform/widgets/designfont.h"
#include "storage/traininglog.h"
#include "ui/charts/hrbackground.h"
#include "ui/charts/tfrmgraph.h"

#include <QColor>
#include <QPen>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace Norvak::Training {

using Platform::clNone;
using Platform::TChart;
using Platform::TChartAxis;
using Platform::TColorLineTool;
using Platform::TLineSeries;

namespace {

using HrBackground::HR_BOTTOM;
using HrBackground::HR_TOP;
using HrBackground::rgb;
// Counted in pixels, not in beats; ChartResize converts it to axis units for the current plot
// height.
constexpr double HR_OFFSET_BELOW = 12.0;

void styleMiniAxis(TChartAxis& axis) {
    axis.setLinePen(Qt::NoPen);
    axis.setGridPen(QPen(QColor(192, 192, 192), 0));
}

} // namespace

TLogMiniGraph::TLogMiniGraph(QWidget* owner, std::shared_ptr<TrainingLog> log)
    : TLogValues(owner), m_log(std::move(log)) {
    setTitle(QStringLiteral("Graph"));
    buildChart();
    m_zonesAdapter = std::make_unique<BoolAdapter>(&m_zonesShown);
    m_limitsAdapter = std::make_unique<BoolAdapter>(&m_limitsShown);
    if (m_log) {
        TrainingLog& l = *m_log;
        // The order is fixed, because bindModels picks these adapters by index: 0 to 3 are the
        // zones, 4 and 5 the limits, 6 the maximum and 7 the average.
        for (auto* model : {l.hrZone1(), l.hrZone2(), l.hrZone3(), l.hrZoneAbove(), l.hrLimitBelow(),
                            l.hrLimitAbove(), l.maxHr(), l.avgHr()})
            m_intAdapters.push_back(std::make_unique<IntAdapter>(model));
        m_durationAdapter = std::make_unique<DoubleAdapter>(l.duration());
    }
    m_limitsAvailableAdapter = std::make_unique<BoolAdapter>(&m_limitsAvailable);
    if (m_log)
        bindModels();
    setExpandedHeight(EXPANDED_HEIGHT);
    addSamples();
    // Lap points count too, so a log with laps but no samples stays visible.
    if (Series1->count() == 0)
        setVisible(false);
    // An upper limit of 0 means the log has no limits. The model starts as true and is set after
    // bindModels, so the change to false reaches the bound buttons and LimitsAvailableChanged.
    const bool limits = m_log && m_log->hrLimitAbove()->get() != 0;
    if (m_limitsAvailable.get() != limits)
        m_limitsAvailable.set(limits);
    m_labelStep = logLabelStep(Chart->width(), PIXELS_PER_LABEL, Chart->bottomAxis().maximum());
}

TLogMiniGraph::~TLogMiniGraph() {
    // The adapters leave their models in the reverse order of their creation.
    m_limitsAvailableAdapter.reset();
    m_durationAdapter.reset();
    // A vector does not promise to destroy its elements last to first, so they are popped from the
    // back one by one.
    while (!m_intAdapters.empty())
        m_intAdapters.pop_back();
    m_limitsAdapter.reset();
    m_zonesAdapter.reset();
}

void TLogMiniGraph::buildChart() {
    btnDetailGraph = new QPushButton(QStringLiteral("Open more detailed graph ..."), this);
    btnDetailGraph->setObjectName(QStringLiteral("btnDetailGraph"));
    btnDetailGraph->setFlat(true);
    btnDetailGraph->setCursor(Qt::PointingHandCursor);
    connect(btnDetailGraph, &QPushButton::clicked, this, [this] { btnDetailGraphClick(); });

    Chart = new TChart(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setBackgroundColour(QColor(215, 233, 255));
    Chart->setBackWallColour(rgb(255, 255, 255));
    Chart->setChartMargins(QMargins(0, 25, 5, 0));
    Chart->setPanning(TChart::Panning::None);
    Chart->setLegend(TChart::Legend::None);

    TChartAxis& bottom = Chart->bottomAxis();
    styleMiniAxis(bottom);
    // A placeholder range; bindModels ties the maximum to the log's duration.
    bottom.setMinMax(0.0, 1.0);
    bottom.setLabelRotation(90);
    // The drawn step is worked out at index 0 and kept for the rest of the run, so the labels stay
    // evenly spaced: a step of 600 gives 0, 600, 1200.
    bottom.setNextLabelHook([this](TChartAxis& axis, int index, double& value, bool& stop) {
        if (index == 0)
            m_drawnStep = readableLogLabelStep(axis, m_labelStep);
        value = index == 0 ? 0.0 : value + m_drawnStep;
        stop = false;
    });
    bottom.setLabelTextHook([](TChartAxis&, double value, QString& text) { text = logTimeLabel(value); });
    TChartAxis& left = Chart->leftAxis();
    styleMiniAxis(left);
    left.setTicksVisible(true);
    left.setTickPen(Qt::NoPen);
    left.setSubTickPen(Qt::NoPen);
    left.setMinMax(HR_BOTTOM, HR_TOP);

    Series1 = Chart->addSeries<TLineSeries>();
    Series1->setColour(rgb(255, 0, 0));
    Series1->setLineWidth(2);

    bands = HrBackground::addBands(*Chart, left);

    PeakLine = HrBackground::addLevelLine(*Chart, left, rgb(255, 145, 145));
    AvgLine = HrBackground::addLevelLine(*Chart, left, rgb(0, 128, 0));

    const QFont font = Platform::designFont(QStringLiteral("Trebuchet MS"), 13, true);
    const struct {
        QRadioButton** slot;
        const char* name;
        const char* text;
        const char* hint;
    } radios[] = {{&rdbLimits, "rdbLimits", "Limits", "Show Heart Rate limits as background"},
                  {&rdbZones, "rdbZones", "Zones", "Show Heart Rate zones as background"},
                  {&rdbOff, "rdbOff", "Off", "Show empty background"}};
    // The running x position of the next button. A first button 50 pixels wide puts the second at
    // 6 + 50 + 12 = 68.
    int left0 = 6;
    for (const auto& r : radios) {
        auto* button = new QRadioButton(QString::fromLatin1(r.text), Chart);
        button->setObjectName(QString::fromLatin1(r.name));
        button->setToolTip(QString::fromLatin1(r.hint));
        button->setFont(font);
        button->adjustSize();
        button->move(left0, 2);
        left0 += button->width() + 12;
        *r.slot = button;
    }
    // Checked before the signals are connected, so SetBackMode does not run here. The flags
    // already agree: limits start shown, zones hidden.
    rdbLimits->setChecked(true);
    // Qt tells only `toggled` when code checks a button, and "Off" is checked
    // by code when the log has no limits.
    for (QRadioButton* button : {rdbLimits, rdbZones, rdbOff})
        connect(button, &QRadioButton::toggled, this, [this] { SetBackMode(); });

    connect(Chart, &TChart::resized, this, [this] { ChartResize(); });
}

// Needs a log, since without one the indexed adapters and the duration adapter do not exist.
void TLogMiniGraph::bindModels() {
    IntAdapter& maxHr = *m_intAdapters[6];
    IntAdapter& avgHr = *m_intAdapters[7];

    HrBackground::bindBands(bands, *m_zonesAdapter, *m_limitsAdapter,
                            {*m_intAdapters[0], *m_intAdapters[1], *m_intAdapters[2], *m_intAdapters[3],
                             *m_intAdapters[4], *m_intAdapters[5]},
                            [this](QObject*, int& v, QString&) { ZoneToBpm(v); });

    maxHr.add(PeakLine, "Value");
    avgHr.add(AvgLine, "Value");
    m_durationAdapter->add(&Chart->bottomAxis(), "Maximum");

    // Only this binding carries the hook; the one for rdbLimits just follows the flag. "Off" is
    // not bound, so it stays selectable.
    m_limitsAvailableAdapter->add(rdbZones, "enabled",
                                  [this](QObject*, bool& v, QString&) { LimitsAvailableChanged(v); });
    m_limitsAvailableAdapter->add(rdbLimits, "enabled");
}

void TLogMiniGraph::addSamples() {
    if (!m_log)
        return;
    // One point a second, the lap ends merged in x order; 255 is no value.
    std::vector<Platform::TChartPoint> points;
    const std::vector<unsigned char> samples = m_log->hrSamples()->get();
    const std::vector<TrainingLapData> laps = m_log->laps()->get();
    points.reserve(samples.size() + laps.size());
    // A sample of 255 still gets its point, at y 255; only its colour marks it as no value.
    for (std::size_t i = 0; i < samples.size(); ++i)
        points.push_back({static_cast<double>(i),
                          static_cast<double>(samples[i]),
                          {},
                          samples[i] == 255 ? clNone : Platform::clDefault});
    for (const TrainingLapData& lap : laps)
        points.push_back({lap.splitTime,
                          static_cast<double>(lap.avgHr),
                          {},
                          lap.avgHr == 255 ? clNone : Platform::clDefault});
    // Laps were appended after the samples and the sort is stable, so a lap ending at exactly 60
    // comes after the sample of second 60.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    for (const auto& p : points)
        Series1->addXY(p.x, p.y, p.label, p.colour);
}

// Rewrites a percentage of the log's maximum heart rate as beats, in place. With a maximum of 185,
// 70 becomes 12950, then 129.5, then 129. Without a log the result is 0.
void TLogMiniGraph::ZoneToBpm(int& value) const {
    // The integer product first, then the hundredth, cut toward zero.
    const long long product = static_cast<long long>(m_log ? m_log->logFbMaxHr()->get() : 0) * value;
    value = static_cast<int>(std::trunc(static_cast<double>(product) * 0.01));
}

// Acts only on false. When limits become available again, "Off" stays checked until another button
// is chosen.
void TLogMiniGraph::LimitsAvailableChanged(bool value) {
    // Checking "Off" runs SetBackMode, so both band sets go.
    if (!value)
        rdbOff->setChecked(true);
}

// One switch toggles two buttons and so runs this twice. Both flags are read afresh from the
// buttons, so the repeat changes nothing. With "Off" checked both are false.
void TLogMiniGraph::SetBackMode() {
    m_zonesShown.set(rdbZones->isChecked());
    m_limitsShown.set(rdbLimits->isChecked());
}

void TLogMiniGraph::ChartResize() {
    m_labelStep = logLabelStep(Chart->width(), PIXELS_PER_LABEL, Chart->bottomAxis().maximum());
    // The heart-rate axis keeps a few pixels below its lowest rate, so a
    // curve at the bottom stays clear of the time labels. Laid out, not
    // drawn: the chart draws once, on its next turn.
    Chart->arrange();
    const double pixels = Chart->plotRect().height();
    // The full range is fitted into the plot less 12 pixels, and the minimum drops by what those
    // 12 are worth. At 132 pixels the range fills 120, so the minimum drops by a tenth of it. The
    // guard keeps the divisor above 12 and the drop smaller than the range; a lower plot keeps its
    // previous axis.
    if (pixels > 2 * HR_OFFSET_BELOW)
        Chart->leftAxis().setMinMax(
            HR_BOTTOM - HR_OFFSET_BELOW * (HR_TOP - HR_BOTTOM) / (pixels - HR_OFFSET_BELOW), HR_TOP);
    Chart->invalidate();
}

void TLogMiniGraph::btnDetailGraphClick() {
    // The log window may close while the graph is open, taking it along.
    Platform::OwnedDialog<TfrmGraph> graph(this, m_log);
    // Keep this the last statement: the frame may be gone once the call returns, so no member may
    // be used after it.
    graph.exec();
}

void TLogMiniGraph::resizeEvent(QResizeEvent* e) {
    TLogValues::resizeEvent(e);
    btnDetailGraph->setGeometry(0, CONTENT_TOP, width(), BUTTON_HEIGHT);
    const int top = CONTENT_TOP + BUTTON_HEIGHT;
    // A collapsed frame can be shorter than the button's lower edge; the height then stops at 0
    // instead of going negative.
    Chart->setGeometry(0, top, width(), std::max(height() - top, 0));
}

} // namespace Norvak::Training
