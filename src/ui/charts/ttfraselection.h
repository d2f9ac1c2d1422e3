#pragma once
// The training calendar: one chart of the current user's logs in the visible
// date range, drawn by the duration bars, the training-effect graph and the
// secondary points, with a small chart of how the visible training time
// splits over the training-effect classes. The visible range and the
// application's time window follow each other both ways: zooming, scrolling,
// dragging or jumping to a date writes the window, and a window set elsewhere
// moves the chart. GUI thread only.
#include "managers/selectionmanager.h"
#include "platform/chart/chart.h"
#include "toolkit/datetime.h"
#include "toolkit/valueevent.h"
#include "ui/charts/gatraininggraph.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QDateEdit;
class QFrame;
class QMenu;
class QPushButton;

namespace Norvak::Training {

class GAActivityBar;
class GAHRLimitsBar;
class GAHRZonesBar;
class GASecondaryViewPoint;
class TLogBookCharter;

class TTfraSelection : public QWidget,
                       private ModelToolkit::IValueModel<PresentationManager::TrainVStat>::Observer {
public:
    using TDateTime = SwToolkit::TDateTime;

    // Margins of the calendar chart in pixels.
    static constexpr int MARGIN_LEFT = 70;
    static constexpr int MARGIN_RIGHT = 70;
    static constexpr int MARGIN_TOP = 5;
    static constexpr int MARGIN_BOTTOM = 82;
    // A right click that moves less than this opens the chart menu; a left
    // drag farther than SCROLL_DRAG scrolls by half a window.
    static constexpr int CLICK_SLACK = 3;
    static constexpr int SCROLL_DRAG = 30;
    // The training-effect classes 1 to 5 of the small chart, by colour (0x00BBGGRR).
    static constexpr std::array<std::uint32_t, 5> CLASS_COLOURS{0xF1DDCC, 0xDEAB80, 0xD1894D, 0xBE5700,
                                                                0x0100CC};

    // The font of the calendar chart's axes, their labels and titles: the
    // form's own, MS Sans Serif of 11 pixels.
    static QFont axisFont();

    explicit TTfraSelection(QWidget* parent = nullptr);
    ~TTfraSelection() override;
    TTfraSelection(const TTfraSelection&) = delete;
    TTfraSelection& operator=(const TTfraSelection&) = delete;

    // Builds the chart adapters and shows the last three weeks; once, right
    // after construction.
    void InitCharts();
    // The main window's "Create log" and "Close All Windows" take the places
    // of "Add new log" and "Close Windows" in the chart menu.
    void bindActions(QAction* createLog, QAction* closeWindows);

    // Shows [start, end] and writes it into the time window; both 0 shows
    // what the series hold.
    void SetTimeRange(TDateTime start, TDateTime end);
    // Writes the range into the time window, as one change.
    void PublishTimeRange();
    // A period bar was right clicked: offers to open that period.
    void ShowTimeRangeMenu(TDateTime start, TDateTime end);
    // A log's bar was right clicked: offers to open or recycle it.
    void ShowLogMenu(int logId);
    void OnChartPeriodChanged();
    void OnChartScrollEnd();

    void ChartSelectionMouseDown(const Platform::TChartMouse& mouse);
    void ChartSelectionMouseUp(const Platform::TChartMouse& mouse);
    void ChartSelectionResize();
    void mnuWeekClick();
    void mnuTwoWeeksClick();
    void mnuMonthClick();
    void mnTwoMonthsClick();
    void mnuSixMonthsClick();
    void mnuYearClick();
    void mnuTwoYearsClick();
    void mnuFourYearsClick();
    void mnuGoToTimeRangeClick();
    void mnuOpenClick();
    void mnuDeleteLogClick();
    void mnuGoToClick();
    void dateFromDateChange();
    void dateFromExit();
    // Escape hides the picker; Enter takes its date, changed or not. True
    // when the key was one of them.
    bool dateFromKeyDown(int key);
    void popChartPopup();
    void popOneLogPopup();
    void popTimeRangePopup();
    void btnScrollLeftClick();
    void btnScrollRightClick();

    TDateTime rangeStart() const { return m_rangeStart; }
    TDateTime rangeEnd() const { return m_rangeEnd; }
    TDateTime goToDate() const { return m_goToDate; }
    int periodLevel() const { return m_periodLevel; }
    int menuLogId() const { return m_menuLogId; }
    Platform::TChart& chart() const { return *ChartSelection; }
    Platform::TChart& cumulatorChart() const { return *TECumChart; }
    Platform::TBarSeries& cumulatorSeries() const { return *TECumSer; }
    TLogBookCharter* charter() const { return m_charter.get(); }
    GAHRZonesBar* zoneBars() const { return m_zoneBars.get(); }
    GAHRLimitsBar* limitBars() const { return m_limitBars.get(); }
    GAActivityBar* activityBars() const { return m_activityBars.get(); }
    GATrainingGraph* trainingGraph() const { return m_graph.get(); }
    GASecondaryViewPoint* secondaryPoints() const { return m_secondary.get(); }
    // Custom vertical axes: 0 training effect, 1 activity class, 2 secondary
    // value, 3 duration.
    Platform::TChartAxis* customAxis(int index) const { return m_axes.at(static_cast<std::size_t>(index)); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using TECumulatorEvent = SwToolkit::TValueEvent<TECumulatorContent>;

    using TrainingViewModel = ModelToolkit::IValueModel<PresentationManager::TrainVStat>;
    void notify(const TrainingViewModel::Event& e) override;
    // The training-effect axis shows with the training-effect view only, the
    // duration axis with the duration bars of the other view.
    void showViewAxes(PresentationManager::TrainVStat view);

    void buildChart();
    void buildCumulatorChart();
    void buildMenus();
    void buildDatePicker();
    void OnTimeWindow(const TimeWindowEvent& e);
    void OnTECumulatorContent(const TECumulatorEvent& e);
    // A zoom command: the range around the date under the press, and a grouping.
    void zoomAround(double before, double after, int level);
    void setBarsPeriod(int level);
    // The graph's totals follow every move of the date axis.
    void axisMoved();
    void popup(QMenu* menu);
    void fillCumulator(const std::array<double, 5>& seconds);
    // The date axis' range, or false while it has none worth taking.
    bool axisRange(TDateTime& start, TDateTime& end) const;

    // Observers first: created and subscribed before anything they reach,
    // and unsubscribed last.
    SwToolkit::TValueEventObserverProxy<TTfraSelection, TimeWindowEvent> m_timeWindowObserver;
    SwToolkit::TValueEventObserverProxy<TTfraSelection, TECumulatorEvent> m_cumulatorObserver;

    Platform::TChart* ChartSelection = nullptr;
    Platform::TChart* TECumChart = nullptr;
    Platform::TBarSeries* TECumSer = nullptr;
    std::array<Platform::TChartAxis*, 4> m_axes{};
    std::array<QString, 5> m_cumulatorLabels;
    QMenu* popChart = nullptr;
    QMenu* popOneLog = nullptr;
    QMenu* popTimeRange = nullptr;
    QAction* mnuAddNewLog = nullptr;
    QAction* mnuGroupTimeBars = nullptr;
    QAction* mnuCloseWindows = nullptr;
    QAction* mnuGoToTimeRange = nullptr;
    QFrame* pnlDatePic = nullptr;
    QDateEdit* dateFrom = nullptr;
    QPushButton* btnScrollLeft = nullptr;
    QPushButton* btnScrollRight = nullptr;

    std::unique_ptr<GAHRZonesBar> m_zoneBars;
    std::unique_ptr<GAHRLimitsBar> m_limitBars;
    std::unique_ptr<GAActivityBar> m_activityBars;
    std::unique_ptr<GATrainingGraph> m_graph;
    std::unique_ptr<GASecondaryViewPoint> m_secondary;
    std::unique_ptr<TLogBookCharter> m_charter;
    TrainingViewModel* m_trainingView = nullptr;

    std::uint8_t m_periodLevel = 0;
    TDateTime m_rangeStart = 0.0;
    TDateTime m_rangeEnd = 0.0;
    TDateTime m_goToDate = 0.0;
    // The time of day the picker's date carries.
    TDateTime m_goToTime = 0.0;
    int m_menuLogId = 0;
    bool m_publishing = false;
    // A bar's menu opened on this press: the release belongs to it.
    bool m_menuOnPress = false;
    int m_mouseDownX = 0;
    int m_mouseDownY = 0;
};

} // namespace Norvak::Training
