#pragma once
// The three charts of the report panel: time per activity (a pie), per
// heart-rate zone (bars) and per training-effect class (horizontal bars).
// The report frame's adapters set the points; these frames add the looks,
// the axis and mark texts and the demonstration values.
#include <QFrame>
#include <QString>

class QLabel;

namespace Norvak::Platform {
class TChart;
class TChartAxis;
class TChartSeries;
class TBarSeries;
class TPieSeries;
} // namespace Norvak::Platform

namespace Norvak::Training {

// A bold, left-aligned title above a chart that fills the rest.
class ReportChartFrame : public QFrame {
public:
    ReportChartFrame(QWidget* parent, const QString& title, int width, int height);

    Platform::TChart* Chart1 = nullptr;
    QLabel* title() const { return m_title; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_title;
};

class TTfraReportActivities : public ReportChartFrame {
public:
    explicit TTfraReportActivities(QWidget* parent = nullptr);

    // Up to 14 random slices with sample names.
    void FillDemo(int count);

    Platform::TPieSeries* serActivities = nullptr;
};

class TTfraReportZones : public ReportChartFrame {
public:
    explicit TTfraReportZones(QWidget* parent = nullptr);

    void Chart1GetAxisLabel(Platform::TChartAxis& axis, double value, QString& text);
    void Chart1GetNextAxisLabel(Platform::TChartAxis& axis, int index, double& value, bool& stop);
    void serZonesGetMarkText(Platform::TChartSeries& series, int index, QString& text);

    Platform::TBarSeries* serZones = nullptr;
    Platform::TChartAxis* rightAxis = nullptr;
};

class TTfraReportTE : public ReportChartFrame {
public:
    explicit TTfraReportTE(QWidget* parent = nullptr);

    void Chart1GetAxisLabel(Platform::TChartAxis& axis, double value, QString& text);
    void Chart1GetNextAxisLabel(Platform::TChartAxis& axis, int index, double& value, bool& stop);
    void serTEGetMarkText(Platform::TChartSeries& series, int index, QString& text);
    // Five bars of random lengths with sample labels.
    void FillDemo();

    Platform::TBarSeries* serTE = nullptr;
};

// The largest x (horizontal) or y (vertical) of a series' points, 0 for none.
double largestX(const Platform::TChartSeries& series);
double largestY(const Platform::TChartSeries& series);

// The step of hh:mm labels from 0 to `largest` seconds: the finest whole
// step of at most `labels` labels that keeps them a blank apart on the axis
// as the chart lays it out, on screen or on paper. 0 when no whole step
// serves.
double timeAxisStep(const Platform::TChartAxis& axis, int labels, double largest);

} // namespace Norvak::Training
