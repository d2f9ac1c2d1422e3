#include "storage/traininglog.h"

#include "storage/fieldvaluemodel.h"
#include "storage/fixedtext.h"
#include "storage/scalarfieldtextmodel.h"
#include "storage/timecodec.h"

namespace Norvak::Training {

std::string TrainingLapData::notesText() const {
    return Storage::fixedText(notes);
}
void TrainingLapData::setNotes(const std::string& text) {
    Storage::setFixedText(notes, text);
}

// Fields in the order they are registered (the order of a save), then one
// model over each; an acceptor stands just before the model it guards.
class TrainingLogImp : public Storage::LogBase {
public:
    explicit TrainingLogImp(const std::string& path)
        : LogBase(path), m_logIdField(*this, "LOGID"), m_logNameField(*this, "LOGNAME"),
          m_descriptiveLogNameField(*this, "DESCRIPTIVELOGNAME"), m_activityIdField(*this, "ACTIVITYID"),
          m_logTypeField(*this, "LOGTYPE"), m_startTimeField(*this, "STARTTIME"),
          m_peakEpocField(*this, "PEAKEPOC"), m_trainingEffectField(*this, "TRAININGEFFECT"),
          m_durationField(*this, "DURATION"), m_distanceField(*this, "DISTANCE"),
          m_bikeDistanceField(*this, "BIKEDISTANCE"), m_footDistanceField(*this, "FOOTDISTANCE"),
          m_gpsDistanceField(*this, "GPSDISTANCE"), m_avgSpeedField(*this, "AVGSPEED"),
          m_maxSpeedField(*this, "MAXSPEED"), m_totalEnergyConsumptionField(*this, "TOTALENERGYCONSUMPTION"),
          m_feelingField(*this, "FEELING"), m_logWeightField(*this, "LOGWEIGHT"),
          m_isTestLogField(*this, "ISTESTLOG"), m_avgHrField(*this, "AVGHR"), m_minHrField(*this, "MINHR"),
          m_maxHrField(*this, "MAXHR"), m_restingHrField(*this, "RESTINGHR"),
          m_hrZone1Field(*this, "HRZONE1"), m_hrZone2Field(*this, "HRZONE2"),
          m_hrZone3Field(*this, "HRZONE3"), m_hrZoneAboveField(*this, "HRZONEABOVE"),
          m_logHrZoneBelowTimeField(*this, "LOGHRZONEBELOWTIME"),
          m_logHrZone1TimeField(*this, "LOGHRZONE1TIME"), m_logHrZone2TimeField(*this, "LOGHRZONE2TIME"),
          m_logHrZone3TimeField(*this, "LOGHRZONE3TIME"),
          m_logHrZoneAboveTimeField(*this, "LOGHRZONEABOVETIME"), m_hrLimitBelowField(*this, "HRLIMITBELOW"),
          m_hrLimitInField(*this, "HRLIMITIN"), m_hrLimitAboveField(*this, "HRLIMITABOVE"),
          m_hrLimitBelowTimeField(*this, "HRLIMITBELOWTIME"), m_hrLimitInTimeField(*this, "HRLIMITINTIME"),
          m_hrLimitAboveTimeField(*this, "HRLIMITABOVETIME"), m_recycledStateField(*this, "RECYCLEDSTATE"),
          m_activityLevelField(*this, "ACTIVITYLEVEL"), m_logNotesField(*this, "LOGNOTES"),
          m_lapsField(*this, "LAPS"), m_logFbMaxHrField(*this, "LOGFBMAXHR"),
          m_ibiSamplesField(*this, "IBISAMPLES"), m_hrSamplesField(*this, "HRSAMPLES"),
          m_zoltVersionField(*this, "ZOLTVERSION"), m_deviceVersionField(*this, "DEVICEVERSION"),
          m_trainingSdkVersionField(*this, "TRAININGSDKVERSION"), m_logId(&m_logIdField),
          m_logName(&m_logNameField), m_descriptiveLogName(&m_descriptiveLogNameField),
          m_activityId(&m_activityIdField), m_logType(&m_logTypeField), m_startTime(&m_startTimeField),
          m_peakEpoc(&m_peakEpocField), m_trainingEffectRange(0.0, 5.0),
          m_trainingEffect(&m_trainingEffectField, &m_trainingEffectRange), m_duration(&m_durationField),
          m_distanceRange(0.0, 999999.0), m_distance(&m_distanceField, &m_distanceRange),
          m_bikeDistance(&m_bikeDistanceField), m_footDistance(&m_footDistanceField),
          m_gpsDistance(&m_gpsDistanceField), m_avgSpeed(&m_avgSpeedField), m_maxSpeed(&m_maxSpeedField),
          m_totalEnergyConsumptionRange(0, 9999),
          m_totalEnergyConsumption(&m_totalEnergyConsumptionField, &m_totalEnergyConsumptionRange),
          m_feeling(&m_feelingField), m_logWeightRange(0.0, 250.0),
          m_logWeight(&m_logWeightField, &m_logWeightRange), m_isTestLog(&m_isTestLogField),
          m_avgHrRange(0, 255), m_avgHr(&m_avgHrField, &m_avgHrRange), m_minHr(&m_minHrField),
          m_maxHr(&m_maxHrField), m_restingHrRange(0, 150), m_restingHr(&m_restingHrField, &m_restingHrRange),
          m_hrZone1(&m_hrZone1Field), m_hrZone2(&m_hrZone2Field), m_hrZone3(&m_hrZone3Field),
          m_hrZoneAbove(&m_hrZoneAboveField), m_logHrZoneBelowTime(&m_logHrZoneBelowTimeField),
          m_logHrZone1Time(&m_logHrZone1TimeField), m_logHrZone2Time(&m_logHrZone2TimeField),
          m_logHrZone3Time(&m_logHrZone3TimeField), m_logHrZoneAboveTime(&m_logHrZoneAboveTimeField),
          m_hrLimitBelow(&m_hrLimitBelowField), m_hrLimitIn(&m_hrLimitInField),
          m_hrLimitAbove(&m_hrLimitAboveField), m_hrLimitBelowTime(&m_hrLimitBelowTimeField),
          m_hrLimitInTime(&m_hrLimitInTimeField), m_hrLimitAboveTime(&m_hrLimitAboveTimeField),
          m_recycledState(&m_recycledStateField), m_activityLevel(&m_activityLevelField),
          m_logNotes(&m_logNotesField), m_laps(&m_lapsField), m_logFbMaxHr(&m_logFbMaxHrField),
          m_ibiSamples(&m_ibiSamplesField), m_hrSamples(&m_hrSamplesField),
          m_zoltVersion(&m_zoltVersionField), m_deviceVersion(&m_deviceVersionField),
          m_trainingSdkVersion(&m_trainingSdkVersionField) {}

    Storage::TScalarField<int> m_logIdField;
    Storage::TScalarField<std::string> m_logNameField;
    Storage::TScalarField<std::string> m_descriptiveLogNameField;
    Storage::TScalarField<int> m_activityIdField;
    Storage::TScalarField<int> m_logTypeField;
    Storage::TScalarField<SwToolkit::time_type> m_startTimeField;
    Storage::TScalarField<double> m_peakEpocField;
    Storage::TScalarField<double> m_trainingEffectField;
    Storage::TScalarField<double> m_durationField;
    Storage::TScalarField<double> m_distanceField;
    Storage::TScalarField<double> m_bikeDistanceField;
    Storage::TScalarField<double> m_footDistanceField;
    Storage::TScalarField<double> m_gpsDistanceField;
    Storage::TScalarField<double> m_avgSpeedField;
    Storage::TScalarField<double> m_maxSpeedField;
    Storage::TScalarField<int> m_totalEnergyConsumptionField;
    Storage::TScalarField<int> m_feelingField;
    Storage::TScalarField<double> m_logWeightField;
    Storage::TScalarField<bool> m_isTestLogField;
    Storage::TScalarField<int> m_avgHrField;
    Storage::TScalarField<int> m_minHrField;
    Storage::TScalarField<int> m_maxHrField;
    Storage::TScalarField<int> m_restingHrField;
    Storage::TScalarField<int> m_hrZone1Field;
    Storage::TScalarField<int> m_hrZone2Field;
    Storage::TScalarField<int> m_hrZone3Field;
    Storage::TScalarField<int> m_hrZoneAboveField;
    Storage::TScalarField<int> m_logHrZoneBelowTimeField;
    Storage::TScalarField<int> m_logHrZone1TimeField;
    Storage::TScalarField<int> m_logHrZone2TimeField;
    Storage::TScalarField<int> m_logHrZone3TimeField;
    Storage::TScalarField<int> m_logHrZoneAboveTimeField;
    Storage::TScalarField<int> m_hrLimitBelowField;
    Storage::TScalarField<int> m_hrLimitInField;
    Storage::TScalarField<int> m_hrLimitAboveField;
    Storage::TScalarField<int> m_hrLimitBelowTimeField;
    Storage::TScalarField<int> m_hrLimitInTimeField;
    Storage::TScalarField<int> m_hrLimitAboveTimeField;
    Storage::TScalarField<int> m_recycledStateField;
    Storage::TScalarField<double> m_activityLevelField;
    Storage::TScalarField<std::string> m_logNotesField;
    Storage::TVectorField<TrainingLapData> m_lapsField;
    Storage::TScalarField<int> m_logFbMaxHrField;
    Storage::TVectorField<int> m_ibiSamplesField;
    Storage::TVectorField<unsigned char> m_hrSamplesField;
    Storage::TScalarField<std::string> m_zoltVersionField;
    Storage::TScalarField<std::string> m_deviceVersionField;
    Storage::TScalarField<std::string> m_trainingSdkVersionField;

    ModelToolkit::TScalarFieldValueModel<int> m_logId;
    ModelToolkit::TScalarFieldTextModel<> m_logName;
    ModelToolkit::TScalarFieldTextModel<> m_descriptiveLogName;
    ModelToolkit::TScalarFieldValueModel<int> m_activityId;
    ModelToolkit::TScalarFieldValueModel<int> m_logType;
    ModelToolkit::TScalarFieldValueModel<SwToolkit::time_type> m_startTime;
    ModelToolkit::TScalarFieldValueModel<double> m_peakEpoc;
    ModelToolkit::TRangeAcceptor<double> m_trainingEffectRange;
    ModelToolkit::TScalarFieldValueModel<double> m_trainingEffect;
    ModelToolkit::TScalarFieldValueModel<double> m_duration;
    ModelToolkit::TRangeAcceptor<double> m_distanceRange;
    ModelToolkit::TScalarFieldValueModel<double> m_distance;
    ModelToolkit::TScalarFieldValueModel<double> m_bikeDistance;
    ModelToolkit::TScalarFieldValueModel<double> m_footDistance;
    ModelToolkit::TScalarFieldValueModel<double> m_gpsDistance;
    ModelToolkit::TScalarFieldValueModel<double> m_avgSpeed;
    ModelToolkit::TScalarFieldValueModel<double> m_maxSpeed;
    ModelToolkit::TRangeAcceptor<int> m_totalEnergyConsumptionRange;
    ModelToolkit::TScalarFieldValueModel<int> m_totalEnergyConsumption;
    ModelToolkit::TScalarFieldValueModel<int> m_feeling;
    ModelToolkit::TRangeAcceptor<double> m_logWeightRange;
    ModelToolkit::TScalarFieldValueModel<double> m_logWeight;
    ModelToolkit::TScalarFieldValueModel<bool> m_isTestLog;
    ModelToolkit::TRangeAcceptor<int> m_avgHrRange;
    ModelToolkit::TScalarFieldValueModel<int> m_avgHr;
    ModelToolkit::TScalarFieldValueModel<int> m_minHr;
    ModelToolkit::TScalarFieldValueModel<int> m_maxHr;
    ModelToolkit::TRangeAcceptor<int> m_restingHrRange;
    ModelToolkit::TScalarFieldValueModel<int> m_restingHr;
    ModelToolkit::TScalarFieldValueModel<int> m_hrZone1;
    ModelToolkit::TScalarFieldValueModel<int> m_hrZone2;
    ModelToolkit::TScalarFieldValueModel<int> m_hrZone3;
    ModelToolkit::TScalarFieldValueModel<int> m_hrZoneAbove;
    ModelToolkit::TScalarFieldValueModel<int> m_logHrZoneBelowTime;
    ModelToolkit::TScalarFieldValueModel<int> m_logHrZone1Time;
    ModelToolkit::TScalarFieldValueModel<int> m_logHrZone2Time;
    ModelToolkit::TScalarFieldValueModel<int> m_logHrZone3Time;
    ModelToolkit::TScalarFieldValueModel<int> m_logHrZoneAboveTime;
    ModelToolkit::TScalarFieldValueModel<int> m_hrLimitBelow;
    ModelToolkit::TScalarFieldValueModel<int> m_hrLimitIn;
    ModelToolkit::TScalarFieldValueModel<int> m_hrLimitAbove;
    ModelToolkit::TScalarFieldValueModel<int> m_hrLimitBelowTime;
    ModelToolkit::TScalarFieldValueModel<int> m_hrLimitInTime;
    ModelToolkit::TScalarFieldValueModel<int> m_hrLimitAboveTime;
    ModelToolkit::TScalarFieldValueModel<int> m_recycledState;
    ModelToolkit::TScalarFieldValueModel<double> m_activityLevel;
    ModelToolkit::TScalarFieldTextModel<> m_logNotes;
    ModelToolkit::TVectorFieldValueModel<TrainingLapData> m_laps;
    ModelToolkit::TScalarFieldValueModel<int> m_logFbMaxHr;
    ModelToolkit::TVectorFieldValueModel<int> m_ibiSamples;
    ModelToolkit::TVectorFieldValueModel<unsigned char> m_hrSamples;
    ModelToolkit::TScalarFieldTextModel<> m_zoltVersion;
    ModelToolkit::TScalarFieldTextModel<> m_deviceVersion;
    ModelToolkit::TScalarFieldTextModel<> m_trainingSdkVersion;
};

TrainingLog::TrainingLog(const std::string& pathWithoutExtension)
    : m_pimpl(std::make_unique<TrainingLogImp>(pathWithoutExtension + ".dat")) {}
TrainingLog::~TrainingLog() = default;

bool TrainingLog::save() {
    return m_pimpl->save();
}
int TrainingLog::lastSaveError() const {
    return m_pimpl->file().lastError();
}
bool TrainingLog::isLoaded() const {
    return m_pimpl->file().isLoaded();
}
const std::string& TrainingLog::loadError() const {
    return m_pimpl->file().loadError();
}
void TrainingLog::discardChanges() {
    m_pimpl->file().detachFromFile();
}
const std::string& TrainingLog::fileName() const {
    return m_pimpl->file().fileName();
}

ModelToolkit::IValueModel<int>* TrainingLog::logId() {
    return &m_pimpl->m_logId;
}
ModelToolkit::ITextModel* TrainingLog::logName() {
    return &m_pimpl->m_logName;
}
ModelToolkit::ITextModel* TrainingLog::descriptiveLogName() {
    return &m_pimpl->m_descriptiveLogName;
}
ModelToolkit::IValueModel<int>* TrainingLog::activityId() {
    return &m_pimpl->m_activityId;
}
ModelToolkit::IValueModel<int>* TrainingLog::logType() {
    return &m_pimpl->m_logType;
}
ModelToolkit::IValueModel<SwToolkit::time_type>* TrainingLog::startTime() {
    return &m_pimpl->m_startTime;
}
ModelToolkit::IValueModel<double>* TrainingLog::peakEpoc() {
    return &m_pimpl->m_peakEpoc;
}
ModelToolkit::IValueModel<double>* TrainingLog::trainingEffect() {
    return &m_pimpl->m_trainingEffect;
}
ModelToolkit::IValueModel<double>* TrainingLog::duration() {
    return &m_pimpl->m_duration;
}
ModelToolkit::IValueModel<double>* TrainingLog::distance() {
    return &m_pimpl->m_distance;
}
ModelToolkit::IValueModel<double>* TrainingLog::bikeDistance() {
    return &m_pimpl->m_bikeDistance;
}
ModelToolkit::IValueModel<double>* TrainingLog::footDistance() {
    return &m_pimpl->m_footDistance;
}
ModelToolkit::IValueModel<double>* TrainingLog::gpsDistance() {
    return &m_pimpl->m_gpsDistance;
}
ModelToolkit::IValueModel<double>* TrainingLog::avgSpeed() {
    return &m_pimpl->m_avgSpeed;
}
ModelToolkit::IValueModel<double>* TrainingLog::maxSpeed() {
    return &m_pimpl->m_maxSpeed;
}
ModelToolkit::IValueModel<int>* TrainingLog::totalEnergyConsumption() {
    return &m_pimpl->m_totalEnergyConsumption;
}
ModelToolkit::IValueModel<int>* TrainingLog::feeling() {
    return &m_pimpl->m_feeling;
}
ModelToolkit::IValueModel<double>* TrainingLog::logWeight() {
    return &m_pimpl->m_logWeight;
}
ModelToolkit::IValueModel<bool>* TrainingLog::isTestLog() {
    return &m_pimpl->m_isTestLog;
}
ModelToolkit::IValueModel<int>* TrainingLog::avgHr() {
    return &m_pimpl->m_avgHr;
}
ModelToolkit::IValueModel<int>* TrainingLog::minHr() {
    return &m_pimpl->m_minHr;
}
ModelToolkit::IValueModel<int>* TrainingLog::maxHr() {
    return &m_pimpl->m_maxHr;
}
ModelToolkit::IValueModel<int>* TrainingLog::restingHr() {
    return &m_pimpl->m_restingHr;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone1() {
    return &m_pimpl->m_hrZone1;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone2() {
    return &m_pimpl->m_hrZone2;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone3() {
    return &m_pimpl->m_hrZone3;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZoneAbove() {
    return &m_pimpl->m_hrZoneAbove;
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZoneBelowTime() {
    return &m_pimpl->m_logHrZoneBelowTime;
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone1Time() {
    return &m_pimpl->m_logHrZone1Time;
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone2Time() {
    return &m_pimpl->m_logHrZone2Time;
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone3Time() {
    return &m_pimpl->m_logHrZone3Time;
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZoneAboveTime() {
    return &m_pimpl->m_logHrZoneAboveTime;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitBelow() {
    return &m_pimpl->m_hrLimitBelow;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitAbove() {
    return &m_pimpl->m_hrLimitAbove;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitBelowTime() {
    return &m_pimpl->m_hrLimitBelowTime;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitInTime() {
    return &m_pimpl->m_hrLimitInTime;
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitAboveTime() {
    return &m_pimpl->m_hrLimitAboveTime;
}
ModelToolkit::IValueModel<int>* TrainingLog::recycledState() {
    return &m_pimpl->m_recycledState;
}
ModelToolkit::IValueModel<double>* TrainingLog::activityLevel() {
    return &m_pimpl->m_activityLevel;
}
ModelToolkit::ITextModel* TrainingLog::logNotes() {
    return &m_pimpl->m_logNotes;
}
ModelToolkit::IValueModel<std::vector<TrainingLapData>>* TrainingLog::laps() {
    return &m_pimpl->m_laps;
}
ModelToolkit::IValueModel<int>* TrainingLog::logFbMaxHr() {
    return &m_pimpl->m_logFbMaxHr;
}
ModelToolkit::IValueModel<std::vector<int>>* TrainingLog::ibiSamples() {
    return &m_pimpl->m_ibiSamples;
}
ModelToolkit::IValueModel<std::vector<unsigned char>>* TrainingLog::hrSamples() {
    return &m_pimpl->m_hrSamples;
}
ModelToolkit::ITextModel* TrainingLog::deviceVersion() {
    return &m_pimpl->m_deviceVersion;
}
ModelToolkit::ITextModel* TrainingLog::trainingSdkVersion() {
    return &m_pimpl->m_trainingSdkVersion;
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
