#pragma once
// The period report's print-out: one A4 landscape page with the report's
// title, its three charts (training-effect classes, heart-rate zone times,
// activities) and the overview figures. The overview reads line for line
// as in the reports view, units included; the charts look as there too,
// their time axes labelled more finely for the larger print.
#include "managers/viewevents.h"
#include "platform/report/report.h"

#include <QString>
#include <map>
#include <memory>
#include <string>

namespace Norvak::Platform {
class TBarSeries;
class TChart;
class TChartAxis;
class TChartSeries;
class TPieSeries;
} // namespace Norvak::Platform

namespace Norvak::Training {

class TTfraReportActivities;
class TTfraReportTE;
class TTfraReportZones;

class TfrmPintUserReport {
public:
    TfrmPintUserReport();
    ~TfrmPintUserReport();
    TfrmPintUserReport(const TfrmPintUserReport&) = delete;
    TfrmPintUserReport& operator=(const TfrmPintUserReport&) = delete;

    // Copies the three series (points with labels and colours) and takes the
    // overview texts by key: 0 logs, 1 duration, 2 energy, 3 distance, 4 bike,
    // 5 foot, 6 GPS, 7 the distance unit of the four distances. A missing key
    // prints empty. The report prints them when it is next prepared.
    void SetData(const std::string& title, const PrintSeries& teSeries, const PrintSeries& zonesSeries,
                 const PrintSeries& activitiesSeries, const std::map<int, std::string>& texts);
    Platform::ReportForm& QRep() { return m_report; }

    // Training-effect chart: classes 1 to 5 by name on the vertical axis,
    // hh:mm on the horizontal one, labels at whole steps over 9 intervals,
    // or fewer where the printed axis is too short for as many labels.
    void QRDBChart1GetAxisLabel(Platform::TChartAxis& axis, double value, QString& text);
    void QRDBChart1GetNextAxisLabel(Platform::TChartAxis& axis, int index, double& value, bool& stop);
    // Zones chart: hh:mm on the vertical axis, whole steps over 11 intervals
    // or as many as the printed height holds.
    void QRDBChart2GetAxisLabel(Platform::TChartAxis& axis, double value, QString& text);
    void QRDBChart2GetNextAxisLabel(Platform::TChartAxis& axis, int index, double& value, bool& stop);

    Platform::TChart* ChartTE() const;
    Platform::TChart* ChartZones() const;
    Platform::TChart* ChartActs() const;
    Platform::TBarSeries* serTE() const;
    Platform::TBarSeries* serZones() const;
    Platform::TPieSeries* serActs() const;
    // The zones chart's time axis.
    Platform::TChartAxis* zonesAxis() const;

    Platform::RLabel* lblRepTitle = nullptr;
    Platform::RLabel* lblCount = nullptr;
    Platform::RLabel* lblDur = nullptr;
    Platform::RLabel* lblEnergy = nullptr;
    Platform::RLabel* lblEnergyUnit = nullptr;
    Platform::RLabel* lblDist = nullptr;
    Platform::RLabel* lblToUnit = nullptr;
    Platform::RLabel* lblBike = nullptr;
    Platform::RLabel* lblBikeUnit = nullptr;
    Platform::RLabel* lblFoot = nullptr;
    Platform::RLabel* lblFootUnit = nullptr;
    Platform::RLabel* lblGPS = nullptr;
    Platform::RLabel* lblGPSUnit = nullptr;

private:
    Platform::ReportForm m_report;
    // The charts of the reports view, never shown: they bring the looks,
    // the mark texts and the pie's grouping; the report draws them.
    std::unique_ptr<TTfraReportTE> m_te;
    std::unique_ptr<TTfraReportZones> m_zones;
    std::unique_ptr<TTfraReportActivities> m_acts;
};

} // namespace Norvak::Training
