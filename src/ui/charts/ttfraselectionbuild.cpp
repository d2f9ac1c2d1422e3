#include "ui/charts/ttfraselection.h"

#include "platform/chart/numberformat.h"
#include "platform/widgets/designfont.h"
#include "toolkit/textids.h"
#include "ui/charts/logbookbase.h"
#include "ui/toolkit/controltext.h"

#include <QAction>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPoint>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

// The calendar's controls, menus and layout.

namespace Norvak::Training {

using BuilderToolkit::tableText;
using Platform::TBarSeries;
using Platform::TChart;
using Platform::TChartAxis;
using Platform::TChartMouse;

namespace {

// The small chart of the training-effect classes, anchored bottom left.
constexpr int CUM_LEFT = 2;
constexpr int CUM_WIDTH = 150;
constexpr int CUM_HEIGHT = 52;
constexpr int CUM_TOP_FROM_BOTTOM = 55;
constexpr int CUM_PADDING = 2;
constexpr int LEGEND_BELOW_CUM = 13;
constexpr int LEGEND_GAP = 3;
constexpr int LEGEND_COLUMNS = 4;
constexpr int SCROLL_BUTTON_WIDTH = 25;
// Room inside the plot before the window's first day and after its last: a
// period's bar standing there, with its outline, and the point over it are
// drawn whole, the point clear of the axis lines at the plot's edge.
constexpr int DATE_PADDING = TLogBookBarElement::PERIOD_BAR_WIDTH / 2 + 1;

} // namespace

QFont TTfraSelection::axisFont() {
    return Platform::designFont(QStringLiteral("MS Sans Serif"), 11, false);
}

void TTfraSelection::buildChart() {
    ChartSelection = new TChart(this);
    ChartSelection->setObjectName(QStringLiteral("ChartSelection"));
    ChartSelection->setChartMargins(QMargins(MARGIN_LEFT, MARGIN_TOP, MARGIN_RIGHT, MARGIN_BOTTOM));
    ChartSelection->setPanning(TChart::Panning::Horizontal);
    ChartSelection->setLegend(TChart::Legend::Series);
    ChartSelection->leftAxis().setVisible(false);
    ChartSelection->bottomAxis().setGridVisible(true);
    ChartSelection->bottomAxis().setPadding(DATE_PADDING, DATE_PADDING);
    TChartAxis& bottom = ChartSelection->bottomAxis();
    bottom.setLinePen(Qt::NoPen);
    bottom.setTickPen(Qt::NoPen);
    bottom.setSubTickPen(Qt::NoPen);

    TChartAxis* effect = ChartSelection->addAxis(TChartAxis::Side::Left);
    effect->setPosition(0.45, 1.0);
    effect->setTitle(tableText(TEXT_TRAINING_EFFECT));
    effect->setLabelsVisible(false);
    effect->setOffset(5);
    effect->setGridVisible(false);
    TChartAxis* activity = ChartSelection->addAxis(TChartAxis::Side::Left);
    activity->setMinMax(0.5, 10);
    activity->setPosition(0.02, 0.44);
    activity->setTitle(QStringLiteral("Activity class"));
    activity->setGridVisible(false);
    // Whole classes: a label at each of 1 to 10.
    activity->setNextLabelHook([](TChartAxis&, int index, double& value, bool& stop) {
        value = index == 0 ? 1.0 : value + 1.0;
        stop = false;
    });
    activity->setLabelTextHook(
        [](TChartAxis&, double value, QString& text) { text = QString::number(std::lround(value)); });
    TChartAxis* secondary = ChartSelection->addAxis(TChartAxis::Side::Left);
    secondary->setGridVisible(false);
    secondary->setVisible(false);
    TChartAxis* duration = ChartSelection->addAxis(TChartAxis::Side::Right);
    duration->setTitle(QStringLiteral("Duration"));
    duration->setOffset(4);
    duration->setGridVisible(false);
    m_axes = {effect, activity, secondary, duration};
    // The labels are measured in the font they are drawn in, whatever the
    // frame's parent gives it.
    for (TChartAxis* axis : {&ChartSelection->bottomAxis(), &ChartSelection->leftAxis(), effect, activity,
                             secondary, duration}) {
        axis->setLabelFont(axisFont());
        axis->setTitleFont(axisFont());
    }

    ChartSelection->setLegendColumns(LEGEND_COLUMNS);
    QFont legendFont = ChartSelection->legendFont();
    legendFont.setPointSize(8);
    ChartSelection->setLegendFont(legendFont);
    ChartSelection->setLegendRowSpacing(0);
    // The legend sits below the plot, beside the small chart (placed in
    // ChartSelectionResize). Its two rows are taller than the room left
    // under the small chart's top, so the chart raises it to keep its frame
    // on the chart.
    ChartSelection->setLegendAlignment(TChart::LegendAlignment::At);

    // The charter listens to the same presses; neither reads what the other
    // sets, so the order of the two does not matter.
    connect(ChartSelection, &TChart::mouseDown, this,
            [this](const TChartMouse& mouse) { ChartSelectionMouseDown(mouse); });
    connect(ChartSelection, &TChart::mouseUp, this,
            [this](const TChartMouse& mouse) { ChartSelectionMouseUp(mouse); });
}

void TTfraSelection::buildCumulatorChart() {
    TECumChart = new TChart(this);
    TECumChart->setObjectName(QStringLiteral("TECumChart"));
    TECumChart->setChartMargins(QMargins(2, 0, 2, 2));
    // The bars stand on the left axis, a plain line; they keep a few pixels
    // inside the plot so that their outlines are drawn whole, and get
    // thinner when the plot is low.
    TChartAxis& classes = TECumChart->leftAxis();
    classes.setMinMax(0.5, 5.5);
    classes.setGridVisible(false);
    classes.setPadding(CUM_PADDING, CUM_PADDING);
    classes.setLabelsVisible(false);
    classes.setTicksVisible(false);
    TECumChart->bottomAxis().setVisible(false);
    TECumChart->bottomAxis().setGridVisible(false);
    TECumChart->bottomAxis().setPadding(0, CUM_PADDING);
    QFont font = TECumChart->font();
    font.setPointSize(8);
    TECumChart->setTitle(QStringLiteral("Training Effect %"));
    TECumChart->setTitleFont(font);
    // The title takes its own height; the bars take the rest, edge to edge.
    TECumChart->setFixedPlotMargins(QMargins(0, 0, 0, 0));

    TECumSer = TECumChart->addSeries<TBarSeries>();
    TECumSer->setHorizontal(true);
    TECumSer->setBarWidth(100, TBarSeries::WidthUnit::Percent);
    TECumSer->setMarkStyle(Platform::TChartSeries::MarkStyle::Percent);
    TECumSer->setPercentFormat(QStringLiteral("##0 %"));
    TECumSer->setMarksVisible(false);
    // The tip names the class and its share of the time.
    TECumSer->setMarkTextHook([this](Platform::TChartSeries& series, int index, QString& text) {
        double total = 0.0;
        for (int i = 0; i < series.count(); ++i)
            total += std::abs(series.point(i).x);
        const double share = total > 0.0 ? series.point(index).x / total * 100.0 : 0.0;
        text = series.point(index).label + QLatin1Char(' ') +
               Platform::formatFloat(share, TECumSer->percentFormat());
    });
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

void TTfraSelection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ChartSelectionResize();
}

void TTfraSelection::ChartSelectionResize() {
    ChartSelection->setGeometry(rect());
    const int chartHeight = ChartSelection->height();
    TECumChart->setGeometry(CUM_LEFT, chartHeight - CUM_TOP_FROM_BOTTOM, CUM_WIDTH, CUM_HEIGHT);
    TECumChart->raise();
    // The legend follows on the chart's next layout.
    ChartSelection->setLegendPosition(
        QPoint(TECumChart->x() + TECumChart->width() + LEGEND_GAP, TECumChart->y() + LEGEND_BELOW_CUM));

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
