#pragma once
// The common part of the calendar's duration bar sets: seconds of training of
// the logs of the time window as log-book bar elements, one element per key
// (an activity, or a heart-rate category). Only the set whose view id equals
// the duration view shows. GUI thread only.
#include "managers/presentationmanager.h"
#include "managers/viewevents.h"
#include "toolkit/datetime.h"
#include "toolkit/valueevent.h"
#include "ui/charts/hiddenview.h"
#include "ui/charts/logbookbase.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace Norvak::Training {

class TrainingLog;

class GABars : public ModelToolkit::IValueModel<PresentationManager::DurVStat>::Observer {
public:
    using TDateTime = SwToolkit::TDateTime;
    using Logs = std::vector<std::shared_ptr<TrainingLog>>;
    using LogsEvent = SwToolkit::TValueEvent<Logs>;
    using ClearEvent = SwToolkit::TValueEvent<ClearLogViews>;
    using DurationModel = ModelToolkit::IValueModel<PresentationManager::DurVStat>;

    // The value of one log as the set drew it.
    struct Sample {
        double value = 0.0; // seconds
        TDateTime date = 0.0;
    };

    virtual ~GABars();
    GABars(const GABars&) = delete;
    GABars& operator=(const GABars&) = delete;

    // The calendar's zoom level: 0 each log at its time, 1 week, 2 month,
    // 3 year; other values are period types as they stand.
    void setPeriod(int level);
    void setVisible(bool visible);
    // The element of a key, made with these title and colours when missing.
    TLogBookBarElement* getElement(int key, const QString& title, std::uint32_t colour,
                                   std::uint32_t outline);
    // The key that gives a sample to every element. Activity ids are keys
    // too, -1 (a log without an activity) among them, so it is none of those.
    static constexpr int EVERY_ELEMENT = std::numeric_limits<int>::min();
    // Gives the sample to the element of the key, or to all of them.
    void addSample(int logId, const Sample& sample, int key);
    // Empties every element and forgets the drawn logs.
    void clear();
    void onLogs(const Logs& logs);

    virtual void onDurationViewChanged(PresentationManager::DurVStat view);
    // Adds the logs not drawn yet.
    virtual void rebuild(const Logs& logs) = 0;

    bool visible() const { return m_visible; }
    std::uint8_t viewId() const { return m_viewId; }
    std::uint8_t periodType() const { return m_periodType; }
    const std::map<int, Sample>& samples() const { return m_samples; }
    int elementCount() const { return static_cast<int>(m_elements.size()); }
    TLogBookBarElement* element(int index) const {
        return m_elements.at(static_cast<std::size_t>(index)).get();
    }
    // The element of a key, nullptr for none.
    TLogBookBarElement* findElement(int key) const;

    std::function<void()> m_onCleared;
    std::function<void(TDateTime start, TDateTime end)> m_onPeriodDblClick;
    std::function<void(TDateTime start, TDateTime end)> m_onPeriodClick;
    std::function<void(int logId, double x)> m_onLogClick;

protected:
    explicit GABars(Platform::TChart& chart);

    // The logs every set leaves out: id 0, drawn already, recycled, or not a
    // test log while only test logs are shown.
    bool skipLog(TrainingLog& log) const;
    // Frees every element with its series.
    void deleteElements();

    QPointer<Platform::TChart> m_chart;
    Platform::TChartAxis* m_axis;
    std::uint8_t m_viewId = 0;

private:
    void notify(const DurationModel::Event& e) override;
    void onClear(const ClearEvent&) {
        m_heldLogs.clear();
        clear();
    }
    void onLogsEvent(const LogsEvent& e) { m_heldLogs.logs(e.value); }

    bool m_visible = false;
    // Monthly until the calendar sets its level.
    std::uint8_t m_periodType = LogBook::Month;
    std::map<int, Sample> m_samples;
    std::vector<std::unique_ptr<TLogBookBarElement>> m_elements;
    DurationModel* m_durationView = nullptr;
    // While the calendar is not shown.
    HeldLogs m_heldLogs;
    SwToolkit::TValueEventObserverProxy<GABars, ClearEvent> m_clearObserver;
    SwToolkit::TValueEventObserverProxy<GABars, LogsEvent> m_logsObserver;
};

} // namespace Norvak::Training
