#pragma once
// The small heart-rate chart of a log's details: the curve over the log's
// duration, the limits or zones as background bands, the peak and average as
// dotted lines, and a button that opens the large graph window. Everything
// but the curve follows the log's value models through property adapters.
// GUI thread only.
#include "toolkit/valuemodel.h"
#include "ui/charts/hrbackground.h"
#include "ui/logs/tlogvalues.h"
#include "ui/toolkit/propertyadapter.h"

#include <memory>
#include <vector>

class QPushButton;
class QRadioButton;

namespace Norvak::Platform {
class TChart;
class TColorLineTool;
class TLineSeries;
} // namespace Norvak::Platform

namespace Norvak::Training {

class TrainingLog;

class TLogMiniGraph : public TLogValues {
public:
    // Builds the whole chart; the caller parents, places and collapses the
    // frame and sets its height callback. A log without samples and laps
    // hides the frame.
    TLogMiniGraph(QWidget* owner, std::shared_ptr<TrainingLog> log);
    ~TLogMiniGraph() override;

    static constexpr int EXPANDED_HEIGHT = 250;
    static constexpr int BUTTON_HEIGHT = 26;
    // The width that each time label gets.
    static constexpr int PIXELS_PER_LABEL = 20;

    void SetBackMode();
    void ChartResize();
    // Opens the graph window of the same log, modally, and frees it after.
    void btnDetailGraphClick();

    // The step the chart's width gives the time labels, and the one they are
    // drawn at: longer where the labels' text needs the room.
    int labelStep() const { return m_labelStep; }
    int drawnLabelStep() const { return m_drawnStep; }

    Platform::TChart* Chart = nullptr;
    Platform::TLineSeries* Series1 = nullptr;
    // The zone and limit bands behind the curve.
    HrBackground::Bands bands{};
    Platform::TColorLineTool* PeakLine = nullptr;
    Platform::TColorLineTool* AvgLine = nullptr;
    QRadioButton* rdbLimits = nullptr;
    QRadioButton* rdbZones = nullptr;
    QRadioButton* rdbOff = nullptr;
    QPushButton* btnDetailGraph = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    using BoolAdapter = VCLToolkit::TPropertyAdapter<bool>;
    using IntAdapter = VCLToolkit::TPropertyAdapter<int>;
    using DoubleAdapter = VCLToolkit::TPropertyAdapter<double>;

    void buildChart();
    void bindModels();
    void addSamples();
    void ZoneToBpm(int& value) const;
    void LimitsAvailableChanged(bool value);

    std::shared_ptr<TrainingLog> m_log;
    int m_labelStep = 3600;
    int m_drawnStep = 3600;
    ModelToolkit::TValueModel<bool> m_zonesShown{false};
    ModelToolkit::TValueModel<bool> m_limitsShown{true};
    ModelToolkit::TValueModel<bool> m_limitsAvailable{true};
    // In the order of their creation; they leave their models in reverse.
    std::unique_ptr<BoolAdapter> m_zonesAdapter;
    std::unique_ptr<BoolAdapter> m_limitsAdapter;
    std::vector<std::unique_ptr<IntAdapter>> m_intAdapters;
    std::unique_ptr<DoubleAdapter> m_durationAdapter;
    std::unique_ptr<BoolAdapter> m_limitsAvailableAdapter;
};

} // namespace Norvak::Training
