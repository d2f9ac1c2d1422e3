/*
 * Adds up the logs of a period in running sums and copies the finished sums into the models that
 * the getters hand out. recompute drives this: it asks for the log ids with a QueryLogIds event,
 * fetches each log from the LogManager, passes it to addLog and then publishes. It runs on the
 * command or on a ChangeUser event, not when the period, the year or the week is set. Separately,
 * choosing a year rebuilds the week list, and defaultWeek picks a week by the length of that list,
 * so the list has to be set first.
 */
#include "managers/reportmanager.h"

#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/debugtrace.h"
#include "toolkit/observer.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/valueevent.h"
#include "toolkit/week.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Norvak::Training {

using ModelToolkit::IValueModel;
using ModelToolkit::TMutableValueSelectionModel;
using ModelToolkit::TValueModel;
using SwToolkit::time_type;

namespace {

// The year list starts here. With a system clock set before this year the list stays empty,
// although m_year still gets the clock's year.
constexpr int FIRST_YEAR = 2004;
// Supplies the id and the colour of the entry that collects undefined activities. Logs are matched
// to that entry by name, not by this id.
constexpr int UNDEFINED_ACTIVITY = 1;

// Reads the clock on each call, so code that compares several parts of the date should keep one
// result, as defaultWeek does.
time_type today() {
    return SwToolkit::DateTimeToTimeType(SwToolkit::Now());
}

// The Monday of ISO week 1 of the year.
SwToolkit::CWeek firstMonday(int year) {
    // 1 January may belong to the last week of the year before. For 2021 it is a Friday, its
    // Monday is 28 December 2020 in week 53, and seven days more give 4 January. For 2020 the
    // Monday is 30 December 2019, already in week 1, and stays.
    SwToolkit::CWeek week(year, 1, 1);
    week.toMonday();
    if (week.week() != 1)
        week.addDays(7);
    return week;
}

} // namespace

// Holds the published models and, apart from them, the private sums of a run, so unfinished sums
// do not show in a model.
class ReportManagerImp {
public:
    using ActivityTotals = ReportManager::ActivityTotals;
    using ActivityTotal = ReportManager::ActivityTotal;
    using Choices = ReportManager::Choices;

    explicit ReportManagerImp(UserManager* users);
    ~ReportManagerImp();
    ReportManagerImp(const ReportManagerImp&) = delete;
    ReportManagerImp& operator=(const ReportManagerImp&) = delete;

    void recompute();

    // Index 0 holds training effect class 1 and index 4 class 5, here and in m_teCount.
    std::array<TValueModel<double>, 5> m_teDuration;
    std::array<TValueModel<int>, 5> m_teCount;
    std::array<TValueModel<double>, 5> m_hrZoneTime; // below, 1, 2, 3, above
    TValueModel<ActivityTotals> m_activityTotals;
    TValueModel<int> m_totalLogs{0};
    TValueModel<double> m_totalDuration{0.0};
    TValueModel<double> m_totalDistance{0.0};
    TValueModel<double> m_bikeDistance{0.0};
    TValueModel<double> m_footDistance{0.0};
    TValueModel<double> m_gpsDistance{0.0};
    TValueModel<double> m_energy{0.0};
    TValueModel<time_type> m_startTime{today()};
    TValueModel<time_type> m_endTime{today()};
    // Bound to this object, so the command may be run only while the manager lives.
    SwToolkit::TMemberFunctor0<ReportManagerImp, void> m_recompute{this, &ReportManagerImp::recompute};
    TValueModel<int> m_year{0};
    TValueModel<Choices> m_yearList;
    TMutableValueSelectionModel<int> m_yearSelection{&m_year, &m_yearList};
    TValueModel<int> m_week{0};
    TValueModel<Choices> m_weekList;
    TMutableValueSelectionModel<int> m_weekSelection{&m_week, &m_weekList};

private:
    using SelectionEvent = const ModelToolkit::ISelectionModel::Event&;

    void onChangeUser(const SwToolkit::TValueEvent<ChangeUser>& e);
    void onYearSelection(SelectionEvent e);
    void buildYearList();
    void buildWeekList();
    int defaultWeek() const;
    void addLog(TrainingLog& log, ActivityTotals& totals, const ActivityTotal& undefined,
                double& undefinedSum);

    // The process-wide manager is looked up on each call and not stored. The result can be null,
    // and callers have to check it.
    UserManager* users() const { return m_users ? m_users : SwToolkit::TSingleton<UserManager>::instance(); }

    // Not owned; a manager passed in must outlive this object.
    UserManager* m_users;
    // Running sums of one recompute.
    std::array<double, 5> m_teSum{};
    std::array<int, 5> m_teCountSum{};
    std::array<double, 5> m_hrSum{};
    int m_logCount = 0;
    double m_durationSum = 0;
    double m_distanceSum = 0;
    int m_bikeSum = 0;
    int m_footSum = 0;
    int m_gpsSum = 0;
    double m_energySum = 0;

    // Declared after the models and m_users, so the observers are destroyed before the data their
    // handlers use.
    SwToolkit::TValueEventObserverProxy<ReportManagerImp, SwToolkit::TValueEvent<ChangeUser>> m_userObserver;
    SwToolkit::TMemberObserverProxy<ReportManagerImp, SelectionEvent> m_yearObserver;
};

ReportManagerImp::ReportManagerImp(UserManager* users)
    : m_users(users), m_userObserver(this, &ReportManagerImp::onChangeUser),
      m_yearObserver(this, &ReportManagerImp::onYearSelection) {
    // The year comes first, because buildWeekList reads m_year. No totals are computed here; they
    // wait for the first recompute.
    buildYearList();
    buildWeekList();
    // Attached last, so building the lists does not build the weeks twice.
    m_yearSelection.attach(&m_yearObserver);
}

ReportManagerImp::~ReportManagerImp() {
    // m_yearObserver is destroyed before m_yearSelection, which would otherwise be left holding a
    // pointer to a dead observer.
    m_yearSelection.detach(&m_yearObserver);
}

void ReportManagerImp::buildYearList() {
    const int year = today().year;
    Choices years;
    for (int y = FIRST_YEAR; y <= year; ++y)
        years.emplace_back(y, std::to_string(y));
    // The list goes in before the year, so that m_yearSelection already has the entry when the
    // year is set.
    m_yearList.set(years);
    m_year.set(year);
}

// Today's ISO week. In the calendar year whose first or last days belong to
// the neighbouring year's weeks, those days choose this year's first or last
// week; in other years the number is kept within the year's weeks.
int ReportManagerImp::defaultWeek() const {
    const time_type now = today();
    SwToolkit::CWeek day(now.year, now.month, now.day);
    // An ISO week belongs to the year that contains its Thursday, so this day tells which year
    // today's week counts towards.
    SwToolkit::CWeek thursday = day;
    thursday.toMonday();
    thursday.addDays(3);
    const int weeks = static_cast<int>(m_weekList.get().size());
    // Without this exit the clamp below would get an upper bound of 0 under a lower bound of 1,
    // which std::clamp leaves undefined.
    if (weeks == 0)
        return day.week();
    // On 1 January 2021 the Thursday is 31 December 2020 and the ISO week is 53. The clamp would
    // choose the last week of 2021, so week 1 is returned instead.
    if (m_year.get() == now.year && thursday.year() < now.year)
        return 1;
    // The opposite case: 30 December 2024 lies in week 1 of 2025, and the answer for 2024 is its
    // last week, 52.
    if (m_year.get() == now.year && thursday.year() > now.year)
        return weeks;
    // When today is in week 53 and the chosen year has 52 weeks, the result is 52.
    return std::clamp(day.week(), 1, weeks);
}

void ReportManagerImp::buildWeekList() {
    Choices weeks;
    SwToolkit::CWeek monday = firstMonday(m_year.get());
    // The week number ends the loop, so years of 52 and of 53 weeks both come out right: after
    // week 52 the next Monday is either week 53 or week 1, and 1 differs from i. The first entry
    // for 2021 reads "W01 04.01", day before month.
    for (int i = 1; monday.valid() && monday.week() == i; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "W%02d %02d.%02d", i, monday.day(), monday.month());
        weeks.emplace_back(i, text);
        monday.addDays(7);
    }
    m_weekList.set(weeks);
    // defaultWeek counts the entries of m_weekList, so this must follow the set above.
    m_week.set(defaultWeek());
}

// The chosen week falls back to the default for the new year. The totals and the period stay as
// they are.
void ReportManagerImp::onYearSelection(SelectionEvent) {
    buildWeekList();
}

void ReportManagerImp::onChangeUser(const SwToolkit::TValueEvent<ChangeUser>&) {
    // The year is reset before the week because defaultWeek compares m_year with today. The period
    // is left alone, so the new totals cover the same dates as before.
    m_year.set(today().year);
    m_week.set(defaultWeek());
    recompute();
}

void ReportManagerImp::addLog(TrainingLog& log, ActivityTotals& totals, const ActivityTotal& undefined,
                              double& undefinedSum) {
    const double d = log.duration()->get();
    // An effect of 3.9 counts in class 3, at index 2. One of 0.9 truncates to 0 and enters no
    // class, yet the log still counts in all the other totals.
    const int teClass = static_cast<int>(std::trunc(log.trainingEffect()->get()));
    if (teClass >= 1 && teClass <= 5) {
        m_teSum[teClass - 1] += d;
        m_teCountSum[teClass - 1] += 1;
    }
    // The order must match the indexes the getHRZone getters use, from below at 0 to above at 4.
    const std::array<IValueModel<int>*, 5> zones{log.logHrZoneBelowTime(), log.logHrZone1Time(),
                                                 log.logHrZone2Time(), log.logHrZone3Time(),
                                                 log.logHrZoneAboveTime()};
    for (std::size_t i = 0; i < zones.size(); ++i)
        m_hrSum[i] += static_cast<double>(zones[i]->get());

    UserManager* users = this->users();
    const int activity = log.activityId()->get();
    ActivityDataType record;
    record.id = activity;
    if (users) {
        record.setName(users->getActivityName(activity));
        record.colour = users->getActivityColour(activity);
    } else {
        // Without a user manager no activity has a name, so the whole duration goes to the
        // undefined entry.
        record = undefined.first;
    }
    // Kept out of totals until the loop in recompute has ended, which lets that entry come last.
    if (record.name == undefined.first.name) {
        undefinedSum += d;
    } else {
        // Activities with different ids but the same name share one entry, which keeps the id and
        // colour of the first log found.
        auto same = std::find_if(totals.begin(), totals.end(),
                                 [&](const ActivityTotal& t) { return t.first.name == record.name; });
        if (same != totals.end())
            same->second += d;
        else
            totals.emplace_back(record, d);
    }

    // Each partial sum loses its fraction, as the stored totals always did.
    m_footSum = static_cast<int>(std::trunc(m_footSum + log.footDistance()->get()));
    // Two logs of 10.6 give 10 and then 20, where truncating only the final sum would give 21.
    m_bikeSum = static_cast<int>(std::trunc(m_bikeSum + log.bikeDistance()->get()));
    m_gpsSum = static_cast<int>(std::trunc(m_gpsSum + log.gpsDistance()->get()));

    // Unlike the three sums above, this one keeps its fractions, so it need not equal their total.
    m_distanceSum += log.distance()->get();
    m_energySum += log.totalEnergyConsumption()->get();
    m_durationSum += d;
    m_logCount += 1;
}

void ReportManagerImp::recompute() {
    // The sums are members and still hold the previous run's values, so each has to be cleared
    // before the first addLog.
    m_teSum.fill(0.0);
    m_teCountSum.fill(0);
    m_hrSum.fill(0.0);
    m_logCount = 0;
    m_durationSum = 0;
    m_distanceSum = 0;
    m_bikeSum = m_footSum = m_gpsSum = 0;
    m_energySum = 0;
    ActivityTotals totals;

    // The observer appends through the pointer while the event below exists. If nobody answers,
    // the list stays empty and the totals are published as zero.
    std::vector<int> ids;
    { SwToolkit::TValueEvent<QueryLogIds> query(QueryLogIds{m_startTime.get(), m_endTime.get(), &ids}); }

    UserManager* users = this->users();
    // Prepared before the loop because addLog compares each activity name with this one.
    ActivityTotal undefined;
    undefined.first.id = UNDEFINED_ACTIVITY;
    undefined.first.setName(SwToolkit::StringManager::getString(TEXT_UNDEFINED_ACTIVITY));
    undefined.first.colour = users ? users->getActivityColour(UNDEFINED_ACTIVITY) : 0;
    double undefinedSum = 0.0;

    LogManager* cache = SwToolkit::TSingleton<LogManager>::instance();
    for (int id : ids) {
        // The shared pointer keeps the log alive while addLog reads it. Without a LogManager every
        // log takes the branch below.
        std::shared_ptr<TrainingLog> log = cache ? cache->getLog(id) : nullptr;
        if (!log || !log->isLoaded()) {
            DebugTrace() << "Report: log " << id << " could not be loaded, left out\n";
            // A log that fails to load is missing from the count as well as from the sums, and the
            // rest of the report goes on.
            continue;
        }
        addLog(*log, totals, undefined, undefinedSum);
    }
    // Undefined logs whose durations add up to 0 leave no entry, whereas a named activity gets one
    // even with a duration of 0.
    if (undefinedSum > 0.0) {
        undefined.second = undefinedSum;
        totals.push_back(undefined);
    }

    // The models are set one after another, so until its turn comes a later one still holds the
    // result of the previous run.
    m_activityTotals.set(totals);
    for (std::size_t k = 0; k < 5; ++k) {
        m_teDuration[k].set(m_teSum[k]);
        m_teCount[k].set(m_teCountSum[k]);
    }
    for (std::size_t k = 0; k < 5; ++k)
        m_hrZoneTime[k].set(m_hrSum[k]);
    m_totalLogs.set(m_logCount);
    m_totalDuration.set(m_durationSum);
    m_totalDistance.set(m_distanceSum);
    m_bikeDistance.set(m_bikeSum);
    m_footDistance.set(m_footSum);
    m_gpsDistance.set(m_gpsSum);
    m_energy.set(m_energySum);
}

ReportManager::ReportManager(UserManager* users) : m_pimpl(std::make_unique<ReportManagerImp>(users)) {}
// Must stay in this file, where ReportManagerImp is complete and unique_ptr can delete it.
ReportManager::~ReportManager() = default;

// clang-format off
IValueModel<double>& ReportManager::getTEZone1Duration() { return m_pimpl->m_teDuration[0]; }
IValueModel<double>& ReportManager::getTEZone2Duration() { return m_pimpl->m_teDuration[1]; }
IValueModel<double>& ReportManager::getTEZone3Duration() { return m_pimpl->m_teDuration[2]; }
IValueModel<double>& ReportManager::getTEZone4Duration() { return m_pimpl->m_teDuration[3]; }
IValueModel<double>& ReportManager::getTEZone5Duration() { return m_pimpl->m_teDuration[4]; }
IValueModel<int>& ReportManager::getTEZone1Count() { return m_pimpl->m_teCount[0]; }
IValueModel<int>& ReportManager::getTEZone2Count() { return m_pimpl->m_teCount[1]; }
IValueModel<int>& ReportManager::getTEZone3Count() { return m_pimpl->m_teCount[2]; }
IValueModel<int>& ReportManager::getTEZone4Count() { return m_pimpl->m_teCount[3]; }
IValueModel<int>& ReportManager::getTEZone5Count() { return m_pimpl->m_teCount[4]; }
// Index 0 is the time below zone 1, so heart rate zone n sits at index n, while training effect
// class n sits at n - 1.
IValueModel<double>& ReportManager::getHRZoneBelowTime() { return m_pimpl->m_hrZoneTime[0]; }
IValueModel<double>& ReportManager::getHRZone1Time() { return m_pimpl->m_hrZoneTime[1]; }
IValueModel<double>& ReportManager::getHRZone2Time() { return m_pimpl->m_hrZoneTime[2]; }
IValueModel<double>& ReportManager::getHRZone3Time() { return m_pimpl->m_hrZoneTime[3]; }
IValueModel<double>& ReportManager::getHRZoneAboveTime() { return m_pimpl->m_hrZoneTime[4]; }
IValueModel<ReportManager::ActivityTotals>& ReportManager::getActivityTotals() { return m_pimpl->m_activityTotals; }
IValueModel<int>& ReportManager::getTotalNbrOfLogs() { return m_pimpl->m_totalLogs; }
IValueModel<double>& ReportManager::getTotalDuration() { return m_pimpl->m_totalDuration; }
IValueModel<double>& ReportManager::getTotalDistance() { return m_pimpl->m_totalDistance; }
IValueModel<double>& ReportManager::getBikeDistance() { return m_pimpl->m_bikeDistance; }
IValueModel<double>& ReportManager::getFootDistance() { return m_pimpl->m_footDistance; }
IValueModel<double>& ReportManager::getGpsDistance() { return m_pimpl->m_gpsDistance; }
IValueModel<double>& ReportManager::getEnergyConsumption() { return m_pimpl->m_energy; }
IValueModel<time_type>& ReportManager::getStartTime() { return m_pimpl->m_startTime; }
IValueModel<time_type>& ReportManager::getEndTime() { return m_pimpl->m_endTime; }
SwToolkit::FunctorAbs& ReportManager::getRecomputeCommand() { return m_pimpl->m_recompute; }
IValueModel<int>& ReportManager::getYear() { return m_pimpl->m_year; }
IValueModel<ReportManager::Choices>& ReportManager::getYearList() { return m_pimpl->m_yearList; }
TMutableValueSelectionModel<int>& ReportManager::getYearSelection() { return m_pimpl->m_yearSelection; }
IValueModel<int>& ReportManager::getWeek() { return m_pimpl->m_week; }
IValueModel<ReportManager::Choices>& ReportManager::getWeekList() { return m_pimpl->m_weekList; }
TMutableValueSelectionModel<int>& ReportManager::getWeekSelection() { return m_pimpl->m_weekSelection; }
// clang-format on

IValueModel<double>& ReportManager::getTEZoneDuration(int teClass) {
    // The clamp keeps the index within 0 to 4: class 0 or less gives the model of class 1, and
    // class 6 or more that of class 5.
    return m_pimpl->m_teDuration[static_cast<std::size_t>(std::clamp(teClass, 1, 5) - 1)];
}
IValueModel<int>& ReportManager::getTEZoneCount(int teClass) {
    return m_pimpl->m_teCount[static_cast<std::size_t>(std::clamp(teClass, 1, 5) - 1)];
}

} // namespace Norvak::Training
