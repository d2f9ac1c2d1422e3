#include "ui/charts/ttfraselection.h"

#include "managers/usermanager/usermanager.h"
#include "platform/userprompt.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/verify.h"
#include "ui/charts/gaactivitybar.h"
#include "ui/charts/gahrbars.h"
#include "ui/charts/gasecondaryviewpoint.h"
#include "ui/charts/logbookcharter.h"
#include "ui/toolkit/controltext.h"

#include <QAction>
#include <QCursor>
#include <QDate>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace Norvak::Training {

namespace Sw = SwToolkit;
using BuilderToolkit::tableText;
using Platform::TBarSeries;
using Platform::TChart;
using Platform::TChartAxis;
using Platform::TChartMouse;

namespace {

constexpr int ID_WEEK = 1007;
constexpr int ID_FIRST_CLASS = 1919; // "Minor" to "Overreaching", five in a row
constexpr int ID_CONFIRM_CAPTION = 1825;
constexpr int ID_CONFIRM_RECYCLE = 1826;

constexpr double ONE_SECOND = 1.0 / 86400.0;

// The small chart of the training-effect classes, anchored bottom left.
constexpr int CUM_LEFT = 2;
constexpr int CUM_WIDTH = 150;
constexpr int CUM_HEIGHT = 52;
constexpr int CUM_TOP_FROM_BOTTOM = 55;
constexpr int LEGEND_BELOW_CUM = 13;
constexpr int LEGEND_GAP = 3;
constexpr int LEGEND_COLUMNS = 4;
constexpr int SCROLL_BUTTON_WIDTH = 25;

SelectionManager* selection() {
    return Sw::TSingleton<SelectionManager>::instance();
}

Sw::TDateTime fromQDate(const QDate& date) {
    return Sw::TimeTypeToDateTime({static_cast<int16_t>(date.year()), static_cast<int16_t>(date.month()),
                                   static_cast<int16_t>(date.day()), 0, 0, 0, 0});
}

QDate toQDate(Sw::TDateTime value) {
    const Sw::time_type t = Sw::DateTimeToTimeType(value);
    return QDate(t.year, t.month, t.day);
}

QString dateText(Sw::TDateTime value) {
    return QLocale().toString(toQDate(value), QLocale::ShortFormat);
}

} // namespace

TTfraSelection::TTfraSelection(QWidget* parent)
    : QWidget(parent), m_timeWindowObserver(this, &TTfraSelection::OnTimeWindow),
      m_cumulatorObserver(this, &TTfraSelection::OnTECumulatorContent) {
    setObjectName(QStringLiteral("TTfraSelection"));
    setMinimumHeight(200);
    // Charts of this program never scroll with the mouse wheel (the chart
    // layer passes the wheel on), so nothing is switched off here.
    buildChart();
    buildCumulatorChart();
    buildMenus();
    buildDatePicker();
    for (auto [button, name, caption, handler] :
         {std::tuple{&btnScrollLeft, "btnScrollLeft", "< < < < < < < < < < < <",
                     &TTfraSelection::btnScrollLeftClick},
          std::tuple{&btnScrollRight, "btnScrollRight", "> > > > > > > > > > > >",
                     &TTfraSelection::btnScrollRightClick}}) {
        *button = new QPushButton(QString::fromLatin1(caption), this);
        (*button)->setObjectName(QLatin1String(name));
        (*button)->setVisible(false);
        connect(*button, &QPushButton::clicked, this, handler);
    }
}

TTfraSelection::~TTfraSelection() {
    // The presentation manager may already be gone at the end of the program.
    if (m_trainingView && Sw::TSingleton<PresentationManager>::exists())
        m_trainingView->detach(this);
    m_secondary.reset();
    m_zoneBars.reset();
    m_limitBars.reset();
    m_graph.reset();
    m_activityBars.reset();
    m_charter.reset();
}

void TTfraSelection::buildChart() {
    ChartSelection = new TChart(this);
    ChartSelection->setObjectName(QStringLiteral("ChartSelection"));
    ChartSelection->setChartMargins(QMargins(MARGIN_LEFT, MARGIN_TOP, MARGIN_RIGHT, MARGIN_BOTTOM));
    ChartSelection->setPanning(TChart::Panning::Horizontal);
    ChartSelection->setLegend(TChart::Legend::Series);
    ChartSelection->leftAxis().setVisible(false);
    ChartSelection->bottomAxis().setGridVisible(true);
    QCPAxis* bottom = ChartSelection->bottomAxis().plotAxis();
    bottom->setBasePen(Qt::NoPen);
    bottom->setTickPen(Qt::NoPen);
    bottom->setSubTickPen(Qt::NoPen);

    TChartAxis* effect = ChartSelection->addAxis(TChartAxis::Side::Left);
    effect->setPosition(0.45, 1.0);
    effect->setTitle(tableText(1947));
    effect->plotAxis()->setTickLabels(false);
    effect->plotAxis()->setOffset(5);
    effect->setGridVisible(false);
    TChartAxis* activity = ChartSelection->addAxis(TChartAxis::Side::Left);
    activity->setMinMax(0.5, 10);
    activity->setPosition(0.02, 0.44);
    activity->setTitle(QStringLiteral("Activity class"));
    activity->setGridVisible(false);
    // Whole classes: a label at each of 1 to 10.
    activity->onNextLabel = [](TChartAxis&, int index, double& value, bool& stop) {
        value = index == 0 ? 1.0 : value + 1.0;
        stop = false;
    };
    activity->onLabelText = [](TChartAxis&, double value, QString& text) {
        text = QString::number(std::lround(value));
    };
    TChartAxis* secondary = ChartSelection->addAxis(TChartAxis::Side::Left);
    secondary->setGridVisible(false);
    secondary->setVisible(false);
    TChartAxis* duration = ChartSelection->addAxis(TChartAxis::Side::Right);
    duration->setTitle(QStringLiteral("Duration"));
    duration->plotAxis()->setOffset(4);
    duration->setGridVisible(false);
    m_axes = {effect, activity, secondary, duration};

    QCPLegend* legend = ChartSelection->plot().legend;
    legend->setWrap(LEGEND_COLUMNS);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBrush(Qt::NoBrush);
    legend->setBorderPen(Qt::NoPen);
    QFont legendFont = legend->font();
    legendFont.setPointSize(8);
    legend->setFont(legendFont);
    legend->setRowSpacing(0);
    // The legend sits below the plot, beside the small chart: placed after
    // each layout, before the plot draws.
    connect(&ChartSelection->plot(), &QCustomPlot::afterLayout, this, [this] {
        QCPLegend* l = ChartSelection->plot().legend;
        const QPoint at(TECumChart->x() + TECumChart->width() + LEGEND_GAP,
                        TECumChart->y() + LEGEND_BELOW_CUM);
        l->setOuterRect(QRect(at, l->minimumOuterSizeHint()));
        l->update(QCPLayoutElement::upLayout);
    });

    // Set before the charter takes the chart over: it calls them after its own.
    ChartSelection->onMouseDown = [this](TChart&, const TChartMouse& mouse) {
        ChartSelectionMouseDown(mouse);
    };
    ChartSelection->onMouseUp = [this](TChart&, const TChartMouse& mouse) { ChartSelectionMouseUp(mouse); };
}

void TTfraSelection::buildCumulatorChart() {
    TECumChart = new TChart(this);
    TECumChart->setObjectName(QStringLiteral("TECumChart"));
    TECumChart->setChartMargins(QMargins(2, 0, 2, 2));
    TECumChart->leftAxis().setVisible(false);
    TECumChart->leftAxis().setMinMax(0.5, 5.5);
    TECumChart->bottomAxis().setVisible(false);
    TECumChart->bottomAxis().setGridVisible(false);
    QCustomPlot& plot = TECumChart->plot();
    plot.plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(&plot, QStringLiteral("Training Effect %"));
    QFont font = title->font();
    font.setPointSize(8);
    title->setFont(font);
    title->setMargins(QMargins(0, 0, 0, 1));
    plot.plotLayout()->addElement(0, 0, title);
    // The title takes its own height; the bars take the rest, edge to edge.
    plot.plotLayout()->setRowStretchFactor(0, 0.001);
    plot.plotLayout()->setRowSpacing(0);
    plot.axisRect()->setAutoMargins(QCP::msNone);
    plot.axisRect()->setMargins(QMargins(0, 0, 0, 0));

    TECumSer = TECumChart->addSeries<TBarSeries>();
    TECumSer->setHorizontal(true);
    TECumSer->setBarWidth(100, TBarSeries::WidthUnit::Percent);
    TECumSer->setMarkStyle(Platform::TChartSeries::MarkStyle::Percent);
    TECumSer->setPercentFormat(QStringLiteral("##0 %"));
    TECumSer->setMarksVisible(false);
    // The tip names the class and its share of the time.
    TECumSer->onGetMarkText = [this](Platform::TChartSeries& series, int index, QString& text) {
        double total = 0.0;
        for (int i = 0; i < series.count(); ++i)
            total += std::abs(series.point(i).x);
        const double share = total > 0.0 ? series.point(index).x / total * 100.0 : 0.0;
        text = series.point(index).label + QLatin1Char(' ') +
               Platform::formatFloat(share, TECumSer->percentFormat());
    };
    TECumChart->addTool<Platform::TMarksTipTool>(nullptr);
    fillCumulator({});
}

void TTfraSelection::fillCumulator(const std::array<double, 5>& seconds) {
    // Horizontal bars are set by their length, x; the points are laid down again.
    TECumSer->clear();
    for (int i = 0; i < 5; ++i) {
        const auto at = static_cast<std::size_t>(i);
        TECumSer->addXY(seconds[at], i + 1, m_cumulatorLabels[at], CLASS_COLOURS[at]);
    }
}

void TTfraSelection::buildMenus() {
    const auto item = [this](QMenu* menu, const char* name, const char* text,
                             void (TTfraSelection::*handler)()) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QLatin1String(name));
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const auto menu = [this](const char* name, void (TTfraSelection::*onShow)()) {
        auto* m = new QMenu(this);
        m->setObjectName(QLatin1String(name));
        connect(m, &QMenu::aboutToShow, this, onShow);
        return m;
    };

    popChart = menu("popChart", &TTfraSelection::popChartPopup);
    QMenu* weeks = popChart->addMenu(QStringLiteral("Weeks"));
    weeks->setObjectName(QStringLiteral("mnuWeeks"));
    item(weeks, "mnuWeek", "One week", &TTfraSelection::mnuWeekClick);
    item(weeks, "mnuTwoWeeks", "Two weeks", &TTfraSelection::mnuTwoWeeksClick);
    QMenu* months = popChart->addMenu(QStringLiteral("Months"));
    months->setObjectName(QStringLiteral("mnuMonths"));
    item(months, "mnuMonth", "One month", &TTfraSelection::mnuMonthClick);
    item(months, "mnTwoMonths", "Two months", &TTfraSelection::mnTwoMonthsClick);
    item(months, "mnuSixMonths", "Six months", &TTfraSelection::mnuSixMonthsClick);
    QMenu* years = popChart->addMenu(QStringLiteral("Years"));
    years->setObjectName(QStringLiteral("mnuYears"));
    item(years, "mnuYear", "One Year", &TTfraSelection::mnuYearClick);
    item(years, "mnuTwoYears", "Two years", &TTfraSelection::mnuTwoYearsClick);
    item(years, "mnuFourYears", "Four years", &TTfraSelection::mnuFourYearsClick);
    // Runs the main window's action once bound; nothing before.
    mnuAddNewLog = item(popChart, "mnuAddNewLog", "Add new log", nullptr);
    mnuAddNewLog->setEnabled(false);
    mnuGroupTimeBars = item(popChart, "mnuGroupTimeBars", "Group time bars automaticly", nullptr);
    mnuGroupTimeBars->setCheckable(true);
    mnuGroupTimeBars->setChecked(true);
    mnuGroupTimeBars->setVisible(false);
    mnuCloseWindows = item(popChart, "mnuCloseWindows", "Close Windows", nullptr);
    mnuCloseWindows->setEnabled(false);
    item(popChart, "mnuGoTo", "Go to...", &TTfraSelection::mnuGoToClick);

    popOneLog = menu("popOneLog", &TTfraSelection::popOneLogPopup);
    item(popOneLog, "mnuOpen", "Open log", &TTfraSelection::mnuOpenClick);
    item(popOneLog, "mnuDeleteLog", "Recyle log", &TTfraSelection::mnuDeleteLogClick);
    item(popOneLog, "mnuSendToWebvo", "Send to Webvo", nullptr)->setVisible(false);

    popTimeRange = menu("popTimeRange", &TTfraSelection::popTimeRangePopup);
    mnuGoToTimeRange = item(popTimeRange, "mnuGoToTimeRange", "Open", &TTfraSelection::mnuGoToTimeRangeClick);
}

void TTfraSelection::buildDatePicker() {
    pnlDatePic = new QFrame(this);
    pnlDatePic->setObjectName(QStringLiteral("pnlDatePic"));
    pnlDatePic->setFrameShape(QFrame::Panel);
    pnlDatePic->setFrameShadow(QFrame::Raised);
    pnlDatePic->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(pnlDatePic);
    layout->setContentsMargins(3, 3, 3, 3);
    dateFrom = new QDateEdit(pnlDatePic);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateFrom->setCalendarPopup(true);
    dateFrom->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    layout->addWidget(dateFrom);
    pnlDatePic->adjustSize();
    pnlDatePic->setVisible(false);
    connect(dateFrom, &QDateEdit::dateChanged, this, [this] { dateFromDateChange(); });
    dateFrom->installEventFilter(this);
    if (QLineEdit* edit = dateFrom->findChild<QLineEdit*>())
        edit->installEventFilter(this);
}

bool TTfraSelection::eventFilter(QObject* watched, QEvent* event) {
    const bool picker = watched == dateFrom || watched->parent() == dateFrom;
    if (!picker)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        if (dateFromKeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // The calendar drop-down and another window take the focus for a
        // while; the picker is left only for another control.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !dateFrom->hasFocus())
            dateFromExit();
    }
    return QWidget::eventFilter(watched, event);
}

void TTfraSelection::InitCharts() {
    m_publishing = false;
    m_periodLevel = 0;
    m_charter = std::make_unique<TLogBookCharter>(*ChartSelection);
    m_charter->m_onLevelChanged = [this] { OnChartPeriodChanged(); };
    m_charter->m_onScrollEnd = [this] { OnChartScrollEnd(); };
    m_charter->m_weekText = tableText(ID_WEEK);
    m_charter->setLevel(0);

    TChartAxis* duration = m_axes[3];
    m_zoneBars = std::make_unique<GAHRZonesBar>(*ChartSelection, duration);
    m_limitBars = std::make_unique<GAHRLimitsBar>(*ChartSelection, duration);
    m_activityBars = std::make_unique<GAActivityBar>(*ChartSelection, duration);
    for (GABars* bars :
         std::initializer_list<GABars*>{m_zoneBars.get(), m_limitBars.get(), m_activityBars.get()}) {
        bars->m_onPeriodDblClick = [this](TDateTime start, TDateTime end) { SetTimeRange(start, end); };
        bars->m_onPeriodClick = [this](TDateTime start, TDateTime end) { ShowTimeRangeMenu(start, end); };
        bars->m_onLogClick = [this](int logId, double) { ShowLogMenu(logId); };
    }
    m_secondary = std::make_unique<GASecondaryViewPoint>(*ChartSelection, *m_axes[2]);
    m_secondary->m_onPeriodDblClick = [this](TDateTime start, TDateTime end) { SetTimeRange(start, end); };
    m_secondary->m_onPeriodClick = [this](TDateTime start, TDateTime end) { ShowTimeRangeMenu(start, end); };
    m_secondary->m_onLogClick = [this](int logId, double) { ShowLogMenu(logId); };
    m_graph = std::make_unique<GATrainingGraph>(*ChartSelection, *m_axes[0], *m_axes[1]);
    m_graph->m_zoneBars = m_zoneBars.get();
    m_graph->m_limitBars = m_limitBars.get();
    m_graph->m_activityBars = m_activityBars.get();
    m_graph->m_secondary = m_secondary.get();
    m_graph->m_onLogMenu = [this](int logId) { ShowLogMenu(logId); };
    setBarsPeriod(m_periodLevel);
    m_charter->addTimeAxis(*duration);
    if (PresentationManager* presentation = Sw::TSingleton<PresentationManager>::instance()) {
        m_trainingView = presentation->getTrainingView();
        m_trainingView->attach(this);
        m_axes[0]->setVisible(m_trainingView->get() == PresentationManager::TrainingEffect);
    }

    for (std::size_t i = 0; i < m_cumulatorLabels.size(); ++i)
        m_cumulatorLabels[i] = tableText(ID_FIRST_CLASS + static_cast<int>(i));
    fillCumulator({});

    const TDateTime now = Sw::Now();
    SetTimeRange(now - 21, now);
    ChartSelectionResize();
}

void TTfraSelection::bindActions(QAction* createLog, QAction* closeWindows) {
    for (auto [placeholder, action] :
         {std::pair{&mnuAddNewLog, createLog}, std::pair{&mnuCloseWindows, closeWindows}}) {
        if (!action || !*placeholder)
            continue;
        popChart->insertAction(*placeholder, action);
        popChart->removeAction(*placeholder);
        delete *placeholder;
        *placeholder = action;
    }
}

bool TTfraSelection::axisRange(TDateTime& start, TDateTime& end) const {
    const TChartAxis& axis = ChartSelection->bottomAxis();
    start = axis.minimum();
    end = axis.maximum();
    return std::isfinite(start) && std::isfinite(end) && end > start;
}

void TTfraSelection::SetTimeRange(TDateTime start, TDateTime end) {
    ChartSelection->cancelMouse();
    const TChartAxis& axis = ChartSelection->bottomAxis();
    const TDateTime before[2] = {axis.minimum(), axis.maximum()};
    m_rangeStart = start;
    m_rangeEnd = end;
    if (m_charter)
        m_charter->setRange(start, end, true);
    if (start == 0.0 && end == 0.0) {
        // [0, 0] asks for what the series hold: the range is what the axis
        // scaled to, fixed there, so the window never becomes day zero.
        // Without series the axis stays where it was.
        if (!axisRange(m_rangeStart, m_rangeEnd)) {
            m_rangeStart = before[0];
            m_rangeEnd = before[1];
        }
        if (m_charter)
            m_charter->setRange(m_rangeStart, m_rangeEnd, true);
    }
    axisMoved();
    PublishTimeRange();
}

void TTfraSelection::PublishTimeRange() {
    SelectionManager* manager = selection();
    if (!VERIFY(manager != nullptr))
        return;
    m_publishing = true;
    manager->setWindow(Sw::DateTimeToTimeType(m_rangeStart), Sw::DateTimeToTimeType(m_rangeEnd));
    m_publishing = false;
}

void TTfraSelection::OnTimeWindow(const TimeWindowEvent& e) {
    if (m_publishing)
        return;
    const TDateTime start = Sw::TimeTypeToDateTime(e.value.start) - ONE_SECOND;
    const TDateTime end = Sw::TimeTypeToDateTime(e.value.end);
    if (start == m_rangeStart && end == m_rangeEnd)
        return;
    m_rangeStart = start;
    m_rangeEnd = end;
    if (!m_charter)
        return;
    m_charter->setRange(start, end, true);
    // The graph counted its totals over the old range when the logs of this
    // window reached it, before this observer.
    axisMoved();
}

void TTfraSelection::notify(const TrainingViewModel::Event& e) {
    m_axes[0]->setVisible(e.source->get() == PresentationManager::TrainingEffect);
}

void TTfraSelection::OnTECumulatorContent(const TECumulatorEvent& e) {
    if (TECumSer->count() != 5)
        return;
    std::array<double, 5> seconds{};
    std::copy(std::begin(e.value.seconds), std::end(e.value.seconds), seconds.begin());
    fillCumulator(seconds);
}

void TTfraSelection::axisMoved() {
    if (m_graph)
        m_graph->publishTotals();
}

void TTfraSelection::setBarsPeriod(int level) {
    for (GABars* bars :
         std::initializer_list<GABars*>{m_zoneBars.get(), m_limitBars.get(), m_activityBars.get()})
        if (bars)
            bars->setPeriod(level);
}

void TTfraSelection::zoomAround(double before, double after, int level) {
    const double x = ChartSelection->bottomAxis().pixelToValue(m_mouseDownX);
    SetTimeRange(x - before, x + after);
    m_periodLevel = static_cast<std::uint8_t>(level);
    setBarsPeriod(level);
}

void TTfraSelection::mnuWeekClick() {
    zoomAround(3.5, 3.5, 0);
}
void TTfraSelection::mnuTwoWeeksClick() {
    zoomAround(7, 7, 0);
}
void TTfraSelection::mnuMonthClick() {
    zoomAround(15, 15, 1);
}
void TTfraSelection::mnTwoMonthsClick() {
    zoomAround(30, 30, 1);
}
void TTfraSelection::mnuSixMonthsClick() {
    zoomAround(90, 90, 1);
}
void TTfraSelection::mnuYearClick() {
    zoomAround(182, 183, 2);
}
void TTfraSelection::mnuTwoYearsClick() {
    zoomAround(365, 365, 2);
}
void TTfraSelection::mnuFourYearsClick() {
    zoomAround(730, 730, 3);
}

void TTfraSelection::OnChartPeriodChanged() {
    if (!mnuGroupTimeBars->isChecked() || !m_charter)
        return;
    const int level = m_charter->level();
    setBarsPeriod(level);
    if (m_secondary)
        m_secondary->setPeriod(level);
}

void TTfraSelection::OnChartScrollEnd() {
    // The charter tells the end of an animated scroll before its last step
    // moves the axis (up to a hundredth of the way): the range is taken once
    // that step is done, so the window is what the chart shows.
    QTimer::singleShot(0, this, [this] {
        TDateTime start = 0.0;
        TDateTime end = 0.0;
        if (!axisRange(start, end))
            return;
        m_rangeStart = start;
        m_rangeEnd = end;
        axisMoved();
        PublishTimeRange();
    });
}

void TTfraSelection::popup(QMenu* menu) {
    menu->popup(QCursor::pos());
}

void TTfraSelection::ShowTimeRangeMenu(TDateTime start, TDateTime end) {
    m_rangeStart = start;
    m_rangeEnd = end;
    mnuGoToTimeRange->setText(dateText(start) + QStringLiteral(" - ") + dateText(end));
    m_menuOnPress = true;
    popup(popTimeRange);
}

void TTfraSelection::mnuGoToTimeRangeClick() {
    SetTimeRange(m_rangeStart, m_rangeEnd);
    if (m_periodLevel > 0)
        --m_periodLevel;
    setBarsPeriod(m_periodLevel);
}

void TTfraSelection::ShowLogMenu(int logId) {
    m_menuLogId = logId;
    m_menuOnPress = true;
    popup(popOneLog);
}

void TTfraSelection::mnuOpenClick() {
    ChartSelection->cancelMouse();
    Sw::TValueEvent<LogDetailsData> open(LogDetailsData{m_menuLogId});
}

void TTfraSelection::mnuDeleteLogClick() {
    ChartSelection->cancelMouse();
    UserManager* users = Sw::TSingleton<UserManager>::instance();
    if (!VERIFY(users != nullptr))
        return;
    if (users->getConfirmDeletions().get()) {
        Platform::UserPrompt prompt(window());
        if (!prompt.askOkCancel(Sw::StringManager::getString(ID_CONFIRM_CAPTION),
                                Sw::StringManager::getString(ID_CONFIRM_RECYCLE)))
            return;
    }
    Sw::TValueEvent<LogsRecycled> recycled(LogsRecycled{{m_menuLogId}});
    PublishTimeRange();
}

void TTfraSelection::ChartSelectionMouseDown(const TChartMouse& mouse) {
    m_mouseDownX = mouse.x;
    m_mouseDownY = mouse.y;
    m_menuOnPress = false;
    if (m_charter)
        m_charter->stopScroll();
    pnlDatePic->setVisible(false);
    m_rangeStart = ChartSelection->bottomAxis().minimum();
    m_rangeEnd = ChartSelection->bottomAxis().maximum();
}

void TTfraSelection::ChartSelectionMouseUp(const TChartMouse& mouse) {
    if (std::exchange(m_menuOnPress, false))
        return; // the bar's menu took this click
    const int dx = mouse.x - m_mouseDownX;
    const int dy = mouse.y - m_mouseDownY;
    if (mouse.button == Qt::RightButton && std::abs(dx) < CLICK_SLACK && std::abs(dy) < CLICK_SLACK) {
        popup(popChart);
        return;
    }
    if (mouse.button == Qt::LeftButton && dx > SCROLL_DRAG) {
        if (m_charter)
            m_charter->scrollTo(m_rangeStart);
        return;
    }
    if (mouse.button == Qt::LeftButton && dx < -SCROLL_DRAG) {
        if (m_charter)
            m_charter->scrollTo(m_rangeEnd);
        return;
    }
    TDateTime start = 0.0;
    TDateTime end = 0.0;
    if (!axisRange(start, end) || (start == m_rangeStart && end == m_rangeEnd))
        return;
    m_rangeStart = start;
    m_rangeEnd = end;
    axisMoved();
    PublishTimeRange();
}

void TTfraSelection::btnScrollLeftClick() {
    const TChartAxis& axis = ChartSelection->bottomAxis();
    if (m_charter)
        m_charter->scrollTo(axis.minimum() - 0.25 * (axis.maximum() - axis.minimum()));
}

void TTfraSelection::btnScrollRightClick() {
    const TChartAxis& axis = ChartSelection->bottomAxis();
    if (m_charter)
        m_charter->scrollTo(axis.maximum() + 0.25 * (axis.maximum() - axis.minimum()));
}

void TTfraSelection::mnuGoToClick() {
    ChartSelection->cancelMouse();
    const TDateTime now = Sw::Now();
    m_goToTime = now - std::floor(now);
    dateFrom->setDate(toQDate(now));
    const QPoint at = mapFromGlobal(QCursor::pos());
    pnlDatePic->move(at.x(), at.y() - pnlDatePic->height());
    pnlDatePic->setVisible(true);
    pnlDatePic->raise();
    dateFrom->setFocus(Qt::OtherFocusReason);
}

void TTfraSelection::dateFromDateChange() {
    if (pnlDatePic->isHidden())
        return;
    m_goToDate = fromQDate(dateFrom->date()) + m_goToTime;
    if (m_charter)
        m_charter->scrollTo(m_goToDate);
    pnlDatePic->setVisible(false);
}

void TTfraSelection::dateFromExit() {
    pnlDatePic->setVisible(false);
}

bool TTfraSelection::dateFromKeyDown(int key) {
    if (key == Qt::Key_Escape) {
        pnlDatePic->setVisible(false);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        dateFromDateChange();
        pnlDatePic->setVisible(false);
        return true;
    }
    return false;
}

void TTfraSelection::popChartPopup() {
    ChartSelection->cancelMouse();
}
void TTfraSelection::popOneLogPopup() {
    ChartSelection->cancelMouse();
}
void TTfraSelection::popTimeRangePopup() {
    ChartSelection->cancelMouse();
}

void TTfraSelection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ChartSelectionResize();
}

void TTfraSelection::ChartSelectionResize() {
    ChartSelection->setGeometry(rect());
    const int chartHeight = ChartSelection->height();
    TECumChart->setGeometry(CUM_LEFT, chartHeight - CUM_TOP_FROM_BOTTOM, CUM_WIDTH, CUM_HEIGHT);
    TECumChart->raise();
    // The legend follows on the chart's next layout (see buildChart).
    ChartSelection->invalidate();

    const TChartAxis* effect = m_axes[0];
    const int plotHeight = chartHeight - MARGIN_TOP - MARGIN_BOTTOM;
    const auto percent = [](double fraction) { return static_cast<int>(std::lround(fraction * 100.0)); };
    const int p1 = static_cast<int>(std::trunc(plotHeight * percent(effect->startPosition()) * 0.01));
    const int p2 = static_cast<int>(std::trunc(plotHeight * percent(effect->endPosition()) * 0.01));
    btnScrollLeft->setGeometry(MARGIN_LEFT, p1 - 5, SCROLL_BUTTON_WIDTH, std::max(0, p2 - p1 - 2));
    btnScrollRight->setGeometry(ChartSelection->width() - MARGIN_RIGHT - btnScrollLeft->width(), p1 - 5,
                                SCROLL_BUTTON_WIDTH, std::max(0, p2 - p1 - 2));
}

} // namespace Norvak::Training
