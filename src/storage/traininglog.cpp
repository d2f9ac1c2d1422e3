#include "storage/traininglog.h"

#include "storage/fixedtext.h"
#include "storage/storedvaluemodel.h"
#include "storage/timecodec.h"

#include <array>
#include <cstdint>

namespace Norvak::Training {

std::string TrainingLapData::notesText() const {
    return Storage::fixedText(notes);
}
void TrainingLapData::setNotes(const std::string& text) {
    Storage::setFixedText(notes, text);
}

namespace {

// The stored values in the order a save writes new ones.
enum Field : std::uint8_t {
    LOGID,
    LOGNAME,
    DESCRIPTIVELOGNAME,
    ACTIVITYID,
    LOGTYPE,
    STARTTIME,
    PEAKEPOC,
    TRAININGEFFECT,
    DURATION,
    DISTANCE,
    BIKEDISTANCE,
    FOOTDISTANCE,
    GPSDISTANCE,
    AVGSPEED,
    MAXSPEED,
    TOTALENERGYCONSUMPTION,
    FEELING,
    LOGWEIGHT,
    ISTESTLOG,
    AVGHR,
    MINHR,
    MAXHR,
    RESTINGHR,
    HRZONE1,
    HRZONE2,
    HRZONE3,
    HRZONEABOVE,
    LOGHRZONEBELOWTIME,
    LOGHRZONE1TIME,
    LOGHRZONE2TIME,
    LOGHRZONE3TIME,
    LOGHRZONEABOVETIME,
    HRLIMITBELOW,
    HRLIMITIN,
    HRLIMITABOVE,
    HRLIMITBELOWTIME,
    HRLIMITINTIME,
    HRLIMITABOVETIME,
    RECYCLEDSTATE,
    ACTIVITYLEVEL,
    LOGNOTES,
    LAPS,
    LOGFBMAXHR,
    IBISAMPLES,
    HRSAMPLES,
    ZOLTVERSION,
    DEVICEVERSION,
    TRAININGSDKVERSION,
    FIELD_COUNT
};

constexpr const char* NAMES[FIELD_COUNT] = {
    "LOGID",
    "LOGNAME",
    "DESCRIPTIVELOGNAME",
    "ACTIVITYID",
    "LOGTYPE",
    "STARTTIME",
    "PEAKEPOC",
    "TRAININGEFFECT",
    "DURATION",
    "DISTANCE",
    "BIKEDISTANCE",
    "FOOTDISTANCE",
    "GPSDISTANCE",
    "AVGSPEED",
    "MAXSPEED",
    "TOTALENERGYCONSUMPTION",
    "FEELING",
    "LOGWEIGHT",
    "ISTESTLOG",
    "AVGHR",
    "MINHR",
    "MAXHR",
    "RESTINGHR",
    "HRZONE1",
    "HRZONE2",
    "HRZONE3",
    "HRZONEABOVE",
    "LOGHRZONEBELOWTIME",
    "LOGHRZONE1TIME",
    "LOGHRZONE2TIME",
    "LOGHRZONE3TIME",
    "LOGHRZONEABOVETIME",
    "HRLIMITBELOW",
    "HRLIMITIN",
    "HRLIMITABOVE",
    "HRLIMITBELOWTIME",
    "HRLIMITINTIME",
    "HRLIMITABOVETIME",
    "RECYCLEDSTATE",
    "ACTIVITYLEVEL",
    "LOGNOTES",
    "LAPS",
    "LOGFBMAXHR",
    "IBISAMPLES",
    "HRSAMPLES",
    "ZOLTVERSION",
    "DEVICEVERSION",
    "TRAININGSDKVERSION",
};

// Every view asks for the start and the laps of every log: they come with the
// text part, so no view opens the file of a log again.
constexpr const char* KEPT_WITH_TEXT[] = {"STARTTIME", "LAPS"};

// The acceptors hold only their bounds: all logs share them.
ModelToolkit::TRangeAcceptor<double> TRAINING_EFFECT_RANGE(0.0, 5.0);
ModelToolkit::TRangeAcceptor<double> DISTANCE_RANGE(0.0, 999999.0);
ModelToolkit::TRangeAcceptor<int> ENERGY_RANGE(0, 9999);
ModelToolkit::TRangeAcceptor<double> WEIGHT_RANGE(0.0, 250.0);
ModelToolkit::TRangeAcceptor<int> AVG_HR_RANGE(0, 255);
ModelToolkit::TRangeAcceptor<int> RESTING_HR_RANGE(0, 150);

} // namespace

// The record and the models made so far. A diary view holds thousands of
// logs and asks each for a few values, so a model is made when it is first
// asked for and a clean one keeps nothing of its own.
class TrainingLogImp {
public:
    explicit TrainingLogImp(const std::string& path) : m_file(path, KEPT_WITH_TEXT) {}
    // Values set and not saved reach the record last made first, as members
    // destroyed in reverse would; the record then writes itself.
    ~TrainingLogImp() {
        for (auto it = m_values.rbegin(); it != m_values.rend(); ++it)
            if (*it)
                (*it)->flush();
    }
    TrainingLogImp(const TrainingLogImp&) = delete;
    TrainingLogImp& operator=(const TrainingLogImp&) = delete;

    bool save() {
        for (const auto& value : m_values)
            if (value)
                value->flush();
        return m_file.save();
    }

    template <class T>
    ModelToolkit::IValueModel<T>* value(Field f, SwToolkit::IFunction1<bool, T>* acceptor = nullptr) {
        return made<Storage::TStoredValueModel<T>>(f, acceptor);
    }
    ModelToolkit::ITextModel* text(Field f) { return made<Storage::TStoredTextModel>(f); }

    Storage::LogFile m_file; // declared first: destroyed after the models flushed into it

private:
    template <class M, class... Args> M* made(Field f, Args... args) {
        std::unique_ptr<Storage::IStoredValue>& slot = m_values[f];
        if (!slot)
            slot = std::make_unique<M>(m_file, NAMES[f], args...);
        return static_cast<M*>(slot.get());
    }

    std::array<std::unique_ptr<Storage::IStoredValue>, FIELD_COUNT> m_values;
};

TrainingLog::TrainingLog(const std::string& pathWithoutExtension)
    : m_pimpl(std::make_unique<TrainingLogImp>(pathWithoutExtension + ".dat")) {}
TrainingLog::~TrainingLog() = default;

bool TrainingLog::save() {
    return m_pimpl->save();
}
int TrainingLog::lastSaveError() const {
    return m_pimpl->m_file.lastError();
}
bool TrainingLog::isLoaded() const {
    return m_pimpl->m_file.isLoaded();
}
const std::string& TrainingLog::loadError() const {
    return m_pimpl->m_file.loadError();
}
void TrainingLog::discardChanges() {
    m_pimpl->m_file.detachFromFile();
}
const std::string& TrainingLog::fileName() const {
    return m_pimpl->m_file.fileName();
}
ModelToolkit::IValueModel<int>* TrainingLog::logId() {
    return m_pimpl->value<int>(LOGID);
}
ModelToolkit::ITextModel* TrainingLog::logName() {
    return m_pimpl->text(LOGNAME);
}
ModelToolkit::ITextModel* TrainingLog::descriptiveLogName() {
    return m_pimpl->text(DESCRIPTIVELOGNAME);
}
ModelToolkit::IValueModel<int>* TrainingLog::activityId() {
    return m_pimpl->value<int>(ACTIVITYID);
}
ModelToolkit::IValueModel<int>* TrainingLog::logType() {
    return m_pimpl->value<int>(LOGTYPE);
}
ModelToolkit::IValueModel<SwToolkit::time_type>* TrainingLog::startTime() {
    return m_pimpl->value<SwToolkit::time_type>(STARTTIME);
}
ModelToolkit::IValueModel<double>* TrainingLog::peakEpoc() {
    return m_pimpl->value<double>(PEAKEPOC);
}
ModelToolkit::IValueModel<double>* TrainingLog::trainingEffect() {
    return m_pimpl->value<double>(TRAININGEFFECT, &TRAINING_EFFECT_RANGE);
}
ModelToolkit::IValueModel<double>* TrainingLog::duration() {
    return m_pimpl->value<double>(DURATION);
}
ModelToolkit::IValueModel<double>* TrainingLog::distance() {
    return m_pimpl->value<double>(DISTANCE, &DISTANCE_RANGE);
}
ModelToolkit::IValueModel<double>* TrainingLog::bikeDistance() {
    return m_pimpl->value<double>(BIKEDISTANCE);
}
ModelToolkit::IValueModel<double>* TrainingLog::footDistance() {
    return m_pimpl->value<double>(FOOTDISTANCE);
}
ModelToolkit::IValueModel<double>* TrainingLog::gpsDistance() {
    return m_pimpl->value<double>(GPSDISTANCE);
}
ModelToolkit::IValueModel<double>* TrainingLog::avgSpeed() {
    return m_pimpl->value<double>(AVGSPEED);
}
ModelToolkit::IValueModel<double>* TrainingLog::maxSpeed() {
    return m_pimpl->value<double>(MAXSPEED);
}
ModelToolkit::IValueModel<int>* TrainingLog::totalEnergyConsumption() {
    return m_pimpl->value<int>(TOTALENERGYCONSUMPTION, &ENERGY_RANGE);
}
ModelToolkit::IValueModel<int>* TrainingLog::feeling() {
    return m_pimpl->value<int>(FEELING);
}
ModelToolkit::IValueModel<double>* TrainingLog::logWeight() {
    return m_pimpl->value<double>(LOGWEIGHT, &WEIGHT_RANGE);
}
ModelToolkit::IValueModel<bool>* TrainingLog::isTestLog() {
    return m_pimpl->value<bool>(ISTESTLOG);
}
ModelToolkit::IValueModel<int>* TrainingLog::avgHr() {
    return m_pimpl->value<int>(AVGHR, &AVG_HR_RANGE);
}
ModelToolkit::IValueModel<int>* TrainingLog::minHr() {
    return m_pimpl->value<int>(MINHR);
}
ModelToolkit::IValueModel<int>* TrainingLog::maxHr() {
    return m_pimpl->value<int>(MAXHR);
}
ModelToolkit::IValueModel<int>* TrainingLog::restingHr() {
    return m_pimpl->value<int>(RESTINGHR, &RESTING_HR_RANGE);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone1() {
    return m_pimpl->value<int>(HRZONE1);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone2() {
    return m_pimpl->value<int>(HRZONE2);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone3() {
    return m_pimpl->value<int>(HRZONE3);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZoneAbove() {
    return m_pimpl->value<int>(HRZONEABOVE);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZoneBelowTime() {
    return m_pimpl->value<int>(LOGHRZONEBELOWTIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone1Time() {
    return m_pimpl->value<int>(LOGHRZONE1TIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone2Time() {
    return m_pimpl->value<int>(LOGHRZONE2TIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone3Time() {
    return m_pimpl->value<int>(LOGHRZONE3TIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZoneAboveTime() {
    return m_pimpl->value<int>(LOGHRZONEABOVETIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitBelow() {
    return m_pimpl->value<int>(HRLIMITBELOW);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitAbove() {
    return m_pimpl->value<int>(HRLIMITABOVE);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitBelowTime() {
    return m_pimpl->value<int>(HRLIMITBELOWTIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitInTime() {
    return m_pimpl->value<int>(HRLIMITINTIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitAboveTime() {
    return m_pimpl->value<int>(HRLIMITABOVETIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::recycledState() {
    return m_pimpl->value<int>(RECYCLEDSTATE);
}
ModelToolkit::IValueModel<double>* TrainingLog::activityLevel() {
    return m_pimpl->value<double>(ACTIVITYLEVEL);
}
ModelToolkit::ITextModel* TrainingLog::logNotes() {
    return m_pimpl->text(LOGNOTES);
}
ModelToolkit::IValueModel<std::vector<TrainingLapData>>* TrainingLog::laps() {
    return m_pimpl->value<std::vector<TrainingLapData>>(LAPS);
}
ModelToolkit::IValueModel<int>* TrainingLog::logFbMaxHr() {
    return m_pimpl->value<int>(LOGFBMAXHR);
}
ModelToolkit::IValueModel<std::vector<int>>* TrainingLog::ibiSamples() {
    return m_pimpl->value<std::vector<int>>(IBISAMPLES);
}
ModelToolkit::IValueModel<std::vector<unsigned char>>* TrainingLog::hrSamples() {
    return m_pimpl->value<std::vector<unsigned char>>(HRSAMPLES);
}
ModelToolkit::ITextModel* TrainingLog::deviceVersion() {
    return m_pimpl->text(DEVICEVERSION);
}
ModelToolkit::ITextModel* TrainingLog::trainingSdkVersion() {
    return m_pimpl->text(TRAININGSDKVERSION);
}

} // namespace Norvak::Training

namespace Norvak::Storage {

void RawCodec<Training::TrainingLapData>::encode(const Training::TrainingLapData& v, unsigned char* p) {
    Raw::putF64(p, v.splitTime);
    Raw::putF64(p + 8, v.lapTime);
    Raw::putI32(p + 16, v.avgHr);
    Raw::putI32(p + 20, v.distance);
    Raw::putF64(p + 24, v.avgSpeed);
    std::memcpy(p + 32, v.notes.data(), v.notes.size());
}

Training::TrainingLapData RawCodec<Training::TrainingLapData>::decode(const unsigned char* p) {
    Training::TrainingLapData v;
    v.splitTime = Raw::getF64(p);
    v.lapTime = Raw::getF64(p + 8);
    v.avgHr = Raw::getI32(p + 16);
    v.distance = Raw::getI32(p + 20);
    v.avgSpeed = Raw::getF64(p + 24);
    std::memcpy(v.notes.data(), p + 32, v.notes.size());
    return v;
}

} // namespace Norvak::Storage
