#pragma once
#include "ui/logs/leaverefusal.h"
#include "ui/logs/tlogvalues.h"

#include <memory>
#include <string>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTimeEdit;

namespace Norvak::ModelToolkit {
class ISelectionModel;
class ITextModel;
} // namespace Norvak::ModelToolkit

namespace Norvak::BuilderToolkit {
template <class C> class TCommittingEditAdapter;
template <class C> class TCommittingBooleanAdapter;
template <class C> class TTextAdapter;
} // namespace Norvak::BuilderToolkit

namespace Norvak::Training {

class GACommittingZoltCombo;
class GALogActivityLevel;
template <class T> class GACommittingValueModelZoltCombo;
template <class C, class T> class GACommittingEditErrMsgAdapter;
template <class C> class TCancelingEditAdapter;
template <class C> class GACancelingLogDuration;
template <class D, class T> class TCommittingTimeTypeDateAdapter;
template <class C> class GAManualLogSpeed;
template <class C> class GAWeightUnitTextAdapter;
class TrainingLog;
class TtfraCombo;

// The general values of a log typed in by hand. Distance and duration are
// written as they are typed, so the speed follows; everything else waits for
// a commit of the window's scope.
class TManualLogValGeneral : public TLogValues {
public:
    static constexpr int EXPANDED_HEIGHT = 395;
    static constexpr double TRAINING_EFFECT_MAX = 5.0;
    static constexpr int WEIGHT_MAX_KG = 250;
    static constexpr int ENERGY_MAX = 9999;

    TManualLogValGeneral(QWidget* owner, int scope, ModelToolkit::ISelectionModel* activitySelection,
                         std::shared_ptr<TrainingLog> log);
    ~TManualLogValGeneral() override;

    // Energy, weight and training effect in this order; see TLogValGeneral.
    bool checkRanges(QWidget** firstFailed);

    TtfraCombo* cmbActivity;
    QLineEdit* edtName;
    QLineEdit* edtTrainingEffect;
    QLineEdit* edtDistance;
    QLabel* lblDistUnit;
    TtfraCombo* cmbFeeling;
    TtfraCombo* cmbActivityLevel;
    QLineEdit* edtWeight;
    QLabel* lblWeightUnit;
    QLineEdit* edtEnergy;
    QDateEdit* dateFrom;
    QTimeEdit* edtTime;
    QLineEdit* dxDuration;
    QLabel* lblSpeed;
    QCheckBox* chbTestLog;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void bindModels();
    bool onEnterKey(QObject* watched);
    void onLeave(QObject* watched);
    void selectOnEntering(QObject* watched, const QEvent* e);

    int m_scope;
    ModelToolkit::ISelectionModel* m_activitySelection;
    std::shared_ptr<TrainingLog> m_log;
    int m_weightUpper = WEIGHT_MAX_KG;
    std::string m_weightMessage;
    std::string m_trainingEffectMessage;
    LeaveRefusal m_refusal;
    // The edit a mouse press has just entered; its release selects the text.
    QLineEdit* m_enteredByMouse = nullptr;

    // In the order of building: they go in reverse, each adapter before the
    // text model it binds, and all before the base frame.
    std::unique_ptr<GACommittingZoltCombo> m_activityAdapter;
    std::unique_ptr<BuilderToolkit::TCommittingEditAdapter<QLineEdit>> m_nameAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_trainingEffectText;
    std::unique_ptr<GACommittingEditErrMsgAdapter<QLineEdit, double>> m_trainingEffectAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_distanceText;
    std::unique_ptr<TCancelingEditAdapter<QLineEdit>> m_distanceAdapter;
    std::unique_ptr<GACommittingValueModelZoltCombo<int>> m_feelingAdapter;
    std::unique_ptr<GALogActivityLevel> m_activityLevelAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_weightText;
    std::unique_ptr<GACommittingEditErrMsgAdapter<QLineEdit, double>> m_weightAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_energyText;
    std::unique_ptr<GACommittingEditErrMsgAdapter<QLineEdit, double>> m_energyAdapter;
    std::unique_ptr<TCommittingTimeTypeDateAdapter<QDateEdit, QTimeEdit>> m_startAdapter;
    std::unique_ptr<GACancelingLogDuration<QLineEdit>> m_durationAdapter;
    std::unique_ptr<BuilderToolkit::TCommittingBooleanAdapter<QCheckBox>> m_testLogAdapter;
    std::unique_ptr<BuilderToolkit::TTextAdapter<QLabel>> m_distanceUnitAdapter;
    std::unique_ptr<GAManualLogSpeed<QLabel>> m_speedAdapter;
    std::unique_ptr<GAWeightUnitTextAdapter<QLabel>> m_weightUnitAdapter;
};

// The heart rate of a log typed in by hand: average and rest.
class TManualLogValHR : public TLogValues {
public:
    static constexpr int EXPANDED_HEIGHT = 100;
    static constexpr int AVG_HR_MAX = 255;
    static constexpr int REST_HR_MAX = 150;

    TManualLogValHR(QWidget* owner, int scope, std::shared_ptr<TrainingLog> log);
    ~TManualLogValHR() override;

    // Average, then rest heart rate; a refused one shows in the expanded frame.
    bool checkRanges(QWidget** firstFailed);

    QLineEdit* edtAvgHr;
    QLineEdit* edtRestHr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::shared_ptr<TrainingLog> m_log;
    std::string m_avgMessage;
    std::string m_restMessage;
    LeaveRefusal m_refusal;
    std::unique_ptr<ModelToolkit::ITextModel> m_restText;
    std::unique_ptr<GACommittingEditErrMsgAdapter<QLineEdit, double>> m_restAdapter;
    std::unique_ptr<ModelToolkit::ITextModel> m_avgText;
    std::unique_ptr<GACommittingEditErrMsgAdapter<QLineEdit, double>> m_avgAdapter;
};

} // namespace Norvak::Training
