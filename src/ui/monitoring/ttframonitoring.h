#pragma once
#include "monitoring/controller/monitormodels.h"
#include "toolkit/observer.h"
#include "toolkit/valuemodel.h"
#include "ui/main/viewpictures.h"
#include "ui/toolkit/propertyadapter.h"

#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QFont;
class QLabel;

namespace Norvak::Platform {
class FilledPanel;
class ShapeButton;
class TChart;
class TChartAxis;
class TColorBandTool;
class TLineSeries;
class TPointSeries;
class TTimer;
} // namespace Norvak::Platform

namespace Norvak::Training {

class GADeviceState;
class GAMonitorRecorder;

// The live-monitoring view: the accepted belt's heart rate in large figures
// with a beating heart, its percent of the maximum, the elapsed time, the
// scrolling curve with the run's average and peak, and on request the user's
// zones or limits as coloured bands with the time spent in each. Every
// control follows a model of the monitor controller; the frame changes the
// run only by leaving the view.
class TTfraMonitoring : public QWidget {
public:
    static constexpr int MIN_WIDTH = 900;
    static constexpr int MIN_HEIGHT = 588;
    // A warning after this many ticks in a row without a heart rate.
    static constexpr int SILENT_TICKS_LIMIT = 5;

    TTfraMonitoring(IMonitorModels& controller, QWidget* parent = nullptr);
    ~TTfraMonitoring() override;
    TTfraMonitoring(const TTfraMonitoring&) = delete;
    TTfraMonitoring& operator=(const TTfraMonitoring&) = delete;

    Platform::TChart* Chart = nullptr;
    Platform::TLineSeries* Series1 = nullptr;
    Platform::TPointSeries* Series2 = nullptr;
    Platform::TColorBandTool* bandZBelow = nullptr;
    Platform::TColorBandTool* bandZ1 = nullptr;
    Platform::TColorBandTool* bandZ2 = nullptr;
    Platform::TColorBandTool* bandZ3 = nullptr;
    Platform::TColorBandTool* bandZAbove = nullptr;
    Platform::TColorBandTool* bandLBelow = nullptr;
    Platform::TColorBandTool* bandLIn = nullptr;
    Platform::TColorBandTool* bandLAbove = nullptr;
    Platform::TTimer* timHR = nullptr;

    GAMonitorRecorder& recorder() { return *m_recorder; }
    // Runs what the heart timer runs, for a look without waiting.
    void timHRTimer();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    using IntEvent = ModelToolkit::IValueModel<int>::Event;

    void buildControls();
    void buildChart();
    // The steps of buildChart, from the back of the chart to the front.
    void buildBands();
    void buildCurveAndMarkers();
    void buildLegend(const QFont& legendFont);
    void buildBackChoice(const QFont& legendFont);
    void buildTimeLabels();
    // The column of times: as designed, or as wide as a time needs in the font at hand.
    static int timesWidth();
    void bindModels();
    void FrameResize();
    void SetBackMode();
    void PlaceChartMarks();
    // The average and peak figures end a blank left of the rate axis' labels
    // and of the heart at the foot of that axis.
    void KeepFiguresClearOfLabels();
    // The elapsed time in a smaller size when it would not fit; null: the shown text.
    void fitDuration(const QString& text = QString());
    void PlaceTimeLabels();
    void OnHeartRate(const IntEvent& e);
    void OnRecordingChanged(QObject* object, bool value, QString& text);
    void Stop_Cancel_Monitoring();

    IMonitorModels* m_controller;

    TViewChrome m_chrome;
    QLabel* lblHR = nullptr;
    QLabel* lblPerc = nullptr;
    QLabel* lblDuration = nullptr;
    QWidget* imgHRBig = nullptr;
    QWidget* imgHRSmall = nullptr;
    QLabel* pnlDeviceState = nullptr;
    QLabel* pnlCheckConnection = nullptr;
    Platform::ShapeButton* btnCancel = nullptr;
    Platform::ShapeButton* btnStopMonitoring = nullptr;
    Platform::TChartAxis* m_pointsTime = nullptr;
    Platform::TChartAxis* m_pointsRate = nullptr;
    QWidget* pnlLegend = nullptr;
    QLabel* lblBackColorsTitle = nullptr;
    QComboBox* cmbBack = nullptr;
    QWidget* imgMiniClock = nullptr;
    QWidget* ImgMiniHR = nullptr;
    QWidget* shpPeakAvgBack = nullptr;
    QWidget* pnlTimes = nullptr;
    QLabel* lblZBelow = nullptr;
    QLabel* lblZ1 = nullptr;
    QLabel* lblZ2 = nullptr;
    QLabel* lblZ3 = nullptr;
    QLabel* lblZAbove = nullptr;
    QLabel* lblLimitBelow = nullptr;
    QLabel* lblLimitIn = nullptr;
    QLabel* lblLimitAbove = nullptr;

    ModelToolkit::TValueModel<bool> m_zonesShown{false};
    ModelToolkit::TValueModel<bool> m_limitsShown{false};
    std::unique_ptr<GAMonitorRecorder> m_recorder;
    std::unique_ptr<GADeviceState> m_deviceState;
    std::vector<std::unique_ptr<VCLToolkit::TPropertyAdapter<bool>>> m_boolAdapters;
    std::vector<std::unique_ptr<VCLToolkit::TPropertyAdapter<int>>> m_intAdapters;
    SwToolkit::TMemberObserverProxy<TTfraMonitoring, const IntEvent&> m_heartRateObserver;
    int m_silentTicks = 0;
    bool m_placingQueued = false;
};

} // namespace Norvak::Training
