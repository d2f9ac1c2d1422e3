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

    // The key of each activity name met since the elements were made: the
    // first id seen with it.
    const std::map<std::string, int>& nameKeys() const { return m_nameKeys; }

    static constexpr int BAR_WIDTH = 7;

private:
    // Goes with the elements: an id keys only the name it has in the current
    // user's activity list, so a renamed activity and a new one under its old
    // name, or another user's activity of that id, never share an element.
    std::map<std::string, int> m_nameKeys;
};

} // namespace Norvak::Training
