#pragma once
#include "storage/rawcodec.h"
#include "toolkit/datetime.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Training {

// One lap: 544 bytes stored, the note NUL-ended in 512 bytes.
struct TrainingLapData {
    double splitTime = 0; // seconds from the start of the log to the end of this lap
    double lapTime = 0;   // seconds, with tenths
    std::int32_t avgHr = 0;
    std::int32_t distance = 0; // whole metres
    double avgSpeed = 0;       // metres per second
    std::array<char, 512> notes{};

    std::string notesText() const;
    void setNotes(const std::string& text);

    friend bool operator==(const TrainingLapData&, const TrainingLapData&) = default;
};

class TrainingLogImp;

// One workout of one user, in "<id>.dat" in the user's folder. Values are read
// and set through the models; changes reach the file at save() or when the
// log goes away.
class TrainingLog {
public:
    // The path without extension: the user's folder followed by the id.
    explicit TrainingLog(const std::string& pathWithoutExtension);
    ~TrainingLog();
    TrainingLog(const TrainingLog&) = delete;
    TrainingLog& operator=(const TrainingLog&) = delete;

    ModelToolkit::IValueModel<int>* logId();
    ModelToolkit::ITextModel* logName();
    ModelToolkit::ITextModel* descriptiveLogName();
    ModelToolkit::IValueModel<int>* activityId();
    ModelToolkit::IValueModel<int>* logType();
    ModelToolkit::IValueModel<SwToolkit::time_type>* startTime();
    ModelToolkit::IValueModel<double>* peakEpoc();
    ModelToolkit::IValueModel<double>* trainingEffect();
    ModelToolkit::IValueModel<double>* duration();
    ModelToolkit::IValueModel<double>* distance();
    ModelToolkit::IValueModel<double>* bikeDistance();
    ModelToolkit::IValueModel<double>* footDistance();
    ModelToolkit::IValueModel<double>* gpsDistance();
    ModelToolkit::IValueModel<double>* avgSpeed();
    ModelToolkit::IValueModel<double>* maxSpeed();
    ModelToolkit::IValueModel<int>* totalEnergyConsumption();
    ModelToolkit::IValueModel<int>* feeling();
    ModelToolkit::IValueModel<double>* logWeight();
    ModelToolkit::IValueModel<bool>* isTestLog();
    ModelToolkit::IValueModel<int>* avgHr();
    ModelToolkit::IValueModel<int>* minHr();
    ModelToolkit::IValueModel<int>* maxHr();
    ModelToolkit::IValueModel<int>* restingHr();
    ModelToolkit::IValueModel<int>* hrZone1();
    ModelToolkit::IValueModel<int>* hrZone2();
    ModelToolkit::IValueModel<int>* hrZone3();
    ModelToolkit::IValueModel<int>* hrZoneAbove();
    ModelToolkit::IValueModel<int>* logHrZoneBelowTime();
    ModelToolkit::IValueModel<int>* logHrZone1Time();
    ModelToolkit::IValueModel<int>* logHrZone2Time();
    ModelToolkit::IValueModel<int>* logHrZone3Time();
    ModelToolkit::IValueModel<int>* logHrZoneAboveTime();
    ModelToolkit::IValueModel<int>* hrLimitBelow();
    ModelToolkit::IValueModel<int>* hrLimitAbove();
    ModelToolkit::IValueModel<int>* hrLimitBelowTime();
    ModelToolkit::IValueModel<int>* hrLimitInTime();
    ModelToolkit::IValueModel<int>* hrLimitAboveTime();
    ModelToolkit::IValueModel<int>* recycledState();
    ModelToolkit::IValueModel<double>* activityLevel();
    ModelToolkit::ITextModel* logNotes();
    ModelToolkit::IValueModel<std::vector<TrainingLapData>>* laps();
    ModelToolkit::IValueModel<int>* logFbMaxHr();
    ModelToolkit::IValueModel<std::vector<int>>* ibiSamples();
    ModelToolkit::IValueModel<std::vector<unsigned char>>* hrSamples();
    ModelToolkit::ITextModel* deviceVersion();
    ModelToolkit::ITextModel* trainingSdkVersion();

    // False when the file could not be written; the changes stay pending.
    bool save();
    // Why the file could not be written at the last save (an errno value);
    // 0 when the file is on disk.
    int lastSaveError() const;
    bool isLoaded() const;
    // Why a file that is there did not load (unreadable, no log file); empty
    // once loaded and for a new log without a file.
    const std::string& loadError() const;
    // The log was deleted: its pending changes are dropped and it is never
    // written again, whoever still holds it.
    void discardChanges();
    const std::string& fileName() const;

private:
    std::unique_ptr<TrainingLogImp> m_pimpl;
};

} // namespace Norvak::Training

namespace Norvak::Storage {
template <> struct RawCodec<Training::TrainingLapData> {
    static constexpr std::size_t SIZE = 544;
    static void encode(const Training::TrainingLapData& v, unsigned char* p);
    static Training::TrainingLapData decode(const unsigned char* p);
};
} // namespace Norvak::Storage
