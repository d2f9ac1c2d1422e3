/*
 * Fills a dialog that charts one training log and keeps it laid out. The constructor builds the
 * controls, wraps the window's switches and the log's values in property adapters, binds these to
 * the controls and chart parts, and then fills the curves. After that a ticked box sets a switch
 * model, and the adapters carry the change on to the chart. What depends on pixels, namely the
 * time step, the speed range and the places of the labels, is worked out again when the chart is
 * resized or the window shown, with the speed range before the labels that are placed by it.
 */
#include "ui/charts/tfrmgraph.h"

#include "platform/chart/chart.h"
#include "platform/chart/chartcolours.h"
#include "platform/chart/chartpoint.h"
#include "storage/traininglog.h"
#include "toolkit/mathutil.h"
#include "toolkit/units.h"
#include "ui/charts/gasecondaryviewpoint.h"
#include "ui/charts/hrbackground.h"

#include <QCheckBox>
#include <QDate>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace Norvak::Training {

using Platform::clNone;

namespace {

// Pixels the speed part keeps free below its lowest and above its highest
// speed, so the step curve never runs along the heart-rate part's top.
constexpr double SPEED_OFFSET_BELOW = 20.0;
constexpr double SPEED_OFFSET_ABOVE = 21.0;

// A label's top moved by whole pixels while `overlaps` holds.
template <class Pred> int moveWhile(int top, int step, Pred overlaps) {
    // The guard bounds the loop, so a condition that stays true, whatever the top, cannot hang the
    // window.
    for (int guard = 0; overlaps(top) && guard < 100000; ++guard)
        top += step;
    return top;
}

// The longest step the labels take; far beyond any log.
constexpr double MAX_LOG_LABEL_STEP = 1e9;

// Steps of whole minutes up to an hour, tried in order.
constexpr int LOG_LABEL_STEPS[][2] = {{60, 1},    {300, 5},   {600, 10}, {900, 15},
                                      {1200, 20}, {1800, 30}, {3600, 60}};

// The next longer step after `step`.
int longerStep(int step) {
    for (const auto& [seconds, minutes] : LOG_LABEL_STEPS)
        if (seconds > step)
            return seconds;
    // Beyond the table the result is the next whole hour: 3600 gives 7200, and so would 5400,
    // because the division cuts 1.5 down to 1.
    return (step / 3600 + 1) * 3600;
}

} // namespace

int logLabelStep(int chartWidth, int pixelsPerLabel, double maxSeconds) {
    // The number of labels that fit, for example 13 for 664 pixels at 50 each. The lower bounds
    // turn a negative width into 0 labels and keep the divisor from being 0.
    const long long w = std::max(chartWidth, 0) / std::max(pixelsPerLabel, 1);
    // A length that is not finite counts as 0 minutes, and the upper clamp keeps the cast to an
    // integer below within range.
    const double minutes = std::isfinite(maxSeconds) ? std::clamp(maxSeconds * (1.0 / 60.0), 0.0, 1e12) : 0.0;
    const auto m = static_cast<long long>(minutes);
    // The first step whose label count fits wins, so the table must stay sorted from short to
    // long. With room for 13 labels and a log of 60 minutes, 60 / 1 is too many, but 60 / 5 = 12
    // fits and gives 300 seconds.
    for (const auto& [step, divisor] : LOG_LABEL_STEPS)
        if (w >= m / divisor)
            return step;
    // Too narrow even for hourly labels: as many hours apart as it takes to fit.
    const double hours = std::ceil(static_cast<double>(m) / (60.0 * static_cast<double>(std::max(w, 1LL))));
    // With room for 12 labels, 6000 minutes give 6000 / 720 = 8.33, rounded up to 9 hours or 32400
    // seconds. The cap keeps the product inside an int.
    return static_cast<int>(std::min(3600.0 * hours, MAX_LOG_LABEL_STEP));
}

QString logTimeLabel(double seconds) {
    // A time of day, so a label at 25 hours reads 1:00.
    const double day = SwToolkit::SecToTime(seconds);
    // Dropping the whole days leaves the fraction of the day that the clock time is read from.
    const double ofDay = day - std::floor(day);
    // The small addend makes up for fractions that land just under a whole minute: five minutes
    // may come out as 4.9999999 and would otherwise be cut to 4.
    auto minutes = static_cast<long long>(std::floor(ofDay * 1440.0 + 1e-6));
    // The addend can lift a time just before midnight to minute 1440, which would read 24:00; the
    // clamp holds it at 23:59.
    minutes = std::clamp(minutes, 0LL, 1439LL);
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Starts from the step that logLabelStep found from a flat width per label, and lengthens it by
// the text's real extent. An axis without span or pixels gives no spacing to measure, so the step
// comes back as it is, raised to 1 if it was 0 or less.
int readableLogLabelStep(const Platform::TChartAxis& axis, int step) {
    const double span = axis.maximum() - axis.minimum();
    const double pixels = axis.pixelLength();
    if (step <= 0 || !(span > 0.0) || !(pixels > 0.0))
        return std::max(step, 1);
    // The widest label of a day: the hours run 0 to 23, so two digits at most.
    const double room = axis.labelExtent(logTimeLabel(std::min(span, 36000.0))) + axis.labelBlank();
    // The middle term is the distance in pixels between two labels. An hour across 600 pixels sets
    // labels of step 60 just 10 pixels apart; if a label needs 40, the step goes on to 300, which
    // gives 50. The search also ends once the step spans the whole axis, however narrow that is.
    while (step < MAX_LOG_LABEL_STEP && step * pixels / span < room && step < span)
        step = longerStep(step);
    return step;
}
// The order matters: the controls must exist before they are bound, and bindModels finds the
// adapters by their index in the vectors, so a model added to one of the lists here must keep the
// places used there. Without a log the window is built but nothing is bound or filled.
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
    // Duration and average speed are doubles and have adapters of their own, outside the indexed
    // vectors.
    m_durationAdapter = std::make_unique<DoubleAdapter>(l.duration());
    for (auto* model : {l.hrLimitAboveTime(), l.hrLimitInTime(), l.hrLimitBelowTime(), l.logHrZoneAboveTime(),
                        l.logHrZone3Time(), l.logHrZone2Time(), l.logHrZone1Time(), l.logHrZoneBelowTime()})
        m_timeAdapters.push_back(std::make_unique<IntAdapter>(model));
    m_avgSpeedAdapter = std::make_unique<DoubleAdapter>(l.avgSpeed());
    m_intDurationDecorator.m_withTenths = false;
    m_doubleDurationDecorator.m_withTenths = false;
    bindModels();
    // Filled after the binding, when the time axes already follow the log's duration.
    FillSeries();
    // Set after the binding, so that a change from the default of true reaches
    // SpeedAvailableChanged and unticks the speed. A log with distance 0 counts as one without
    // speed.
    if (m_speedAvailable.get() != (l.distance()->get() != 0.0))
        m_speedAvailable.set(l.distance()->get() != 0.0);
    // An upper limit of 0 means the log has no limits; the background then goes to "Off" through
    // LimitsAvailableChanged.
    if (m_limitsAvailable.get() != (l.hrLimitAbove()->get() != 0))
        m_limitsAvailable.set(l.hrLimitAbove()->get() != 0);
    lblPageTitle->setText(titleText());
    // Needs the axis maximum bound to the duration; before that it is the 1.0 set when the axis
    // was built.
    m_labelStep = logLabelStep(Chart->width(), PIXELS_PER_LABEL, Chart->bottomAxis().maximum());
}

TfrmGraph::~TfrmGraph() {
    // The adapters leave their models in the reverse order of their creation.
    m_avgSpeedAdapter.reset();
    // Popped from the back one by one, because a vector does not promise the order in which it
    // destroys its elements.
    while (!m_timeAdapters.empty())
        m_timeAdapters.pop_back();
    m_durationAdapter.reset();
    while (!m_intAdapters.empty())
        m_intAdapters.pop_back();
    while (!m_boolAdapters.empty())
        m_boolAdapters.pop_back();
}

// Ties each model to the properties that show it. Some formatters are there for their effect and
// leave value and text alone: those for the speed and limit switches call a handler that adjusts
// other parts of the window. The indices follow the lists in the constructor.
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
    // The first four models are zone borders as percentages of the maximum heart rate, the last
    // two are limits. ZoneToBpm is handed over to turn percentages into the beats per minute of
    // the axis.
    HrBackground::bindBands(bands, zonesShown, limitsShown,
                            {*m_intAdapters[0], *m_intAdapters[1], *m_intAdapters[2], *m_intAdapters[3],
                             *m_intAdapters[4], *m_intAdapters[5]},
                            [this](QObject*, int& v, QString&) { ZoneToBpm(v); });

    for (QObject* o : std::initializer_list<QObject*>{lblLimitBelow, lblLimitIn, lblLimitAbove})
        limitsShown.add(o, "visible");
    // The times run from the highest band to the lowest: indices 0 to 2 for the limits, 3 to 7 for
    // the zones.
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

    // All three horizontal axes get the same maximum. The heart rate is drawn against one and the
    // speed against another, so the curves would drift apart in time if one of them were left out.
    for (QObject* axis : std::initializer_list<QObject*>{&Chart->bottomAxis(), topAxis, distanceAxis})
        m_durationAdapter->add(axis, "Maximum");
    m_durationAdapter->add(clblDuration, "Text", [this](QObject* o, double& v, QString& t) {
        m_doubleDurationDecorator.decorate(o, v, t);
    });

    for (QObject* o :
         std::initializer_list<QObject*>{serSpeed, clblAvgSpeed, clblAvgSpeedTitle, LineAvgSpeed})
        speedShown.add(o, "Active");
    speedShown.add(chbSpeed, "checked", [this](QObject*, bool& v, QString&) { SpeedShownChanged(v); });
    // Showing or hiding the speed also ticks or unticks the average speed, whose own handler then
    // updates its model. Showing the speed again therefore brings the average back even if it was
    // unticked before.
    speedShown.add(chbAvgSpeed, "checked");
    speedShown.add(chbAvgSpeed, "enabled");

    speedAvailable.add(chbSpeed, "enabled",
                       [this](QObject*, bool& v, QString&) { SpeedAvailableChanged(v); });
    speedAvailable.add(chbAvgSpeed, "enabled");

    // One formatter serves both targets: the annotation takes the text, the line takes the
    // converted value.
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

// Turns a percentage of the log's maximum heart rate into beats per minute: 85 percent of 187 is
// 15895, then 158.95, cut to 158. Without a log the result is 0.
int TfrmGraph::zoneBpm(int percent) const {
    // The integer product first, then the hundredth, cut toward zero.
    const long long product = static_cast<long long>(m_log ? m_log->logFbMaxHr()->get() : 0) * percent;
    return static_cast<int>(std::trunc(static_cast<double>(product) * 0.01));
}

void TfrmGraph::ZoneToBpm(int& value) const {
    value = zoneBpm(value);
}

// With the speed shown the heart rates take the height from 0.45 down to the bottom, otherwise all
// of it. This changes the pixel of every heart rate, so the labels are placed again at the end.
void TfrmGraph::SpeedShownChanged(bool value) {
    Chart->leftAxis().setPosition(value ? SPEED_PART : 0.0, 1.0);
    // The heart rates take the whole height then; speed labels would stand among
    // theirs, and the distances under the time axis belong to the speed curve.
    speedAxis->setVisible(value);
    distanceAxis->setVisible(value);
    PlaceBandLabels();
}

// Works one way: losing the speed hides it, but regaining it does not show it again.
void TfrmGraph::SpeedAvailableChanged(bool value) {
    if (!value && m_speedShown.get())
        m_speedShown.set(false);
}

void TfrmGraph::AvgSpeedValue(QObject* component, double& value, QString& text) const {
    // The text is made from metres per second, so it must come before the next step overwrites the
    // value with the displayed unit.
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
    // The comparison ends a circle: setting the model lets its adapter tick the box, whose toggle
    // signal calls this handler again, and by then both agree. The other click handlers rely on
    // the same test.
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

// Changing the background toggles two buttons, the old and the new, so this runs twice. It reads
// the buttons' states instead of asking which one called, so either order ends the same. With
// "Off" neither button is checked and both band sets are hidden.
void TfrmGraph::HRBackClick() {
    if (m_zonesShown.get() != rdbZones->isChecked())
        m_zonesShown.set(rdbZones->isChecked());
    if (m_limitsShown.get() != rdbLimits->isChecked())
        m_limitsShown.set(rdbLimits->isChecked());
}

// Rounded to two decimals: a converted 3.14159 becomes 314.159, then 314, then 3.14.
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

// Rebuilds both curves from the log. The heart-rate points are first gathered in a vector, because
// samples and lap averages come from two lists and must be sorted together; the speed points are
// added directly, in lap order. Without a log both curves stay empty.
void TfrmGraph::FillSeries() {
    serHR->clear();
    serSpeed->clear();
    if (!m_log)
        return;
    // The heart-rate curve keeps its points in x order, the lap ends merged in.
    std::vector<Platform::TChartPoint> hr;
    const std::vector<unsigned char> samples = m_log->hrSamples()->get();
    hr.reserve(samples.size() + 1);
    // A sample's index is its time in seconds. A value of 255 stands for no heart rate: the point
    // stays in the list but gets no colour.
    for (std::size_t i = 0; i < samples.size(); ++i)
        hr.push_back({static_cast<double>(i),
                      static_cast<double>(samples[i]),
                      {},
                      samples[i] == 255 ? clNone : Platform::clDefault});

    QLocale general;
    general.setNumberOptions(QLocale::OmitGroupSeparator);
    // Up to 15 significant digits without trailing zeros, so 2.50 reads 2.5.
    auto distanceLabel = [&](double metres) { return general.toString(DistanceInUnit(metres), 'g', 15); };

    const std::vector<TrainingLapData> laps = m_log->laps()->get();
    double running = 0.0;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const TrainingLapData& lap = laps[i];
        const bool last = i + 1 == laps.size();
        // The split time counts from the start of the log. Laps of 300 and 240 seconds with splits
        // 300 and 540 therefore start at 0 and 300.
        const double lapStart = lap.splitTime - lap.lapTime;
        const std::uint32_t hrColour = lap.avgHr == 255 ? clNone : Platform::clDefault;
        hr.push_back({lapStart, static_cast<double>(lap.avgHr), {}, hrColour});
        // Each lap gives its start, and the next lap's start ends it. The last lap has no
        // successor and needs a point of its own at its end.
        if (last)
            hr.push_back({lap.splitTime, static_cast<double>(lap.avgHr), {}, hrColour});
        const double speed = SpeedInUnit(lap.avgSpeed);
        const std::uint32_t colour = speed > 0.0 ? Platform::clDefault : clNone;
        QString label;
        // The first point of the curve carries the unit in place of a distance of 0; later ones
        // carry the distance covered before their lap. Laps without speed get no label.
        if (colour != clNone)
            label = serSpeed->count() == 0 ? QString::fromLatin1(Units::DistanceUnitLabel())
                                           : distanceLabel(running);
        serSpeed->addXY(lapStart, speed, label, colour);
        // Added after the start label and before the end label. With laps of 1000 and 800 metres
        // the second start is marked with 1000 and the end with 1800, each in the displayed unit.
        running += lap.distance;
        if (last)
            serSpeed->addXY(lap.splitTime, speed, colour == clNone ? QString() : distanceLabel(running),
                            colour);
    }
    // The sort must be stable: where a lap starts exactly on a sample's second, the sample stays
    // ahead of the lap average, and points of equal time keep the order they were added in.
    std::stable_sort(hr.begin(), hr.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    for (const auto& p : hr)
        serHR->addXY(p.x, p.y, p.label, p.colour);

    const double distance = m_log->distance()->get();
    // Distance beyond the laps, or a log without laps, gets a closing mark at the full duration.
    // With 1800 metres in laps and 2000 in all, the mark shows the 2000; if the laps already reach
    // the total, none is added.
    if (distance != 0.0 && distance > running)
        serSpeed->addXY(m_log->duration()->get(), SpeedInUnit(m_log->avgSpeed()->get()),
                        DistanceMarkText(DistanceInUnit(distance)));
    fitSpeedAxis();
}

double TfrmGraph::HrPixel(double hr) const {
    return Chart->leftAxis().valueToPixel(hr);
}

// Places what stands beside the curves by the pixels of the current axes, so it must run again
// after a change of size or axis. Pixels grow downward: a higher heart rate has a smaller top. In
// each band set one label is fixed and its neighbours are pushed away from it.
void TfrmGraph::PlaceBandLabels() {
    if (!m_log)
        return;
    // Laid out, not drawn: the labels and boxes placed here go with the
    // chart's one drawing on its next turn.
    Chart->arrange();
    const int x = Chart->plotRect().right() + 5;
    for (QLabel* label :
         {lblLimitAbove, lblLimitIn, lblLimitBelow, lblZAbove, lblZ3, lblZ2, lblZ1, lblZBelow}) {
        label->adjustSize();
        label->move(x, label->y());
        label->raise();
    }
    // One label's font size serves as the height of all, since bandLabel gives them the same font.
    const int h = lblZ2->font().pixelSize();
    const double min = Chart->leftAxis().minimum();
    auto top = [](double pixel) { return static_cast<int>(std::trunc(pixel)); };
    auto setTop = [](QLabel* label, int y) { label->move(label->x(), y); };

    const double lo = m_log->hrLimitBelow()->get();
    const double hi = m_log->hrLimitAbove()->get();
    // The label between the limits is the fixed one. With a height of 16 and its top at 200, a
    // lower label at 205 moves down to 216 and an upper one at 190 moves up to 184.
    const int inTop = top(HrMidPixel(lo, hi));
    setTop(lblLimitIn, inTop);
    setTop(lblLimitBelow, moveWhile(top(HrMidPixel(lo, min)), 1, [&](int t) { return t < inTop + h; }));
    setTop(lblLimitAbove, moveWhile(top(HrPixel(hi) - h), -1, [&](int t) { return inTop < t + h; }));

    const int avgTop = top(HrPixel(m_log->avgHr()->get()) - 5);
    int peakTop = top(HrPixel(m_log->maxHr()->get()) - 5);
    // Without the average's box there is nothing to avoid, and the peak keeps its place at its
    // line.
    if (clblAvg->isActive()) {
        // The peak's box stands clear above the average's, a blank between
        // them; its frame is drawn on the pixel row below its box.
        const int apart = clblPeak->boxSize().height() + 1 +
                          QFontMetrics(clblPeak->font()).horizontalAdvance(QLatin1Char(' '));
        peakTop = moveWhile(peakTop, -1, [&](int t) { return avgTop < t + apart; });
    }
    clblAvg->setPosition(QPoint(0, avgTop));
    clblPeak->setPosition(QPoint(0, peakTop));
    // The line's value is already in the displayed unit, the same one the speed axis is scaled in.
    clblAvgSpeed->setPosition(QPoint(0, top(speedAxis->valueToPixel(LineAvgSpeed->value()) - 10)));

    const double z1 = zoneBpm(m_log->hrZone1()->get());
    const double z2 = zoneBpm(m_log->hrZone2()->get());
    const double z3 = zoneBpm(m_log->hrZone3()->get());
    const double zA = zoneBpm(m_log->hrZoneAbove()->get());
    // Zone 2 is fixed. Zone 1 is pushed down from it and the lowest label down from zone 1; zone 3
    // is pushed up and the highest label up from zone 3. Each step uses the final top of the one
    // before, so this order must stay.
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

// Scales the speed axis so that the fixed pixel gaps remain below the lowest and above the highest
// speed, whatever the chart's height. The result holds for one height, so a resize must call it
// again.
void TfrmGraph::fitSpeedAxis() {
    bool any = false;
    double low = 0.0;
    double high = 0.0;
    for (int i = 0; i < serSpeed->count(); ++i) {
        const Platform::TChartPoint& p = serSpeed->point(i);
        // Points without a value would pull the range away from the real speeds.
        if (p.isNull())
            continue;
        low = any ? std::min(low, p.y) : p.y;
        high = any ? std::max(high, p.y) : p.y;
        any = true;
    }
    // With no speed to show there is no range to work out, and the axis scales itself.
    if (!any) {
        speedAxis->setAutomatic(true);
        return;
    }
    // A single speed has no extent; one unit on either side keeps the axis from having a span of
    // 0.
    if (!(high > low)) {
        low -= 1.0;
        high += 1.0;
    }
    Chart->arrange();
    const double pixels = Chart->plotRect().height() * SPEED_PART;
    // With a plot 400 pixels high the speed part has 180, and 139 remain between the gaps. Speeds
    // from 8 to 12 give 4 / 139 = 0.0288 per pixel, so the axis runs from about 7.42 to 12.60. The
    // lower bound of 1 keeps the divisor positive when the part is smaller than the gaps.
    const double perPixel = (high - low) / std::max(pixels - SPEED_OFFSET_BELOW - SPEED_OFFSET_ABOVE, 1.0);
    speedAxis->setMinMax(low - SPEED_OFFSET_BELOW * perPixel, high + SPEED_OFFSET_ABOVE * perPixel);
}

void TfrmGraph::ChartResize() {
    m_labelStep = logLabelStep(Chart->width(), PIXELS_PER_LABEL, Chart->bottomAxis().maximum());
    // The time labels follow the new step at the next layout; nothing the
    // chart shows changed.
    Chart->redraw();
    // Comes before the labels, because the average speed's text is placed by this axis.
    fitSpeedAxis();
    PlaceBandLabels();
}

void TfrmGraph::FormShow() {
    ChartResize();
}

void TfrmGraph::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Needs a log. The start is a count of days with the time as its fraction: a value below 1 has no
// date and gives the time alone, a whole number has no time and gives the date alone, and others
// give both.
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
