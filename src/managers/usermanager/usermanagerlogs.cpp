// The user's log index, creating and storing logs, and the recycle bin.
#include "managers/usermanager/usermanagerimp.h"

#include "managers/popupmessagemanager.h"
#include "managers/usermanager/replacejournal.h"
#include "storage/logmanager.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace Norvak::Training {

using SwToolkit::CompareTimeType;
using SwToolkit::daysInMonth;
using SwToolkit::time_type;

namespace {

LogManager* logCache() {
    return SwToolkit::TSingleton<LogManager>::instance();
}

bool isRealTime(const time_type& t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

// A start that names a real instant from `minYear` on; anything else would be
// turned into the failure date by every conversion and shown in the wrong place.
bool isRealStart(const time_type& t, int minYear) {
    return t.year >= minYear && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && isRealTime(t);
}

// A part of a log's start outside [lower, upper], traced by its name:
// "Day error: 32".
bool isPartRejected(const char* part, int value, int lower, int upper) {
    if (value >= lower && value <= upper)
        return false;
    DebugTrace() << part << " error: " << value << "\n";
    return true;
}

// The key of a start in m_startTimes: equal keys are exactly the starts that
// CompareTimeType calls equal (an impossible start counts as the failure date).
SwToolkit::TDateTime startKey(const time_type& t) {
    return SwToolkit::TimeTypeToDateTime(isRealStart(t, 1) ? t : SwToolkit::FailureDate());
}

std::vector<LogDescriptor> storedDescriptors(UserData& user) {
    return user.logDescriptors()->get();
}

// The index entry of a log outside the recycle bin.
LogDescriptor descriptorOf(int id, const time_type& start, double trainingEffect) {
    LogDescriptor d;
    d.logId = id;
    d.trainingEffect = trainingEffect;
    d.recycled = 0;
    d.startTime = start;
    return d;
}

// The entry of log `id` in `list`; the end of `list` when it has none.
std::vector<LogDescriptor>::iterator entryOf(std::vector<LogDescriptor>& list, int id) {
    return std::find_if(list.begin(), list.end(), [id](const LogDescriptor& d) { return d.logId == id; });
}

// A failed save always has a reason the person can be told.
int reasonOf(int error) {
    return error != 0 ? error : EIO;
}

void reportLogNotStored(int error) {
    const std::string text = SwToolkit::StringManager::getString(TEXT_LOG_NOT_STORED, std::strerror(error));
    if (auto* popups = SwToolkit::TSingleton<PopupMessageManager>::instance(); VERIFY(popups != nullptr))
        popups->showMessage(text);
}

// rand() modulo n, as a whole number or as hundredths.
int r(int n) {
    return std::rand() % n;
}
double share(int n) {
    return r(n) / 100.0;
}

} // namespace

std::string UserManagerImp::logPath(int id) const {
    return m_userFolder + std::to_string(id);
}

void UserManagerImp::rebuildStartTimes() {
    m_startTimes.clear();
    for (const LogDescriptor& d : m_logDescriptors.value)
        m_startTimes.insert(startKey(d.startTime));
    m_startTimesVersion = m_indexVersion;
}

void UserManagerImp::onIndexChanged(IndexEvent) {
    // Whoever sets the index, the start lookup no longer knows it.
    ++m_indexVersion;
}

int UserManagerImp::setLogDescriptors(const std::vector<LogDescriptor>& list, bool save) {
    const bool inStep = m_startTimesVersion == m_indexVersion;
    m_userData->logDescriptors()->set(list);
    const int error = save ? saveUserData() : 0;
    m_logDescriptors.set(list);
    if (inStep)
        m_startTimesVersion = m_indexVersion;
    return error;
}

int UserManagerImp::saveUserData() {
    // Only the file counts: a password that could not be protected is not
    // written, but everything else of the record is.
    m_userData->save();
    const int error = m_userData->lastSaveError();
    if (error != 0)
        DebugTrace() << "User data not saved: " << std::strerror(error) << "\n";
    return error;
}

// ---- The log index and the time-window queries ----

void UserManagerImp::checkLogDescriptors() {
    // The user was just loaded, which replaced the index wholesale.
    rebuildStartTimes();
    if (!m_userData)
        return;
    // Read the id counter before anything saves the record: a save marks the
    // fields it never read as loaded, with their defaults.
    m_userData->nextLogIndex()->get();
    for (const LogDescriptor& d : storedDescriptors(*m_userData)) {
        const std::string path = logPath(d.logId) + ".dat";
        std::error_code ec;
        if (std::filesystem::exists(path, ec) || ec)
            continue;
        removeLogDescriptor(d.logId);
        DebugTrace() << "Log not found. Descriptor removed. Logname:" << path << "\n";
    }
}

void UserManagerImp::onTimeWindow(const SwToolkit::TValueEvent<TimeWindow>& e) {
    if (!m_userData)
        return;
    const TimeWindow window = e.value;
    std::vector<int> ids;
    std::set<int> taken;
    // A window no view has set yet (all zero until then) holds no log; compared
    // as it is, each bound would become the failure date, trace a "Date error"
    // for every log of the diary and take in a log that starts on that date.
    const bool realWindow = isRealStart(window.start, 1) && isRealStart(window.end, 1);
    const std::vector<LogDescriptor> index =
        realWindow ? storedDescriptors(*m_userData) : std::vector<LogDescriptor>{};
    for (const LogDescriptor& d : index) {
        if (!isRealStart(d.startTime, 1899))
            continue;
        if (CompareTimeType(d.startTime, window.start) < 0 || CompareTimeType(d.startTime, window.end) > 0)
            continue;
        if (taken.insert(d.logId).second)
            ids.push_back(d.logId);
    }
    SwToolkit::TValueEvent<std::vector<int>> published(ids);
}

void UserManagerImp::onQueryLogIds(const SwToolkit::TValueEvent<QueryLogIds>& e) {
    if (!m_userData || !VERIFY(e.value.ids != nullptr))
        return;
    const time_type start = e.value.start;
    time_type upper = e.value.end;
    upper.hour = 23;
    upper.minute = 59;
    upper.second = 59;
    upper.millisecond = 999;
    std::vector<int>& ids = *e.value.ids;
    for (const LogDescriptor& d : storedDescriptors(*m_userData)) {
        if (d.startTime == SwToolkit::FailureDate()) {
            DebugTrace() << "Log with failure date will be removed\n";
            DebugTrace() << "ID: " << d.logId << "\n";
            removeLogDescriptor(d.logId);
            continue;
        }
        // An impossible start would compare as the failure date and land in 2006.
        if (!isRealStart(d.startTime, 1))
            continue;
        if (CompareTimeType(d.startTime, start) >= 0 && CompareTimeType(d.startTime, upper) <= 0 &&
            d.recycled == 0)
            ids.push_back(d.logId);
    }
}

// ---- Creating and storing logs ----

std::shared_ptr<TrainingLog> UserManagerImp::createLog(const NewLogHeader& header, int replaced) {
    if (!m_userData || isLogStartRejected(header.startTime, replaced))
        return nullptr;
    LogManager* cache = logCache();
    if (!VERIFY(cache != nullptr))
        return nullptr;
    const int id = m_userData->nextLogIndex()->get();
    if (replaced >= 0) {
        if (const int error = beginReplace(id, replaced); error != 0) {
            reportLogNotStored(error);
            return nullptr;
        }
    }
    std::shared_ptr<TrainingLog> log = cache->getLog(id);
    if (!VERIFY(log != nullptr))
        return nullptr;

    const std::string name = std::to_string(id) + ".dat";
    log->logId()->set(id);
    log->logName()->setText(name.c_str());
    log->startTime()->set(header.startTime);
    log->recycledState()->set(0);
    log->trainingEffect()->set(header.trainingEffect);
    log->logWeight()->set(m_deviceValues.weight().get());
    log->activityLevel()->set(m_deviceValues.activityLevel().get());
    log->logFbMaxHr()->set(m_deviceValues.maxHr().get());
    log->deviceVersion()->setText(m_deviceValues.deviceVersion().get().c_str());
    log->trainingSdkVersion()->setText(m_deviceValues.sdkVersion().get().c_str());
    log->feeling()->set(3);
    log->activityId()->set(m_activities.activityForNewLog(header));

    // The index takes the training effect the log accepted, not the header's.
    // The new entry and the counter go to the file in one write: with a long
    // diary the index is most of the file. A replacement's entry waits for
    // its store, where it takes the old log's place.
    if (replaced >= 0)
        m_replacements[id] = replaced;
    else
        addLogDescriptor(id, header.startTime, log->trainingEffect()->get());
    m_userData->nextLogIndex()->set(id + 1);
    // A record that stays unwritten here is written again by the log's store.
    if (saveUserData() != 0)
        DebugTrace() << "User data not saved after a new log. ID: " << id << "\n";
    return log;
}

int UserManagerImp::storeNewLog(const std::shared_ptr<TrainingLog>& log) {
    if (!VERIFY(log != nullptr))
        return EINVAL;
    const int id = log->logId()->get();
    const double trainingEffect = log->trainingEffect()->get();
    const time_type start = log->startTime()->get();
    int error = log->save() ? 0 : reasonOf(log->lastSaveError());
    // The index entry createLog wrote, written now if that write failed; a
    // replacement's entry is written now.
    if (error == 0 && m_userData)
        error = m_replacements.contains(id) ? indexStoredLog(id, start, trainingEffect) : saveUserData();
    if (error == 0)
        return 0;
    DebugTrace() << "New log not stored: " << log->fileName() << ": " << std::strerror(error) << "\n";
    // The caller still holds it and lets go of it. Without a user there is
    // no folder to take it out of.
    if (m_userData)
        deleteLog(id, false);
    return error;
}

bool UserManagerImp::isLogStartRejected(const time_type& start, int replaced) {
    // The first part outside its range is the one traced; the day's range
    // is asked for only once the month is good.
    if (isPartRejected("Year", start.year, 1900, 2099) || isPartRejected("Month", start.month, 1, 12) ||
        isPartRejected("Day", start.day, 1, daysInMonth(start.year, start.month)) ||
        isPartRejected("Hour", start.hour, 0, 23) || isPartRejected("Minute", start.minute, 0, 59) ||
        isPartRejected("Second", start.second, 0, 59) ||
        isPartRejected("Millisecond", start.millisecond, 0, 999))
        return true;
    // Whoever set the index without us left the lookup behind: refill it.
    if (m_startTimesVersion != m_indexVersion)
        rebuildStartTimes();
    // The log to be replaced may hold the start once.
    const auto replacedHasIt = [&] {
        return std::any_of(m_logDescriptors.value.begin(), m_logDescriptors.value.end(),
                           [&](const LogDescriptor& d) {
                               return d.logId == replaced && startKey(d.startTime) == startKey(start);
                           });
    };
    const std::size_t allowed = replaced >= 0 && replacedHasIt() ? 1 : 0;
    return m_startTimes.count(startKey(start)) > allowed;
}

void UserManagerImp::addLogDescriptor(int id, const time_type& start, double trainingEffect) {
    if (!m_userData)
        return;
    std::vector<LogDescriptor> list = m_logDescriptors.get();
    list.push_back(descriptorOf(id, start, trainingEffect));
    m_startTimes.insert(startKey(start));
    // Not saved here: createLog writes the entry together with the id counter.
    setLogDescriptors(list, false);
}

int UserManagerImp::updateLogDescriptor(int id, const time_type& start, double trainingEffect) {
    return changeLogDescriptor(id, [&](auto&, auto entry) {
        m_startTimes.insert(startKey(start));
        entry->startTime = start;
        entry->trainingEffect = trainingEffect;
    });
}

int UserManagerImp::indexStoredLog(int id, const time_type& start, double trainingEffect) {
    const auto replacement = m_replacements.find(id);
    if (replacement == m_replacements.end() || !m_userData)
        return updateLogDescriptor(id, start, trainingEffect);
    const int replaced = replacement->second;
    const std::vector<LogDescriptor> before = m_logDescriptors.get();
    std::vector<LogDescriptor> list = before;
    const LogDescriptor d = descriptorOf(id, start, trainingEffect);
    if (const auto it = entryOf(list, replaced); it != list.end())
        *it = d;
    else
        list.push_back(d);
    const bool inStep = m_startTimesVersion == m_indexVersion;
    if (const int error = setLogDescriptors(list, true); error != 0) {
        setLogDescriptors(before, false);
        return error;
    }
    m_replacements.erase(replacement);
    if (inStep)
        rebuildStartTimes();
    return 0;
}

int UserManagerImp::removeLogDescriptor(int id) {
    return changeLogDescriptor(id, [](auto& list, auto entry) { list.erase(entry); });
}

int UserManagerImp::changeLogDescriptor(int id, const IndexChange& change) {
    if (!m_userData)
        return 0;
    std::vector<LogDescriptor> list = m_logDescriptors.get();
    const auto entry = entryOf(list, id);
    if (entry == list.end())
        return 0;
    if (auto old = m_startTimes.find(startKey(entry->startTime)); old != m_startTimes.end())
        m_startTimes.erase(old);
    change(list, entry);
    return setLogDescriptors(list, true);
}

TrainingLog* UserManagerImp::loadLog(const int& id) {
    return new TrainingLog(logPath(id));
}

void UserManagerImp::onStoreLog(const SwToolkit::TValueEvent<StoreLog>& e) {
    TrainingLog* log = e.value.log;
    if (!log)
        return;
    // Read before the save, which would leave fields never read at their defaults.
    const double trainingEffect = log->trainingEffect()->get();
    const time_type start = log->startTime()->get();
    const int id = log->logId()->get();
    // The index follows the file: a log that stays as it was keeps its entry.
    int error = log->save() ? 0 : reasonOf(log->lastSaveError());
    if (error == 0)
        error = indexStoredLog(id, start, trainingEffect);
    if (e.value.error)
        *e.value.error = error;
    if (error != 0) {
        DebugTrace() << "Log not stored: " << log->fileName() << ": " << std::strerror(error) << "\n";
        reportLogNotStored(error);
    }
    SwToolkit::TValueEvent<RefreshTimeWindow> refresh(RefreshTimeWindow{});
}

void UserManagerImp::onSetLogActivity(const SwToolkit::TValueEvent<SetLogActivity>& e) {
    if (!VERIFY(e.value.index != nullptr))
        return;
    const UserManager::ActivityChoices choices = m_activities.choices().get();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].first.id == e.value.activityId) {
            *e.value.index = static_cast<int>(i);
            return;
        }
    }
}

void UserManagerImp::createRandomLogs(int count) {
    int error = 0;
    for (int i = 0; i < count; ++i) {
        // Each r() below is one rand() call, in a fixed order.
        const int daysBack = r(1200);
        const double dayPart = 1.0 / (r(23) + 1);
        const time_type start = SwToolkit::DateTimeToTimeType(SwToolkit::Now() - daysBack + dayPart);

        NewLogHeader header;
        header.trainingEffect = r(5);
        const int total = r(15000);
        const double bikeShare = share(70) * total;
        const double footShare = share(30) * (total - bikeShare);
        const double gpsShare = total - bikeShare - footShare;
        header.footDistance = static_cast<std::int32_t>(footShare);
        header.bikeDistance = static_cast<std::int32_t>(bikeShare);
        header.gpsDistance = static_cast<std::int32_t>(gpsShare);
        header.startTime = start;

        // The singleton's implementation is this object; calling it directly
        // keeps a second manager from being built where there is none.
        const std::shared_ptr<TrainingLog> log = createLog(header);
        if (!log)
            continue;
        log->startTime()->set(start);
        log->logType()->set(0);
        const int teWhole = r(3) + 1;
        log->trainingEffect()->set(teWhole + 1.0 / (r(8) + 2));
        const double d = r(7200) + 300;
        log->duration()->set(d);
        const double D = r(15000);
        log->distance()->set(D);
        const double b = share(70) * D;
        const double f = share(30) * (D - b);
        const double g = D - b - f;
        log->bikeDistance()->set(b);
        log->footDistance()->set(f);
        log->gpsDistance()->set(g);
        log->avgSpeed()->set(d != 0 ? D / d : 0.0);
        log->totalEnergyConsumption()->set(r(1400));
        log->avgHr()->set(r(30) + 140);
        log->maxHr()->set(static_cast<int>((r(15) + 80) * 0.01 * m_deviceValues.maxHr().get()));

        const double z0 = share(20) * d;
        const double z1 = share(50) * (d - z0);
        const double z2 = share(30) * (d - z0 - z1);
        const double z3 = share(20) * (d - z0 - z1 - z2);
        const double above = d - z0 - z1 - z2 - z3;
        log->logHrZoneBelowTime()->set(static_cast<int>(z0));
        log->logHrZone1Time()->set(static_cast<int>(z1));
        log->logHrZone2Time()->set(static_cast<int>(z2));
        log->logHrZone3Time()->set(static_cast<int>(z3));
        log->logHrZoneAboveTime()->set(static_cast<int>(above));

        const double l0 = share(30) * d;
        const double l1 = share(80) * (d - l0);
        const double l2 = d - l1 - l0;
        log->hrLimitBelowTime()->set(static_cast<int>(l0));
        log->hrLimitInTime()->set(static_cast<int>(l1));
        log->hrLimitAboveTime()->set(static_cast<int>(l2));

        log->peakEpoc()->set(r(200) + 30);
        log->hrZone1()->set(r(15) + 40);
        log->hrZone2()->set(r(15) + 100);
        log->hrZone3()->set(r(15) + 140);
        log->hrZoneAbove()->set(r(15) + 160);
        log->hrLimitBelow()->set(r(15) + 80);
        log->hrLimitAbove()->set(r(15) + 140);
        (void)std::rand(); // the lap count the generator never uses
        log->laps()->set({});
        if (const int failed = storeNewLog(log); failed != 0)
            error = failed;
    }
    // Once, however many could not be written.
    if (error != 0)
        reportLogNotStored(error);
    SwToolkit::TValueEvent<RefreshTimeWindow> refresh(RefreshTimeWindow{});
}

// ---- The recycle bin ----

void UserManagerImp::onQueryRecycledLogs(const SwToolkit::TValueEvent<QueryRecycledLogs>& e) {
    if (!m_userData || !VERIFY(e.value.ids != nullptr))
        return;
    for (const LogDescriptor& d : storedDescriptors(*m_userData))
        if (d.recycled == 1)
            e.value.ids->push_back(d.logId);
}

void UserManagerImp::onLogsRecycled(const SwToolkit::TValueEvent<LogsRecycled>& e) {
    setRecycledState(e.value.ids, 1);
}

void UserManagerImp::onLogsRestored(const SwToolkit::TValueEvent<LogsRestored>& e) {
    setRecycledState(e.value.ids, 0);
}

void UserManagerImp::setRecycledState(const std::vector<int>& ids, int value) {
    if (!m_userData)
        return;
    LogManager* cache = logCache();
    std::vector<LogDescriptor> list = storedDescriptors(*m_userData);
    int error = 0;
    for (int id : ids) {
        const auto it = entryOf(list, id);
        if (it == list.end()) {
            // Loading and saving a log the index does not know would leave a junk file.
            DebugTrace() << "Log without descriptor skipped. ID: " << id << "\n";
            continue;
        }
        const std::shared_ptr<TrainingLog> log = cache ? cache->getLog(id) : nullptr;
        if (!VERIFY(log != nullptr))
            continue;
        log->recycledState()->set(value);
        it->recycled = value;
        m_userData->logDescriptors()->set(list);
        if (const int failed = saveUserData(); failed != 0)
            error = failed;
        if (!log->save())
            error = reasonOf(log->lastSaveError());
        m_logDescriptors.set(storedDescriptors(*m_userData));
    }
    if (error != 0)
        reportLogNotStored(error);
    SwToolkit::TValueEvent<RefreshLogViews> refresh(RefreshLogViews{});
}

void UserManagerImp::onLogsDeleted(const SwToolkit::TValueEvent<LogsDeleted>& e) {
    // Without a user the path would name a file in the working folder.
    if (!m_userData)
        return;
    for (int id : e.value.ids)
        deleteLog(id, true);
}

void UserManagerImp::deleteLog(int id, bool soleHolder) {
    m_replacements.erase(id);
    LogManager* cache = logCache();
    std::shared_ptr<TrainingLog> log = cache ? cache->getLog(id) : nullptr;
    if (cache)
        cache->remove(id);
    if (log) {
        if (soleHolder && log.use_count() != 1) // held elsewhere, e.g. by an open details window
            verifyFailed("log.use_count()==1", __FILE__, __LINE__);
        // Whoever lets go of it last must not write the file again.
        log->discardChanges();
    }
    const bool gone = std::remove((logPath(id) + ".dat").c_str()) == 0 || errno == ENOENT;
    removeLogDescriptor(id);
    if (gone)
        endReplace(id);
}

int UserManagerImp::beginReplace(int newId, int oldId) {
    // A note an earlier replace left is settled before it is written over.
    ReplaceJournal::finishInterrupted(m_userFolder, m_logDescriptors.get());
    m_replaceNote.reset();
    const int error = ReplaceJournal::begin(m_userFolder, newId, oldId);
    if (error != 0) {
        DebugTrace() << "Replace not begun, its note cannot be written: " << std::strerror(error) << "\n";
        return error;
    }
    m_replaceNote = std::make_pair(newId, oldId);
    return 0;
}

void UserManagerImp::endReplace(int goneId) {
    if (m_replaceNote && (m_replaceNote->first == goneId || m_replaceNote->second == goneId)) {
        ReplaceJournal::end(m_userFolder);
        m_replaceNote.reset();
    }
}

} // namespace Norvak::Training
