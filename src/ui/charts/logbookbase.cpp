/*
 * Draws dated log items as six parallel series: one point per item, one per log, and one per day,
 * week, month and year. The constructor of a bar or point element creates the series and hands
 * them to elementsCreated, and drawing calls have no effect before that. AddToSeries feeds all six
 * series from one item, while m_items keeps the items so that Rebuild can replay them.
 * SetPeriodType and SetVisible choose which series shows. Mark texts and clicks go the other way,
 * from a point's index and x back to an item or a period.
 */
#include "ui/charts/logbookbase.h"

#include "managers/viewevents.h"
#include "toolkit/valueevent.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <cmath>

namespace Norvak::Training {

namespace Sw = SwToolkit;
using Platform::TBarSeries;
using Platform::TChartSeries;
using Platform::TLineSeries;

namespace {

// Dates count in days, so a second is 1/86400.
constexpr double oneSecond = 1.0 / 86400.0;

// The least part of a period begun before the shown dates that they must
// show for its bar to stand at their first day: a bar there, with half a
// label and a blank beside it. On less, the bar stood on the next period's
// bar and over its label, and read as that period's.
constexpr double SHOWN_PART_PIXELS = TLogBookBarElement::PERIOD_BAR_WIDTH + 5;

// The date and time as they stand: the texts show the clock time of the log,
// and a local-time QDateTime would consult the time zone for every item.
QDateTime toQDateTime(Sw::TDateTime x) {
    const Sw::time_type t = Sw::DateTimeToTimeType(x);
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.millisecond),
                     Qt::UTC);
}

QString dateToStr(Sw::TDateTime x) {
    return QLocale().toString(toQDateTime(x).date(), QLocale::ShortFormat);
}

QString dateTimeToStr(Sw::TDateTime x) {
    return QLocale().toString(toQDateTime(x), QLocale::ShortFormat);
}

} // namespace

TLogBookBase::TLogBookBase(Platform::TChart& chart, Platform::TChartAxis* verticalAxis)
    : m_chart(&chart), m_verticalAxis(verticalAxis) {}

TLogBookBase::~TLogBookBase() {
    // The element owns its series; a chart already gone took them with it.
    if (!m_chart || !m_elementsCreated)
        return;
    // The bar and point constructors add these series to the chart, so each has to be taken out
    // again here, or the chart would keep series whose callbacks point at this object.
    for (int type :
         {LogBook::Year, LogBook::Month, LogBook::Week, LogBook::Day, LogBook::EachLog, LogBook::EachItem})
        m_chart->removeSeries(series(type));
}

// The position in byType is the LogBook type of the series: typeOf and all the loops over types
// rely on it, so a derived constructor must pass day, week, month, year, log, item in that order.
void TLogBookBase::elementsCreated(std::array<TChartSeries*, 6> byType) {
    m_series = byType;
    // A period that began before the shown dates still shows what lies in
    // them: its bar or point stands at the first date shown.
    for (int type = LogBook::Day; type <= LogBook::Year; ++type)
        series(type)->setPeriodEnd([this, type](double start) {
            // The axis is fetched at each call, so a series moved to another horizontal axis is
            // measured against the new one.
            return shownPeriodEnd(series(type)->horizontalAxis(), type, start);
        });
    for (TChartSeries* s : m_series) {
        if (m_verticalAxis)
            s->setVerticalAxis(m_verticalAxis);
        // The series go with the element, so they never call a gone element.
        QObject::connect(s, &TChartSeries::pointClicked,
                         [this, s](int index, const Platform::TChartMouse& mouse) {
                             SeriesClick(s, index, mouse.button);
                         });
        QObject::connect(s, &TChartSeries::pointDoubleClicked,
                         [this, s](int index, const Platform::TChartMouse& mouse) {
                             SeriesDblClick(s, index, mouse.button);
                         });
        s->setMarkTextHook([this](TChartSeries& sender, int index, QString& text) {
            SeriesGetMarkText(&sender, index, text);
        });
    }
    // Set before SetColor, which returns without effect while the flag is false.
    m_elementsCreated = true;
    SetColor(255); // red
    m_current = series(LogBook::Month);
}

// Moves the period's end back by the days that SHOWN_PART_PIXELS cover at the present zoom. With
// 30 days over 600 pixels a day takes 20 pixels, so the end moves back by SHOWN_PART_PIXELS / 20
// days. Without an axis, a pixel length or a date range there is no scale, and the true end is
// returned.
Sw::TDateTime TLogBookBase::shownPeriodEnd(const Platform::TChartAxis* dates, int type, TDateTime start) {
    const TDateTime end = LogBook::periodEnd(type, start);
    const double pixels = dates ? dates->pixelLength() : 0.0;
    const double days = dates ? dates->maximum() - dates->minimum() : 0.0;
    if (!(pixels > 0.0) || !(days > 0.0))
        return end;
    return end - SHOWN_PART_PIXELS * days / pixels;
}

// Tells whether a period's bar is found at the left edge of the axis, either because it starts
// exactly there or because it began earlier and enough of it is still in view. Both this and the
// series use shownPeriodEnd, so the two agree on what is enough.
bool TLogBookBase::standsAtFirstDate(const Platform::TChartAxis& dates, int type, TDateTime start) {
    const double first = dates.minimum();
    if (start == first)
        return true;
    // As the series place their points: an automatic axis takes its range
    // from them, so nothing began before it.
    return !dates.automatic() && start < first && shownPeriodEnd(&dates, type, start) > first;
}

int TLogBookBase::typeOf(const TChartSeries* s) const {
    for (int type = 0; type < 6; ++type)
        if (s && m_series[static_cast<std::size_t>(type)] == s)
            return type;
    return -1;
}

int TLogBookBase::currentType() const {
    return typeOf(m_current);
}

// Only day to year have period bars; for the log and item types the count is 0.
int TLogBookBase::periodCount(int type, TDateTime start) const {
    if (type < LogBook::Day || type > LogBook::Year)
        return 0;
    return m_periods[static_cast<std::size_t>(type)].count(start);
}

void TLogBookBase::AddToSeries(const LogBookItem& item) {
    if (!m_elementsCreated)
        return;
    double v = 0.0;
    // An item without a value to show adds no point to any series, so the point indexes and
    // m_itemDates stay in step.
    if (!LogBook::shownValue(item, m_valueIndex, v))
        return;
    // The item's date and time become its text only when asked for: a year
    // of logs would format thousands of texts nobody reads.
    series(LogBook::EachItem)->addXY(item.position, v);
    // Appended together with the item's point: SeriesGetMarkText uses the point index to find the
    // date here.
    m_itemDates.push_back(item.date);
    series(LogBook::EachLog)->addXY(item.date, v);
    // A value index beyond the end of m_calcs falls back to summing.
    const std::uint8_t rule = m_valueIndex < static_cast<int>(m_calcs.size())
                                  ? m_calcs[static_cast<std::size_t>(m_valueIndex)]
                                  : std::uint8_t{LogBook::Sum};
    for (int type = LogBook::Day; type <= LogBook::Year; ++type) {
        LogBookPeriodBars& bars = m_periods[static_cast<std::size_t>(type)];
        const TDateTime start = LogBook::periodStart(type, item.date);
        const int before = bars.size();
        // The index returned is both the bar's and the point's. The first log of a day returns the
        // old size, so a new point is added. A second log of that day returns the existing index,
        // and the point's height is set again only if the bar's value changed. This holds only
        // while bars and points are added and cleared together.
        const int index = bars.add(start, v, m_zeroNotCounted, rule);
        TChartSeries* s = series(type);
        if (index == before)
            s->addXY(start, bars.bar(index).value);
        else if (s->point(index).y != bars.bar(index).value)
            s->setY(index, bars.bar(index).value);
    }
}

// The item is stored even if AddToSeries drew nothing, so a later Rebuild can still draw it, for
// example once another value index gives it a value.
void TLogBookBase::AddItem(const LogBookItem& item) {
    AddToSeries(item);
    m_items.emplace(item.date, item);
}

void TLogBookBase::SetItems(const std::multimap<TDateTime, LogBookItem>& items) {
    m_items = items;
    Rebuild();
}

// Empties the points, the item dates and the period bars together but leaves m_items alone. If the
// bars survived, the next add would return an index for which the series has no point.
void TLogBookBase::clearSeries() {
    if (!m_elementsCreated)
        return;
    for (TChartSeries* s : m_series)
        s->clear();
    m_itemDates.clear();
    for (LogBookPeriodBars& bars : m_periods)
        bars.clearBars();
}

void TLogBookBase::ClearAll() {
    if (!m_elementsCreated)
        return;
    clearSeries();
    m_items.clear();
}

// Replays the stored items in date order. Needed after a change to anything AddToSeries reads,
// such as the value index or the calculation rules, since points already drawn do not follow it.
void TLogBookBase::Rebuild() {
    if (!m_elementsCreated)
        return;
    clearSeries();
    for (const auto& [date, item] : m_items)
        AddToSeries(item);
}

// A type outside 0 to 5 stands for the current one. While the element is hidden the choice is only
// remembered, and SetVisible(true) activates it later.
void TLogBookBase::SetPeriodType(int type) {
    if (!m_elementsCreated)
        return;
    TChartSeries* requested = type >= 0 && type < 6 ? series(type) : m_current;
    // Nothing to do only if the series is also active; a current series that is inactive goes on
    // and is switched on if the element is visible.
    if (requested == m_current && m_current->isActive())
        return;
    m_current->setActive(false);
    m_current = requested;
    if (m_visible)
        m_current->setActive(true);
}

void TLogBookBase::SetVisible(bool visible) {
    m_visible = visible;
    if (!m_elementsCreated)
        return;
    // All go inactive first, so no more than the current series is active afterwards.
    for (TChartSeries* s : m_series)
        s->setActive(false);
    if (visible)
        m_current->setActive(true);
}

// Tests each pointer instead of m_elementsCreated, so a call before the series exist passes over
// the empty entries.
void TLogBookBase::SetTitle(const QString& title) {
    for (TChartSeries* s : m_series)
        if (s)
            s->setTitle(title);
}

void TLogBookBase::SetColor(std::uint32_t colour) {
    if (!m_elementsCreated)
        return;
    for (TChartSeries* s : m_series)
        s->setColour(colour);
}

void TLogBookBase::MoveSeriesToStart() {
    if (!m_elementsCreated || !m_chart)
        return;
    // Each goes to the front in turn, so the last moved, the year series, leads.
    m_chart->moveSeriesToStart({series(LogBook::EachItem), series(LogBook::EachLog), series(LogBook::Day),
                                series(LogBook::Week), series(LogBook::Month), series(LogBook::Year)});
}

// Compares the dates exactly, without a tolerance. That works for the points per log, whose x is
// the unchanged item date. If two logs share a date, the first stored one is returned; without a
// match, item is left as it was.
bool TLogBookBase::FindItem(TDateTime x, LogBookItem& item) const {
    for (const auto& [date, stored] : m_items)
        if (date == x) {
            item = stored;
            return true;
        }
    return false;
}

// An inactive series gets an empty text, while an index out of range leaves the text as it came. A
// period's text has the date or range, then the value if OnGetValueText is set, then the number of
// entries with its two words, each part on its own line.
void TLogBookBase::SeriesGetMarkText(const TChartSeries* sender, int index, QString& text) const {
    const int type = typeOf(sender);
    if (!m_elementsCreated || !sender || !sender->isActive()) {
        text.clear();
        return;
    }
    if (type < 0 || index < 0 || index >= sender->count())
        return;
    const double x = sender->point(index).x;
    const QChar sep = QLatin1Char('\n');
    const QString value = OnGetValueText ? OnGetValueText(sender->point(index).y) : QString();
    switch (type) {
    case LogBook::EachItem:
        if (static_cast<std::size_t>(index) < m_itemDates.size())
            text = dateTimeToStr(m_itemDates[static_cast<std::size_t>(index)]);
        return;
    case LogBook::EachLog:
        text = dateTimeToStr(x) + sep + value;
        return;
    case LogBook::Day:
        text = dateToStr(x);
        break;
    case LogBook::Week:
        text = dateToStr(x) + QStringLiteral(" - ") + dateToStr(x + 7.0);
        break;
    case LogBook::Month: {
        const Sw::time_type t = Sw::DateTimeToTimeType(x);
        // March 2024 reads "3/2024": the month is not padded, the year is filled to four digits.
        text = QStringLiteral("%1/%2").arg(t.month).arg(t.year, 4, 10, QLatin1Char('0'));
        break;
    }
    default: {
        const Sw::time_type t = Sw::DateTimeToTimeType(x);
        text = QStringLiteral("%1").arg(t.year, 4, 10, QLatin1Char('0'));
        break;
    }
    }
    text += sep;
    if (OnGetValueText)
        text += value + sep;
    // The count is found by x because a period's point was added at its start, the same key that
    // was given to its bars.
    text += QString::number(periodCount(type, x)) + QLatin1Char(' ') + m_countText + QLatin1Char(' ') +
            m_periodTexts[static_cast<std::size_t>(type)];
}

// The type test comes before sender->count(), and typeOf gives -1 for null, so a null sender is
// never dereferenced.
void TLogBookBase::SeriesClick(const TChartSeries* sender, int index, Qt::MouseButton button) {
    const int type = typeOf(sender);
    if (!m_elementsCreated || !m_handlesClicks || type < 0 || index < 0 || index >= sender->count())
        return;
    const double x = sender->point(index).x;
    if (type == LogBook::EachItem || (type == LogBook::EachLog && button == Qt::RightButton)) {
        LogBookItem item;
        if (FindItem(x, item) && OnItemClick)
            OnItemClick(item.logId, x);
        return;
    }
    // A left click on a log's point gets this far and does nothing, since EachLog lies above Year.
    // Periods answer the right button only, with their start and their full end, not the shortened
    // one used for placing bars.
    if (type <= LogBook::Year && button == Qt::RightButton && OnPeriodClick)
        OnPeriodClick(x, LogBook::periodEnd(type, x));
}

// On an item or log the left button opens the log's details. On a period the left button reports
// the period itself and the right button the larger one around it.
void TLogBookBase::SeriesDblClick(const TChartSeries* sender, int index, Qt::MouseButton button) {
    const int type = typeOf(sender);
    if (!m_elementsCreated || !m_handlesClicks || type < 0 || index < 0 || index >= sender->count())
        return;
    const double x = sender->point(index).x;
    if (type == LogBook::EachItem || type == LogBook::EachLog) {
        LogBookItem item;
        if (button == Qt::LeftButton && FindItem(x, item))
            Sw::TValueEvent<LogDetailsData> open(LogDetailsData{item.logId});
        return;
    }
    if (!OnPeriodDblClick)
        return;
    if (button == Qt::LeftButton) {
        switch (type) {
        case LogBook::Day:
            OnPeriodDblClick(std::trunc(x), std::trunc(x) + 1.0);
            break;
        case LogBook::Week:
            // The range opens one second before the week's start: for a week starting at 45000.0
            // it runs from just under 45000 to 45007. The year below does the same, while day and
            // month open exactly at their start.
            OnPeriodDblClick(x - oneSecond, x + 7.0);
            break;
        case LogBook::Month:
            OnPeriodDblClick(x, LogBook::periodEnd(LogBook::Month, x));
            break;
        default:
            OnPeriodDblClick(x - oneSecond, LogBook::periodEnd(LogBook::Year, x));
            break;
        }
    } else if (button == Qt::RightButton) {
        // The enclosing range: a day's month, a week's year; nothing around months and years.
        if (type == LogBook::Day) {
            const TDateTime month = Sw::DateToFirstDayOfMonth(x);
            OnPeriodDblClick(month, LogBook::periodEnd(LogBook::Month, month));
        } else if (type == LogBook::Week) {
            // x is the week's first day, so a week that runs from December into January leads to
            // the year it began in.
            const TDateTime year = Sw::DateToFirstDayOfYear(x);
            OnPeriodDblClick(year, LogBook::periodEnd(LogBook::Year, year));
        } else {
            // The callback still runs, with an empty range, so the receiver learns of the double
            // click and can tell it from a real period.
            OnPeriodDblClick(0.0, 0.0);
        }
    }
}

// --- the bar element ---

TLogBookBarElement::TLogBookBarElement(Platform::TChart& chart, Platform::TChartAxis* verticalAxis)
    : TLogBookBase(chart, verticalAxis) {
    auto* year = chart.addSeries<TBarSeries>();
    auto* month = chart.addSeries<TBarSeries>();
    auto* week = chart.addSeries<TBarSeries>();
    auto* day = chart.addSeries<TBarSeries>();
    auto* perLog = chart.addSeries<TBarSeries>();
    auto* perItem = chart.addSeries<TBarSeries>(); // keeps the default width
    for (TBarSeries* s : {year, month, week, day})
        s->setBarWidth(PERIOD_BAR_WIDTH, TBarSeries::WidthUnit::Pixels);
    perLog->setBarWidth(LOG_BAR_WIDTH, TBarSeries::WidthUnit::Pixels);
    m_handlesClicks = true;
    // The series were created from year down to item but are passed in type order. A swapped pair
    // would compile, as all have the same type, and would draw one period's values in another's
    // series.
    elementsCreated({day, week, month, year, perLog, perItem});
}

void TLogBookBarElement::SetBarPenColor(std::uint32_t colour) {
    // The cast holds because the constructor put only TBarSeries into the element; the setters
    // below rely on the same.
    for (int type = 0; type < 6; ++type)
        static_cast<TBarSeries*>(series(type))->setPenColour(colour);
}

// Covers all six series, so it also replaces the separate widths the constructor gave the periods
// and the logs, and the default width of the item series.
void TLogBookBarElement::SetBarWidth(int pixels) {
    for (int type = 0; type < 6; ++type)
        static_cast<TBarSeries*>(series(type))->setBarWidth(pixels, TBarSeries::WidthUnit::Pixels);
}

void TLogBookBarElement::SetBarStyle(int style) {
    for (int type = 0; type < 6; ++type)
        static_cast<TBarSeries*>(series(type))->setBarStyle(style);
}

// This is a setting of the chart, not of these series, so it reaches beyond this element. Mode 1
// puts bars side by side, 2 stacks them, and any other number turns both off.
void TLogBookBarElement::SetMultiBar(int mode) {
    using Platform::TChart;
    if (!m_chart)
        return;
    m_chart->setMultiBar(mode == 1   ? TChart::MultiBar::SideBySide
                         : mode == 2 ? TChart::MultiBar::Stacked
                                     : TChart::MultiBar::None);
}

// --- the point element ---

TLogBookPointElement::TLogBookPointElement(Platform::TChart& chart, Platform::TChartAxis* verticalAxis)
    : TLogBookBase(chart, verticalAxis) {
    auto* year = chart.addSeries<TLineSeries>();
    auto* month = chart.addSeries<TLineSeries>();
    auto* week = chart.addSeries<TLineSeries>();
    auto* day = chart.addSeries<TLineSeries>();
    auto* perLog = chart.addSeries<TLineSeries>();
    auto* perItem = chart.addSeries<TLineSeries>();
    // Same type order as in the bar element; here every series is a TLineSeries, on which the cast
    // in SetPointer depends.
    elementsCreated({day, week, month, year, perLog, perItem});
}

void TLogBookPointElement::SetPointer(int horizontalSize, int verticalSize, std::uint32_t frameColour,
                                      Platform::TLineSeries::PointerStyle style) {
    Platform::TLineSeries::Pointer pointer;
    pointer.visible = true;
    pointer.horizontalSize = horizontalSize;
    pointer.verticalSize = verticalSize;
    pointer.frameColour = frameColour;
    pointer.style = style;
    for (int type = 0; type < 6; ++type)
        static_cast<Platform::TLineSeries*>(series(type))->setPointer(pointer);
}

} // namespace Norvak::Training
