/*
 * Builds the heart rate group of a log as fixed-position labels and ties each value label to a
 * model of the log. Construction runs in two passes: buildControls creates the labels and stores
 * their pointers, then bindModels hands those pointers to adapters, so the passes cannot be
 * swapped. Numbers travel from an int model through a text model to an adapter, while times go
 * from the int model straight to a duration adapter. The frame owns the adapters and text models
 * and shares ownership of the log.
 */
#include "ui/logs/tlogvalhr.h"

#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/wincolour.h"
#include "storage/traininglog.h"
#include "toolkit/textmodel.h"
#include "ui/toolkit/displayadapters.h"

#include <QLabel>
#include <QPainter>

namespace Norvak::Training {

namespace {

// Left edges in pixels within the frame. A dot starts at 8 + 4 = 12 and is 11 wide, so it ends at
// 23 and leaves 5 pixels before the row caption at 28.
constexpr int HR_LABEL_LEFT = 8;
constexpr int HR_ROW_LABEL_LEFT = 28;
constexpr int LEVEL_LEFT = 112;
constexpr int TIME_LEFT = 152;
constexpr int HR_ROW_STEP = 18;

// The small circle in the colour of a row.
class RowDot : public QWidget {
public:
    RowDot(QWidget* parent, std::uint32_t colour)
        : QWidget(parent), m_colour(Platform::fromWinColour(colour)) {
        resize(11, 11);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(Qt::gray));
        painter.setBrush(m_colour);
        // The pen is centred on the ellipse's edge, so the half pixel inset keeps the whole
        // outline inside the widget: at 11 wide the edge runs from 0.5 to 10.5 and the ink from 0
        // to 11.
        painter.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
    }

private:
    QColor m_colour;
};

QLabel* label(QWidget* parent, const QString& text, int left, int top, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(Platform::designFont(QStringLiteral("Tahoma"), 11, bold));
    l->move(left, top);
    // No layout manages these labels, so the size is set by hand from the text. The 36 is a least
    // width only; the 0 leaves the height to the size hint.
    l->resize(l->sizeHint().expandedTo(QSize(36, 0)));
    return l;
}

// Starts with a dash as its text. The width is a fixed 60 because the text changes after creation
// and nothing resizes the label then; a width fitted to the dash could cut a longer value.
QLabel* valueLabel(QWidget* parent, const char* name, int left, int top) {
    QLabel* l = label(parent, QStringLiteral("-"), left, top);
    l->setObjectName(QString::fromLatin1(name));
    l->resize(60, l->height());
    return l;
}

// One row of a table: the circle, the row's caption and its time.
QLabel* row(QWidget* parent, const char* name, const QString& caption, std::uint32_t colour, int top) {
    auto* dot = new RowDot(parent, colour);
    dot->move(HR_LABEL_LEFT + 4, top + 2);
    label(parent, caption, HR_ROW_LABEL_LEFT, top);
    // Only the time label is returned, as it alone changes later. The dot and the caption belong
    // to the parent widget, which deletes them.
    return valueLabel(parent, name, TIME_LEFT, top);
}

} // namespace

// The log parameter is moved from in the initialiser list, so the body must use m_log. The heart
// rate test runs once, here: a later change of the models neither hides the frame nor brings it
// back.
TLogValHR::TLogValHR(QWidget* owner, std::shared_ptr<TrainingLog> log)
    : TLogValues(owner), m_log(std::move(log)) {
    setObjectName(QStringLiteral("TLogValHR"));
    setTitle(QStringLiteral("Heart Rate"));
    buildControls();
    bindModels();
    // Nothing to show for a log recorded without a belt.
    if (m_log->maxHr()->get() == 0 && m_log->avgHr()->get() == 0)
        hide();
    setExpandedHeight(EXPANDED_HEIGHT);
    // Collapsing shows a title button but not the frame itself, so a frame hidden just above stays
    // hidden.
    HideDetails();
}

// The labels are children of the frame and die in the base destructor, after this body, so the
// adapters are released while their labels still exist. The log is still held here too.
TLogValHR::~TLogValHR() {
    // The adapters go before the text models they show.
    m_times.clear();
    m_numbers.clear();
    m_textModels.clear();
}

void TLogValHR::buildControls() {
    // The running top starts at 27 + 5 = 32. With a step of 18 the peak is at 50, the limits
    // heading at 86 and the zones heading at 176.
    int top = CONTENT_TOP + 5;
    label(this, QStringLiteral("Average HR"), HR_LABEL_LEFT, top, true);
    lblAvgHR = valueLabel(this, "lblAvgHR", LEVEL_LEFT, top);
    top += HR_ROW_STEP;
    label(this, QStringLiteral("Peak HR"), HR_LABEL_LEFT, top, true);
    lblPeakHR = valueLabel(this, "lblPeakHR", LEVEL_LEFT, top);

    // Each level stands between the two rows it separates.
    top += 2 * HR_ROW_STEP;
    label(this, QStringLiteral("Limits bpm"), HR_LABEL_LEFT, top, true);
    top += HR_ROW_STEP;
    lblLimitAbove = row(this, "lblLimitAbove", QStringLiteral("HR Above"), Platform::Palette::HR_ABOVE, top);
    // Half a step down puts the level between its neighbours: the row above is at 104, this level
    // at 113 and the next row at 122.
    lblLimitsAboveLevel = valueLabel(this, "lblLimitsAboveLevel", LEVEL_LEFT, top + HR_ROW_STEP / 2);
    top += HR_ROW_STEP;
    lblLimitIn = row(this, "lblLimitIn", QStringLiteral("HR In"), Platform::Palette::HR_ZONE2, top);
    lblLimitsBelowLevel = valueLabel(this, "lblLimitsBelowLevel", LEVEL_LEFT, top + HR_ROW_STEP / 2);
    top += HR_ROW_STEP;
    lblLimBelow = row(this, "lblLimBelow", QStringLiteral("HR Below"), Platform::Palette::HR_BELOW, top);

    top += 2 * HR_ROW_STEP;
    label(this, QStringLiteral("Zones %"), HR_LABEL_LEFT, top, true);
    top += HR_ROW_STEP;
    lblZAbove = row(this, "lblZAbove", QStringLiteral("HR Above"), Platform::Palette::HR_ABOVE, top);
    lblZAboveLevel = valueLabel(this, "lblZAboveLevel", LEVEL_LEFT, top + HR_ROW_STEP / 2);
    top += HR_ROW_STEP;
    lblZ3 = row(this, "lblZ3", QStringLiteral("Zone 3"), Platform::Palette::HR_ZONE3, top);
    lblZ3Level = valueLabel(this, "lblZ3Level", LEVEL_LEFT, top + HR_ROW_STEP / 2);
    top += HR_ROW_STEP;
    lblZ2 = row(this, "lblZ2", QStringLiteral("Zone 2"), Platform::Palette::HR_ZONE2, top);
    lblZ2Level = valueLabel(this, "lblZ2Level", LEVEL_LEFT, top + HR_ROW_STEP / 2);
    top += HR_ROW_STEP;
    lblZ1 = row(this, "lblZ1", QStringLiteral("Zone 1"), Platform::Palette::HR_ZONE1, top);
    lblZ1Level = valueLabel(this, "lblZ1Level", LEVEL_LEFT, top + HR_ROW_STEP / 2);
    top += HR_ROW_STEP;
    // The last row starts at 266, inside the expanded height of 335. Another row or a larger step
    // needs that constant checked as well.
    lblZBelow = row(this, "lblZBelow", QStringLiteral("HR Below"), Platform::Palette::HR_BELOW, top);
}

void TLogValHR::bindModels() {
    TrainingLog& log = *m_log;
    // Levels and zone bounds are paired with their labels by hand; a label left out of both tables
    // would keep its dash.
    const std::pair<QLabel*, ModelToolkit::IValueModel<int>*> numbers[] = {
        {lblAvgHR, log.avgHr()},
        {lblPeakHR, log.maxHr()},
        {lblLimitsAboveLevel, log.hrLimitAbove()},
        {lblLimitsBelowLevel, log.hrLimitBelow()},
        {lblZAboveLevel, log.hrZoneAbove()},
        {lblZ3Level, log.hrZone3()},
        {lblZ2Level, log.hrZone2()},
        {lblZ1Level, log.hrZone1()},
    };
    for (const auto& [control, model] : numbers) {
        auto text = std::make_unique<ModelToolkit::TValueTextModel<int>>(model);
        // The adapter receives a plain pointer to the text model. Moving the unique_ptr into
        // m_textModels afterwards transfers ownership without moving the object, so that pointer
        // stays valid.
        m_numbers.push_back(std::make_unique<BuilderToolkit::TTextAdapter<QLabel>>(control, text.get()));
        m_textModels.push_back(std::move(text));
    }
    // Hours and minutes.
    const std::pair<QLabel*, ModelToolkit::IValueModel<int>*> times[] = {
        {lblLimitAbove, log.hrLimitAboveTime()}, {lblLimitIn, log.hrLimitInTime()},
        {lblLimBelow, log.hrLimitBelowTime()},   {lblZAbove, log.logHrZoneAboveTime()},
        {lblZ3, log.logHrZone3Time()},           {lblZ2, log.logHrZone2Time()},
        {lblZ1, log.logHrZone1Time()},           {lblZBelow, log.logHrZoneBelowTime()},
    };
    for (const auto& [control, model] : times)
        m_times.push_back(std::make_unique<BuilderToolkit::TDurationTextAdapter<QLabel, int>>(control, model,
                                                                                              false, false));
}

} // namespace Norvak::Training
