/*
 * Drives the labels, scrolling and zooming of a chart's date axis, and labels the time, distance
 * and level axes added to it. A new range, zoom or size leads to autoLevel, which picks the label
 * level from the span and the plot width. The walk over an axis' labels then starts at index 0,
 * where the step is worked out and stored; later labels and the date texts read that stored step.
 * Hooks found on an axis are kept, called after the charter's own, and put back by the destructor.
 * A timer moves the dates towards a scroll target.
 */
#include "ui/charts/logbookcharter.h"

#include "managers/analysis/linelevels.h"
#include "managers/analysis/logbookperiods.h"
#include "toolkit/datetime.h"
#include "toolkit/units.h"
#include "ui/charts/logbookbase.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace Norvak::Training {

namespace Sw = SwToolkit;
using Platform::TChartAxis;

namespace {

// Dates count in days, so this is a millisecond as a fraction of a day.
constexpr double oneMs = 1.0 / 86400000.0;

QDate toQDate(double v) {
    const Sw::time_type t = Sw::DateTimeToTimeType(v);
    return QDate(t.year, t.month, t.day);
}

// The locale's date separator, as its short date format uses it.
QString dateSeparator() {
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The first character that is no letter is taken: a format of dd.MM.yy gives a full stop. A
    // format of letters alone falls through to the slash.
    for (QChar c : format)
        if (!c.isLetter())
            return QString(c);
    return QStringLiteral("/");
}

// Metres between the labels of a distance axis, by its maximum.
double distanceStep(double maximum) {
    // Cutting the fraction keeps the limits below whole: 4999.7 still counts as 4999 and gets
    // labels 500 apart, while 5000 gets them 1000 apart.
    const double m = std::trunc(maximum);
    if (m <= 4999)
        return 500;
    if (m <= 9999)
        return 1000;
    if (m <= 24999)
        return 5000;
    if (m <= 49999)
        return 10000;
    if (m <= 99999)
        return 20000;
    if (m <= 499999)
        return 50000;
    if (m <= 999999)
        return 100000;
    return 200000;
}

// Round steps of a time axis in hours, tried in order: whole hours, then
// tens, fifties and hundreds.
constexpr double ROUND_TIME_STEPS[] = {10.0 / 60, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};

// The least multiple of `step` at or above `value`; strictly above it when `above`.
double roundTop(double value, double step, bool above) {
    // The small tolerance absorbs rounding errors of the division, so a quotient a hair off 2
    // counts as 2. For 7200 at a step of 3600 the result is 7200, or 10800 when `above` is set.
    const double steps = above ? std::floor(value / step + 1e-9) + 1 : std::ceil(value / step - 1e-9);
    return steps * step;
}

// Label steps of each date level, in its units; beyond the last one the
// step doubles.
const std::vector<int>& dateSteps(std::uint8_t level) {
    // The steps run from short to long because dateLabelStep takes the first that fits. The day
    // steps of 7 and 14 are whole weeks, which onStep puts on Mondays.
    static const std::vector<int> days{1, 2, 3, 7, 14};
    static const std::vector<int> weeks{1, 2, 4, 8, 13, 26};
    static const std::vector<int> months{1, 2, 3, 4, 6, 12};
    static const std::vector<int> years{1, 2, 5, 10, 20, 50, 100};
    switch (level) {
    case TLogBookCharter::Weeks:
        return weeks;
    case TLogBookCharter::Months:
        return months;
    case TLogBookCharter::Years:
        return years;
    default:
        return days;
    }
}

// Day 2 of the date axis, 1900-01-01, is a Monday.
long long weekIndex(double monday) {
    // Rounding down rather than towards zero gives the seven days of a week one index, before day
    // 2 as well: days 2 to 8 give 0, day 1 gives -1.
    return static_cast<long long>(std::floor((std::trunc(monday) - 2) / 7));
}

// At most four significant digits are kept, so 12.3456 in the shown unit reads 12.35.
QString distanceText(double metres) {
    return QString::number(Units::ConvertDistance(metres), 'g', 4) + QLatin1Char(' ') +
           QString::fromUtf8(Units::DistanceUnitLabel());
}

} // namespace

TLogBookCharter::TLogBookCharter(Platform::TChart& chart)
    : m_chart(&chart), m_dateAxis(&chart.bottomAxis()), m_scrollTimer(std::make_unique<QTimer>()) {
    // This connection has no context object. It ends with the timer, which the charter owns, so
    // the captured pointer does not outlive it.
    QObject::connect(m_scrollTimer.get(), &QTimer::timeout, [this] { onScrollTimer(); });
    hookChart(chart);
    m_marksTip = chart.addTool<Platform::TMarksTipTool>(nullptr);
    m_marksTip->setDelay(500);
}

void TLogBookCharter::hookChart(Platform::TChart& chart) {
    using Platform::TChart;
    using Platform::TChartMouse;
    hookAxis(*m_dateAxis);
    // The chart's other listeners do not depend on these: the connections
    // go with the charter (its context object) and leave theirs alone.
    QObject::connect(&chart, &TChart::mouseDown, &m_listening,
                     [this](const TChartMouse& mouse) { onMouseDown(mouse.x, mouse.y); });
    QObject::connect(&chart, &TChart::mouseMoved, &m_listening, [this](const TChartMouse& mouse) {
        onMouseMove(mouse.x, mouse.y, (mouse.buttons & Qt::RightButton) != 0);
    });
    QObject::connect(&chart, &TChart::resized, &m_listening, [this] { onResize(); });
    QObject::connect(&chart, &TChart::zoomed, &m_listening, [this] { onZoom(); });
    QObject::connect(&chart, &TChart::zoomUndone, &m_listening, [this] { onUndoZoom(); });
}

TLogBookCharter::~TLogBookCharter() {
    // The axes' hooks call this charter: a chart that stays gets its own back.
    if (!m_chart)
        return;
    // Label hooks go back on each axis in the list, the fit hook just where addTimeAxis had
    // replaced one. The hooks are moved out, so the entries are spent afterwards.
    for (Previous& p : m_previous) {
        p.axis->setNextLabelHook(std::move(p.next));
        p.axis->setLabelTextHook(std::move(p.text));
        if (p.fit)
            p.axis->setFitRangeHook(std::move(*p.fit));
    }
}

// Hooks an axis once and returns its entry. Hooking it again would store the charter's own hooks
// as the earlier ones, and they would then call themselves without end.
TLogBookCharter::Previous& TLogBookCharter::hookAxis(TChartAxis& axis) {
    for (Previous& p : m_previous)
        if (p.axis == &axis)
            return p;
    // The reference points into a vector, so it holds only until another axis is hooked.
    Previous& p = m_previous.emplace_back();
    p.axis = &axis;
    p.next = axis.setNextLabelHook([this](TChartAxis& a, int index, double& value, bool& stop) {
        onGetNextAxisLabel(a, index, value, stop);
    });
    p.text = axis.setLabelTextHook(
        [this](TChartAxis& a, double value, QString& text) { onGetAxisLabel(a, value, text); });
    return p;
}

void TLogBookCharter::addTimeAxis(TChartAxis& axis) {
    m_timeAxes.push_back(&axis);
    // A duration starts at 0: the axis does too, and scales its maximum up
    // to the round label above the longest.
    axis.setAutomaticMaximum(0.0);
    Previous& p = hookAxis(axis);
    TChartAxis::FitRange own =
        axis.setFitRangeHook([this](TChartAxis& a, double pixels, double& low, double& high) {
            fitTimeAxis(a, pixels, low, high);
        });
    // If the axis is added again, the hook handed back is the charter's own. The first one found
    // is kept, so the destructor restores the chart's and not this one.
    if (!p.fit)
        p.fit = std::move(own);
}

void TLogBookCharter::addDistanceAxis(TChartAxis& axis) {
    m_distanceAxes.push_back(&axis);
    hookAxis(axis);
}

// One level axis is remembered at a time. The source is not owned and is read at each label, so it
// has to stay alive as long as the axis is drawn; with a null source the charter leaves the labels
// alone.
void TLogBookCharter::setLevelAxis(TChartAxis& axis, const ILevelSource* source) {
    m_levelAxis = &axis;
    m_levelSource = source;
    hookAxis(axis);
}

bool TLogBookCharter::isTimeAxis(const TChartAxis* axis) const {
    return std::find(m_timeAxes.begin(), m_timeAxes.end(), axis) != m_timeAxes.end();
}

bool TLogBookCharter::isDistanceAxis(const TChartAxis* axis) const {
    return std::find(m_distanceAxes.begin(), m_distanceAxes.end(), axis) != m_distanceAxes.end();
}

// The callback needs both a real change and the charter itself as caller. Code that sets a level
// from outside is not called back about it.
void TLogBookCharter::setLevel(std::uint8_t level, const void* caller) {
    if (level == m_level)
        return;
    m_level = level;
    if (caller == this && m_onLevelChanged)
        m_onLevelChanged();
}

void TLogBookCharter::setRange(TDateTime min, TDateTime max, bool relevel) {
    // Clearing the level first makes the setLevel call in autoLevel see a change even if the same
    // level comes out again, so m_onLevelChanged is raised for the new range. Without `relevel`
    // the level stays Unset until something chooses one.
    m_level = Unset;
    if (min != 0.0 || max != 0.0) {
        m_dateAxis->setMinMax(min, max);
    } else if (m_chart) {
        m_dateAxis->setAutomatic(true);
        m_chart->layoutNow(); // the range from the series, now
    }
    if (relevel)
        autoLevel();
}

void TLogBookCharter::autoLevel() {
    if (!m_chart)
        return;
    // A span below one full day counts as 0 and leaves the level as it is, which also keeps the
    // division by `days` below from dividing by zero.
    const double days = std::trunc(m_dateAxis->maximum() - m_dateAxis->minimum());
    if (days == 0.0)
        return;
    const double width = plotWidth();
    std::uint8_t level;
    // With 600 pixels and a minimum of 30 per label, 15 days need 450 and get Days. At 60 days a
    // day has 10 pixels and a week 70, so Weeks; at 365 days a week has about 11 and a month 51,
    // so Months; at 1000 days a month has under 19, so Years.
    if (days < 8)
        level = ShortDays;
    else if (days * m_minLabelPixels < width)
        level = Days;
    else {
        const double perDay = width / days;
        level = perDay * 7 > m_minLabelPixels ? Weeks : perDay * 31 > m_minLabelPixels ? Months : Years;
    }
    setLevel(level, this);
    // The redraw comes even if the level did not change, because the range or the width may have.
    m_chart->redraw();
}

double TLogBookCharter::plotWidth() const {
    // The dates' own length: the room an axis keeps at its ends holds no day.
    double width = m_dateAxis->pixelLength();
    if (width <= 0.0) // not laid out yet
        width = m_chart->width() - m_chart->chartMargins().left() - m_chart->chartMargins().right();
    return width;
}

// Collects the labels of the span at a step of one, then tries the level's steps in turn until no
// two neighbours collide. Levels without date labels get 1, which also keeps Unset out of the loop
// below: nextUnit does not advance there.
int TLogBookCharter::dateLabelStep() const {
    if (!m_chart || (m_level > Years && m_level != ShortDays))
        return 1;
    const double low = m_dateAxis->minimum();
    const double high = m_dateAxis->maximum();
    const double width = plotWidth();
    if (!(high > low) || !(width > 0.0))
        return 1;
    const double perDay = width / (high - low);
    // Every label the span holds at a step of one, with its width as drawn
    // without and with its week's number: which label carries the number
    // depends on the step.
    struct Label {
        double at;
        double plain;
        double withWeek;
    };
    std::vector<Label> labels;
    // The cap bounds the measuring on very long spans; the step is then judged by the first 1000
    // labels.
    for (double v = nextUnit(low); v <= high && labels.size() < 1000; v = nextUnit(v))
        labels.push_back(
            {v, m_dateAxis->labelExtent(dateLabel(v, false)), m_dateAxis->labelExtent(dateLabel(v, true))});
    // Two neighbours, each centred on its date, stay a blank apart.
    const auto fits = [&](int step) {
        double previousAt = 0.0;
        // A negative extent means no label stands before this one, so the first label on the step
        // has nothing to collide with.
        double previousExtent = -1.0;
        for (const Label& label : labels) {
            if (!onStep(label.at, step))
                continue;
            const double extent = weekLineAt(label.at, step, low) ? label.withWeek : label.plain;
            if (previousExtent >= 0.0 && !apart((label.at - previousAt) * perDay, extent, previousExtent))
                return false;
            previousAt = label.at;
            previousExtent = extent;
        }
        return true;
    };
    const std::vector<int>& steps = dateSteps(m_level);
    for (int step : steps)
        if (fits(step))
            return step;
    // Doubling keeps the earlier alignment: 14 days become 28 and 56, still Mondays. The upper
    // bound ends the search even if nothing fits.
    int step = steps.back();
    while (!fits(step) && step < 1000000)
        step *= 2;
    return step;
}

bool TLogBookCharter::apart(double pixels, double extent, double otherExtent) const {
    // Labels are centred, so half of each lies between the two dates. Extents of 40 and 20 with a
    // blank of 5 need 35 pixels; two of 20 need 25, and a minimum of 30 decides instead.
    return pixels >= std::max(m_minLabelPixels, (extent + otherExtent) / 2 + m_dateAxis->labelBlank());
}

// Reads m_dateStep, so the step for this walk has to be chosen before the call.
bool TLogBookCharter::labelsFirstDate() const {
    int type = 0;
    switch (m_level) {
    case Weeks:
        type = LogBook::Week;
        break;
    case Months:
        type = LogBook::Month;
        break;
    case Years:
        type = LogBook::Year;
        break;
    default:
        // Days hold no period bars: a log's bar stands at its time.
        return false;
    }
    const double low = m_dateAxis->minimum();
    const double high = m_dateAxis->maximum();
    // The period is looked up by its true start, which may lie before the axis: an axis from 10
    // March belongs to the month begun on 1 March, and it is that start which has to be on the
    // step.
    const double start = LogBook::periodStart(type, low);
    if (!onStep(start, m_dateStep) || !TLogBookBase::standsAtFirstDate(*m_dateAxis, type, start))
        return false;
    const double next = nextLabelUnit(low);
    const double width = plotWidth();
    // When the next label falls beyond the axis, the first has no neighbour to keep clear of.
    if (next > high || !(high > low) || !(width > 0.0))
        return true;
    return apart((next - low) * width / (high - low), m_dateAxis->labelExtent(dateLabel(low, false)),
                 m_dateAxis->labelExtent(dateLabel(next, false)));
}

double TLogBookCharter::nextLabelUnit(double value) const {
    // Unit by unit to the next one where a label of the step stands.
    value = nextUnit(value);
    // The bound ends the search even if no unit is on the step. With steps of 3 months, January
    // moves on to February, March and then April, where it stops.
    for (int i = 1; i < m_dateStep * 2 && !onStep(value, m_dateStep); ++i)
        value = nextUnit(value);
    return value;
}

// Returns the start of the following unit, whatever the time of day or place within the unit:
// Wednesday 15 May 2024 gives Monday 20 May at week level and 1 June at month level. Unset returns
// the value unchanged, so a loop over units needs a bound of its own.
double TLogBookCharter::nextUnit(double value) const {
    switch (m_level) {
    case Days:
    case ShortDays:
        return Sw::AddOneDay(std::trunc(value));
    case Weeks:
        return Sw::DateToWeekMonday(std::trunc(Sw::AddOneWeek(value)), true);
    case Months:
        return Sw::DateToFirstDayOfMonth(std::trunc(Sw::AddOneMonth(value)));
    case Years:
        return Sw::DateToFirstDayOfYear(std::trunc(Sw::AddOneYear(value)));
    case NoLabels:
        return value + 1.0;
    default:
        return value;
    }
}

// Steps are tied to the calendar and not to the axis' start, so the labels keep their dates while
// the chart is scrolled.
bool TLogBookCharter::onStep(double value, int step) const {
    if (step <= 1)
        return true;
    switch (m_level) {
    case Days:
    case ShortDays: {
        const auto day = static_cast<long long>(std::trunc(value));
        // Steps of whole weeks stand on Mondays.
        if (step % 7 == 0)
            return (day - 2) % 7 == 0 && weekIndex(value) % (step / 7) == 0;
        return day % step == 0;
    }
    case Weeks:
        return weekIndex(value) % step == 0;
    case Months: {
        const QDate date = toQDate(value);
        // Months are numbered on through the years. A step of 3 gives January, April, July and
        // October; a doubled step of 24 gives January of even years.
        return (date.year() * 12 + date.month() - 1) % step == 0;
    }
    case Years:
        return toQDate(value).year() % step == 0;
    default:
        return true;
    }
}

// Tries the round steps from the shortest. For 0 to 5000 seconds on 300 pixels, with `above` set
// and labels needing 40, a step of 600 makes the top 5400 and leaves 33 pixels each; 1800 also
// ends at 5400 but leaves 100, so it is taken.
double TLogBookCharter::timeLabelStep(const TChartAxis& axis, double low, double high, double pixels,
                                      bool above, double& top) const {
    const double blank = axis.labelBlank();
    double step = 0.0;
    for (double hours : ROUND_TIME_STEPS) {
        step = hours * 3600;
        top = roundTop(high, step, above);
        // An empty span, such as 0 to 0, is widened to one step so that the division below has a
        // positive length.
        if (!(top > low))
            top = low + step;
        // A label needs its room along the axis (its height, on a vertical
        // one) and a blank to its neighbour.
        const double largest = std::max(std::fabs(low), std::fabs(top));
        // The label of the largest absolute value stands for the room of them all.
        const double room =
            axis.labelExtent(QString::fromStdString(Sw::SecToStrTime(largest, true, true))) + blank;
        if (step * pixels / (top - low) >= room)
            return step;
    }
    return step; // no room for two labels: the longest step
}

void TLogBookCharter::fitTimeAxis(TChartAxis& axis, double pixels, double& low, double& high) const {
    double top = high;
    // The top has to lie strictly above the longest value, so a value exactly on a label still
    // gets one step of space over it. The lower end is left as it came.
    timeLabelStep(axis, low, high, pixels, true, top);
    high = top;
}

void TLogBookCharter::onGetNextAxisLabel(TChartAxis& axis, int index, double& value, bool& stop) {
    if (&axis == m_dateAxis) {
        // The step is fixed at the first label and has to be set before the next line, since both
        // labelsFirstDate and nextLabelUnit read it.
        if (index == 0)
            m_dateStep = dateLabelStep();
        value = index == 0 && labelsFirstDate() ? m_dateAxis->minimum() : nextLabelUnit(value);
        stop = false;
    } else if (isTimeAxis(&axis)) {
        // Round values from the first one at or above the axis' minimum.
        if (index == 0) {
            double top = 0.0;
            // The maximum may already be a round label set by fitTimeAxis, so it is rounded
            // without going above: 5400 at a step of 1800 stays 5400. `top` only receives the
            // result here.
            const double step =
                timeLabelStep(axis, axis.minimum(), axis.maximum(), axis.pixelLength(), false, top);
            m_timeSteps[&axis] = step;
            // A minimum on the step gets a label itself; one of 1000 at a step of 600 starts at
            // 1200.
            value = std::ceil(axis.minimum() / step - 1e-9) * step + 0.0; // never -0
        } else {
            value += m_timeSteps[&axis];
        }
        stop = false;
    } else if (isDistanceAxis(&axis)) {
        // The first label stays at the value the chart passed in.
        if (index > 0)
            value += distanceStep(axis.maximum());
        stop = false;
    } else if (&axis == m_levelAxis && m_levelSource) {
        stop = !levelLabelValue(*m_levelSource, index, value);
    }
    // The hooks from before run last and get the charter's result by reference, so they can still
    // change it.
    for (const Previous& p : m_previous)
        if (p.axis == &axis && p.next)
            p.next(axis, index, value, stop);
}

bool TLogBookCharter::weekLineAt(double v, int step, double low) const {
    if (m_level != Days && m_level != ShortDays)
        return false;
    // Labels stand on the days after the axis' first one.
    const double firstShown = nextUnit(low);
    const double monday = Sw::DateToWeekMonday(std::trunc(v), true);
    // Looks for an earlier label in the same week. With labels on Tuesday and Thursday, Tuesday
    // finds none and carries the number, while Thursday finds Tuesday. For a Monday the loop is
    // empty.
    for (double day = monday; day < std::trunc(v); day += 1.0)
        if (day >= firstShown && onStep(day, step))
            return false;
    return true;
}

// The parts of a label are separate lines of one text. dateLabelStep measures these same texts, so
// a change here also changes which steps fit.
QString TLogBookCharter::dateLabel(double v, bool weekLine) const {
    const QChar sep = QLatin1Char('\n');
    const QDate date = toQDate(v);
    const QLocale locale;
    switch (m_level) {
    case Days:
    case ShortDays: {
        QString text = locale.toString(date, QStringLiteral("ddd")) + sep + QString::number(date.day()) +
                       dateSeparator() + QString::number(date.month());
        if (weekLine)
            text += sep + m_weekText + QLatin1Char(' ') + QString::number(date.weekNumber());
        return text;
    }
    case Weeks: {
        QString text = QString::number(date.weekNumber());
        const QDate monday = toQDate(Sw::DateToWeekMonday(std::trunc(v), true));
        // The month is named at its first Monday only: 3 June 2024 follows 27 May, so its label is
        // 23 with Jun below. The year is added in January.
        if (monday.month() != monday.addDays(-7).month()) {
            text += sep + locale.toString(monday, QStringLiteral("MMM"));
            if (monday.month() == 1)
                text += sep + QString::number(monday.year());
        }
        return text;
    }
    case Months: {
        QString text = locale.toString(date, QStringLiteral("MMM"));
        if (date.month() == 1)
            text += sep + QString::number(date.year());
        return text;
    }
    case Years:
        return QString::number(date.year());
    case NoLabels:
        return {};
    default:
        return QString();
    }
}

void TLogBookCharter::onGetAxisLabel(TChartAxis& axis, double value, QString& text) {
    if (&axis == m_dateAxis) {
        // Values before day 0 or more than 36500 days ahead get an empty text, and the hooks from
        // before are not asked about them.
        if (value < 0 || value > Sw::Now() + 36500) {
            text.clear();
            return;
        }
        // At Unset the chart's own text stays.
        if (m_level <= NoLabels)
            text = dateLabel(value, weekLineAt(value, m_dateStep, m_dateAxis->minimum()));
    } else if (isTimeAxis(&axis)) {
        text = QString::fromStdString(Sw::SecToStrTime(value, true, true));
    } else if (isDistanceAxis(&axis)) {
        text = distanceText(value);
    }
    for (const Previous& p : m_previous)
        if (p.axis == &axis && p.text)
            p.text(axis, value, text);
}

// Both ends move by the same amount, so the span stays and no new level is needed.
void TLogBookCharter::scrollBy(double days) {
    m_dateAxis->setMinMax(m_dateAxis->minimum() + days, m_dateAxis->maximum() + days);
}

bool TLogBookCharter::onMouseMove(double x, double y, bool rightButton) {
    if (rightButton) {
        const double span = m_dateAxis->maximum() - m_dateAxis->minimum();
        if (m_dragScroll) {
            // The movement scales with the span: at a factor of 10 and a span of 100 days, 10
            // pixels to the left move the dates one day later.
            const double d = (m_lastX - x) * span * 0.0001 * m_dragFactor;
            // Each limit refuses only movement further outwards, so the dates can be dragged back.
            // A refused move returns before the position is stored, and the next one is measured
            // from the last stored position.
            if (m_dateAxis->maximum() > Sw::Now() + 7263.499999999999 && d > 0)
                return false;
            if (m_dateAxis->minimum() < Sw::TimeTypeToDateTime({1990, 1, 2, 0, 0, 0, 0}) && d < 0)
                return false;
            if (d != 0.0)
                scrollBy(d);
        }
        if (m_dragZoom) {
            const double min = m_dateAxis->minimum();
            const double max = m_dateAxis->maximum();
            // Dragging down widens the span at both ends, dragging up narrows it. With 100 days
            // and a factor of 10, 10 pixels down add a day at each end, which makes 102.
            const double d = (y - m_lastY) * (max - min) * 0.0001 * m_dragFactor;
            if (d != 0.0) {
                const double newSpan = max - min + 2 * d;
                // Spans outside 3 to 5475 days are refused, which also keeps the two ends from
                // crossing.
                if (newSpan < 3 || newSpan > 5475)
                    return false;
                m_dateAxis->setMinMax(min - d, max + d);
                autoLevel();
            }
        }
        m_lastX = x;
        m_lastY = y;
    }
    return true;
}

void TLogBookCharter::onMouseDown(double x, double y) {
    m_lastX = x;
    m_lastY = y;
}

void TLogBookCharter::onResize() {
    // autoLevel does not choose NoLabels, so calling it here would bring the labels back.
    if (m_level != NoLabels)
        autoLevel();
}

void TLogBookCharter::onZoom() {
    // The value axes return to automatic ranges after a zoom, the time axes from 0, so the zoom
    // keeps its effect on the dates alone.
    for (TChartAxis* axis : m_timeAxes)
        axis->setAutomaticMaximum(0.0);
    for (TChartAxis* axis : m_distanceAxes)
        axis->setAutomatic(true);
    autoLevel();
}

void TLogBookCharter::onUndoZoom() {
    autoLevel();
}

void TLogBookCharter::scrollTo(TDateTime date) {
    m_scrollTarget = date;
    // A target outside these limits ends a running scroll and starts none.
    if (date > Sw::Now() + 5475 || date < Sw::TimeTypeToDateTime({1990, 1, 1, 0, 0, 0, 0})) {
        stopScroll();
        return;
    }
    // Stopping the timer directly lets a new target replace a running scroll without reporting an
    // end.
    m_scrollTimer->stop();
    const double centre = m_dateAxis->minimum() + (m_dateAxis->maximum() - m_dateAxis->minimum()) * 0.5;
    m_scrollDistance = date - centre;
    // Already there: the progress of the ticks would divide by nothing.
    if (std::fabs(m_scrollDistance) < oneMs) {
        if (m_onScrollEnd)
            m_onScrollEnd();
        return;
    }
    m_scrollStep = m_scrollDistance / 3;
    m_scrollTimer->start(100);
}

void TLogBookCharter::stopScroll() {
    // Read before the timer stops, so that the end is reported just when a scroll was running.
    const bool running = m_scrollTimer->isActive();
    m_scrollTimer->stop();
    if (running && m_onScrollEnd)
        m_onScrollEnd();
}

void TLogBookCharter::onScrollTimer() {
    const double centre = m_dateAxis->minimum() + (m_dateAxis->maximum() - m_dateAxis->minimum()) * 0.5;
    if (std::fabs(centre - Sw::Now()) > 7300)
        stopScroll(); // this tick still moves
    // Progress goes from 0 at the start to 1 at the target. For 30 days m_scrollStep is 10: the
    // first tick moves 1 day, the steps grow up to the halfway point, and from there each covers a
    // third of what remains, so the movement slows down.
    const double progress = 1 - std::fabs((m_scrollTarget - centre) / m_scrollDistance);
    const double step = progress < 0.5 ? m_scrollStep * (progress + 0.1) : m_scrollStep * (1 - progress);
    // The rest shrinks by thirds and would not reach 0, so the scroll ends once less than a
    // hundredth of the distance is left.
    if (progress > 0.99) {
        m_scrollTimer->stop();
        if (m_onScrollEnd)
            m_onScrollEnd();
    }
    scrollBy(step);
}

} // namespace Norvak::Training
