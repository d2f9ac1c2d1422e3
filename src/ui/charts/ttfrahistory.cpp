#include "ui/charts/ttfrahistory.h"

#include "managers/usermanager/usermanager.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"
#include "ui/charts/logbookbase.h"
#include "ui/charts/logbookcharter.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMargins>
#include <QPainterPath>
#include <QPen>
#include <QRect>
#include <QRegion>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <map>

namespace Norvak::Training {

namespace Sw = SwToolkit;
using Platform::TChart;
using Platform::TColorBandTool;
using Platform::TColorLineTool;
using SwToolkit::TSingleton;

namespace {

constexpr int BAR_WIDTH = 5;
constexpr int CHART_RADIUS = 9;
// The labels stand in the chart's top margin, above the plot.
constexpr int LABEL_TOP = 3;
// Pixels kept free between the two labels.
constexpr int LABEL_GAP = 6;
// The labels stay clear of the chart's rounded corners: they keep the
// corners' radius from its sides.
constexpr int LABEL_EDGE = CHART_RADIUS;

QString shortDate(Sw::TDateTime day) {
    const Sw::time_type t = Sw::DateTimeToTimeType(day);
    return QLocale().toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat);
}

void setupLabel(QLabel* label, const char* name) {
    label->setObjectName(QString::fromLatin1(name));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    label->setFont(Platform::designFont(QStringLiteral("Tahoma"), 11, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Platform::fromWinColour(TTfraHistory::SILVER));
    label->setPalette(palette);
}

} // namespace

// --- GADescriptorBar ---

namespace {

GADescriptorBar::Descriptors& currentUserDescriptors() {
    UserManager* users = TSingleton<UserManager>::instance();
    VERIFY(users != nullptr);
    return users->getLogDescriptors();
}

} // namespace

GADescriptorBar::GADescriptorBar(TChart& chart) : GADescriptorBar(chart, currentUserDescriptors()) {}

GADescriptorBar::GADescriptorBar(TChart& chart, Descriptors& descriptors)
    : m_windowStart(Sw::Now() - 30.0), m_axis(&chart.bottomAxis()), m_descriptors(&descriptors),
      m_bar(std::make_unique<TLogBookBarElement>(chart, &chart.leftAxis())), m_gate(chart) {
    m_gate.onShown = [this] { rebuild(m_descriptors->get()); };
    m_descriptors->attach(this);
    m_bar->SetColor(0);
    m_bar->SetBarPenColor(0);
    m_bar->SetBarWidth(BAR_WIDTH);
    m_bar->SetBarStyle(Platform::TBarSeries::BAR_STYLE_BEVEL);
    m_bar->SetVisible(true);
    const Sw::TDateTime now = Sw::Now();
    m_axis->setMinMax(now - 30.0, now);
    rebuild(m_descriptors->get());
}

GADescriptorBar::~GADescriptorBar() {
    m_descriptors->detach(this);
}

void GADescriptorBar::notify(const Descriptors::Event&) {
    if (m_gate.hidden()) {
        m_gate.hold();
        return;
    }
    rebuild(m_descriptors->get());
}

void GADescriptorBar::setPeriod(int level) {
    m_bar->SetPeriodType(level);
}

bool GADescriptorBar::isDrawable(const Sw::time_type& t) {
    if (t == Sw::FailureDate())
        return false;
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= Sw::daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

void GADescriptorBar::rebuild(const std::vector<LogDescriptor>& descriptors) {
    const Sw::TDateTime today = std::trunc(Sw::Now());
    m_windowStart = today - 30.0;
    Sw::TDateTime windowEnd = today + 1.0;
    std::multimap<Sw::TDateTime, LogBookItem> items;
    for (const LogDescriptor& d : descriptors) {
        // A start that cannot be read would become the failure date: a bar in
        // 2006 and an axis stretched back to it.
        if (d.recycled == 1 || !isDrawable(d.startTime))
            continue;
        const Sw::TDateTime date = Sw::TimeTypeToDateTime(d.startTime);
        LogBookItem item;
        item.date = date;
        item.values = {d.trainingEffect};
        item.logId = d.logId;
        items.emplace(date, std::move(item));
        if (m_windowStart > date)
            m_windowStart = std::trunc(date) - 4.0;
        if (windowEnd < date)
            windowEnd = std::trunc(date) + 4.0;
    }
    m_bar->SetItems(items);
    m_axis->setMinMax(m_windowStart, windowEnd);
    if (m_onChanged)
        m_onChanged();
}

// --- TTfraHistory ---

TTfraHistory::TTfraHistory(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TTfraHistory"));
    setFixedHeight(FRAME_HEIGHT);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Platform::fromWinColour(FRAME_COLOUR));
    setPalette(palette);
    buildControls();
    m_selection = TSingleton<SelectionManager>::instance();
    if (VERIFY(m_selection != nullptr)) {
        // The selection manager attached to its models first, so it publishes
        // the window before these bindings hear of the change: OnTimeWindow
        // moves the lines itself.
        m_startCursor =
            std::make_unique<TFuncAdCursor<TColorLineTool>>(*toolStart, *m_selection->getStartTime());
        m_endCursor = std::make_unique<TFuncAdCursor<TColorLineTool>>(*toolEnd, *m_selection->getEndTime());
        m_startCursor->update();
        m_endCursor->update();
    }
    m_timeWindowObserver =
        std::make_unique<SwToolkit::TValueEventObserverProxy<TTfraHistory, TimeWindowEvent>>(
            this, &TTfraHistory::OnTimeWindow);
}

TTfraHistory::~TTfraHistory() {
    m_descriptorBar.reset();
    m_charter.reset();
    m_timeWindowObserver.reset();
    m_endCursor.reset();
    m_startCursor.reset();
}

void TTfraHistory::buildControls() {
    pnlLeft = new Platform::FilledPanel(this);
    pnlRight = new Platform::FilledPanel(this);
    pnlTop = new Platform::FilledPanel(this);
    pnlBottom = new Platform::FilledPanel(this);
    const std::pair<Platform::FilledPanel*, const char*> fillers[] = {
        {pnlLeft, "pnlLeft"}, {pnlRight, "pnlRight"}, {pnlTop, "pnlTop"}, {pnlBottom, "pnlBottom"}};
    for (const auto& [panel, name] : fillers) {
        panel->setObjectName(QString::fromLatin1(name));
        panel->setFillColour(Platform::fromWinColour(FRAME_COLOUR));
    }

    ChartHistory = new TChart(this);
    ChartHistory->setObjectName(QStringLiteral("ChartHistory"));
    ChartHistory->setChartMargins(QMargins(25, 23, 25, 20));
    ChartHistory->setLegend(TChart::Legend::None);
    ChartHistory->setPanning(TChart::Panning::None);
    ChartHistory->setBackWallGradient(WHITE, SILVER);
    ChartHistory->setBackgroundColour(Platform::fromWinColour(WHITE));
    // Thousands of thin upright bars: crisp edges, and drawn without smoothing
    // in a fraction of the time.
    ChartHistory->setSeriesAntialiased(false);
    // The margins alone frame the plot; the labels of the dates take their own room.
    ChartHistory->setPlotMinimumMargins(QMargins());

    Platform::TChartAxis& left = ChartHistory->leftAxis();
    left.setMinMax(0.0, 5.0);
    // The bars stand on the lower tenth of the plot's height, above its edge.
    left.setPosition(0.0, 0.9);
    left.setVisible(false);
    left.setGridVisible(false);

    Platform::TChartAxis& bottom = ChartHistory->bottomAxis();
    bottom.setLabelFont(Platform::designFont(QStringLiteral("Tahoma"), 9, false));
    bottom.setLabelColour(Platform::fromWinColour(SILVER));
    bottom.setLinePen(QPen(Platform::fromWinColour(SILVER)));
    bottom.setTickPen(QPen(Platform::fromWinColour(SILVER)));
    bottom.setSubTicksVisible(false);
    bottom.setTickLength(0, 3);
    bottom.setLabelPadding(2);
    bottom.setGridPen(QPen(Platform::fromWinColour(SILVER), 0, Qt::DotLine));

    toolBandLeft = ChartHistory->addTool<TColorBandTool>(&bottom);
    ToolBandRight = ChartHistory->addTool<TColorBandTool>(&bottom);
    toolBandLeft->setObjectName(QStringLiteral("toolBandLeft"));
    ToolBandRight->setObjectName(QStringLiteral("ToolBandRight"));
    toolBandLeft->setTransparency(60);
    ToolBandRight->setTransparency(80);
    for (TColorBandTool* band : {toolBandLeft, ToolBandRight}) {
        band->setColour(SILVER);
        band->setInFront(true);
    }

    toolStart = ChartHistory->addTool<TColorLineTool>(&bottom);
    toolEnd = ChartHistory->addTool<TColorLineTool>(&bottom);
    toolStart->setObjectName(QStringLiteral("toolStart"));
    toolEnd->setObjectName(QStringLiteral("toolEnd"));
    toolStart->setPenWidth(4);
    toolEnd->setPenWidth(5);
    for (TColorLineTool* line : {toolStart, toolEnd}) {
        line->setColour(LINE_COLOUR);
        line->setDraggable(true);
        connect(line, &TColorLineTool::dragged, this, [this] { LineDragged(); });
    }
    connect(toolStart, &TColorLineTool::dragEnded, this, [this] { toolStartEndDragLine(); });
    connect(toolEnd, &TColorLineTool::dragEnded, this, [this] { toolEndEndDragLine(); });

    lblStart = new QLabel(ChartHistory);
    lblEnd = new QLabel(ChartHistory);
    setupLabel(lblStart, "lblStart");
    setupLabel(lblEnd, "lblEnd");
    layoutControls();
}

void TTfraHistory::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    layoutControls();
    LineDragged();
}

void TTfraHistory::layoutControls() {
    const int w = width();
    const int h = height();
    pnlLeft->setGeometry(0, 0, FILL_SIDE, h);
    pnlRight->setGeometry(std::max(0, w - FILL_SIDE), 0, FILL_SIDE, h);
    pnlTop->setGeometry(FILL_SIDE, 0, std::max(0, w - 2 * FILL_SIDE), FILL_TOP);
    pnlBottom->setGeometry(FILL_SIDE, std::max(0, h - FILL_BOTTOM), std::max(0, w - 2 * FILL_SIDE),
                           FILL_BOTTOM);
    const QRect chartRect(FILL_SIDE, FILL_TOP, std::max(1, w - 2 * FILL_SIDE),
                          std::max(1, h - FILL_TOP - FILL_BOTTOM));
    ChartHistory->setGeometry(chartRect);
    // The rounded border: the frame shows through the corners.
    QPainterPath border;
    border.addRoundedRect(QRectF(0, 0, chartRect.width(), chartRect.height()), CHART_RADIUS, CHART_RADIUS);
    ChartHistory->setMask(QRegion(border.toFillPolygon().toPolygon()));
}

void TTfraHistory::InitChart() {
    m_level = 4;
    m_charter = std::make_unique<TLogBookCharter>(*ChartHistory);
    m_charter->setLevel(m_level);
    m_charter->m_dragScroll = false;
    m_charter->m_dragZoom = false;
    m_descriptorBar = std::make_unique<GADescriptorBar>(*ChartHistory);
    m_descriptorBar->setPeriod(m_level);
    m_descriptorBar->m_onChanged = [this] { OnDescriptorsChanged(); };
    OnDescriptorsChanged();
    if (!m_selection)
        return;
    const Sw::TDateTime today = std::trunc(Sw::Now());
    // One publication for both bounds: the calendar loads one window.
    m_selection->setWindow(Sw::DateTimeToTimeType(today - 14.0), Sw::DateTimeToTimeType(today + 1.0));
}

void TTfraHistory::OnDescriptorsChanged() {
    if (m_charter)
        m_charter->autoLevel();
    ChartHistory->invalidate();
    LineDragged();
}

void TTfraHistory::OnTimeWindow(const TimeWindowEvent&) {
    if (m_startCursor && m_endCursor) {
        m_startCursor->update();
        m_endCursor->update();
    }
    LineDragged();
}

void TTfraHistory::LineDragged() {
    const double start = toolStart->value();
    const double end = toolEnd->value();
    if (std::trunc(start) == std::trunc(end)) {
        // The lines never stand on the same day.
        toolEnd->setValue(end + 1.0);
        return;
    }
    const double s = std::trunc(start);
    const double e = std::trunc(end);
    const Platform::TChartAxis& axis = ChartHistory->bottomAxis();
    const double xmin = datePixel(axis.minimum());
    const double xmax = datePixel(axis.maximum());
    const int xs = static_cast<int>(std::lround(std::clamp(datePixel(s), xmin, xmax)));
    const int xe = static_cast<int>(std::lround(std::clamp(datePixel(e), xmin, xmax)));

    toolBandLeft->setStartValue(axis.minimum());
    toolBandLeft->setEndValue(std::min(s, e));
    ToolBandRight->setStartValue(axis.maximum());
    ToolBandRight->setEndValue(std::max(s, e));

    lblStart->setText(shortDate(s));
    lblStart->adjustSize();
    lblEnd->setText(shortDate(e));
    lblEnd->adjustSize();
    placeLabels(xs, xe);
}

double TTfraHistory::datePixel(double day) const {
    // Moving a line or the window moves no margin, so the plot's last layout
    // still holds: laying it out again would draw thousands of bars once more
    // for every step of a drag.
    const Platform::TChartAxis& axis = ChartHistory->bottomAxis();
    const QRect area = ChartHistory->plotRect();
    const double span = axis.maximum() - axis.minimum();
    if (!ChartHistory->laidOutAtSize() || area.width() <= 0 || !(span > 0.0))
        return axis.valueToPixel(day);
    return area.left() + (day - axis.minimum()) / span * area.width();
}

void TTfraHistory::placeLabels(int xs, int xe) {
    const int ws = lblStart->width();
    const int we = lblEnd->width();
    // Inside the window: the start label right of its line, the end label left of its.
    int startX = xe > xs ? xs : xs - ws;
    int endX = xe >= xs ? xe - we : xe;
    // A window too narrow for both labels has them outside, each beside its line.
    if (std::abs(xe - xs) < ws + we + LABEL_GAP) {
        startX = xs <= xe ? xs - ws : xs;
        endX = xs <= xe ? xe : xe - we;
    }
    // Neither runs into the chart's rounded corners, nor covers the other there.
    const int width = ChartHistory->width();
    startX = std::clamp(startX, LABEL_EDGE, std::max(LABEL_EDGE, width - LABEL_EDGE - ws));
    endX = std::clamp(endX, LABEL_EDGE, std::max(LABEL_EDGE, width - LABEL_EDGE - we));
    int& leftX = startX <= endX ? startX : endX;
    int& rightX = startX <= endX ? endX : startX;
    const int leftWidth = startX <= endX ? ws : we;
    if (leftX + leftWidth + LABEL_GAP > rightX) {
        // Moved apart from the edge they met: the left one leftwards, unless
        // it comes to the chart's left corner, then the right one rightwards.
        leftX = rightX - leftWidth - LABEL_GAP;
        if (leftX < LABEL_EDGE) {
            leftX = LABEL_EDGE;
            rightX = LABEL_EDGE + leftWidth + LABEL_GAP;
        }
    }
    lblStart->move(startX, LABEL_TOP);
    lblEnd->move(endX, LABEL_TOP);
}

void TTfraHistory::toolStartEndDragLine() {
    lineDropped(*toolStart);
}

void TTfraHistory::toolEndEndDragLine() {
    lineDropped(*toolEnd);
}

void TTfraHistory::lineDropped(TColorLineTool& dropped) {
    const bool startLater = toolStart->value() >= toolEnd->value();
    TColorLineTool* later = startLater ? toolStart : toolEnd;
    TColorLineTool* earlier = startLater ? toolEnd : toolStart;
    // Only the dropped line may go up to the next midnight: rounding the
    // other one up would move the day its label shows, which the person did
    // not touch. Rounding down keeps a line on its day.
    const double up = later->value();
    if (later == &dropped && up != std::trunc(up))
        later->setValue(std::trunc(up + 1.0));
    earlier->setValue(std::trunc(earlier->value()));
    if (!m_startCursor || !m_endCursor)
        return;
    // The window must hold the days the labels show. Each bound is written
    // only when it differs, and when both differ the window moves in one
    // publication.
    Sw::time_type startTime{};
    Sw::time_type endTime{};
    const bool startMoved = m_startCursor->pending(startTime);
    const bool endMoved = m_endCursor->pending(endTime);
    if (startMoved && endMoved)
        m_selection->setWindow(startTime, endTime);
    else if (startMoved)
        m_startCursor->commit();
    else if (endMoved)
        m_endCursor->commit();
    else
        LineDragged();
}

} // namespace Norvak::Training
