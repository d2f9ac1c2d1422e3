/*
 * Builds the two frames in which a log is typed in by hand, one for the general values and one for
 * the heart rate, and binds their controls to the value models of the log. Number edits are bound
 * through a text model, which turns the value into text, and an adapter, which ties that text to
 * the edit. Ranges are tested at two moments: by the event filters when an edit is left, except
 * for the energy, and by the adapters when checkRanges is called. Both constructors create the
 * controls first, then bind them, and watch their events last.
 */
#include "ui/logs/tmanuallogvalgeneral.h"

#include "managers/popupmessagemanager.h"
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
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>

namespace Norvak::Training {

using SwToolkit::StringManager;
using SwToolkit::TSingleton;

using namespace GeneralLayout;

// The log must not be null, as bindModels dereferences it at once. Holding it in m_log keeps its
// value models alive for the adapters, which are declared after it and so are destroyed before it.
TManualLogValGeneral::TManualLogValGeneral(QWidget* owner, int scope,
                                           ModelToolkit::ISelectionModel* activitySelection,
                                           std::shared_ptr<TrainingLog> log)
    : TLogValues(owner), m_scope(scope), m_activitySelection(activitySelection), m_log(std::move(log)) {
    setObjectName(QStringLiteral("TManualLogValGeneral"));
    setTitle(QStringLiteral("General information"));
    buildControls();
    // Needs the controls of buildControls, since each adapter is given the control it serves.
    bindModels();
    // The combos are watched through their inner cmb, because onEnterKey compares the watched
    // object with that pointer and not with the surrounding frame.
    filterEvents(this, {cmbActivity->cmb, edtName, edtTrainingEffect, edtDistance, cmbFeeling->cmb, edtWeight,
                        edtEnergy, dateFrom, edtTime, dxDuration, chbTestLog});
    setExpandedHeight(EXPANDED_HEIGHT);
    HideDetails();
}

TManualLogValGeneral::~TManualLogValGeneral() = default;

// Lays out one control per row and leaves them without values; bindModels connects them to the
// log. The row numbers passed to rowTop are the only link between a control and its caption.
void TManualLogValGeneral::buildControls() {
    // The order of these captions must match the rowTop indices below: Distance is the fourth
    // text, so its edit sits at rowTop(3). A caption inserted in the middle shifts the rows of the
    // controls after it. The test-log box at rowTop(12) comes after the twelve captions and has
    // none here.
    captionRows(this,
                {QStringLiteral("Activity"), QStringLiteral("Name"), QStringLiteral("Training effect"),
                 QStringLiteral("Distance"), QStringLiteral("Feeling"), QStringLiteral("Activity Level"),
                 QStringLiteral("Weight"), QStringLiteral("Energy Consumption"), QStringLiteral("Date"),
                 QStringLiteral("Time (hh:mm:ss)"), QStringLiteral("Duration (hh:mm'ss)"),
                 QStringLiteral("Speed")});

    cmbActivity = comboAt(this, "cmbActivity", rowTop(0));
    edtName = valueEdit(this, "edtName", VALUE_LEFT, rowTop(1), VALUE_WIDTH);
    edtTrainingEffect = valueEdit(this, "edtTrainingEffect", VALUE_LEFT, rowTop(2), NUMBER_WIDTH, 3);
    edtDistance = valueEdit(this, "edtDistance", VALUE_LEFT, rowTop(3), NUMBER_WIDTH, 6);
    lblDistUnit = valueLabel(this, "lblDistUnit", VALUE_LEFT + NUMBER_WIDTH + 6, rowTop(3), 50);
    cmbFeeling = feelingComboAt(this, rowTop(4));
    cmbActivityLevel = comboAt(this, "cmbActivityLevel", rowTop(5));
    edtWeight = valueEdit(this, "edtWeight", VALUE_LEFT, rowTop(6), NUMBER_WIDTH, 6);
    lblWeightUnit = valueLabel(this, "lblWeightUnit", VALUE_LEFT + NUMBER_WIDTH + 6, rowTop(6), 50);
    edtEnergy = valueEdit(this, "edtEnergy", VALUE_LEFT, rowTop(7), NUMBER_WIDTH, 4);
    // No member keeps this label, as its text is fixed. The units of distance and weight depend on
    // the user's settings, so their labels are members that bindModels binds.
    valueLabel(this, "lblKcal", VALUE_LEFT + NUMBER_WIDTH + 6, rowTop(7), 50)
        ->setText(QStringLiteral("kcal"));

    dateFrom = new QDateEdit(this);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateFrom->setCalendarPopup(true);
    dateFrom->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    dateFrom->setGeometry(VALUE_LEFT, rowTop(8), 110, 21);
    edtTime = new QTimeEdit(this);
    edtTime->setObjectName(QStringLiteral("edtTime"));
    edtTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edtTime->setGeometry(VALUE_LEFT, rowTop(9), 110, 21);
    dxDuration = valueEdit(this, "dxDuration", VALUE_LEFT, rowTop(10), NUMBER_WIDTH + 10);
    // The mask keeps the separators in place, so only digits are typed: one hour, five minutes and
    // thirty seconds read 01:05'30. A position not yet filled shows as an underscore.
    dxDuration->setInputMask(QStringLiteral("00:00'00;_"));
    lblSpeed = valueLabel(this, "lblSpeed", VALUE_LEFT, rowTop(11), VALUE_WIDTH);

    chbTestLog = testLogBoxAt(this, rowTop(12));
}

// Creates the text models and adapters, each text model before the adapter that points to it. If
// it returns early the adapters stay null, and checkRanges then answers false instead of passing
// values that nothing has tested.
void TManualLogValGeneral::bindModels() {
    using namespace BuilderToolkit;
    using namespace ModelToolkit;
    UserManager* users = TSingleton<UserManager>::instance();
    SwToolkit::LocaleSettings* locale = TSingleton<SwToolkit::LocaleSettings>::instance();
    if (!VERIFY(users != nullptr && locale != nullptr))
        return;
    TrainingLog& log = *m_log;

    m_activityAdapter =
        std::make_unique<GACommittingZoltCombo>(cmbActivity->cmb, m_activitySelection, m_scope);
    m_nameAdapter =
        std::make_unique<TCommittingEditAdapter<QLineEdit>>(edtName, log.descriptiveLogName(), m_scope, true);

    // Kept in a member because it is used twice: by the adapter below and by onLeave when it
    // refuses the value.
    m_trainingEffectMessage = StringManager::getString(TEXT_TRAINING_EFFECT_RANGE, 0.0, TRAINING_EFFECT_MAX);
    m_trainingEffectText = std::make_unique<TValueTextModel<double>>(log.trainingEffect(), NO_PRECISION,
                                                                     &locale->realValidator());
    m_trainingEffectAdapter = std::make_unique<GACommittingEditErrMsgAdapter<QLineEdit, double>>(
        edtTrainingEffect, m_trainingEffectText.get(), 0.0, TRAINING_EFFECT_MAX, m_scope,
        m_trainingEffectMessage);

    m_distanceText = distanceText(log.distance(), *locale);
    m_distanceAdapter =
        std::make_unique<TCancelingEditAdapter<QLineEdit>>(edtDistance, m_distanceText.get(), m_scope, true);

    m_feelingAdapter =
        std::make_unique<GACommittingValueModelZoltCombo<int>>(cmbFeeling->cmb, log.feeling(), m_scope);
    m_activityLevelAdapter =
        std::make_unique<GALogActivityLevel>(cmbActivityLevel->cmb, log.activityLevel(), m_scope);

    // The range stays in the unit of this moment, as the message says it.
    m_weightUpper = weightBound(WEIGHT_MAX_KG);
    // The message, the adapter and the test in onLeave all use m_weightUpper, so they agree on one
    // limit. Taking WEIGHT_MAX_KG in one of them would compare kilograms with a number typed in
    // the user's unit.
    m_weightMessage = StringManager::getString(TEXT_WEIGHT_RANGE, 0, m_weightUpper, weightUnitText());
    m_weightText = weightText(log.logWeight(), *locale);
    m_weightAdapter = std::make_unique<GACommittingEditErrMsgAdapter<QLineEdit, double>>(
        edtWeight, m_weightText.get(), 0, m_weightUpper, m_scope, m_weightMessage);

    m_energyText = std::make_unique<TValueTextModel<int>>(log.totalEnergyConsumption(), NO_PRECISION,
                                                          &locale->integerValidator());
    // The message needs no member, unlike those of weight and training effect: onLeave does not
    // test the energy and so never shows it.
    m_energyAdapter = std::make_unique<GACommittingEditErrMsgAdapter<QLineEdit, double>>(
        edtEnergy, m_energyText.get(), 0, ENERGY_MAX, m_scope,
        StringManager::getString(TEXT_ENERGY_RANGE, 0, ENERGY_MAX));

    // One adapter serves both edits, because the date and the time of day are two parts of the
    // single start time of the log.
    m_startAdapter = std::make_unique<TCommittingTimeTypeDateAdapter<QDateEdit, QTimeEdit>>(
        dateFrom, edtTime, log.startTime(), m_scope);
    m_durationAdapter =
        std::make_unique<GACancelingLogDuration<QLineEdit>>(dxDuration, log.duration(), m_scope);
    m_testLogAdapter =
        std::make_unique<TCommittingBooleanAdapter<QCheckBox>>(chbTestLog, log.isTestLog(), m_scope);
    // The unit labels follow models of the user manager, not of the log, as the unit is a setting
    // of the user.
    m_distanceUnitAdapter =
        std::make_unique<TTextAdapter<QLabel>>(lblDistUnit, &users->getDistanceUnitText());
    // Takes the same distance and duration models that the two edits are bound to, not the text of
    // the edits, so it works with values already converted from the user's unit and format.
    m_speedAdapter = std::make_unique<GAManualLogSpeed<QLabel>>(lblSpeed, m_scope, log.distance(),
                                                                log.duration(), log.avgSpeed());
    m_weightUnitAdapter =
        std::make_unique<GAWeightUnitTextAdapter<QLabel>>(lblWeightUnit, &users->getWeightUnit());
}

// Each result goes into its own variable so that all three checks run. Joining the calls
// themselves with && would stop at the first refusal: with an energy of 10000 the weight and the
// training effect would not be checked at all.
bool TManualLogValGeneral::checkRanges(QWidget** firstFailed) {
    if (!m_energyAdapter || !m_weightAdapter || !m_trainingEffectAdapter)
        return false;
    const bool energy = m_energyAdapter->check(firstFailed);
    const bool weight = m_weightAdapter->check(firstFailed);
    const bool trainingEffect = m_trainingEffectAdapter->check(firstFailed);
    return energy && weight && trainingEffect;
}

// Enter is handled first and is swallowed only if onEnterKey moved the focus. Leaving and entering
// are merely observed: the event still goes on to the base class, so the control does its own
// focus handling as well.
bool TManualLogValGeneral::eventFilter(QObject* watched, QEvent* e) {
    if (isEnterKey(e) && onEnterKey(watched))
        return true;
    if (isLeaving(e))
        onLeave(watched);
    selectOnEntering(watched, e);
    return TLogValues::eventFilter(watched, e);
}

// With the keyboard the text is selected at once. With the mouse it takes two events: the focus-in
// notes the edit in m_enteredByMouse, and the release of the button selects its text.
void TManualLogValGeneral::selectOnEntering(QObject* watched, const QEvent* e) {
    // The whole text is selected when the edit is entered, so typing replaces it.
    if (e->type() == QEvent::FocusIn) {
        // The name is not in this list, so a click into it just places the caret, which suits
        // correcting a part of a longer text.
        for (QLineEdit* edit : {edtTrainingEffect, edtDistance, edtEnergy, edtWeight, dxDuration}) {
            if (watched != edit)
                continue;
            // The click that gives the focus places the caret after it: the
            // text is selected when the button is released.
            if (static_cast<const QFocusEvent*>(e)->reason() == Qt::MouseFocusReason)
                m_enteredByMouse = edit;
            else
                edit->selectAll();
        }
    } else if (watched == m_enteredByMouse && e->type() == QEvent::MouseButtonRelease) {
        // Forgotten after the first release, so a second click into the same edit places the caret
        // instead of selecting everything again.
        m_enteredByMouse = nullptr;
        // A part selected by dragging stays as it is.
        if (!static_cast<QLineEdit*>(watched)->hasSelectedText())
            static_cast<QLineEdit*>(watched)->selectAll();
    } else if (watched == m_enteredByMouse && e->type() == QEvent::FocusOut) {
        // The focus went elsewhere before the button was released. Without this a later release
        // over the edit would still count as the end of the entering click.
        m_enteredByMouse = nullptr;
    }
}

// Four edits pass the focus on in tab order; the pairs below name the target for controls where
// Enter takes another way. Energy and duration appear in neither group.
bool TManualLogValGeneral::onEnterKey(QObject* watched) {
    if (watched == edtName || watched == edtTrainingEffect || watched == edtWeight || watched == edtDistance)
        return focusNextChild();
    // Each pair is the control left and the control entered. Starting at the activity, Enter leads
    // to the date, the time and then back up to the training effect, which continues in tab order.
    return focusAfter(watched, {{cmbActivity->cmb, dateFrom},
                                {dateFrom, edtTime},
                                {edtTime, edtTrainingEffect},
                                {cmbFeeling->cmb, edtWeight},
                                {chbTestLog, edtName}});
}

void TManualLogValGeneral::onLeave(QObject* watched) {
    // A refusal moves the focus back, which must not check again.
    if (m_refusing)
        return;
    if (watched == edtTrainingEffect) {
        // Comes before the value is read, so an emptied edit counts as 0, which is within the
        // range, and is not refused.
        zeroWhenEmpty(edtTrainingEffect);
        const double value = tolerantValue(edtTrainingEffect);
        if (value < 0 || value > TRAINING_EFFECT_MAX)
            refuseLeaving(edtTrainingEffect, m_trainingEffectMessage, m_refusing);
    } else if (watched == edtWeight) {
        zeroWhenEmpty(edtWeight);
        // The number is in the unit the edit shows, and so is m_weightUpper.
        const double value = tolerantValue(edtWeight);
        if (value < 0 || value > m_weightUpper)
            refuseLeaving(edtWeight, m_weightMessage, m_refusing);
    } else if (watched == edtEnergy) {
        // Its range is tested on commit only.
        zeroWhenEmpty(edtEnergy);
    }
}

// ---- heart rate ----

TManualLogValHR::TManualLogValHR(QWidget* owner, int scope, std::shared_ptr<TrainingLog> log)
    : TLogValues(owner), m_log(std::move(log)) {
    setObjectName(QStringLiteral("TManualLogValHR"));
    setTitle(QStringLiteral("Heart Rate"));
    captionLabel(this, QStringLiteral("Average HR"), LABEL_LEFT, rowTop(0));
    captionLabel(this, QStringLiteral("Rest HR"), LABEL_LEFT, rowTop(1));
    edtAvgHr = valueEdit(this, "edtAvgHr", VALUE_LEFT, rowTop(0), NUMBER_WIDTH);
    edtRestHr = valueEdit(this, "edtRestHr", VALUE_LEFT, rowTop(1), NUMBER_WIDTH);

    SwToolkit::LocaleSettings* locale = TSingleton<SwToolkit::LocaleSettings>::instance();
    // Without the locale settings the edits stay unbound and both adapters null, which checkRanges
    // answers with false.
    if (VERIFY(locale != nullptr)) {
        using ModelToolkit::TValueTextModel;
        m_restMessage = StringManager::getString(TEXT_HR_RANGE, 0, REST_HR_MAX);
        m_restText = std::make_unique<TValueTextModel<int>>(m_log->restingHr(), ModelToolkit::NO_PRECISION,
                                                            &locale->integerValidator());
        m_restAdapter = std::make_unique<GACommittingEditErrMsgAdapter<QLineEdit, double>>(
            edtRestHr, m_restText.get(), 0, REST_HR_MAX, scope, m_restMessage);
        m_avgMessage = StringManager::getString(TEXT_HR_RANGE, 0, AVG_HR_MAX);
        m_avgText = std::make_unique<TValueTextModel<int>>(m_log->avgHr(), ModelToolkit::NO_PRECISION,
                                                           &locale->integerValidator());
        m_avgAdapter = std::make_unique<GACommittingEditErrMsgAdapter<QLineEdit, double>>(
            edtAvgHr, m_avgText.get(), 0, AVG_HR_MAX, scope, m_avgMessage);
    }
    // Installed after the binding, so the texts the adapters put in while being built do not pass
    // through eventFilter.
    edtAvgHr->installEventFilter(this);
    edtRestHr->installEventFilter(this);
    setExpandedHeight(EXPANDED_HEIGHT);
    HideDetails();
}

// Takes the pairs down in the reverse order of building, each adapter before the text model it
// points to. The edits are still alive here, since the base class destroys its children later.
TManualLogValHR::~TManualLogValHR() {
    m_avgAdapter.reset();
    m_avgText.reset();
    m_restAdapter.reset();
    m_restText.reset();
}

// Checks both values even if the first is refused. With a null firstFailed it only answers and
// leaves the frame and the focus alone.
bool TManualLogValHR::checkRanges(QWidget** firstFailed) {
    if (!m_avgAdapter || !m_restAdapter)
        return false;
    // Must be read before the checks, which may fill firstFailed. If an earlier frame has already
    // reported an edit, that one keeps the focus and this frame stays as it is.
    const bool reportable = firstFailed && !*firstFailed;
    const bool avg = m_avgAdapter->check(firstFailed);
    const bool rest = m_restAdapter->check(firstFailed);
    if (reportable && *firstFailed) {
        // The refused edit is seen only in the expanded frame.
        ShowDetails();
        (*firstFailed)->setFocus(Qt::OtherFocusReason);
    }
    return avg && rest;
}

// Enter switches between the two edits and is swallowed. When an edit is left its number is tested
// against its own limit.
bool TManualLogValHR::eventFilter(QObject* watched, QEvent* e) {
    if (isEnterKey(e)) {
        if (watched == edtAvgHr) {
            edtRestHr->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (watched == edtRestHr) {
            edtAvgHr->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    if (isLeaving(e) && !m_refusing) {
        // Pairs each edit with its limit and message. A value of 180 passes as average heart rate,
        // where up to 255 is allowed, but is refused as rest heart rate, which ends at 150.
        for (auto [edit, upper, message] : {std::tuple{edtAvgHr, AVG_HR_MAX, &m_avgMessage},
                                            std::tuple{edtRestHr, REST_HR_MAX, &m_restMessage}}) {
            if (watched != edit)
                continue;
            // An emptied edit becomes 0 before it is read, and 0 is within both ranges.
            zeroWhenEmpty(edit);
            const int value = ModelToolkit::stringToInt(BuilderToolkit::toStdString(edit->text()));
            if (value < 0 || value > upper)
                refuse(edit, *message);
        }
    }
    return TLogValues::eventFilter(watched, e);
}

// Shows the message and brings the user back to the refused edit. If there is no message manager
// the focus still returns.
void TManualLogValHR::refuse(QLineEdit* edit, const std::string& message) {
    m_refusing = true;
    if (PopupMessageManager* popups = TSingleton<PopupMessageManager>::instance())
        popups->showMessage(message);
    // Expanded before the focus is set, so the edit is on show when it receives it.
    ShowDetails();
    edit->setFocus(Qt::OtherFocusReason);
    // The refused number is replaced by the next typing.
    edit->selectAll();
    m_refusing = false;
}

} // namespace Norvak::Training
