#pragma once
// The training effect of each log of the time window on the calendar: a bar
// for the log's peak EPOC, five bands marking the training-effect classes of
// the athlete's activity class at that log, and a line of the activity class.
// It shows in the training-effect view in place of the duration bars and the
// secondary points, and tells the training seconds per class inside the
// visible range after every change. GUI thread only.
#include "managers/presentationmanager.h"
#include "managers/viewevents.h"
#include "platform/chart/chart.h"
#include "toolkit/datetime.h"
#include "toolkit/valueevent.h"
#include "ui/charts/hiddenview.h"

#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Norvak::Training {

class GABars;
class GASecondaryViewPoint;
class TrainingLog;

using TECumulatorContentEvent = SwToolkit::TValueEvent<TECumulatorContent>;

class GATrainingGraph : public ModelToolkit::IValueModel<PresentationManager::TrainVStat>::Observer {
public:
    using TDateTime = SwToolkit::TDateTime;
    using Logs = std::vector<std::shared_ptr<TrainingLog>>;
    using LogsEvent = SwToolkit::TValueEvent<Logs>;
    using ClearEvent = SwToolkit::TValueEvent<ClearLogViews>;
    using ViewModel = ModelToolkit::IValueModel<PresentationManager::TrainVStat>;

    struct Sample {
        double barValue = 0.0;
        double trainingEffect = 0.0;
        double activityClass = 0.0;
        std::array<double, 5> bands{};
        TDateTime start = 0.0;
        double duration = 0.0;
        int barIndex = -1;
        int logId = -1;
    };

    // Every height on the effect axis stands this much above its value.
    static constexpr double OFFSET = 15.0;
    // The upper edge of training-effect class i + 1 at an activity class.
    static double classEdge(int i, double activityClass);
    // The bar of a log: its peak EPOC, kept under the top band, or when it
    // has none the height of its training effect on the class scale.
    static double barValue(double peakEpoc, double trainingEffect, double activityClass);

    GATrainingGraph(Platform::TChart& chart, Platform::TChartAxis& effectAxis,
                    Platform::TChartAxis& activityAxis);
    virtual ~GATrainingGraph();
    GATrainingGraph(const GATrainingGraph&) = delete;
    GATrainingGraph& operator=(const GATrainingGraph&) = delete;

    void setVisible(bool visible);
    // Adds the logs not drawn yet, then publishes the totals.
    void rebuild(const Logs& logs);
    void clear();
    // The training seconds per class of the bars inside the bottom axis' range.
    void publishTotals();
    TECumulatorContent totals() const;

    bool visible() const { return m_visible; }
    const std::map<int, Sample>& samples() const { return m_samples; }
    Platform::TBarSeries& bars() const { return *m_bar; }
    Platform::TLineSeries& line() const { return *m_line; }
    Platform::TAreaSeries& band(int i) const { return *m_bands.at(static_cast<std::size_t>(i)); }
    GABars* rememberedBars() const { return m_rememberedBars; }

    // Set by the calendar after construction, not owned.
    GABars* m_zoneBars = nullptr;
    GABars* m_limitBars = nullptr;
    GABars* m_activityBars = nullptr;
    GASecondaryViewPoint* m_secondary = nullptr;
    // The calendar's one-log menu.
    std::function<void(int logId)> m_onLogMenu;

private:
    void notify(const ViewModel::Event& e) override;
    void onLogsEvent(const LogsEvent& e) { m_heldLogs.logs(e.value); }
    void onClear(const ClearEvent&) {
        m_heldLogs.clear();
        clear();
    }
    void trainingViewChanged(PresentationManager::TrainVStat view);
    bool skipLog(TrainingLog& log) const;
    void addSample(Sample sample);
    void markText(QString& text) const;
    const Sample* sampleAt(int index) const;

    bool m_visible = false;
    // While the calendar is not shown.
    HeldLogs m_heldLogs;
    SwToolkit::TValueEventObserverProxy<GATrainingGraph, LogsEvent> m_logsObserver;
    SwToolkit::TValueEventObserverProxy<GATrainingGraph, ClearEvent> m_clearObserver;
    ViewModel* m_trainingView = nullptr;
    QPointer<Platform::TChart> m_chart;
    GABars* m_rememberedBars = nullptr;
    // By bar index; the drawn log ids beside them for the look-up per log.
    std::map<int, Sample> m_samples;
    std::set<int> m_logIds;
    Platform::TBarSeries* m_bar = nullptr;
    Platform::TLineSeries* m_line = nullptr;
    std::vector<Platform::TAreaSeries*> m_bands;
    Platform::TChartAxis* m_effectAxis;
    Platform::TChartAxis* m_activityAxis;
};

} // namespace Norvak::Training
