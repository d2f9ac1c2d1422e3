#pragma once
// A second value of each log of the time window as points over the
// calendar's bars, on their own axis: the value the user picks in the
// secondary view, summed or averaged per day, week, month or year like the
// bars. "No other data" hides the points and the axis. GUI thread only.
#include "managers/viewevents.h"
#include "toolkit/datetime.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/valueevent.h"
#include "ui/charts/hiddenview.h"
#include "ui/charts/logbookbase.h"

#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Norvak::Training {

class TrainingLog;

class GASecondaryViewPoint : public ModelToolkit::ISelectionModel::Observer {
public:
    using TDateTime = SwToolkit::TDateTime;
    using Logs = std::vector<std::shared_ptr<TrainingLog>>;
    using LogsEvent = SwToolkit::TValueEvent<Logs>;
    using ClearEvent = SwToolkit::TValueEvent<ClearLogViews>;

    // The value kinds, by choice index.
    enum Kind { NoData = 0, Distance, TrainingEffect, RestingHr, Weight, Feeling, Energy, Speed, KIND_COUNT };

    // One drawn log: its values by kind, NoData always 0.
    struct Sample {
        TDateTime start = 0.0;
        int activityId = -1;
        std::array<double, KIND_COUNT> values{};
    };

    // The points' colour (0x00BBGGRR).
    static constexpr std::uint32_t POINT_COLOUR = 0x0000D5D5;
    // The half width of a point's marker in pixels.
    static constexpr int POINTER_SIZE = 4;

    GASecondaryViewPoint(Platform::TChart& chart, Platform::TChartAxis& axis);
    virtual ~GASecondaryViewPoint();
    GASecondaryViewPoint(const GASecondaryViewPoint&) = delete;
    GASecondaryViewPoint& operator=(const GASecondaryViewPoint&) = delete;

    // Showing stays hidden while the choice is "No other data". The axis
    // follows only the choice.
    void setVisible(bool visible);
    // The calendar's zoom level: 0 each log at its time, 1 week, 2 month, 3 year.
    void setPeriod(int level);
    // Adds the logs not drawn yet.
    void rebuild(const Logs& logs);
    // Forgets every drawn log.
    void clear();

    // A speed in metres per second in the current speed unit; the paces of a
    // standing speed are 0.
    static double convertSpeed(double metresPerSecond);
    // A value of a kind as drawn (distance and speed in the current units)
    // with its unit, as the points' hover texts show it.
    static QString valueText(int kind, double value);

    bool visible() const { return m_visible; }
    const std::map<int, Sample>& samples() const { return m_samples; }
    TLogBookPointElement& element() const { return *m_element; }

    // Stored for the calendar like the bar sets' requests; points answer no clicks.
    std::function<void(TDateTime start, TDateTime end)> m_onPeriodDblClick;
    std::function<void(TDateTime start, TDateTime end)> m_onPeriodClick;
    std::function<void(int logId, double x)> m_onLogClick;

private:
    void notify(const ModelToolkit::ISelectionModel::Event& e) override;
    void onClear(const ClearEvent&) {
        m_heldLogs.clear();
        clear();
    }
    void onLogsEvent(const LogsEvent& e) { m_heldLogs.logs(e.value); }
    void choiceChanged(int choice);
    bool skipLog(TrainingLog& log) const;
    Sample sampleOf(TrainingLog& log) const;

    bool m_visible = false;
    // While the calendar is not shown.
    HeldLogs m_heldLogs;
    SwToolkit::TValueEventObserverProxy<GASecondaryViewPoint, ClearEvent> m_clearObserver;
    SwToolkit::TValueEventObserverProxy<GASecondaryViewPoint, LogsEvent> m_logsObserver;
    ModelToolkit::ISelectionModel* m_choice = nullptr;
    QPointer<Platform::TChart> m_chart;
    Platform::TChartAxis* m_axis;
    std::unique_ptr<TLogBookPointElement> m_element;
    std::map<int, Sample> m_samples;
};

} // namespace Norvak::Training
