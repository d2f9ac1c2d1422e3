#pragma once
// The calendar's logs as training time per activity of the current user: one
// element per activity name, in the activity's colour.
#include "ui/charts/gabars.h"

#include <map>
#include <string>

namespace Norvak::Training {

class GAActivityBar : public GABars {
public:
    GAActivityBar(Platform::TChart& chart, Platform::TChartAxis* axis);

    void rebuild(const Logs& logs) override;

    // The key of each activity name met so far: the first id seen with it.
    const std::map<std::string, int>& nameKeys() const { return m_nameKeys; }

    static constexpr int BAR_WIDTH = 7;

private:
    // Kept over clears, so a name keeps its key when its elements are made again.
    std::map<std::string, int> m_nameKeys;
};

} // namespace Norvak::Training
