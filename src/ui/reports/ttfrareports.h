#pragma once
// The reports view: a weekly, monthly or yearly overview of the current
// user's training with three charts, all bound to the report manager; it
// prints, e-mails and exports the report. GUI thread only.
#include "managers/reportmanager.h"
#include "managers/viewevents.h"
#include "toolkit/textmodel.h"
#include "toolkit/units.h"
#include "toolkit/valueevent.h"
#include "ui/main/viewpictures.h"

#include <QFrame>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace Norvak::Platform {
class ShapeButton;
class TChartSeries;
} // namespace Norvak::Platform

namespace Norvak::BuilderToolkit {
template <class C> class TTextAdapter;
template <class C, class T> class TDurationTextAdapter;
template <class C> class TPrePostFixTextAdapter;
template <class T> class TPrAdChartSeries;
template <class T> class TPrAdChartXSeries;
template <class T> class TPrAdPieSeries;
} // namespace Norvak::BuilderToolkit

namespace Norvak::Training {

class GAZoltCombo;
class TtfraCombo;
class TTfraReportActivities;
class TTfraReportTE;
class TTfraReportZones;

class TTfraReports : public QFrame {
public:
    static constexpr int MIN_WIDTH = 868;
    static constexpr int MIN_HEIGHT = 600;

    // The report manager to bind (not owned); null: the process-wide one.
    explicit TTfraReports(QWidget* parent = nullptr, ReportManager* reports = nullptr);
    ~TTfraReports() override;

    void FrameResize();
    void StyleChanged();
    void btnShowReportClick();
    void btnCloseClick();
    void btnExportClick();
    void btnEmailClick();
    void btnPrintClick();

    // "Monthly report for March 2007".
    QString reportName() const;
    // The chart series as the print form copies them.
    static PrintSeries copySeries(const Platform::TChartSeries& series);

    TtfraCombo* cmbReportStyle = nullptr;
    QLabel* lblRepPeriod = nullptr;
    QComboBox* cmbWeek = nullptr;
    TtfraCombo* cmbMonth = nullptr;
    QComboBox* cmbYear = nullptr;
    QPushButton* btnShowReport = nullptr;
    QFrame* panMidle = nullptr;
    QFrame* pnlReport = nullptr;
    QLabel* lblTotalLogs = nullptr;
    QLabel* lblTotalDuration = nullptr;
    QLabel* lblTotalDistance = nullptr;
    QLabel* lblDistFot = nullptr;
    QLabel* lblDistBike = nullptr;
    QLabel* lblDistGPS = nullptr;
    QLabel* lblTotEnergy = nullptr;
    QLabel* lblDistanceUnit = nullptr;
    QLabel* lblFootDistanceUnit = nullptr;
    QLabel* lblBikeDistanceUnit = nullptr;
    QLabel* lblGpsDistanceUnit = nullptr;
    QLabel* lblEnergyUnit = nullptr;
    TTfraReportActivities* TfraReportActivities1 = nullptr;
    TTfraReportZones* TfraReportZones1 = nullptr;
    TTfraReportTE* TfraReportTE1 = nullptr;
    Platform::ShapeButton* btnPrint = nullptr;
    Platform::ShapeButton* btnEmail = nullptr;
    Platform::ShapeButton* btnExport = nullptr;
    Platform::ShapeButton* btnClose = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    using DistanceText = ModelToolkit::TUnitValueTextModel<double, Units::DistanceUnit>;

    void buildControls();
    // The steps of buildControls, top down.
    void buildSelectionBar();
    void buildOverview();
    void buildReportCharts();
    void buildButtonBar();
    void bindModels();
    void OnRefreshReport(const SwToolkit::TValueEvent<RefreshReport>& e);
    void FillDemoCharts();
    // Writes pnlReport as a JPEG; false (and a message) when it could not.
    bool writePicture(const QString& path);

    ReportManager* m_reports;
    TViewChrome m_chrome;
    SwToolkit::TValueEventObserverProxy<TTfraReports, SwToolkit::TValueEvent<RefreshReport>>
        m_refreshObserver;

    std::vector<std::unique_ptr<BuilderToolkit::TPrAdChartSeries<double>>> m_zoneAdapters;
    std::vector<std::unique_ptr<BuilderToolkit::TPrAdChartXSeries<double>>> m_teAdapters;
    std::unique_ptr<BuilderToolkit::TPrAdPieSeries<ReportManager::ActivityTotal>> m_pieAdapter;

    std::unique_ptr<ModelToolkit::TValueTextModel<int>> m_logsText;
    std::array<std::unique_ptr<DistanceText>, 4> m_distanceTexts; // total, bike, foot, GPS
    std::unique_ptr<ModelToolkit::TValueTextModel<double>> m_energyText;
    std::unique_ptr<ModelToolkit::TUnitTextModel<Units::DistanceUnit>> m_unitText;
    std::vector<std::unique_ptr<BuilderToolkit::TTextAdapter<QLabel>>> m_textAdapters;
    std::unique_ptr<BuilderToolkit::TDurationTextAdapter<QLabel, double>> m_durationAdapter;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_energyAdapter;
    std::unique_ptr<GAZoltCombo> m_yearCombo;
    std::unique_ptr<GAZoltCombo> m_weekCombo;
};

} // namespace Norvak::Training
