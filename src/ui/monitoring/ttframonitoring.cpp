/*
 * Builds the frame's controls, ties them to the controller's models and lays them out. Property
 * adapters carry the values: a model changes, and its adapter writes the value to a named property
 * of a label, band, button or timer, through a formatter where one is given. Recording is the main
 * switch: OnRecordingChanged clears the curve, sets the background choice back and tells the
 * recorder whether to scroll. OnHeartRate handles what is no plain property, the silence warning
 * and the placing of the time labels. Controls and chart must exist before the recorder and the
 * adapters, which work on them.
 */
#include "ui/monitoring/ttframonitoring.h"

#include "managers/presentationmanager.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpoints.h"
#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "platform/widgets/ttimer.h"
#include "platform/wincolour.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/main/frametext.h"
#include "ui/main/gadevicestate.h"
#include "ui/monitoring/gamonitorrecorder.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>

namespace Norvak::Training {

using Platform::designFont;
using Platform::fromWinColour;
using Platform::ShapeButton;
using Platform::TColorBandTool;
using SwToolkit::TSingleton;
using VCLToolkit::TPropertyAdapter;
namespace Palette = Platform::Palette;

namespace {

// Stands for no rate: lblHR shows dashes for it, timHRTimer hides the hearts and OnHeartRate
// counts it as silence.
constexpr int NO_MONITORED_RATE = 255;
constexpr int STATE_LISTENING = 6;
constexpr int STATE_RECEIVING = 10;

// Blue is in the high byte and red in the low one, so 0x0000B0 is a dark red.
constexpr std::uint32_t WARNING_COLOUR = 0xD0E0FF;
constexpr std::uint32_t WARNING_TEXT_COLOUR = 0x0000B0;

constexpr int DURATION_PIXELS = 63;
// The strips stack from the top: the state line starts at 40 + 6 = 46, the figures at 72 and the
// chart at 190, so a change of one height moves all that lies below it.
constexpr int STATE_TOP = TViewChrome::TITLE_HEIGHT + TViewChrome::SHADE_HEIGHT;
constexpr int STATE_HEIGHT = 26;
constexpr int FIGURES_TOP = STATE_TOP + STATE_HEIGHT;
constexpr int FIGURES_HEIGHT = 118;
constexpr int CHART_TOP = FIGURES_TOP + FIGURES_HEIGHT;

QLabel* figure(QWidget* parent, const char* name, int pixels, std::uint32_t colour) {
    QLabel* label =
        namedLabel(parent, name, QString(), designFont(QStringLiteral("Arial"), pixels, true), colour);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* statePanel(QWidget* parent, const char* name, const QString& text, std::uint32_t back,
                   std::uint32_t colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(designFont(QStringLiteral("Trebuchet MS"), 14, true));
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, fromWinColour(back));
    palette.setColor(QPalette::WindowText, fromWinColour(colour));
    label->setPalette(palette);
    return label;
}

QString timeText(int seconds) {
    return QString::fromStdString(SwToolkit::SecToStrTime(seconds, false, true));
}

PresentationManager* monitorPresentation() {
    return TSingleton<PresentationManager>::instance();
}

} // namespace

// The controller is kept by pointer and must outlive the frame, whose destructor still detaches
// from its models. The closing FrameResize does the first full layout, since a resize event that
// comes before buildChart finds no Chart and returns.
TTfraMonitoring::TTfraMonitoring(IMonitorModels& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_heartRateObserver(this, &TTfraMonitoring::OnHeartRate) {
    setObjectName(QStringLiteral("TTfraMonitoring"));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    resize(MIN_WIDTH, MIN_HEIGHT);
    buildControls();
    buildChart();
    m_deviceState = std::make_unique<GADeviceState>(pnlDeviceState, GADeviceState::Target::Panel);
    // The recorder hears each tick's rate before the frame places its labels.
    m_recorder = std::make_unique<GAMonitorRecorder>(*Series1, *Series2, m_controller->heartRate(),
                                                     m_controller->averageHr(), m_controller->maxHr());
    m_controller->heartRate().attach(&m_heartRateObserver);
    bindModels();
    FrameResize();
}

TTfraMonitoring::~TTfraMonitoring() {
    m_controller->heartRate().detach(&m_heartRateObserver);
    // The adapters go before the recorder: their formatters can capture this frame, and the one
    // for recording calls m_recorder.
    m_boolAdapters.clear();
    m_intAdapters.clear();
    m_deviceState.reset();
    m_recorder.reset();
}

void TTfraMonitoring::buildControls() {
    m_chrome = TViewChrome::build(this, tableText(TEXT_MONITOR_TITLE), "lblPageTitle",
                                  designFont(QStringLiteral("Trebuchet MS"), 17, true), Qt::AlignLeft);
    m_chrome.pnlBack->setFillColour(fromWinColour(Palette::BUTTON_FACE));

    pnlDeviceState = statePanel(this, "pnlDeviceState", tableText(TEXT_PLUG_IN_VREX), Palette::PALE_GREEN,
                                Palette::DARK_GREEN);
    pnlCheckConnection = statePanel(this, "pnlCheckConnection", tableText(TEXT_CHECK_CONNECTION),
                                    WARNING_COLOUR, WARNING_TEXT_COLOUR);
    pnlCheckConnection->hide();

    lblHR = figure(this, "lblHR", 103, Palette::HEART_RED);
    lblPerc = figure(this, "lblPerc", 63, Palette::HEART_RED);
    lblDuration = figure(this, "lblDuration", DURATION_PIXELS, Palette::GREY);
    lblDuration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    imgHRBig = new TPulseMark(this);
    imgHRBig->setObjectName(QStringLiteral("imgHRBig"));
    imgHRBig->hide();
    imgHRSmall = new TPulseMark(this);
    imgHRSmall->setObjectName(QStringLiteral("imgHRSmall"));
    imgHRSmall->hide();

    btnCancel = new ShapeButton(tableText(TEXT_CANCEL), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(tableText(TEXT_CANCEL_MONITORING));
    // Lies exactly over btnCancel and is created after it, so it is on top. Its visibility follows
    // recording: the user sees Stop during a run and Cancel otherwise, and both do the same.
    btnStopMonitoring = new ShapeButton(tableText(TEXT_STOP), this);
    btnStopMonitoring->setObjectName(QStringLiteral("btnStopMonitoring"));
    btnStopMonitoring->setToolTip(tableText(TEXT_STOP_MONITORING));
    for (ShapeButton* button : {btnCancel, btnStopMonitoring}) {
        button->setFont(designFont(QStringLiteral("Trebuchet MS"), 15, true));
        QObject::connect(button, &QAbstractButton::clicked, this, [this] { Stop_Cancel_Monitoring(); });
    }

    timHR = new Platform::TTimer(this);
    timHR->setObjectName(QStringLiteral("timHR"));
    // 600 ms is the period of 100 beats a minute; timHRTimer replaces it on its first call with a
    // rate.
    timHR->setInterval(600);
    QObject::connect(timHR, &QTimer::timeout, this, [this] { timHRTimer(); });
}

void TTfraMonitoring::bindModels() {
    IMonitorModels& c = *m_controller;
    auto boolAdapter = [this](ModelToolkit::IValueModel<bool>& model) {
        // The vector owns the adapter through a pointer, so the raw pointer returned stays valid
        // when the vector grows.
        m_boolAdapters.push_back(std::make_unique<TPropertyAdapter<bool>>(&model));
        return m_boolAdapters.back().get();
    };
    auto intAdapter = [this](ModelToolkit::IValueModel<int>& model) {
        m_intAdapters.push_back(std::make_unique<TPropertyAdapter<int>>(&model));
        return m_intAdapters.back().get();
    };
    // One threshold ends the lower band and starts the upper one, so neighbours meet without a gap
    // or an overlap: a zone2Bpm of 120 closes bandZ1 and opens bandZ2 at 120.
    auto bandValues = [&](ModelToolkit::IValueModel<int>& model, TColorBandTool* endOf,
                          TColorBandTool* startOf) {
        auto* adapter = intAdapter(model);
        adapter->add(endOf, "EndValue");
        adapter->add(startOf, "StartValue");
    };
    const TPropertyAdapter<int>::Formatter asTime = [](QObject*, int seconds, QString& text) {
        text = timeText(seconds);
    };

    auto* zones = boolAdapter(m_zonesShown);
    for (QObject* o : std::initializer_list<QObject*>{bandZBelow, bandZ1, bandZ2, bandZ3, bandZAbove})
        zones->add(o, "Active");
    for (QObject* o : std::initializer_list<QObject*>{lblZAbove, lblZ3, lblZ2, lblZ1, lblZBelow})
        zones->add(o, "visible");
    auto* limits = boolAdapter(m_limitsShown);
    for (QObject* o : std::initializer_list<QObject*>{bandLBelow, bandLIn, bandLAbove})
        limits->add(o, "Active");
    for (QObject* o : std::initializer_list<QObject*>{lblLimitBelow, lblLimitIn, lblLimitAbove})
        limits->add(o, "visible");

    bandValues(c.zone1Bpm(), bandZBelow, bandZ1);
    bandValues(c.zone2Bpm(), bandZ1, bandZ2);
    bandValues(c.zone3Bpm(), bandZ2, bandZ3);
    bandValues(c.topBpm(), bandZ3, bandZAbove);
    bandValues(c.lowerLimit(), bandLBelow, bandLIn);
    bandValues(c.upperLimit(), bandLIn, bandLAbove);
    // The bands run on to the edges of any rate the axis can show.
    bandZBelow->setStartValue(0);
    bandZAbove->setEndValue(300);
    bandLBelow->setStartValue(0);
    bandLAbove->setEndValue(300);

    intAdapter(c.heartRate())->add(lblHR, "text", [](QObject*, int hr, QString& text) {
        text = hr == NO_MONITORED_RATE ? QStringLiteral(" -- ") : QString::number(hr);
    });
    intAdapter(c.percentOfMax())->add(lblPerc, "text", [](QObject*, int percent, QString& text) {
        text = percent == 0 ? QStringLiteral(" --%") : QString::number(percent) + QLatin1Char('%');
    });
    const std::pair<ModelToolkit::IValueModel<int>*, QLabel*> times[] = {
        {&c.aboveLimitCount(), lblLimitAbove},
        {&c.inLimitCount(), lblLimitIn},
        {&c.belowLimitCount(), lblLimitBelow},
        {&c.aboveZoneCount(), lblZAbove},
        {&c.zone3Count(), lblZ3},
        {&c.zone2Count(), lblZ2},
        {&c.zone1Count(), lblZ1},
        {&c.belowZoneCount(), lblZBelow},
        {&c.elapsedSeconds(), lblDuration},
    };
    for (const auto& [model, label] : times)
        intAdapter(*model)->add(label, "text", asTime);
    // Hours of running time need more room than the column has at the design size.
    intAdapter(c.elapsedSeconds())->add(lblDuration, "text", [this](QObject*, int seconds, QString& text) {
        text = timeText(seconds);
        fitDuration(text);
    });

    auto* recording = boolAdapter(c.recording());
    const TPropertyAdapter<bool>::Formatter onRecording = [this](QObject* object, bool value, QString& text) {
        OnRecordingChanged(object, value, text);
    };
    recording->add(cmbBack, "enabled", onRecording);
    recording->add(Series1, "Active", onRecording);
    for (QObject* o : std::initializer_list<QObject*>{btnStopMonitoring, lblHR, lblPerc, pnlLegend})
        recording->add(o, "visible");
    recording->add(Series2, "Active");
    recording->add(timHR, "Enabled");
}

// Turns the recording flag into the property text for cmbBack or Series1, told apart by the
// object. The steps after the branches run for both, so they have to bear being repeated on one
// change.
void TTfraMonitoring::OnRecordingChanged(QObject* object, bool value, QString& text) {
    if (object == Series1) {
        // The curve starts over at acceptance and then stays where it starts.
        m_recorder->setScrolling(!value);
        // The curve stays active with or without a run; the scrolling had to be taken from the
        // flag before this line overwrites it.
        value = true;
        Series1->clear();
    } else if (object == cmbBack && value &&
               m_controller->lowerLimit().get() + m_controller->upperLimit().get() == 0) {
        // No background choice without limits.
        value = false;
    }
    // The same flag switches timHR off when a run ends, and a heart left showing would then stay.
    imgHRBig->hide();
    imgHRSmall->hide();
    cmbBack->setCurrentIndex(0);
    // Called directly because currentIndexChanged is not emitted when the index is already 0, and
    // the margins still have to be set.
    SetBackMode();
    pnlCheckConnection->hide();
    pnlDeviceState->show();
    m_silentTicks = 0;
    // Only the cmbBack call can come here with false, as Series1 forces true: at the end of a run,
    // or at the start of one without limits.
    if (!value)
        m_recorder->resetView();
    text = value ? QStringLiteral("true") : QStringLiteral("false");
}

void TTfraMonitoring::Stop_Cancel_Monitoring() {
    // Leaving the view ends the run.
    if (PresentationManager* manager = monitorPresentation(); VERIFY(manager != nullptr))
        manager->getMainView()->set(PresentationManager::Training);
}

void TTfraMonitoring::timHRTimer() {
    const int hr = m_controller->heartRate().get();
    // Zero is kept out because the period below divides by the rate. At 75 beats a minute that is
    // 1000 / 1.25, about 800 ms.
    if (hr != NO_MONITORED_RATE && hr != 0) {
        // One beat period.
        timHR->setInterval(static_cast<int>(1000.0 / (hr * (1.0 / 60.0))));
        // isHidden asks for the widget's own flag, so the toggle works even while the view is not
        // on screen. The small heart reads the flag just set and takes the opposite state.
        imgHRBig->setVisible(imgHRBig->isHidden());
        imgHRSmall->setVisible(imgHRBig->isHidden());
    } else {
        imgHRBig->hide();
        imgHRSmall->hide();
    }
}

void TTfraMonitoring::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FrameResize();
}

void TTfraMonitoring::FrameResize() {
    if (!Chart)
        return;
    const int w = width();
    m_chrome.layout(size());
    pnlDeviceState->setGeometry(0, STATE_TOP, w, STATE_HEIGHT);
    pnlCheckConnection->setGeometry(0, STATE_TOP, w, STATE_HEIGHT);
    lblHR->setGeometry(24, FIGURES_TOP, 220, FIGURES_HEIGHT);
    imgHRBig->setGeometry(248, FIGURES_TOP + 28, 62, 62);
    imgHRSmall->setGeometry(256, FIGURES_TOP + 36, 46, 46);
    lblPerc->setGeometry(320, FIGURES_TOP + 14, 180, FIGURES_HEIGHT - 28);
    const int buttonsLeft = w - 24 - 130;
    btnCancel->setGeometry(buttonsLeft, FIGURES_TOP + 36, 130, 44);
    btnStopMonitoring->setGeometry(buttonsLeft, FIGURES_TOP + 36, 130, 44);
    // At the minimum width of 900 the buttons start at 746, which leaves 746 - 16 - 500 = 230
    // pixels here; the max keeps a narrower frame from giving a negative width.
    lblDuration->setGeometry(500, FIGURES_TOP + 14, std::max(0, buttonsLeft - 16 - 500), FIGURES_HEIGHT - 28);
    fitDuration();
    Chart->setGeometry(0, CHART_TOP, w, std::max(0, height() - CHART_TOP));
    lblBackColorsTitle->setGeometry(Chart->width() - 20 - 110 - 150, 18, 144, 22);
    cmbBack->setGeometry(Chart->width() - 20 - 110, 16, 110, 26);
    const int column = timesWidth();
    pnlTimes->setGeometry(Chart->width() - column - 6, 0, column, Chart->height());
    // The y is kept as it is, since PlaceTimeLabels sets it from the axis.
    for (QLabel* label :
         {lblZBelow, lblZ1, lblZ2, lblZ3, lblZAbove, lblLimitBelow, lblLimitIn, lblLimitAbove})
        label->setGeometry(0, label->y(), column, label->fontMetrics().height());
    // Lays the chart out at its new size first, so that PlaceTimeLabels reads axis positions that
    // fit it.
    PlaceChartMarks();
    PlaceTimeLabels();
}

// Measures at the design size, not the current one, so a shrunk label can grow back when the text
// gets shorter or the frame wider. A text that needs 300 pixels where 230 are free gets a size of
// 63 * 230 / 300 = 48; 12 is the floor.
void TTfraMonitoring::fitDuration(const QString& text) {
    const QString shown = text.isNull() ? lblDuration->text() : text;
    QFont font = lblDuration->font();
    font.setPixelSize(DURATION_PIXELS);
    const int needed = QFontMetrics(font).horizontalAdvance(shown);
    if (needed > lblDuration->width() && needed > 0)
        font.setPixelSize(std::max(12, DURATION_PIXELS * lblDuration->width() / needed));
    if (font != lblDuration->font())
        lblDuration->setFont(font);
}

void TTfraMonitoring::OnHeartRate(const IntEvent&) {
    // Placed once the tick is done and the chart has drawn its new scale, so
    // a tick costs one redraw however many models it told.
    if (!m_placingQueued) {
        m_placingQueued = true;
        // With this frame as its context, the queued call is dropped if the frame is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_placingQueued = false;
                PlaceTimeLabels();
            },
            Qt::QueuedConnection);
    }
    if (!m_controller->recording().get())
        return;
    PresentationManager* manager = monitorPresentation();
    if (!VERIFY(manager != nullptr))
        return;
    ModelToolkit::ISelectionModel* state = manager->getDeviceState();
    if (m_controller->heartRate().get() == NO_MONITORED_RATE) {
        // Silence counts only in STATE_RECEIVING. With a limit of 5, the sixth silent tick in a
        // row shows the warning and leaves that state, so the count stops and the warning stays
        // until a rate returns or recording changes.
        if (state->selected() == STATE_RECEIVING && ++m_silentTicks > SILENT_TICKS_LIMIT) {
            pnlCheckConnection->show();
            state->select(STATE_LISTENING);
        }
    } else {
        m_silentTicks = 0;
        pnlCheckConnection->hide();
        state->select(STATE_RECEIVING);
    }
    // Both panels lie on the same strip, so one shows exactly when the other is hidden.
    pnlDeviceState->setVisible(pnlCheckConnection->isHidden());
}

} // namespace Norvak::Training
