/*
 * Draws the training effect of each log as a bar in front of five effect bands, with the activity
 * class as a line on a second axis. rebuild computes a Sample per new log and addSample puts it
 * into all the series; the bar index then links a bar to its Sample for clicks and for the totals.
 * The band edges and bar heights both come from classEdge, so a bar ends in the band of its effect
 * when its height is derived from that effect. The training view decides whether this graph or the
 * calendar's bar sets and secondary points show, and trainingViewChanged hands over between them.
 */
#include "ui/charts/gatraininggraph.h"
#include "ui/toolkit/controltext.h"

#include "storage/traininglog.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/charts/gabars.h"
#include "ui/charts/gasecondaryviewpoint.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <algorithm>
#include <cmath>

namespace Norvak::Training {

using BuilderToolkit::tableText;

namespace Sw = SwToolkit;
using Platform::TAreaSeries;
using Platform::TBarSeries;
using Platform::TLineSeries;

namespace {

PresentationManager* graphPresentation() {
    return Sw::TSingleton<PresentationManager>::instance();
}

// Up to 15 significant digits without trailing zeros hide binary rounding: 0.1 + 0.2 is written as
// 0.3.
QString number(double v) {
    return QString::number(v, 'g', 15);
}

// A date alone when the start has no time of day.
QString startText(Sw::TDateTime x) {
    const Sw::time_type t = Sw::DateTimeToTimeType(x);
    const QDate date(t.year, t.month, t.day);
    if (t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0)
        return QLocale().toString(date, QLocale::ShortFormat);
    return QLocale().toString(QDateTime(date, QTime(t.hour, t.minute, t.second, t.millisecond), Qt::UTC),
                              QLocale::ShortFormat);
}

// A step of 1, 2 or 5 times a power of ten that gives about five labels.
double labelStep(double range) {
    // Written as a negation so that a range that is not a number gives 1 as well; neither it nor a
    // range of 0 or less has a usable logarithm.
    if (!(range > 0.0))
        return 1.0;
    // A range of 230 gives 46, a power of 10 and so a step of 50. A range of 400 gives 80, which
    // exceeds 5 * 10, so the last line returns 100.
    const double rough = range / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return factor * power;
    return 10.0 * power;
}

// Lower edges of the effect classes 1 to 5, before classEdge scales them by the activity class.
// They must rise, since barValue interpolates between neighbours.
constexpr double CLASS_FACTORS[5] = {0.0, 2.6666666666666665, 8.0, 18.266666666666666, 28.8};

struct Band {
    int title;
    int classNumber;
    std::uint32_t colour;
};
// Highest band first, the same order in which rebuild fills Sample::bands. addSample relies on the
// first one being the top band.
constexpr Band BANDS[5] = {{TEXT_OVERREACHING_TRAINING, 5, 0x6464FF},
                           {TEXT_HIGHLY_IMPROVING_TRAINING, 4, 0xBE5700},
                           {TEXT_IMPROVING_TRAINING, 3, 0xD1894D},
                           {TEXT_MAINTAINING_TRAINING, 2, 0xDEAB80},
                           {TEXT_MINOR_TRAINING, 1, 0xF1DDCC}};

} // namespace

// The index runs from 0 to 4 and is not checked. The added 0.5 keeps the edges apart for activity
// class 0; for class 5, edge 2 is 8 * 5.5 = 44.
double GATrainingGraph::classEdge(int i, double activityClass) {
    return CLASS_FACTORS[i] * (activityClass + 0.5);
}

// The height comes from the peak EPOC when there is one, otherwise from the training effect t, for
// the activity class a.
double GATrainingGraph::barValue(double peakEpoc, double t, double a) {
    double value = peakEpoc + OFFSET;
    // The same height as the top band's edge in rebuild. For class 5 it is 158.4 + 45 = 203.4, and
    // a higher bar is cut to 201.37, just below that edge.
    const double top = classEdge(4, a) + 45.0;
    if (top < value)
        value = 0.99 * top;
    // The height equals the bare offset when the peak EPOC is 0, and only then is the training
    // effect used.
    if (value == OFFSET) {
        if (t >= 5.0) {
            value = classEdge(4, a) + OFFSET;
        } else if (t >= 1.0) {
            // Interpolates between the edges around t: with class 5 and t = 3.4, 44 + 0.4 *
            // (100.47 - 44) = 66.59, plus the offset. An effect of 5 or more must be caught before
            // this, as f = 5 would read past the last factor.
            const int f = static_cast<int>(std::floor(t));
            value = classEdge(f - 1, a) + (t - f) * (classEdge(f, a) - classEdge(f - 1, a)) + OFFSET;
        } else {
            value = OFFSET;
        }
    }
    // A height of exactly 0 is replaced by a twentieth of the first band's edge, 0.73 for class 5,
    // so the bar has some height.
    if (value == 0.0)
        value = 0.05 * classEdge(1, a);
    return value;
}

GATrainingGraph::GATrainingGraph(Platform::TChart& chart, Platform::TChartAxis& effectAxis,
                                 Platform::TChartAxis& activityAxis)
    : m_heldLogs(chart, [this](const Logs& logs) { rebuild(logs); }),
      m_logsObserver(this, &GATrainingGraph::onLogsEvent), m_clearObserver(this, &GATrainingGraph::onClear),
      m_chart(&chart), m_effectAxis(&effectAxis), m_activityAxis(&activityAxis) {
    if (PresentationManager* p = graphPresentation(); VERIFY(p)) {
        m_trainingView = p->getTrainingView();
        m_trainingView->attach(this);
    }
    auto marks = [this](Platform::TChartSeries&, int, QString& text) { markText(text); };
    for (const Band& b : BANDS) {
        auto* band = chart.addSeries<TAreaSeries>();
        band->setVerticalAxis(m_effectAxis);
        band->setColour(b.colour);
        band->setTitle(tableText(b.title) + QStringLiteral(" (%1)").arg(b.classNumber));
        band->setMarkTextHook(marks);
        m_bands.push_back(band);
    }
    m_bar = chart.addSeries<TBarSeries>();
    m_bar->setVerticalAxis(m_effectAxis);
    m_bar->setBarWidth(7, TBarSeries::WidthUnit::Pixels);
    m_bar->setColour(0x000000);
    m_bar->setTitle(tableText(TEXT_TRAINING_EFFECT));
    m_bar->setBarStyle(TBarSeries::BAR_STYLE_BEVEL);
    m_bar->setMarkTextHook(marks);
    QObject::connect(m_bar, &Platform::TChartSeries::pointClicked,
                     [this](int index, const Platform::TChartMouse& mouse) {
                         if (mouse.button != Qt::RightButton)
                             return;
                         const Sample* s = sampleAt(index);
                         // Samples with the log id -1 get no menu, nor does a bar without a
                         // sample.
                         if (s && s->logId != -1 && m_onLogMenu)
                             m_onLogMenu(s->logId);
                     });
    QObject::connect(m_bar, &Platform::TChartSeries::pointDoubleClicked,
                     [this](int index, const Platform::TChartMouse& mouse) {
                         if (mouse.button != Qt::LeftButton)
                             return;
                         if (const Sample* s = sampleAt(index))
                             Sw::TValueEvent<LogDetailsData> open(LogDetailsData{s->logId});
                     });
    m_line = chart.addSeries<TLineSeries>();
    m_line->setTitle(tableText(TEXT_ACTIVITY_CLASS));
    m_line->setMarkTextHook(marks);
    m_line->setVerticalAxis(m_activityAxis);
    m_line->setColour(0x6AB5FF);
    m_line->setLineWidth(4);
    // The axis reads the bars' own scale from their base: every height
    // carries the offset, so a bar without any effect stands at 0 and the
    // labels fall on round numbers of that scale.
    m_effectAxis->setLabelsVisible(true);
    m_effectAxis->setNextLabelHook([](Platform::TChartAxis& axis, int index, double& value, bool& stop) {
        const double step = labelStep(axis.maximum() - axis.minimum());
        // The first label is the lowest whole step, counted from the offset, that is not below the
        // axis minimum. With a step of 50 and a minimum 30 above the offset it stands at offset +
        // 50, and the text hook writes it as 50.
        value = index == 0 ? OFFSET + std::ceil((axis.minimum() - OFFSET) / step) * step : value + step;
        stop = false;
    });
    m_effectAxis->setLabelTextHook([](Platform::TChartAxis&, double value, QString& text) {
        text = value < OFFSET ? QString() : number(std::round(value - OFFSET));
    });
    setVisible(true);
}

GATrainingGraph::~GATrainingGraph() {
    // The presentation manager may already be gone at the end of the program.
    if (m_trainingView && Sw::TSingleton<PresentationManager>::exists())
        m_trainingView->detach(this);
    m_samples.clear();
}

void GATrainingGraph::setVisible(bool visible) {
    m_visible = visible;
    // The series are created by the chart, so once it is gone their pointers must not be used. The
    // wish is still kept in m_visible.
    if (!m_chart)
        return;
    m_bar->setActive(visible);
    m_line->setActive(visible);
    for (TAreaSeries* band : m_bands)
        band->setActive(visible);
    m_activityAxis->setVisible(visible);
}

bool GATrainingGraph::skipLog(TrainingLog& log) const {
    // A log of id 0 is not stored yet: the other calendar views leave it out too.
    if (log.logId()->get() == 0 || log.recycledState()->get() == 1)
        return true;
    PresentationManager* p = graphPresentation();
    if (p && p->getTestLogFilter()->get() && !log.isTestLog()->get())
        return true;
    // addSample records the ids and clear forgets them, so a log that is sent again, or stands
    // twice in one list, is drawn once.
    return m_logIds.count(log.logId()->get()) != 0;
}

void GATrainingGraph::rebuild(const Logs& logs) {
    if (!m_chart)
        return;
    const Logs held = logs; // the logs stay alive while they are drawn
    for (const auto& log : held) {
        if (!log || skipLog(*log))
            continue;
        Sample s;
        s.trainingEffect = log->trainingEffect()->get();
        s.activityClass = log->activityLevel()->get();
        s.start = Sw::TimeTypeToDateTime(log->startTime()->get());
        s.duration = log->duration()->get();
        s.logId = log->logId()->get();
        const double a = s.activityClass;
        // From the top band down, in the order of BANDS. For class 5 the first is 203.4, and the
        // others are 158.4, 100.47, 44 and 14.67 plus the offset.
        s.bands = {classEdge(4, a) + 45.0, classEdge(4, a) + OFFSET, classEdge(3, a) + OFFSET,
                   classEdge(2, a) + OFFSET, classEdge(1, a) + OFFSET};
        s.barValue = barValue(log->peakEpoc()->get(), s.trainingEffect, a);
        addSample(s);
    }
    // Published even when each log was skipped, and once per call, after the last bar is in place.
    publishTotals();
}

// Takes a copy because barIndex is known only after the bar has been added; the completed copy is
// what m_samples keeps.
void GATrainingGraph::addSample(Sample s) {
    const QString label = tableText(TEXT_TRAINING_EFFECT) + QStringLiteral(": ") + number(s.trainingEffect) +
                          QLatin1Char('\n') + m_line->title() + QStringLiteral(": ") +
                          number(s.activityClass) + QLatin1Char('\n') + startText(s.start);
    s.barIndex = m_bar->addXY(s.start, s.barValue, label);
    m_line->addXY(s.start, s.activityClass, m_line->title());
    for (std::size_t i = 0; i < m_bands.size(); ++i)
        m_bands[i]->addXY(s.start, s.bands[i], m_bands[i]->title());
    // The top band stays flat at the highest edge drawn; its points are
    // rewritten only when that edge rises.
    TAreaSeries* top = m_bands.front();
    const int last = top->count() - 1;
    double highest = s.bands[0];
    // The earlier points share one height, so the first of them stands for all. The last point is
    // taken as the one just added.
    if (last > 0)
        highest = std::max(highest, top->point(0).y);
    // After a class 5 log at 203.4, one of class 3 with 145.8 is raised to 203.4. One of class 6
    // with 232.2 lifts the earlier points instead.
    if (highest > s.bands[0])
        top->setY(last, highest);
    else if (last > 0 && highest > top->point(0).y)
        for (int i = 0; i < last; ++i)
            top->setY(i, highest);
    m_logIds.insert(s.logId);
    m_samples[s.barIndex] = s;
}

void GATrainingGraph::clear() {
    if (m_chart) {
        m_line->clear();
        m_bar->clear();
        for (TAreaSeries* band : m_bands)
            band->clear();
    }
    // Both records go with the bars: kept samples would be found under the indexes of new bars,
    // and kept ids would block their logs from being drawn again. They are emptied even when the
    // chart is gone.
    m_samples.clear();
    m_logIds.clear();
}

// The pointer leads into m_samples and holds until clear; adding further samples does not move it.
const GATrainingGraph::Sample* GATrainingGraph::sampleAt(int index) const {
    auto it = m_samples.find(index);
    return it == m_samples.end() ? nullptr : &it->second;
}

TECumulatorContent GATrainingGraph::totals() const {
    TECumulatorContent content;
    if (!m_chart)
        return content;
    const Platform::TChartAxis* axis = m_bar->horizontalAxis();
    for (int j = 0; j < m_bar->count(); ++j) {
        const double x = m_bar->point(j).x;
        // Bars outside the axis range do not count, while those exactly on either end do.
        if (x < axis->minimum() || x > axis->maximum())
            continue;
        const Sample* s = sampleAt(j);
        if (!s)
            continue;
        // The effect is cut to its whole class: 3.9 adds the log's duration to seconds[2]. Effects
        // below 1 count in no class.
        const int c = static_cast<int>(std::trunc(s->trainingEffect));
        if (c >= 1 && c <= 5)
            content.seconds[c - 1] += s->duration;
    }
    return content;
}

void GATrainingGraph::publishTotals() {
    TECumulatorContentEvent published(totals());
}

void GATrainingGraph::markText(QString& text) const {
    // An empty text is what keeps the series' marks blank while the graph is hidden.
    if (!m_visible)
        text.clear();
}

void GATrainingGraph::notify(const ViewModel::Event& e) {
    trainingViewChanged(e.source->get());
}

void GATrainingGraph::trainingViewChanged(PresentationManager::TrainVStat view) {
    setVisible(view == 0);
    if (m_visible) {
        // Remembers the first bar set found visible before hiding it, so that leaving this view
        // can bring the same one back. If none is visible, the one remembered earlier stays.
        for (GABars* bars : {m_zoneBars, m_limitBars, m_activityBars})
            if (bars && bars->visible()) {
                m_rememberedBars = bars;
                break;
            }
        if (m_rememberedBars)
            m_rememberedBars->setVisible(false);
        if (m_secondary)
            m_secondary->setVisible(false);
        return;
    }
    if (m_rememberedBars) {
        m_rememberedBars->setVisible(true);
    } else if (PresentationManager* p = graphPresentation()) {
        // The set of the chosen duration view shows itself.
        auto* durationView = p->getDurationView();
        // The value written is the one just read, so the user's choice does not change.
        durationView->set(durationView->get());
    }
    // Only a request: the points stay hidden while no secondary value is chosen.
    if (m_secondary)
        m_secondary->setVisible(true);
}

} // namespace Norvak::Training
