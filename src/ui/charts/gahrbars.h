#pragma once
// The calendar's logs split by heart rate: the time below, within and above a
// log's heart-rate limits, or below, in and above its zones, stacked up to the
// log's whole duration; the rest that the heart-rate times leave is shown as
// "No HR data".
#include "ui/charts/gabars.h"

#include <vector>

namespace Norvak::Training {

// What the heart-rate sets share: each log gives one sample per category.
class GAHRBars : public GABars {
public:
    void rebuild(const Logs& logs) override;

protected:
    // The seconds of one category, read from a log.
    using Field = ModelToolkit::IValueModel<int>* (TrainingLog::*)();
    struct Category {
        int key;
        Field field;
    };
    struct Row {
        int key;
        QString title;
        std::uint32_t colour;
        std::uint32_t outline;
    };

    GAHRBars(Platform::TChart& chart, Platform::TChartAxis* axis, std::uint8_t viewId,
             std::vector<Category> categories, int noDataKey);
    // The elements in the order they stack, from the base.
    void createElements(const std::vector<Row>& rows);

private:
    std::vector<Category> m_categories;
    int m_noDataKey;
};

// Shown at the duration view "HR Limits".
class GAHRLimitsBar : public GAHRBars {
public:
    GAHRLimitsBar(Platform::TChart& chart, Platform::TChartAxis* axis);
};

// Shown at the duration view "HR Zones".
class GAHRZonesBar : public GAHRBars {
public:
    GAHRZonesBar(Platform::TChart& chart, Platform::TChartAxis* axis);
};

} // namespace Norvak::Training
