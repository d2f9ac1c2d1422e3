/*
 * Draws one chosen value of each log as a point series with its own axis. Logs arrive through
 * m_logsObserver and m_heldLogs, and rebuild turns each into a Sample that holds the values of all
 * kinds at once. The element receives them all, so a new choice only switches m_valueIndex and
 * needs no logs again. m_samples is also the record of the log ids drawn, so it has to be filled
 * and emptied together with the element. Distance, weight and speed are stored in the units
 * current when the log was drawn.
 */
#include "ui/charts/gasecondaryviewpoint.h"
#include "ui/toolkit/controltext.h"

#include "managers/presentationmanager.h"
#include "storage/traininglog.h"
#include "toolkit/mathutil.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/units.h"
#include "toolkit/verify.h"

#include <cmath>

namespace Norvak::Training {

using BuilderToolkit::tableText;

namespace {

PresentationManager* presentationState() {
    return SwToolkit::TSingleton<PresentationManager>::instance();
}

} // namespace

GASecondaryViewPoint::GASecondaryViewPoint(Platform::TChart& chart, Platform::TChartAxis& axis)
    : m_heldLogs(chart, [this](const Logs& logs) { rebuild(logs); }),
      m_clearObserver(this, &GASecondaryViewPoint::onClear),
      m_logsObserver(this, &GASecondaryViewPoint::onLogsEvent), m_chart(&chart), m_axis(&axis) {
    // Without a presentation manager m_choice stays null, which setVisible and the destructor
    // allow for.
    if (PresentationManager* p = presentationState(); VERIFY(p)) {
        m_choice = p->getSecondaryView();
        m_choice->attach(this);
    }
    m_element = std::make_unique<TLogBookPointElement>(chart, m_axis);
    m_element->SetColor(POINT_COLOUR);
    m_element->SetPointer(POINTER_SIZE, POINTER_SIZE, 0, Platform::TLineSeries::PointerStyle::Rectangle);
    // A missing value (0) must not pull a period's sum or average down.
    m_element->m_zeroNotCounted = true;
    m_element->m_countText = tableText(TEXT_LOGS);
    m_element->m_periodTexts = {tableText(TEXT_IN_DAY), tableText(TEXT_IN_WEEK), tableText(TEXT_IN_MONTH),
                                tableText(TEXT_IN_YEAR)};
    // The kind is read at each call, so the text follows the choice made last and not the one at
    // construction.
    m_element->OnGetValueText = [this](double value) { return valueText(m_element->m_valueIndex, value); };
    // Every kind counts from zero: the smallest value of a window must not
    // stand on the date axis as if it were nothing.
    m_axis->setAutomaticMaximum(0.0);
    // The greatest value's point and a point of 0 stand whole at the ends of
    // the axis: their markers and frames reach this far beyond their values.
    m_axis->setPadding(POINTER_SIZE + 2, POINTER_SIZE + 2);
    // Amounts add up over a period, states of the athlete average.
    m_element->m_calcs = {LogBook::Sum,
                          LogBook::Sum,
                          LogBook::RunningAverage,
                          LogBook::RunningAverage,
                          LogBook::RunningAverage,
                          LogBook::RunningAverage,
                          LogBook::Sum,
                          LogBook::RunningAverage};
    setVisible(false);
}

GASecondaryViewPoint::~GASecondaryViewPoint() {
    // The presentation manager may already be gone at the end of the program.
    if (m_choice && SwToolkit::TSingleton<PresentationManager>::exists())
        m_choice->detach(this);
    m_samples.clear();
}

void GASecondaryViewPoint::setVisible(bool visible) {
    // A request to show is turned down while nothing is chosen, and m_visible then stays false
    // too. Callers such as the training graph can ask without looking at the choice.
    if (m_choice && m_choice->selected() <= NoData)
        visible = false;
    m_visible = visible;
    m_element->SetVisible(visible);
    // An axis without its points would show a scale of nothing.
    m_axis->setVisible(visible);
}

void GASecondaryViewPoint::setPeriod(int level) {
    // Only level 0 is translated. Other levels pass through as they are, so their numbers must
    // agree with the period types of the element.
    m_element->SetPeriodType(level == 0 ? LogBook::EachLog : level);
}

// Speeds are multiplied and paces divided: 2.5 m/s gives 2.5 * 3.6 = 9 km/h, but 1 / (2.5 * 0.06)
// = 6.67 min/km. The paces test for 0 first, as a standing speed would divide by zero; the 0 they
// return is also the value that the element leaves out of sums and averages.
double GASecondaryViewPoint::convertSpeed(double v) {
    using Unit = Units::SpeedUnit::unit_type;
    switch (Units::CurrentSpeedUnit()) {
    case Unit::kmh:
        return v * 3.6;
    case Unit::mph:
        return v * 2.2369363;
    case Unit::minPerMile:
        return v == 0.0 ? 0.0 : 1000.0 / (v * 37.2822715);
    case Unit::minPerKm:
        return v == 0.0 ? 0.0 : 1.0 / (v * 0.06);
    case Unit::mPerMin:
        return v * 60.0;
    case Unit::ftPerHour:
        return v * 11811.0;
    case Unit::ftPerMin:
        return v * 196.85;
    case Unit::ftPerSec:
        return v * 3.2808;
    default:
        return v;
    }
}

QString GASecondaryViewPoint::valueText(int kind, double value) {
    // Rounds to the given decimals: 12.346 with 2 becomes 1235 / 100 = 12.35. Adding 0.0 turns a
    // negative zero, such as -0.2 rounded to no decimals, into a plain 0, so no minus sign is
    // left.
    const auto number = [value](int decimals) {
        const double scale = std::pow(10.0, decimals);
        return QString::fromStdString(SwToolkit::FloatToStr(std::round(value * scale) / scale + 0.0));
    };
    switch (kind) {
    case Distance:
        return number(2) + QLatin1Char(' ') + QString::fromUtf8(Units::DistanceUnitLabel());
    case RestingHr:
        return number(0) + QStringLiteral(" bpm");
    case Weight:
        return number(1) + (Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::lb
                                ? QStringLiteral(" lbs")
                                : QStringLiteral(" kg"));
    case Energy:
        return number(0) + QStringLiteral(" kcal");
    case Speed: {
        // Written as every speed on screen is, from the speed the value stands for.
        using Unit = Units::SpeedUnit::unit_type;
        // FormatSpeed is given metres per second, so a drawn 36 km/h goes back to 10 and a pace of
        // 6.67 min/km to about 2.5. A pace of 0 stands for no speed and must not reach the
        // division.
        double perSecond = value;
        switch (Units::CurrentSpeedUnit()) {
        case Unit::kmh:
            perSecond = value / 3.6;
            break;
        case Unit::mph:
            perSecond = value / 2.2369363;
            break;
        case Unit::minPerKm:
            perSecond = value == 0.0 ? 0.0 : 1.0 / (value * 0.06);
            break;
        case Unit::minPerMile:
            perSecond = value == 0.0 ? 0.0 : 1000.0 / (value * 37.2822715);
            break;
        default:
            break;
        }
        std::string shown = Units::FormatSpeed(perSecond, 2);
        // When FormatSpeed returns no text, the drawn number is written instead, so the unit label
        // does not stand alone.
        if (shown.empty())
            shown = SwToolkit::FloatToStr(value);
        return QString::fromStdString(shown) + QLatin1Char(' ') + QString::fromUtf8(Units::SpeedUnitLabel());
    }
    case TrainingEffect:
    case Feeling:
        return number(1);
    default:
        return number(2);
    }
}

bool GASecondaryViewPoint::skipLog(TrainingLog& log) const {
    const int id = log.logId()->get();
    // m_samples holds the ids drawn since the last clear, so a log that arrives twice, even within
    // one list, gives a single point.
    if (id == 0 || m_samples.count(id) != 0)
        return true;
    PresentationManager* p = presentationState();
    if (p && p->getTestLogFilter()->get() && !log.isTestLog()->get())
        return true;
    return log.recycledState()->get() == 1;
}

GASecondaryViewPoint::Sample GASecondaryViewPoint::sampleOf(TrainingLog& log) const {
    Sample sample;
    sample.start = SwToolkit::TimeTypeToDateTime(log.startTime()->get());
    sample.activityId = log.activityId()->get();
    double weight = log.logWeight()->get();
    if (Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::lb)
        weight *= Units::WeightUnit::POUNDS_PER_KILOGRAM;
    // The order is that of Kind, with NoData first. The value index, the element's m_calcs and the
    // cases of valueText count on the same positions, so a new kind must take the same place in
    // each.
    sample.values = {0.0,
                     Units::ConvertDistance(log.distance()->get()),
                     log.trainingEffect()->get(),
                     static_cast<double>(log.restingHr()->get()),
                     weight,
                     static_cast<double>(log.feeling()->get()),
                     static_cast<double>(log.totalEnergyConsumption()->get()),
                     convertSpeed(log.avgSpeed()->get())};
    return sample;
}

void GASecondaryViewPoint::rebuild(const Logs& logs) {
    for (const auto& log : logs) {
        if (!log || skipLog(*log))
            continue;
        const Sample sample = sampleOf(*log);
        LogBookItem item;
        item.date = sample.start;
        item.values.assign(sample.values.begin(), sample.values.end());
        item.activityId = sample.activityId;
        item.logId = log->logId()->get();
        m_element->AddItem(item);
        // From here on skipLog turns this id away.
        m_samples[item.logId] = sample;
    }
}

// Both are emptied together: an id left in m_samples would keep its log from being drawn again.
void GASecondaryViewPoint::clear() {
    m_element->ClearAll();
    m_samples.clear();
}

void GASecondaryViewPoint::notify(const ModelToolkit::ISelectionModel::Event& e) {
    choiceChanged(e.source->selected());
}

void GASecondaryViewPoint::choiceChanged(int choice) {
    const bool shown = choice != NoData;
    m_element->SetVisible(shown);
    if (shown) {
        // The index is set before Rebuild, so that the points are built from the new kind.
        m_element->m_valueIndex = choice;
        m_element->Rebuild();
        char buffer[256] = {};
        m_choice->getText(choice, buffer, sizeof buffer);
        const QString title = QString::fromUtf8(buffer);
        m_axis->setTitle(title);
        m_element->SetTitle(title);
    }
    m_axis->setVisible(shown);
}

} // namespace Norvak::Training
