#pragma once
// One log in one large chart: the heart-rate curve with the lap averages, the
// lap speeds as a step curve over the distance covered, the peak, average and
// average-speed lines, and the heart-rate limits or zones as background with
// the time spent in each. Everything but the two curves follows the log's
// value models and the window's own switches through property adapters.
// Modal; GUI thread only.
#include "toolkit/datetime.h"
#include "toolkit/valuemodel.h"
#include "ui/charts/hrbackground.h"
#include "ui/toolkit/propertyadapter.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace Norvak::Platform {
class TAnnotationTool;
class TChart;
class TChartAxis;
class TColorLineTool;
class TLineSeries;
} // namespace Norvak::Platform

namespace Norvak {

// A number of seconds as "hh:mm:ss" (hours beyond 24 kept), with tenths when asked.
template <class T> class TDurationPropertyDecorator {
public:
    bool m_withTenths = false;

    void decorate(QObject*, T& value, QString& text) const {
        text =
            QString::fromStdString(SwToolkit::SecToStrTime(static_cast<double>(value), m_withTenths, true));
    }
};

} // namespace Norvak

namespace Norvak::Training {

class TrainingLog;

// Seconds between two time labels of a log chart `chartWidth` pixels wide
// that gives each label `pixelsPerLabel` pixels: the shortest of whole
// minutes up to an hour under which the labels fit, or as many whole hours as
// it takes. Never 0, so the labels always end.
int logLabelStep(int chartWidth, int pixelsPerLabel, double maxSeconds);

// The text of a time label of a log chart: the time of day of that many
// seconds, "h:mm".
QString logTimeLabel(double seconds);

// `step`, or where the labels of that step would come closer than a blank in
// the font the axis draws them in, the next longer step that keeps them
// apart: 5, 10, 15, 20, 30 minutes, an hour, then whole hours.
int readableLogLabelStep(const Platform::TChartAxis& axis, int step);

class TfrmGraph : public QDialog {
public:
    TfrmGraph(QWidget* owner, std::shared_ptr<TrainingLog> log);
    ~TfrmGraph() override;
    TfrmGraph(const TfrmGraph&) = delete;
    TfrmGraph& operator=(const TfrmGraph&) = delete;

    // The width that each time label gets.
    static constexpr int PIXELS_PER_LABEL = 50;
    // Where the heart-rate part begins while the speed curve is shown, as a
    // fraction of the chart height from the top.
    static constexpr double SPEED_PART = 0.45;

    void FillSeries();
    void PlaceBandLabels();

    void ChartResize();
    void FormShow();
    void chbSpeedClick();
    void chbAvgSpeedClick();
    void chbPeakHRLevelClick();
    void chbAvgHRLevelClick();
    void HRBackClick();
    void btnCloseClick() { close(); }

    // The step the chart's width gives the time labels, and the one they are
    // drawn at: longer where the labels' text needs the room.
    int labelStep() const { return m_labelStep; }
    int drawnLabelStep() const { return m_drawnStep; }

    double HrPixel(double hr) const;
    double HrMidPixel(double a, double b) const { return HrPixel((a + b) * 0.5); }
    static double DistanceInUnit(double metres);
    static double SpeedInUnit(double metresPerSecond);
    static QString DistanceMarkText(double distance);
    static QString AvgSpeedText(double metresPerSecond);

    // The controls and chart elements, by the names the window gives them.
    QLabel* lblPageTitle = nullptr;
    QLabel* lblHRLevelOnOffTitle = nullptr;
    QCheckBox* chbSpeed = nullptr;
    QCheckBox* chbAvgSpeed = nullptr;
    QCheckBox* chbPeakHRLevel = nullptr;
    QCheckBox* chbAvgHRLevel = nullptr;
    QLabel* lblBackColorsTitle = nullptr;
    QRadioButton* rdbLimits = nullptr;
    QRadioButton* rdbZones = nullptr;
    QRadioButton* rdbOff = nullptr;
    QPushButton* btnClose = nullptr;

    Platform::TChart* Chart = nullptr;
    Platform::TChartAxis* topAxis = nullptr;
    Platform::TChartAxis* speedAxis = nullptr;
    Platform::TChartAxis* distanceAxis = nullptr;
    Platform::TLineSeries* serHR = nullptr;
    Platform::TLineSeries* serSpeed = nullptr;
    // The zone and limit bands behind the heart-rate curve.
    HrBackground::Bands bands{};
    Platform::TColorLineTool* LinePeakHR = nullptr;
    Platform::TColorLineTool* LineAvgHR = nullptr;
    Platform::TColorLineTool* LineAvgSpeed = nullptr;
    Platform::TAnnotationTool* clblPeak = nullptr;
    Platform::TAnnotationTool* clblAvg = nullptr;
    Platform::TAnnotationTool* clblAvgSpeed = nullptr;
    Platform::TAnnotationTool* clblDuration = nullptr;
    Platform::TAnnotationTool* clblAvgSpeedTitle = nullptr;
    Platform::TAnnotationTool* clblPeakTitle = nullptr;
    Platform::TAnnotationTool* clblAvgTitle = nullptr;
    QLabel* lblLimitAbove = nullptr;
    QLabel* lblLimitIn = nullptr;
    QLabel* lblLimitBelow = nullptr;
    QLabel* lblZAbove = nullptr;
    QLabel* lblZ3 = nullptr;
    QLabel* lblZ2 = nullptr;
    QLabel* lblZ1 = nullptr;
    QLabel* lblZBelow = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    using BoolAdapter = VCLToolkit::TPropertyAdapter<bool>;
    using IntAdapter = VCLToolkit::TPropertyAdapter<int>;
    using DoubleAdapter = VCLToolkit::TPropertyAdapter<double>;

    // The window's parts, built in this order.
    void buildForm();
    void buildTitle(QVBoxLayout& column);
    void buildSwitches(QWidget* panel);
    void buildChart(QWidget* area);
    void buildButtons(QWidget* panel, QVBoxLayout& column);
    void connectControls();
    // The chart's parts.
    void buildAxes();
    void buildCurves();
    void buildLevels();
    void buildAnnotations();
    void buildBandLabels();
    void fitSpeedAxis();
    void bindModels();
    void ZoneToBpm(int& value) const;
    void SpeedShownChanged(bool value);
    void SpeedAvailableChanged(bool value);
    void AvgSpeedValue(QObject* component, double& value, QString& text) const;
    void LimitsAvailableChanged(bool value);
    int zoneBpm(int percent) const;
    QString titleText() const;

    ModelToolkit::TValueModel<bool> m_zonesShown{false};
    ModelToolkit::TValueModel<bool> m_limitsShown{true};
    ModelToolkit::TValueModel<bool> m_peakHrShown{true};
    ModelToolkit::TValueModel<bool> m_avgHrShown{true};
    ModelToolkit::TValueModel<bool> m_avgSpeedShown{true};
    ModelToolkit::TValueModel<bool> m_speedShown{true};
    ModelToolkit::TValueModel<bool> m_speedAvailable{true};
    ModelToolkit::TValueModel<bool> m_limitsAvailable{true};
    // Held while the window lives; declared before the adapters that observe
    // its models, so it outlives them.
    std::shared_ptr<TrainingLog> m_log;
    // Created in the order of the models they observe; freed in reverse.
    std::vector<std::unique_ptr<BoolAdapter>> m_boolAdapters;
    std::vector<std::unique_ptr<IntAdapter>> m_intAdapters;
    std::unique_ptr<DoubleAdapter> m_durationAdapter;
    std::vector<std::unique_ptr<IntAdapter>> m_timeAdapters;
    std::unique_ptr<DoubleAdapter> m_avgSpeedAdapter;
    TDurationPropertyDecorator<int> m_intDurationDecorator;
    TDurationPropertyDecorator<double> m_doubleDurationDecorator;
    int m_labelStep = 3600;
    int m_drawnStep = 3600;
};

} // namespace Norvak::Training
