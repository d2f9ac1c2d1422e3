/*
 * Turns a stored log into a data file and a data file into a new log. On export, exportLog settles
 * the target first, then fill copies the log into a TNorvakFileFormat, which writes itself. On
 * import, importFile reads and checks the file, readLaps takes its lap rows, createOrReplace makes
 * the log and copyInto fills it; events then store it, delete a replaced or failed log and refresh
 * the views. fill is the counterpart of copyInto and readLaps, so a change to a field or to the
 * order of a lap row concerns both sides.
 */
#include "exchange/ndffilemanager.h"

#include "exchange/exchangedialogs.h"
#include "exchange/ndftext.h"
#include "exchange/norvakfileformat.h"
#include "managers/actionswitch.h"
#include "managers/popupmessagemanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/valueevent.h"
#include "toolkit/verify.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace Norvak::Training {

using K = NdfKey;
using SwToolkit::StringManager;
using SwToolkit::TDateTime;
using SwToolkit::time_type;
using SwToolkit::TValueEvent;

namespace {

// Stands first in each lap row: fill writes it and readLaps skips rows without it, so another
// value would lose the laps of files already written.
constexpr const char* LAP_TAG = "Q5LAP";

std::string textOf(const ModelToolkit::IText* model) {
    if (!model)
        return {};
    std::vector<char> buffer(4096);
    model->getText(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// year_month_day_hourminute, no leading zeros: 7:05 on 25 September 2007 is 2007_9_25_75.
std::string dateName(const time_type& t) {
    return std::to_string(t.year) + "_" + std::to_string(t.month) + "_" + std::to_string(t.day) + "_" +
           std::to_string(t.hour) + std::to_string(t.minute);
}

// The extension with its full stop, compared exactly (letter case counts).
bool hasExtension(const std::string& name, const char* extension) {
    return std::filesystem::path(name).extension().string() == extension;
}

std::string trimmed(const std::string& text) {
    // NdfText::trim gives a view into its argument; the copy lets the result outlive a temporary
    // one.
    return std::string(NdfText::trim(text));
}

// The lap's end in whole seconds after the start. A split summed from tenths
// lands a hair off its value (3447.9999999999995 for 3448): it is rounded to
// the millisecond before the fraction of a second is cut.
double lapEndSeconds(double splitTime) {
    // 3447.9999999999995 becomes 3448 here, while 3447.9 stays and is then cut to 3447. What is
    // not finite gives 0, the start itself.
    const double rounded = std::round(splitTime * 1000.0) / 1000.0;
    return std::isfinite(rounded) ? std::trunc(rounded) : 0;
}

} // namespace

// The state and the steps behind NDFFileManager. A null user or message manager is looked up as a
// singleton on each use, not when this is made, so the manager may exist before them. The pointers
// are not owned.
class NDFFileManagerImp {
public:
    NDFFileManagerImp(UserManager* users, PopupMessageManager* messages)
        : m_users(users), m_messages(messages) {}

    UserManager* users() const { return m_users ? m_users : SwToolkit::TSingleton<UserManager>::instance(); }
    void show(const std::string& text) const {
        PopupMessageManager* messages =
            m_messages ? m_messages : SwToolkit::TSingleton<PopupMessageManager>::instance();
        if (VERIFY(messages != nullptr))
            messages->showMessage(text);
    }

    std::string saveAs(const std::string& proposed) const;
    static void fill(TNorvakFileFormat& file, TrainingLog& log);
    static std::vector<TrainingLapData> readLaps(TNorvakFileFormat& file);
    static void copyInto(TrainingLog& log, const TNorvakFileFormat& file);
    // A new log for the start; when a log has that start already and the
    // person wants it replaced, `replaced` names the log that goes once the
    // new one is stored.
    std::shared_ptr<TrainingLog> createOrReplace(UserManager& users, const time_type& start,
                                                 int& replaced) const;

    UserManager* m_users;
    PopupMessageManager* m_messages;
    // While this is null no question is asked: saveAs gives no target, and createOrReplace
    // replaces nothing.
    IExchangeDialogs* m_dialogs = nullptr;
    IActionSwitch* m_importAction = nullptr;
};

std::string NDFFileManagerImp::saveAs(const std::string& proposed) const {
    std::string name = trimmed(proposed);
    const bool zipped = hasExtension(name, ".nzf");
    // The proposed name fixes the kind of file: "run" becomes "run.ndf", and "run.nzf" keeps its
    // extension.
    const char* extension = zipped ? ".nzf" : ".ndf";
    if (!zipped && !hasExtension(name, ".ndf"))
        name += extension;
    name = TNorvakFileFormat::cleanFileName(name);
    if (!m_dialogs)
        return {};
    std::string chosen = trimmed(m_dialogs->askExportFile(name, zipped));
    if (chosen.empty())
        return {};
    // The kind settled above wins over what was typed: for a proposed "run.nzf" the answer "x.ndf"
    // becomes "x.ndf.nzf".
    if (!hasExtension(chosen, extension))
        chosen += extension;
    return chosen;
}

void NDFFileManagerImp::fill(TNorvakFileFormat& f, TrainingLog& log) {
    // Cut by characters, not bytes, so that no UTF-8 character is split at the limit.
    f.SetName(NdfText::cutCharacters(textOf(log.descriptiveLogName()), 99));
    f.setReal(K::DISTANCE, log.distance()->get());
    const time_type start = log.startTime()->get();
    const TDateTime startTime = SwToolkit::TimeTypeToDateTime(start);
    f.setDateTime(K::STARTTIME, startTime);
    f.setReal(K::DURATION, log.duration()->get());
    f.SetNotes(NdfText::cutCharacters(textOf(log.logNotes()), 999));
    f.setInteger(K::MAXHR, log.maxHr()->get());
    f.setInteger(K::AVGHR, log.avgHr()->get());
    f.setReal(K::PERSONAL_ACTIVITYCLASS, log.activityLevel()->get());
    f.setReal(K::PEAKEPOC, log.peakEpoc()->get());
    // The log holds this and the three heart rate limit times as whole numbers, the file holds
    // them as reals; copyInto brings them back through realToInt.
    f.setReal(K::TOTENERGYCONSUMPTION, log.totalEnergyConsumption()->get());
    f.setInteger(K::HRLIMITHIGH, log.hrLimitAbove()->get());
    f.setInteger(K::HRLIMITLOW, log.hrLimitBelow()->get());
    f.setReal(K::HRINTIME, log.hrLimitInTime()->get());
    f.setReal(K::HRABOVETIME, log.hrLimitAboveTime()->get());
    f.setReal(K::HRBELOWTIME, log.hrLimitBelowTime()->get());
    f.setInteger(K::FEELING, log.feeling()->get());
    f.setReal(K::AVGSPEED, log.avgSpeed()->get());
    f.setReal(K::TRAININGEFFECT, log.trainingEffect()->get());
    f.setReal(K::MOD_WEIGHT, log.logWeight()->get());
    f.setInteger(K::HRZONE1LIMIT, log.hrZone1()->get());
    f.setInteger(K::HRZONE2LIMIT, log.hrZone2()->get());
    f.setInteger(K::HRZONE3LIMIT, log.hrZone3()->get());
    f.setInteger(K::HRZONEABOVELIMIT, log.hrZoneAbove()->get());
    f.setInteger(K::HRZONE0TIME, log.logHrZoneBelowTime()->get());
    f.setInteger(K::HRZONE1TIME, log.logHrZone1Time()->get());
    f.setInteger(K::HRZONE2TIME, log.logHrZone2Time()->get());
    f.setInteger(K::HRZONE3TIME, log.logHrZone3Time()->get());
    f.setInteger(K::HRZONE4TIME, log.logHrZoneAboveTime()->get());
    f.setFlag(K::ISTESTLOG, log.isTestLog()->get());
    f.setInteger(K::PERSONAL_RESTINGHR, log.restingHr()->get());
    f.setInteger(K::TYPE, log.logType()->get());
    f.setInteger(K::MINHR, log.minHr()->get());
    f.setReal(K::BIKEDISTANCE, log.bikeDistance()->get());
    f.setReal(K::FOOTDISTANCE, log.footDistance()->get());
    f.setReal(K::GPSDISTANCE, log.gpsDistance()->get());

    for (const TrainingLapData& lap : log.laps()->get()) {
        f.NewRow();
        f.WriteValue(std::string(LAP_TAG));
        // A TDateTime counts days, so seconds are divided by 86400: a lap that ends 21600 seconds
        // after the start adds 0.25.
        f.WriteDateTime(startTime + lapEndSeconds(lap.splitTime) / 86400.0);
        // The split goes out in full as well, since the time before it has lost the fraction of a
        // second; the import takes the split from here.
        f.WriteValue(-1, lap.splitTime);
        f.WriteValue(lap.notesText());
        f.WriteValue(-1, lap.lapTime);
        f.WriteValue(static_cast<int>(lap.distance));
        f.WriteValue(static_cast<int>(lap.avgHr));
        f.WriteValue(-1, lap.avgSpeed);
    }
}

std::vector<TrainingLapData> NDFFileManagerImp::readLaps(TNorvakFileFormat& f) {
    std::vector<TrainingLapData> laps;
    // The loop below reads the first row before it asks for the next, so a file without rows has
    // to leave here.
    if (f.rowCount() == 0)
        return laps;
    do {
        std::string tag;
        // In a do-while, continue goes to the condition, so NextRow still moves on and a foreign
        // row is only skipped.
        if (f.ReadValue(tag) < 0 || tag != LAP_TAG)
            continue;
        // Every value starts at 0 and the notes empty; a short row leaves them so.
        TrainingLapData lap;
        TDateTime ignored = 0;
        f.ReadDateTime(ignored);
        f.ReadDateTime(ignored);
        double real = 0;
        int number = 0;
        std::string notes;
        // `real` and `number` serve several reads, so a value is taken over only after its own
        // read succeeded; otherwise the split could turn up as the lap time.
        if (f.ReadValue(real) > 0)
            lap.splitTime = real;
        if (f.ReadValue(notes) > 0)
            lap.setNotes(notes);
        if (f.ReadValue(real) > 0)
            lap.lapTime = real;
        if (f.ReadValue(number) > 0)
            lap.distance = number;
        if (f.ReadValue(number) > 0)
            lap.avgHr = number;
        if (f.ReadValue(real) > 0)
            lap.avgSpeed = real;
        laps.push_back(lap);
    } while (f.NextRow() > 0);
    return laps;
}

// Sets only what the file has; a missing field keeps the value of the new log. The name stored in
// the file is not copied, since importFile names the log after the file itself.
void NDFFileManagerImp::copyInto(TrainingLog& log, const TNorvakFileFormat& f) {
    const auto real = [&f](K key, ModelToolkit::IValueModel<double>* model) {
        if (f[key].present)
            model->set(f[key].real);
    };
    const auto integer = [&f](K key, ModelToolkit::IValueModel<int>* model) {
        if (f[key].present)
            model->set(f[key].integer);
    };
    // A real that is no int (too large, or not finite) leaves the field as it is.
    const auto realToInt = [&f](K key, ModelToolkit::IValueModel<int>* model) {
        int value = 0;
        if (f[key].present && NdfText::realToInt(f[key].real, value))
            model->set(value);
    };
    real(K::DISTANCE, log.distance());
    if (f[K::STARTTIME].present && std::isfinite(f[K::STARTTIME].dateTime))
        log.startTime()->set(SwToolkit::DateTimeToTimeType(f[K::STARTTIME].dateTime));
    real(K::DURATION, log.duration());
    if (f[K::NOTES].present)
        log.logNotes()->setText(f[K::NOTES].text.c_str());
    integer(K::MAXHR, log.maxHr());
    integer(K::AVGHR, log.avgHr());
    real(K::PERSONAL_ACTIVITYCLASS, log.activityLevel());
    real(K::PEAKEPOC, log.peakEpoc());
    // A file may hold a fraction or a huge number here: 512.8 becomes 512, and 1e12 leaves the
    // field alone.
    realToInt(K::TOTENERGYCONSUMPTION, log.totalEnergyConsumption());
    integer(K::HRLIMITHIGH, log.hrLimitAbove());
    integer(K::HRLIMITLOW, log.hrLimitBelow());
    realToInt(K::HRINTIME, log.hrLimitInTime());
    realToInt(K::HRABOVETIME, log.hrLimitAboveTime());
    realToInt(K::HRBELOWTIME, log.hrLimitBelowTime());
    integer(K::FEELING, log.feeling());
    real(K::AVGSPEED, log.avgSpeed());
    real(K::TRAININGEFFECT, log.trainingEffect());
    real(K::MOD_WEIGHT, log.logWeight());
    integer(K::HRZONE1LIMIT, log.hrZone1());
    integer(K::HRZONE2LIMIT, log.hrZone2());
    integer(K::HRZONE3LIMIT, log.hrZone3());
    integer(K::HRZONEABOVELIMIT, log.hrZoneAbove());
    integer(K::HRZONE0TIME, log.logHrZoneBelowTime());
    integer(K::HRZONE1TIME, log.logHrZone1Time());
    integer(K::HRZONE2TIME, log.logHrZone2Time());
    integer(K::HRZONE3TIME, log.logHrZone3Time());
    integer(K::HRZONE4TIME, log.logHrZoneAboveTime());
    if (f[K::ISTESTLOG].present)
        log.isTestLog()->set(f[K::ISTESTLOG].flag);
    integer(K::PERSONAL_RESTINGHR, log.restingHr());
    // Set without a test, as importFile lets no file through whose type is missing or other than 0
    // or 1.
    log.logType()->set(f[K::TYPE].integer);
}

std::shared_ptr<TrainingLog> NDFFileManagerImp::createOrReplace(UserManager& users, const time_type& start,
                                                                int& replaced) const {
    // -1 names no log, so an early return leaves the caller nothing to delete.
    replaced = -1;
    NewLogHeader header;
    header.startTime = start;
    // A null result means the start was refused; the search below finds out whether a log with the
    // same start is there.
    if (auto log = users.createLog(header))
        return log;
    int existing = -1;
    for (const LogDescriptor& d : users.getLogDescriptors().get()) {
        if (SwToolkit::CompareTimeType(d.startTime, start) == 0) {
            existing = d.logId;
            break;
        }
    }
    // Only a log with that start is worth a question; any other refusal is the start's.
    if (existing < 0) {
        show(StringManager::getString(TEXT_START_NOT_VALID));
        return nullptr;
    }
    // Without dialogs the answer counts as no, and the import ends with the old log untouched.
    if (!m_dialogs || !m_dialogs->askYesNo(StringManager::getString(TEXT_LOG_EXISTS)))
        return nullptr;
    // The old log stays until the new one is on disk.
    replaced = existing;
    // If this gives null, importFile returns before it looks at `replaced`, and the old log is not
    // deleted.
    return users.createReplacement(header, existing);
}

NDFFileManager::NDFFileManager() : m_pimpl(std::make_unique<NDFFileManagerImp>(nullptr, nullptr)) {}

NDFFileManager::NDFFileManager(UserManager& users, PopupMessageManager& messages)
    : m_pimpl(std::make_unique<NDFFileManagerImp>(&users, &messages)) {}

// Defined here because the unique_ptr needs the complete NDFFileManagerImp to delete it.
NDFFileManager::~NDFFileManager() = default;

void NDFFileManager::setDialogs(IExchangeDialogs* dialogs) {
    m_pimpl->m_dialogs = dialogs;
}

void NDFFileManager::exportLog(int logId, const std::string& folder, bool ask, const std::string& fileName) {
    LogManager* cache = SwToolkit::TSingleton<LogManager>::instance();
    if (!VERIFY(cache != nullptr))
        return;
    std::shared_ptr<TrainingLog> log = cache->getLog(logId);
    if (!log || !log->isLoaded()) {
        DebugTrace() << "Export: no log " << logId << "\n";
        return;
    }
    std::string name = fileName;
    if (name.empty()) {
        const std::string descriptive = NdfText::cutCharacters(textOf(log->descriptiveLogName()), 99);
        name = descriptive.empty() ? dateName(log->startTime()->get()) : descriptive + ".ndf";
    }
    std::string target;
    if (ask) {
        target = m_pimpl->saveAs(name);
        if (target.empty())
            return;
    } else {
        // Only a bare name: the folder is the caller's, nothing may lead out of it.
        const std::string bare = TNorvakFileFormat::cleanFileName(trimmed(name));
        // An empty folder is refused too: back() below needs a character, and the target would
        // become "/run.ndf" in the root.
        if (!VERIFY(!bare.empty() && bare != "." && bare != ".." && !folder.empty()))
            return;
        target = folder.back() == '/' ? folder + bare : folder + "/" + bare;
    }
    TNorvakFileFormat file;
    // Set before the writing, so that what the file reports reaches the person. The sink holds
    // `this`, but `file` ends with this call.
    file.setMessageSink([this](const std::string& text) { m_pimpl->show(text); });
    NDFFileManagerImp::fill(file, *log);
    file.WriteToFile(target);
}

void NDFFileManager::setImportAction(IActionSwitch* action) {
    m_pimpl->m_importAction = action;
    if (action)
        action->setEnabled(true);
}

void NDFFileManager::importFiles() {
    if (!m_pimpl->m_dialogs)
        return;
    const std::string path = m_pimpl->m_dialogs->askImportFile();
    if (!path.empty())
        importFile(path);
}

void NDFFileManager::importFile(const std::string& path) {
    UserManager* users = m_pimpl->users();
    if (!VERIFY(users != nullptr) || !users->isUserOpen())
        return;
    // The whole file is read and checked before anything is asked or changed.
    TNorvakFileFormat file;
    file.ReadFromFile(path);
    if (file.lastReadError() == TNorvakFileFormat::ReadError::TooLarge) {
        m_pimpl->show(StringManager::getString(TEXT_TOO_LARGE));
        return;
    }
    if (!file[K::TYPE].present)
        return;
    const int type = file[K::TYPE].integer;
    if (type != 0 && type != 1) {
        m_pimpl->show(StringManager::getString(TEXT_ONLY_Q5_OR_MANUAL));
        return;
    }
    // A file without a start is imported as a log that starts now.
    time_type start = SwToolkit::NowTimeType();
    if (file[K::STARTTIME].present) {
        // NaN or infinity names no date, so the import ends before a log is made from it.
        if (!std::isfinite(file[K::STARTTIME].dateTime)) {
            m_pimpl->show(StringManager::getString(TEXT_START_NOT_VALID));
            return;
        }
        start = SwToolkit::DateTimeToTimeType(file[K::STARTTIME].dateTime);
    }
    const std::vector<TrainingLapData> laps = NDFFileManagerImp::readLaps(file);

    int replaced = -1;
    std::shared_ptr<TrainingLog> log = m_pimpl->createOrReplace(*users, start, replaced);
    if (!log)
        return;
    // The log is named after the file, extension included: "/in/run.ndf" gives "run.ndf".
    log->descriptiveLogName()->setText(std::filesystem::path(path).filename().string().c_str());
    NDFFileManagerImp::copyInto(*log, file);
    log->laps()->set(laps);
    // StoreLog carries a pointer to this, and 0 means that the log was stored. The braces end the
    // event before the value is read.
    int error = 0;
    { TValueEvent<StoreLog> store{StoreLog{log.get(), &error}}; }
    if (error != 0) {
        // The store told the person why; the new log goes and any old one stays.
        const int id = log->logId()->get();
        // Lets go of the log before its deletion is announced; the id had to be read first.
        log.reset();
        TValueEvent<LogsDeleted> withdrawn{LogsDeleted{{id}}};
    } else if (replaced >= 0) {
        // Comes only after a good store. An import that replaces no log still has -1 and skips
        // this.
        TValueEvent<LogsDeleted> deleted{LogsDeleted{{replaced}}};
    }
    // Runs after a failed store as well, since a log was made and withdrawn.
    TValueEvent<RefreshLogViews> refresh{RefreshLogViews{}};
}

} // namespace Norvak::Training
