/*
 * Builds the controls for a log's general values and ties them to the log's models through
 * adapters. The editing adapters share the window's scope, so one commit or cancel reaches them
 * together. Before a commit the window calls checkRanges, which asks the weight and rest heart
 * rate adapters. Independently of that, an event filter on the input controls moves the focus on
 * Enter and checks a number when its edit is left, using the same bounds and messages as the
 * adapters.
 */
#include "ui/logs/tlogvalgeneral.h"

#include "managers/usermanager/usermanager.h"
#include "storage/traininglog.h"
#include "toolkit/localesettings.h"
#include "toolkit/numbertext.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/textmodel.h"
#include "toolkit/verify.h"
#include "ui/logs/logformparts.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/comboadapters.h"
#include "ui/toolkit/committingadapters.h"
#include "ui/toolkit/controltext.h"
#include "ui/toolkit/displayadapters.h"
#include "ui/toolkit/labeladapters.h"
#include "ui/toolkit/logdetailadapters.h"
#include "ui/toolkit/logeditadapters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace Norvak::Training {

using SwToolkit::StringManager;
using SwToolkit::TSingleton;

using namespace GeneralLayout;

TLogValGeneral::TLogValGeneral(QWidget* owner, int scope, ModelToolkit::ISelectionModel* activitySelection,
                               std::shared_ptr<TrainingLog> log)
    : TLogValues(owner), m_scope(scope), m_activitySelection(activitySelection), m_log(std::move(log)) {
    setObjectName(QStringLiteral("TLogValGeneral"));
    setTitle(QStringLiteral("General information"));
    // The control pointers have no initial value, so the controls must be built before bindModels
    // and filterEvents use them.
    buildControls();
    bindModels();
    filterEvents(this,
                 {edtName, cmbActivity->cmb, edtDistance, cmbFeeling->cmb, edtRestHR, edtWeight, chbTestLog});
    setExpandedHeight(EXPANDED_HEIGHT);
    HideDetails();
}

// Defined here and not in the header, where the adapter types are only declared: unique_ptr needs
// the complete type to delete what it owns.
TLogValGeneral::~TLogValGeneral() = default;

void TLogValGeneral::buildControls() {
    // The position of a caption is its row: the value for the caption at index 5, the distance, is
    // placed at rowTop(5). A caption inserted or moved here needs the rowTop indexes below changed
    // with it. The test-log box follows the twelve captions at row 12.
    captionRows(this, {QStringLiteral("Name"), QStringLiteral("Activity"), QStringLiteral("Date / Time"),
                       QStringLiteral("Training effect"), QStringLiteral("Duration"),
                       QStringLiteral("Distance"), QStringLiteral("Avg Speed"), QStringLiteral("Max Speed"),
                       QStringLiteral("Energy consumption"), QStringLiteral("Feeling"),
                       QStringLiteral("Rest HR"), QStringLiteral("Weight")});

    edtName = valueEdit(this, "edtName", VALUE_LEFT, rowTop(0), VALUE_WIDTH);
    cmbActivity = comboAt(this, "cmbActivity", rowTop(1));
    lblDate = valueLabel(this, "lblDate", VALUE_LEFT, rowTop(2), VALUE_WIDTH + 30);
    lblTrainingEffect = valueLabel(this, "lblTrainingEffect", VALUE_LEFT, rowTop(3), VALUE_WIDTH);
    lblDuration = valueLabel(this, "lblDuration", VALUE_LEFT, rowTop(4), VALUE_WIDTH);
    edtDistance = valueEdit(this, "edtDistance", VALUE_LEFT, rowTop(5), NUMBER_WIDTH, 6);
    // The unit starts 6 pixels to the right of the number edit in the same row; the weight's unit
    // does the same.
    lblDistance = valueLabel(this, "lblDistance", VALUE_LEFT + NUMBER_WIDTH + 6, rowTop(5), 50);
    lblSpeed = valueLabel(this, "lblSpeed", VALUE_LEFT, rowTop(6), VALUE_WIDTH);
    lblMaxSpeed = valueLabel(this, "lblMaxSpeed", VALUE_LEFT, rowTop(7), VALUE_WIDTH);
    lblEnergy = valueLabel(this, "lblEnergy", VALUE_LEFT, rowTop(8), VALUE_WIDTH);
    cmbFeeling = feelingComboAt(this, rowTop(9));
    edtRestHR = valueEdit(this, "edtRestHR", VALUE_LEFT, rowTop(10), NUMBER_WIDTH);
    edtWeight = valueEdit(this, "edtWeight", VALUE_LEFT, rowTop(11), NUMBER_WIDTH);
    lblWeightUnit = valueLabel(this, "lblWeightUnit", VALUE_LEFT + NUMBER_WIDTH + 6, rowTop(11), 50);
    chbTestLog = testLogBoxAt(this, rowTop(12));
    // Kept for the record only.
    captionLabel(this, QStringLiteral("Peak Epoc"), LABEL_LEFT, rowTop(13))->hide();
    lblPeakEpoc = valueLabel(this, "lblPeakEpoc", VALUE_LEFT, rowTop(13), VALUE_WIDTH);
    lblPeakEpoc->hide();
}

void TLogValGeneral::bindModels() {
    using namespace BuilderToolkit;
    using namespace ModelToolkit;
    UserManager* users = TSingleton<UserManager>::instance();
    SwToolkit::LocaleSettings* locale = TSingleton<SwToolkit::LocaleSettings>::instance();
    // Returning here leaves every adapter null and the controls unbound. checkRanges then answers
    // false, so the window is not saved.
    if (!VERIFY(users != nullptr && locale != nullptr))
        return;
    TrainingLog& log = *m_log;

    // The name is text already, so its edit binds the log's model directly. The numbers below need
    // a text model in between, which must exist before the adapter that is given its raw pointer.
    m_nameAdapter =
        std::make_unique<TCommittingEditAdapter<QLineEdit>>(edtName, log.descriptiveLogName(), m_scope, true);

    // Kept as a member because the check on leaving the edit shows the same message as the
    // adapter.
    m_restHrMessage = StringManager::getString(TEXT_HR_RANGE, 0, REST_HR_MAX);
    m_restHrText =
        std::make_unique<TValueTextModel<int>>(log.restingHr(), NO_PRECISION, &locale->integerValidator());
    m_restHrAdapter = std::make_unique<GACommittingEditErrMsgAdapter<QLineEdit, double>>(
        edtRestHR, m_restHrText.get(), 0, REST_HR_MAX, m_scope, m_restHrMessage);

    // The bounds stay in the unit of this moment, as the message says them.
    m_weightLower = weightBound(WEIGHT_MIN_KG);
    m_weightUpper = weightBound(WEIGHT_MAX_KG);
    m_weightMessage =
        StringManager::getString(TEXT_WEIGHT_RANGE, m_weightLower, m_weightUpper, weightUnitText());
    m_weightText = weightText(log.logWeight(), *locale);
    m_weightAdapter = std::make_unique<GACommittingEditErrMsgAdapter<QLineEdit, double>>(
        edtWeight, m_weightText.get(), m_weightLower, m_weightUpper, m_scope, m_weightMessage);
    // Zero lies below the lower bound and would be refused without this, yet it stands for a
    // weight that was not recorded. edtWeightExit makes the same exception.
    m_weightAdapter->setZeroAllowed(true);
    m_weightUnitAdapter =
        std::make_unique<GAWeightUnitTextAdapter<QLabel>>(lblWeightUnit, &users->getWeightUnit());

    // Written as it is typed, so the speed follows; a cancel puts back the
    // text of construction.
    m_distanceText = distanceText(log.distance(), *locale);
    m_distanceAdapter =
        std::make_unique<TCancelingEditAdapter<QLineEdit>>(edtDistance, m_distanceText.get(), m_scope, true);
    m_distanceUnitAdapter =
        std::make_unique<TTextAdapter<QLabel>>(lblDistance, &users->getDistanceUnitText());

    m_trainingEffectText = std::make_unique<TValueTextModel<double>>(log.trainingEffect(), 1);
    m_trainingEffectAdapter =
        std::make_unique<TTextAdapter<QLabel>>(lblTrainingEffect, m_trainingEffectText.get());
    m_durationAdapter =
        std::make_unique<TDurationTextAdapter<QLabel, double>>(lblDuration, log.duration(), true, true);
    m_speedAdapter = std::make_unique<GAManualLogSpeed<QLabel>>(lblSpeed, m_scope, log.distance(),
                                                                log.duration(), log.avgSpeed());
    m_maxSpeedAdapter = std::make_unique<TSpeedTextAdapter<QLabel, double>>(lblMaxSpeed, log.maxSpeed(),
                                                                            &users->getSpeedUnit());
    m_energyAdapter =
        std::make_unique<TEnergyConsTextAdapter<QLabel, int>>(lblEnergy, log.totalEnergyConsumption());
    m_dateAdapter = std::make_unique<DateTextAdapter<QLabel>>(lblDate, log.startTime(), true);

    m_testLogAdapter =
        std::make_unique<TCommittingBooleanAdapter<QCheckBox>>(chbTestLog, log.isTestLog(), m_scope);
    // The choice is bound through the window's selection, not through the log. The selection is
    // not owned here and has to outlive this adapter, which is why TLogDetailsForm deletes its
    // frames before its base goes.
    m_activityAdapter =
        std::make_unique<GACommittingZoltCombo>(cmbActivity->cmb, m_activitySelection, m_scope);
    m_feelingAdapter =
        std::make_unique<GACommittingValueModelZoltCombo<int>>(cmbFeeling->cmb, log.feeling(), m_scope);
    // Bound like the other values although buildControls hides the label.
    m_peakEpocText = std::make_unique<TValueTextModel<double>>(log.peakEpoc());
    m_peakEpocAdapter = std::make_unique<TTextAdapter<QLabel>>(lblPeakEpoc, m_peakEpocText.get());
}

bool TLogValGeneral::checkRanges(QWidget** firstFailed) {
    // The adapters are missing when bindModels gave up early. The answer is then false with no
    // control put in the slot.
    if (!m_weightAdapter || !m_restHrAdapter)
        return false;
    // Both are asked, but only the first refusal is reported.
    const bool weight = m_weightAdapter->check(firstFailed);
    const bool restHr = m_restHrAdapter->check(firstFailed);
    return weight && restHr;
}

bool TLogValGeneral::eventFilter(QObject* watched, QEvent* e) {
    // Enter is swallowed only when the focus really moved; otherwise the event goes on to the base
    // class.
    if (isEnterKey(e) && onEnterKey(watched))
        return true;
    // The check does not consume the event, so the base class still sees the control being left.
    if (isLeaving(e))
        onLeave(watched);
    return TLogValues::eventFilter(watched, e);
}

bool TLogValGeneral::onEnterKey(QObject* watched) {
    // The name relies on Qt's tab order, while the controls below name their successor.
    if (watched == edtName)
        return focusNextChild();
    // Each pair is a control and the one that follows it. The test-log box leads back to the name,
    // so repeated Enter does not stop at the last control.
    return focusAfter(watched, {{cmbActivity->cmb, edtDistance},
                                {edtDistance, cmbFeeling->cmb},
                                {cmbFeeling->cmb, edtRestHR},
                                {edtRestHR, edtWeight},
                                {edtWeight, chbTestLog},
                                {chbTestLog, edtName}});
}

void TLogValGeneral::onLeave(QObject* watched) {
    // A refusal moves the focus back, which must not check again.
    if (m_refusing)
        return;
    if (watched == edtDistance)
        edtDistanceExit();
    else if (watched == edtRestHR)
        edtRestHRExit();
    else if (watched == edtWeight)
        edtWeightExit();
}

// The leave checks tell the user at once; the models are written, or the
// value refused, only when the window commits.
void TLogValGeneral::edtDistanceExit() {
    // This comes before the number is read, so that the check below sees the text it leaves in the
    // edit. The other two leave checks keep the same order.
    zeroWhenEmpty(edtDistance);
    if (tolerantValue(edtDistance) < 0)
        refuseLeaving(edtDistance, "Distance should be a positive value", m_refusing);
}

void TLogValGeneral::edtRestHRExit() {
    zeroWhenEmpty(edtRestHR);
    const int value = ModelToolkit::stringToInt(BuilderToolkit::toStdString(edtRestHR->text()));
    // Both ends are allowed: 0 and 150 pass, 151 and -1 are refused.
    if (value < 0 || value > REST_HR_MAX)
        refuseLeaving(edtRestHR, m_restHrMessage, m_refusing);
}

void TLogValGeneral::edtWeightExit() {
    zeroWhenEmpty(edtWeight);
    const double value = tolerantValue(edtWeight);
    // The bounds themselves pass, and so does 0. With bounds of 30 and 250, 30 is accepted and
    // 29.5 is refused. The bounds are the members set in bindModels, so the number is compared in
    // the unit the message names.
    if (value != 0 && (value < m_weightLower || value > m_weightUpper))
        refuseLeaving(edtWeight, m_weightMessage, m_refusing);
}

} // namespace Norvak::Training
