#pragma once
#include "ui/logs/leaverefusal.h"
#include "ui/logs/tlogvalues.h"

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Norvak::ModelToolkit {
class ISelectionModel;
class ITextModel;
} // namespace Norvak::ModelToolkit

namespace Norvak::BuilderToolkit {
template <class C> class TCommittingEditAdapter;
template <class C> class TCommittingBooleanAdapter;
template <class C> class TTextAdapter;
template <class C, class T> class TDurationTextAdapter;
} // namespace Norvak::BuilderToolkit

namespace Norvak::Training {

class GACommittingZoltCombo;
template <class T> class GACommittingValueModelZoltCombo;
template <class C, class T> class GACommittingEditErrMsgAdapter;
template <class C> class TCancelingEditAdapter;
template <class C> class GAManualLogSpeed;
template <class C, class T> class TSpeedTextAdapter;
template <class C, class T> class TEnergyConsTextAdapter;
template <class C> class DateTextAdapter;
template <class C> class GAWeightUnitTextAdapter;
class TrainingLog;
class TtfraCombo;

// The general values of a log read from a device: name, activity, feeling,
// rest heart rate, weight, distance and the test-log mark are edited; the
// rest is shown. Everything but the distance waits for a commit of the
// window's scope; the distance is written as it is typed, so the speed
// follows it, and a cancel puts it back.
class TLogValGeneral : public TLogValues {
public:
    static constexpr int EXPANDED_HEIGHT = 355;
    static constexpr int REST_HR_MAX = 150;
    // Kilograms; a weight of 0 means none was recorded and always passes.
    static constexpr int WEIGHT_MIN_KG = 30;
    static constexpr int WEIGHT_MAX_KG = 250;

    TLogValGeneral(QWidget* owner, int scope, ModelToolkit::ISelectionModel* activitySelection,
                   std::shared_ptr<TrainingLog> log);
    ~TLogValGeneral() override;

    // Tests the ranged edits in the order a refusal is reported (weight, rest
    // heart rate) without writing anything; the first refused one is put in
    // the slot, shows its message and takes the focus. True when all pass.
    bool checkRanges(QWidget** firstFailed);

    QLineEdit* edtName;
    TtfraCombo* cmbActivity;
    QLabel* lblDate;
    QLabel* lblTrainingEffect;
    QLabel* lblDuration;
    QLineEdit* edtDistance;
    QLabel* lblDistance;
    QLabel* lblSpeed;
    QLabel* lblMaxSpeed;
    QLabel* lblEnergy;
    TtfraCombo* cmbFeeling;
    QLineEdit* edtRestHR;
    QLineEdit* edtWeight;
    QLabel* lblWeightUnit;
    QCheckBox* chbTestLog;
    QLabel* lblPeakEpoc;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void bindModels();
    bool onEnterKey(QObject* watched);
    void onLeave(QObject* watched);
    void edtDistanceExit();
    void edtRestHRExit();
    void edtWeightExit();

    int m_scope;
    ModelToolkit::ISelectionModel* m_activitySelection;
    std::shared_ptr<TrainingLog> m_log;
    int m_weightLower = WEIGHT_MIN_KG;
    int m_weightUpper = WEIGHT_MAX_KG;
    std::string m_weightMessage;
    std::string m_restHrMessage;
    LeaveRefusal m_refusal;

    // In the order of building: they go in reverse, each adapter before the
    // text model it binds, and all before the base frame.
    std::unique_ptr<BuilderToolkit::TCommittingEditAdapter<QLineEdit>> m_nameAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_restHrText;
    std::unique_ptr<GACommittingEditErrMsgAdapter<QLineEdit, double>> m_restHrAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_weightText;
    std::unique_ptr<GACommittingEditErrMsgAdapter<QLineEdit, double>> m_weightAdapter;
    std::unique_ptr<GAWeightUnitTextAdapter<QLabel>> m_weightUnitAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_distanceText;
    std::unique_ptr<TCancelingEditAdapter<QLineEdit>> m_distanceAdapter;
    std::unique_ptr<BuilderToolkit::TTextAdapter<QLabel>> m_distanceUnitAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_trainingEffectText;
    std::unique_ptr<BuilderToolkit::TTextAdapter<QLabel>> m_trainingEffectAdapter;
    std::unique_ptr<BuilderToolkit::TDurationTextAdapter<QLabel, double>> m_durationAdapter;
    std::unique_ptr<GAManualLogSpeed<QLabel>> m_speedAdapter;
    std::unique_ptr<TSpeedTextAdapter<QLabel, double>> m_maxSpeedAdapter;
    std::unique_ptr<TEnergyConsTextAdapter<QLabel, int>> m_energyAdapter;
    std::unique_ptr<DateTextAdapter<QLabel>> m_dateAdapter;
    std::unique_ptr<BuilderToolkit::TCommittingBooleanAdapter<QCheckBox>> m_testLogAdapter;
    std::unique_ptr<GACommittingZoltCombo> m_activityAdapter;
    std::unique_ptr<GACommittingValueModelZoltCombo<int>> m_feelingAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_peakEpocText;
    std::unique_ptr<BuilderToolkit::TTextAdapter<QLabel>> m_peakEpocAdapter;
};

} // namespace Norvak::Training
