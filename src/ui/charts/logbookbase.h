#pragma once
// Log-book elements: dated values of training logs on a date axis, shown per
// item, per log, or combined per day, week, month or year. Each grouping is a
// series of its own on the chart; one of them shows at a time.
#include "managers/analysis/logbookperiods.h"
#include "platform/chart/chart.h"

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace Norvak::Training {

class TLogBookBase {
public:
    using TDateTime = SwToolkit::TDateTime;
    using LogBookCalcs = std::uint8_t;

    virtual ~TLogBookBase();
    TLogBookBase(const TLogBookBase&) = delete;
    TLogBookBase& operator=(const TLogBookBase&) = delete;

    void AddItem(const LogBookItem& item);
    void SetItems(const std::multimap<TDateTime, LogBookItem>& items);
    // Empties the series and the items; the period counts stay.
    void ClearAll();
    // Draws the stored items again, in store order.
    void Rebuild();
    // 0 day, 1 week, 2 month, 3 year, 4 each log, 5 each item; another value
    // keeps the current grouping.
    void SetPeriodType(int type);
    void SetVisible(bool visible);
    void SetColor(std::uint32_t colour);
    // The title of all six series, so the legend names whichever one shows.
    void SetTitle(const QString& title);
    // Moves the element's series to the start of the chart's list, the year
    // series first, then month, week, day, each log and each item: they draw
    // under every other series.
    void MoveSeriesToStart();
    // The first stored item dated exactly x.
    bool FindItem(TDateTime x, LogBookItem& item) const;

    // The hover text of a point of one of the element's series; `text` comes
    // in as the chart's own text of the point.
    void SeriesGetMarkText(const Platform::TChartSeries* sender, int index, QString& text) const;
    // A click or double click on a point of one of the element's series.
    void SeriesClick(const Platform::TChartSeries* sender, int index, Qt::MouseButton button);
    void SeriesDblClick(const Platform::TChartSeries* sender, int index, Qt::MouseButton button);

    // The grouping series of a period type, and the one shown.
    Platform::TChartSeries* series(int type) const { return m_series.at(static_cast<std::size_t>(type)); }
    Platform::TChartSeries* current() const { return m_current; }
    int currentType() const;
    bool visible() const { return m_visible; }
    const std::multimap<TDateTime, LogBookItem>& items() const { return m_items; }
    // Values counted into a period's bar (period type 0 to 3).
    int periodCount(int type, TDateTime start) const;
    // Whether the bar of the period of `type` (0 to 3) begun at `start`
    // stands at the first date `dates` shows: the period begins there, or
    // it began before and the dates show enough of it. The date labels
    // name such a period there too.
    static bool standsAtFirstDate(const Platform::TChartAxis& dates, int type, TDateTime start);

    int m_valueIndex = 0;
    int m_key = 0;
    bool m_zeroNotCounted = false;
    std::vector<LogBookCalcs> m_calcs;
    QString m_countText;
    std::array<QString, 4> m_periodTexts; // day, week, month, year

    std::function<void(TDateTime start, TDateTime end)> OnPeriodClick;
    std::function<void(TDateTime start, TDateTime end)> OnPeriodDblClick;
    std::function<void(int logId, double x)> OnItemClick;
    // The value of a point as its hover text shows it; without it the text
    // names the date and the count only.
    std::function<QString(double value)> OnGetValueText;

protected:
    TLogBookBase(Platform::TChart& chart, Platform::TChartAxis* verticalAxis);
    // The concrete element makes its six series, in the order year, month,
    // week, day, each log, each item.
    void elementsCreated(std::array<Platform::TChartSeries*, 6> byType);

    QPointer<Platform::TChart> m_chart;
    Platform::TChartAxis* m_verticalAxis;
    // Bars answer clicks; points only carry hover texts.
    bool m_handlesClicks = false;

private:
    void AddToSeries(const LogBookItem& item);
    void clearSeries();
    int typeOf(const Platform::TChartSeries* series) const;
    // How far the period of `type` begun at `start` must reach into the
    // shown dates of `dates` for its bar or point to stand at their first day.
    static TDateTime shownPeriodEnd(const Platform::TChartAxis* dates, int type, TDateTime start);

    bool m_elementsCreated = false;
    bool m_visible = false;
    std::multimap<TDateTime, LogBookItem> m_items;
    // The date of each point of the each-item series, in point order.
    std::vector<TDateTime> m_itemDates;
    std::array<Platform::TChartSeries*, 6> m_series{};
    Platform::TChartSeries* m_current = nullptr;
    std::array<LogBookPeriodBars, 4> m_periods;
};

// Six bar series.
class TLogBookBarElement : public TLogBookBase {
public:
    // Bar widths in pixels at first: a period's bar, and a log's.
    static constexpr int PERIOD_BAR_WIDTH = 25;
    static constexpr int LOG_BAR_WIDTH = 10;

    TLogBookBarElement(Platform::TChart& chart, Platform::TChartAxis* verticalAxis);

    // Outline colour of the bars (0x00BBGGRR), for all six series.
    void SetBarPenColor(std::uint32_t colour);
    // Bar width in pixels, for all six series.
    void SetBarWidth(int pixels);
    // Chart-wide: 0 none, 1 side by side, 2 stacked.
    void SetMultiBar(int mode);
    // 0 flat bars, 8 bevelled bars, for all six series.
    void SetBarStyle(int style);
};

// Six line series.
class TLogBookPointElement : public TLogBookBase {
public:
    TLogBookPointElement(Platform::TChart& chart, Platform::TChartAxis* verticalAxis);

    // A visible marker of these half sizes, frame colour and style at every
    // point, for all six series.
    void SetPointer(int horizontalSize, int verticalSize, std::uint32_t frameColour,
                    Platform::TLineSeries::PointerStyle style);
};

} // namespace Norvak::Training
