#include "ui/charts/gaactivitybar.h"

#include "managers/usermanager/usermanager.h"
#include "storage/traininglog.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"

namespace Norvak::Training {

GAActivityBar::GAActivityBar(Platform::TChart& chart, Platform::TChartAxis* axis) : GABars(chart) {
    m_axis = axis;
    m_viewId = PresentationManager::ByActivity;
    // Activities may be renamed, recoloured or added between two fills.
    m_onCleared = [this] {
        deleteElements();
        m_nameKeys.clear();
    };
}

void GAActivityBar::rebuild(const Logs& logs) {
    UserManager* users = SwToolkit::TSingleton<UserManager>::instance();
    if (!VERIFY(users))
        return;
    for (const auto& log : logs) {
        if (!log || skipLog(*log))
            continue;
        const int activity = log->activityId()->get();
        const std::string name = users->getActivityName(activity);
        // Activities of one name share one element.
        const int key = m_nameKeys.emplace(name, activity).first->second;
        TLogBookBarElement* element =
            getElement(key, QString::fromStdString(name),
                       static_cast<std::uint32_t>(users->getActivityColour(activity)), 0);
        if (!element)
            continue;
        // The activity of the latest log draws first, so it stands leftmost side by side.
        element->MoveSeriesToStart();
        element->SetBarWidth(BAR_WIDTH);
        if (visible())
            element->SetMultiBar(1);
        addSample(log->logId()->get(),
                  Sample{log->duration()->get(), SwToolkit::TimeTypeToDateTime(log->startTime()->get())},
                  key);
    }
    setVisible(visible());
}

} // namespace Norvak::Training
