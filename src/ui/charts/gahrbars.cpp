/*
 * Gives each log one sample per heart-rate category and one more for the part of its duration that
 * the categories leave. GAHRBars makes the single pass over the logs, while the two concrete sets
 * supply only data: which TrainingLog accessor feeds which key, and the title and colours of each
 * key's element. A key must therefore mean the same in the category list, the no-data constant and
 * the rows. The elements are created in the constructors, so rebuild only adds samples.
 */
#include "ui/charts/gahrbars.h"

#include "platform/palette.h"
#include "storage/traininglog.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <utility>

namespace Norvak::Training {

namespace {

using SwToolkit::StringManager;

template <class... A> QString text(int id, const A&... args) {
    return QString::fromStdString(StringManager::getString(id, args...));
}

// Colours of the categories, 0x00BBGGRR.
constexpr std::uint32_t NO_DATA = 15124660, NO_DATA_OUTLINE = 13150870;
constexpr std::uint32_t BELOW = Platform::Palette::HR_BELOW, BELOW_OUTLINE = 10500352;
constexpr std::uint32_t IN = Platform::Palette::HR_ZONE1, IN_OUTLINE = 5553788;
constexpr std::uint32_t ZONE2 = 3451214, ZONE2_OUTLINE = 1477424;
constexpr std::uint32_t ZONE3 = Platform::Palette::HR_ZONE3, ZONE3_OUTLINE = 607497;
constexpr std::uint32_t ABOVE = Platform::Palette::HR_ABOVE, ABOVE_OUTLINE = 174;

// The rest takes the key after the last category, which run from 0 to 2 for the limits and 0 to 4
// for the zones, so it cannot land in a category's element.
constexpr int LIMITS_NO_DATA = 3;
constexpr int ZONES_NO_DATA = 5;

} // namespace

GAHRBars::GAHRBars(Platform::TChart& chart, Platform::TChartAxis* axis, std::uint8_t viewId,
                   std::vector<Category> categories, int noDataKey)
    : GABars(chart), m_categories(std::move(categories)), m_noDataKey(noDataKey) {
    // The GABars constructor takes only the chart, so both are set here, before a derived
    // constructor reaches createElements.
    m_axis = axis;
    m_viewId = viewId;
}

void GAHRBars::createElements(const std::vector<Row>& rows) {
    for (const Row& row : rows)
        getElement(row.key, row.title, row.colour, row.outline);
}

void GAHRBars::rebuild(const Logs& logs) {
    for (const auto& log : logs) {
        if (!log || skipLog(*log))
            continue;
        // A live-monitoring run without a curve has no heart-rate times worth showing.
        const bool hasHr = log->logType()->get() != 1 || !log->hrSamples()->get().empty();
        const int id = log->logId()->get();
        const TDateTime date = SwToolkit::TimeTypeToDateTime(log->startTime()->get());
        double sum = 0.0;
        for (const Category& category : m_categories) {
            // Without usable heart-rate data each category still gets a sample, of 0 seconds, and
            // the rest takes the whole duration. With 3600 s in all and 600, 2400 and 300 s in the
            // categories, the rest is 3600 - 3300 = 300 s.
            const double value = hasHr ? ((*log).*(category.field))()->get() : 0.0;
            sum += value;
            addSample(id, Sample{value, date}, category.key);
        }
        // Not clamped: times beyond the duration show as a negative rest.
        addSample(id, Sample{log->duration()->get() - sum, date}, m_noDataKey);
    }
}

GAHRLimitsBar::GAHRLimitsBar(Platform::TChart& chart, Platform::TChartAxis* axis)
    : GAHRBars(chart, axis, PresentationManager::HrLimits,
               {{0, &TrainingLog::hrLimitBelowTime},
                {1, &TrainingLog::hrLimitInTime},
                {2, &TrainingLog::hrLimitAboveTime}},
               LIMITS_NO_DATA) {
    // The rest comes first because the order of the rows, not of the keys, is the stacking order
    // from the base.
    createElements({{LIMITS_NO_DATA, text(TEXT_NO_HR_DATA), NO_DATA, NO_DATA_OUTLINE},
                    {0, text(TEXT_BELOW), BELOW, BELOW_OUTLINE},
                    {1, text(TEXT_IN), IN, IN_OUTLINE},
                    {2, text(TEXT_ABOVE), ABOVE, ABOVE_OUTLINE}});
}

GAHRZonesBar::GAHRZonesBar(Platform::TChart& chart, Platform::TChartAxis* axis)
    : GAHRBars(chart, axis, PresentationManager::HrZones,
               {{0, &TrainingLog::logHrZoneBelowTime},
                {1, &TrainingLog::logHrZone1Time},
                {2, &TrainingLog::logHrZone2Time},
                {3, &TrainingLog::logHrZone3Time},
                {4, &TrainingLog::logHrZoneAboveTime}},
               ZONES_NO_DATA) {
    createElements({{ZONES_NO_DATA, text(TEXT_NO_HR_DATA), NO_DATA, NO_DATA_OUTLINE},
                    {0, text(TEXT_BELOW), BELOW, BELOW_OUTLINE},
                    {1, text(TEXT_ZONE, 1), IN, IN_OUTLINE},
                    {2, text(TEXT_ZONE, 2), ZONE2, ZONE2_OUTLINE},
                    {3, text(TEXT_ZONE, 3), ZONE3, ZONE3_OUTLINE},
                    {4, text(TEXT_ABOVE), ABOVE, ABOVE_OUTLINE}});
}

} // namespace Norvak::Training
