#pragma once
// The totals of one report period of the current user, with the period and
// the year and week choices, in models that the reports view and the report
// XML writer read. The view writes the period's start and end and then runs
// the recompute command; a change of user recomputes as well. GUI thread only.
#include "os/functor.h"
#include "storage/userdata.h"
#include "toolkit/datetime.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/valuemodel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Training {

class ReportManagerImp;
class UserManager;

class ReportManager {
public:
    using ActivityTotal = std::pair<ActivityDataType, double>;
    using ActivityTotals = std::vector<ActivityTotal>;
    using Choices = std::vector<std::pair<int, std::string>>;

    // The user manager that names the activities; null: the process-wide one.
    explicit ReportManager(UserManager* users = nullptr);
    ~ReportManager();
    ReportManager(const ReportManager&) = delete;
    ReportManager& operator=(const ReportManager&) = delete;

    // Seconds and counts of the logs whose training effect truncates to 1..5.
    ModelToolkit::IValueModel<double>& getTEZone1Duration();
    ModelToolkit::IValueModel<double>& getTEZone2Duration();
    ModelToolkit::IValueModel<double>& getTEZone3Duration();
    ModelToolkit::IValueModel<double>& getTEZone4Duration();
    ModelToolkit::IValueModel<double>& getTEZone5Duration();
    ModelToolkit::IValueModel<int>& getTEZone1Count();
    ModelToolkit::IValueModel<int>& getTEZone2Count();
    ModelToolkit::IValueModel<int>& getTEZone3Count();
    ModelToolkit::IValueModel<int>& getTEZone4Count();
    ModelToolkit::IValueModel<int>& getTEZone5Count();
    // Class 1..5 through one call (other classes answer class 1's model).
    ModelToolkit::IValueModel<double>& getTEZoneDuration(int teClass);
    ModelToolkit::IValueModel<int>& getTEZoneCount(int teClass);

    ModelToolkit::IValueModel<double>& getHRZoneBelowTime();
    ModelToolkit::IValueModel<double>& getHRZone1Time();
    ModelToolkit::IValueModel<double>& getHRZone2Time();
    ModelToolkit::IValueModel<double>& getHRZone3Time();
    ModelToolkit::IValueModel<double>& getHRZoneAboveTime();

    // One entry per activity name; the undefined activity, when present, last.
    ModelToolkit::IValueModel<ActivityTotals>& getActivityTotals();
    ModelToolkit::IValueModel<int>& getTotalNbrOfLogs();
    ModelToolkit::IValueModel<double>& getTotalDuration();     // seconds
    ModelToolkit::IValueModel<double>& getTotalDistance();     // metres
    ModelToolkit::IValueModel<double>& getBikeDistance();      // whole metres
    ModelToolkit::IValueModel<double>& getFootDistance();      // whole metres
    ModelToolkit::IValueModel<double>& getGpsDistance();       // whole metres
    ModelToolkit::IValueModel<double>& getEnergyConsumption(); // kcal
    ModelToolkit::IValueModel<SwToolkit::time_type>& getStartTime();
    ModelToolkit::IValueModel<SwToolkit::time_type>& getEndTime();
    SwToolkit::FunctorAbs& getRecomputeCommand();

    ModelToolkit::IValueModel<int>& getYear();
    ModelToolkit::IValueModel<Choices>& getYearList();
    ModelToolkit::TMutableValueSelectionModel<int>& getYearSelection();
    ModelToolkit::IValueModel<int>& getWeek();
    ModelToolkit::IValueModel<Choices>& getWeekList();
    ModelToolkit::TMutableValueSelectionModel<int>& getWeekSelection();

private:
    std::unique_ptr<ReportManagerImp> m_pimpl;
};

} // namespace Norvak::Training
