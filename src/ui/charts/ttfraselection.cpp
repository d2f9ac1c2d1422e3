/*
 * Turns mouse, menu and date picker input into moves of the calendar's date axis and keeps the
 * application's time window in step. A move either sets the axis at once through SetTimeRange or
 * asks the charter for a scroll, whose end reads the range back from the axis. Both then have the
 * graph recount its totals and write the window, and m_publishing stops that write from returning
 * through OnTimeWindow. These paths share m_rangeStart and m_rangeEnd: a press reloads them from
 * the axis, and a clicked period bar lends them to its menu. Charter, bars and graph are null
 * until InitCharts.
 */
#include "ui/charts/ttfraselection.h"

#include "managers/usermanager/usermanager.h"
#include "platform/userprompt.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/charts/gaactivitybar.h"
#include "ui/charts/gahrbars.h"
#include "ui/charts/gasecondaryviewpoint.h"
#include "ui/charts/hiddenview.h"
#include "ui/charts/logbookcharter.h"
#include "ui/toolkit/controltext.h"

#include <QAction>
#include <QCursor>
#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace Norvak::Training {

namespace Sw = SwToolkit;
using BuilderToolkit::tableText;
using Platform::TChartAxis;
using Platform::TChartMouse;

namespace {

// A TDateTime counts days, so one second is 1/86400 of its unit.
constexpr double ONE_SECOND = 1.0 / 86400.0;

SelectionManager* selection() {
    return Sw::TSingleton<SelectionManager>::instance();
}

// Midnight at the start of the date; a caller that wants a time of day adds the fraction itself.
Sw::TDateTime fromQDate(const QDate& date) {
    return Sw::TimeTypeToDateTime({static_cast<int16_t>(date.year()), static_cast<int16_t>(date.month()),
                                   static_cast<int16_t>(date.day()), 0, 0, 0, 0});
}

// Drops the time of day: 45000.75 and 45000.0 give the same date.
QDate selectionQDate(Sw::TDateTime value) {
    const Sw::time_type t = Sw::DateTimeToTimeType(value);
    return QDate(t.year, t.month, t.day);
}

QString dateText(Sw::TDateTime value) {
    return QLocale().toString(selectionQDate(value), QLocale::ShortFormat);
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
    // The tuples hold the addresses of the button members, so the loop can fill them in. Both
    // buttons start hidden.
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
    // Explicit resets fix the order: the charter goes last. Left to the members' reverse
    // declaration order, it would go first, before the bars and the graph.
    m_secondary.reset();
    m_zoneBars.reset();
    m_limitBars.reset();
    m_graph.reset();
    m_activityBars.reset();
    m_charter.reset();
}

// The order matters: the charter first, then the bars and points, then the graph that is handed
// pointers to them, and the first range last, when everything that draws it exists.
void TTfraSelection::InitCharts() {
    m_publishing = false;
    m_periodLevel = 0;
    m_charter = std::make_unique<TLogBookCharter>(*ChartSelection);
    // The callbacks are in place before setLevel, at a time when no bars exist yet. That is why
    // OnChartPeriodChanged and setBarsPeriod test each adapter for null.
    m_charter->m_onLevelChanged = [this] { OnChartPeriodChanged(); };
    m_charter->m_onScrollEnd = [this] { OnChartScrollEnd(); };
    m_charter->m_weekText = tableText(TEXT_WEEK);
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
    // The graph gets plain pointers; this widget keeps the ownership.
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
        // Applies the view that is already chosen; notify covers the later changes.
        showViewAxes(m_trainingView->get());
    }

    // The five class names must have consecutive text ids, starting at TEXT_MINOR.
    for (std::size_t i = 0; i < m_cumulatorLabels.size(); ++i)
        m_cumulatorLabels[i] = tableText(TEXT_MINOR + static_cast<int>(i));
    fillCumulator({});

    const TDateTime now = Sw::Now();
    SetTimeRange(now - 21, now);
    ChartSelectionResize();
}

// Each pair carries the address of a menu member, so the swap also updates the member. A null
// action leaves its placeholder in the menu.
void TTfraSelection::bindActions(QAction* createLog, QAction* closeWindows) {
    for (auto [placeholder, action] :
         {std::pair{&mnuAddNewLog, createLog}, std::pair{&mnuCloseWindows, closeWindows}}) {
        if (!action || !*placeholder)
            continue;
        // Inserting before the placeholder and only then removing it keeps the entry's position.
        // The menu does not take ownership of the inserted action.
        popChart->insertAction(*placeholder, action);
        popChart->removeAction(*placeholder);
        delete *placeholder;
        *placeholder = action;
    }
}

// Fails on a NaN or infinite bound and on an empty or reversed range. The out values are
// overwritten even then, so a caller that passes its own state has to restore it.
bool TTfraSelection::axisRange(TDateTime& start, TDateTime& end) const {
    const TChartAxis& axis = ChartSelection->bottomAxis();
    start = axis.minimum();
    end = axis.maximum();
    return std::isfinite(start) && std::isfinite(end) && end > start;
}

void TTfraSelection::SetTimeRange(TDateTime start, TDateTime end) {
    ChartSelection->cancelMouse();
    const TChartAxis& axis = ChartSelection->bottomAxis();
    // Read before setRange moves the axis; it is the way back when [0, 0] finds nothing to show.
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
            // The failed axisRange has already overwritten both members with the unusable bounds.
            m_rangeStart = before[0];
            m_rangeEnd = before[1];
        }
        if (m_charter)
            m_charter->setRange(m_rangeStart, m_rangeEnd, true);
    }
    axisMoved();
    PublishTimeRange();
}

// Expects the range in m_rangeStart and m_rangeEnd. While the flag is up, OnTimeWindow ignores the
// event of this very write, which would otherwise set the chart's range a second time.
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
    // The shown range begins one second before the window: a start of 45000.0 becomes about
    // 44999.99999, which is 23:59:59 of the day before. The end is taken as it is. The comparison
    // below uses the shifted start, so repeating the same window moves nothing.
    const TDateTime start = Sw::TimeTypeToDateTime(e.value.start) - ONE_SECOND;
    const TDateTime end = Sw::TimeTypeToDateTime(e.value.end);
    if (start == m_rangeStart && end == m_rangeEnd)
        return;
    // Stored but not published: the window already holds this range, and writing the shifted start
    // back would change it.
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
    showViewAxes(e.source->get());
}

void TTfraSelection::showViewAxes(PresentationManager::TrainVStat view) {
    const bool effect = view == PresentationManager::TrainingEffect;
    m_axes[0]->setVisible(effect);
    m_axes[3]->setVisible(!effect);
}

void TTfraSelection::OnTECumulatorContent(const TECumulatorEvent& e) {
    // The small chart needs its five bars, one per class, before new values can be filled in.
    if (TECumSer->count() != 5)
        return;
    std::array<double, 5> seconds{};
    // The copy has no bound of its own: the event must not carry more than five values.
    std::copy(std::begin(e.value.seconds), std::end(e.value.seconds), seconds.begin());
    fillCumulator(seconds);
}

void TTfraSelection::axisMoved() {
    // Hidden, the graph tells its totals when it catches up on being shown.
    if (m_graph && !hiddenInShownWindow(*ChartSelection))
        m_graph->publishTotals();
}

// Covers the three duration bars but not the secondary points, whose period OnChartPeriodChanged
// sets separately.
void TTfraSelection::setBarsPeriod(int level) {
    for (GABars* bars :
         std::initializer_list<GABars*>{m_zoneBars.get(), m_limitBars.get(), m_activityBars.get()})
        if (bars)
            bars->setPeriod(level);
}

void TTfraSelection::zoomAround(double before, double after, int level) {
    // The date under the last press has to be read before SetTimeRange, because the same pixel
    // means another date once the axis has moved. A press on 45000.0 with 3.5 days on each side
    // shows 44996.5 to 45003.5.
    const double x = ChartSelection->bottomAxis().pixelToValue(m_mouseDownX);
    SetTimeRange(x - before, x + after);
    // Set after the range, so the command's grouping stands even if the move made the charter
    // report another level.
    m_periodLevel = static_cast<std::uint8_t>(level);
    setBarsPeriod(level);
}

// The commands pass days before and after the press, and a grouping that coarsens with the span: 0
// up to two weeks, 1 up to six months, 2 up to two years, 3 for four years.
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
    // 182 + 183 makes the 365 days of a year without splitting a day.
    zoomAround(182, 183, 2);
}
void TTfraSelection::mnuTwoYearsClick() {
    zoomAround(365, 365, 2);
}
void TTfraSelection::mnuFourYearsClick() {
    zoomAround(730, 730, 3);
}

// Follows the charter's level only while the grouping entry of the menu is checked. m_periodLevel
// stays as it was, so it still holds the level that the menu commands work from.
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
        // The timer is bound to this widget, so the step is dropped if the widget is destroyed
        // first. An unusable axis range leaves the old range and the window untouched.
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

// QMenu::popup returns at once, without waiting for a choice. What the chosen entry needs must
// therefore be kept in members, such as m_menuLogId.
void TTfraSelection::popup(QMenu* menu) {
    menu->popup(QCursor::pos());
}

// Leaves the chart where it is and only parks the period in the range members for
// mnuGoToTimeRangeClick. It has to run after ChartSelectionMouseDown of the same press, which
// resets both the range and m_menuOnPress.
void TTfraSelection::ShowTimeRangeMenu(TDateTime start, TDateTime end) {
    m_rangeStart = start;
    m_rangeEnd = end;
    mnuGoToTimeRange->setText(dateText(start) + QStringLiteral(" - ") + dateText(end));
    m_menuOnPress = true;
    popup(popTimeRange);
}

void TTfraSelection::mnuGoToTimeRangeClick() {
    SetTimeRange(m_rangeStart, m_rangeEnd);
    // One grouping finer than before, for example from 2 to 1. Level 0 is the finest, and the test
    // also keeps the unsigned value from wrapping to 255.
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
    // Constructing the event is the whole request; nothing else uses the object.
    Sw::TValueEvent<LogDetailsData> open(LogDetailsData{m_menuLogId});
}

// Without a user manager nothing is recycled, since the confirmation setting could not be read. A
// cancelled prompt also leaves before the event and the window write.
void TTfraSelection::mnuDeleteLogClick() {
    ChartSelection->cancelMouse();
    UserManager* users = Sw::TSingleton<UserManager>::instance();
    if (!VERIFY(users != nullptr))
        return;
    if (users->getConfirmDeletions().get()) {
        Platform::UserPrompt prompt(window());
        if (!prompt.askOkCancel(Sw::StringManager::getString(TEXT_CONFIRM_CAPTION),
                                Sw::StringManager::getString(TEXT_CONFIRM_RECYCLE)))
            return;
    }
    Sw::TValueEvent<LogsRecycled> recycled(LogsRecycled{{m_menuLogId}});
    PublishTimeRange();
}

// Records the state at the press for ChartSelectionMouseUp: the position to measure the drag from,
// and the range to compare with or scroll to.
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
    // Both distances must stay below CLICK_SLACK, so a right click may wander by two pixels but
    // not by three.
    if (mouse.button == Qt::RightButton && std::abs(dx) < CLICK_SLACK && std::abs(dy) < CLICK_SLACK) {
        popup(popChart);
        return;
    }
    // Dragging right heads for earlier dates, with the left edge at the press as the target;
    // dragging left uses the right edge. A drag of 31 pixels scrolls, one of 30 does not. Nothing
    // is published here, because OnChartScrollEnd takes the range when the scroll is over.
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
    // Any other release publishes only if the axis is usable and has moved since the press, so a
    // plain click does not write the window.
    TDateTime start = 0.0;
    TDateTime end = 0.0;
    if (!axisRange(start, end) || (start == m_rangeStart && end == m_rangeEnd))
        return;
    m_rangeStart = start;
    m_rangeEnd = end;
    axisMoved();
    PublishTimeRange();
}

// The target lies a quarter of the visible span before the left edge: with 100 to 120 shown, it is
// 95. The window follows in OnChartScrollEnd.
void TTfraSelection::btnScrollLeftClick() {
    const TChartAxis& axis = ChartSelection->bottomAxis();
    if (m_charter)
        m_charter->scrollTo(axis.minimum() - 0.25 * (axis.maximum() - axis.minimum()));
}

// Mirrors the left button: with 100 to 120 shown, the target is 125.
void TTfraSelection::btnScrollRightClick() {
    const TChartAxis& axis = ChartSelection->bottomAxis();
    if (m_charter)
        m_charter->scrollTo(axis.maximum() + 0.25 * (axis.maximum() - axis.minimum()));
}

void TTfraSelection::mnuGoToClick() {
    ChartSelection->cancelMouse();
    const TDateTime now = Sw::Now();
    // Keeps just the time of day, so 45000.75 leaves 0.75, which is 18:00.
    m_goToTime = now - std::floor(now);
    // Set while the panel is still hidden, when dateFromDateChange returns at once; otherwise
    // presetting today could already count as a choice.
    dateFrom->setDate(selectionQDate(now));
    const QPoint at = mapFromGlobal(QCursor::pos());
    // Puts the panel's lower left corner at the cursor, so it opens upwards: a cursor at y 300 and
    // a height of 40 give a top of 260.
    pnlDatePic->move(at.x(), at.y() - pnlDatePic->height());
    pnlDatePic->setVisible(true);
    pnlDatePic->raise();
    dateFrom->setFocus(Qt::OtherFocusReason);
}

void TTfraSelection::dateFromDateChange() {
    // isHidden tells whether the panel itself was hidden, whereas isVisible would also be false
    // while a parent is not shown.
    if (pnlDatePic->isHidden())
        return;
    // Midnight of the picked day plus the kept time of day: 45010 and 0.75 give 45010.75.
    m_goToDate = fromQDate(dateFrom->date()) + m_goToTime;
    if (m_charter)
        m_charter->scrollTo(m_goToDate);
    pnlDatePic->setVisible(false);
}

// Closes the picker without moving the chart.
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

// Ends the press or drag the chart may still be tracking before the menu takes over the mouse. The
// other two menus do the same.
void TTfraSelection::popChartPopup() {
    ChartSelection->cancelMouse();
}
void TTfraSelection::popOneLogPopup() {
    ChartSelection->cancelMouse();
}
void TTfraSelection::popTimeRangePopup() {
    ChartSelection->cancelMouse();
}

} // namespace Norvak::Training
