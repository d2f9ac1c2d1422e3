/*
 * Carries edited log values between input fields and models, in two styles. The range edit and the
 * date and time adapter hold the input back and write it when a commit of their scope arrives. The
 * canceling edit, if it tracks changes, and the duration edit write to the model as the user types
 * and put the opening value back on a cancel; their m_showing flag tells text written by the
 * adapter from typing. The destructors unsubscribe and detach, so the models have to outlive the
 * adapters.
 */
#include "ui/toolkit/logeditadapters.h"

#include "managers/popupmessagemanager.h"
#include "toolkit/mathutil.h"
#include "toolkit/numbertext.h"
#include "toolkit/verify.h"
#include "ui/toolkit/controltext.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>
#include <cstdio>

namespace Norvak::Training {

using BuilderToolkit::canTakeFocus;
using BuilderToolkit::CommitData;
using BuilderToolkit::ICommitObserver;
using BuilderToolkit::readWholeText;
using BuilderToolkit::showEditText;
using BuilderToolkit::toQString;
using BuilderToolkit::toStdString;

// ---- committing edit with range and message ----

GACommittingEditErrMsgAdapter<QLineEdit, double>::GACommittingEditErrMsgAdapter(
    QLineEdit* edit, ModelToolkit::ITextModel* model, double lower, double upper, int scope,
    std::string message)
    : TPendingText(edit, model, scope), m_message(std::move(message)), m_upper(upper), m_lower(lower) {
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    reload();
    followChanges();
}

GACommittingEditErrMsgAdapter<QLineEdit, double>::~GACommittingEditErrMsgAdapter() {
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void GACommittingEditErrMsgAdapter<QLineEdit, double>::onCommitData(const CommitData& data) {
    if (data.scope != m_scope)
        return;
    if (!data.commit) {
        reload();
        return;
    }
    // An emptied field counts as 0, which then has to pass inRange like a typed 0.
    if (m_pending.empty())
        m_pending = "0";
    // One refusal per commit: the user fixes one value at a time.
    if (data.firstFailed && *data.firstFailed)
        return;
    if (!inRange(m_pending)) {
        refuse(data.firstFailed);
        return;
    }
    writePending();
}

bool GACommittingEditErrMsgAdapter<QLineEdit, double>::inRange(const std::string& text) const {
    const double value = ModelToolkit::StreamToDouble(text.empty() ? std::string("0") : text);
    // Both limits belong to the range, and a NaN fails all these comparisons. With limits 20 to
    // 300, 19 is refused, while 0 passes if m_zeroAllowed is set.
    return (m_lower <= value && value <= m_upper) || (m_zeroAllowed && value == 0);
}

void GACommittingEditErrMsgAdapter<QLineEdit, double>::refuse(QWidget** firstFailed) {
    // Marked before the message is shown: adapters of this kind that the same commit reaches later
    // see the mark and neither write nor show a message.
    if (firstFailed)
        *firstFailed = m_control;
    showPending();
    tellUser(m_message);
    if (m_control && canTakeFocus(m_control)) {
        m_control->setFocus(Qt::OtherFocusReason);
        m_control->selectAll();
    }
}

// Tests the pending text without writing it. A value out of range gives false even when another
// field has already failed; just the message and the move of the focus are then left out.
bool GACommittingEditErrMsgAdapter<QLineEdit, double>::check(QWidget** firstFailed) {
    if (inRange(m_pending))
        return true;
    if (!firstFailed || !*firstFailed)
        refuse(firstFailed);
    return false;
}

// ---- canceling edit ----

TCancelingEditAdapter<QLineEdit>::TCancelingEditAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model,
                                                        int scope, bool trackChanges)
    : m_edit(edit), m_model(model), m_scope(scope), m_trackChanges(trackChanges) {
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    // The whole text: a cut opening value would be written back on cancel.
    m_saved = readWholeText(*m_model);
    show(m_saved);
    if (m_trackChanges && edit)
        m_changeHook = QObject::connect(edit, &QLineEdit::textChanged, [this] { onEditChange(); });
}

TCancelingEditAdapter<QLineEdit>::~TCancelingEditAdapter() {
    QObject::disconnect(m_changeHook);
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void TCancelingEditAdapter<QLineEdit>::show(const std::string& text) {
    // Setting a QLineEdit's text emits textChanged at once; without the flag onEditChange would
    // take the adapter's own text for typing.
    m_showing = true;
    showEditText(m_edit, toQString(text));
    m_showing = false;
}

void TCancelingEditAdapter<QLineEdit>::onEditChange() {
    if (m_showing || !m_edit)
        return;
    // An accepted text goes to the model with each change. A refused one is replaced by the
    // model's own text, so that field and model agree again.
    const std::string typed = toStdString(m_edit->text());
    // The saved text stays the one of construction: a cancel restores the
    // value from before the editing, not one from half-way.
    if (m_model->acceptText(typed.c_str()))
        m_model->setText(typed.c_str());
    else
        show(readWholeText(*m_model));
}

void TCancelingEditAdapter<QLineEdit>::onCommitData(const CommitData& data) {
    if (data.scope != m_scope || data.commit)
        return;
    m_model->setText(m_saved.c_str());
    show(m_saved);
}

// ---- duration ----

GACancelingLogDuration<QLineEdit>::GACancelingLogDuration(QLineEdit* edit,
                                                          ModelToolkit::IValueModel<double>* model, int scope)
    : m_edit(edit), m_model(model), m_scope(scope), m_opening(model->get()) {
    update();
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    if (edit)
        m_changeHook = QObject::connect(edit, &QLineEdit::textChanged, [this] { onEditChange(); });
}

GACancelingLogDuration<QLineEdit>::~GACancelingLogDuration() {
    QObject::disconnect(m_changeHook);
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

// Writes hours, minutes and seconds with at least two digits each: 3725 gives 01:02'05 and 360000
// gives 100:00'00. A fraction is cut, not rounded, so 59.9 gives 00:00'59.
std::string GACancelingLogDuration<QLineEdit>::formatText(double seconds) {
    // Also keeps a NaN or an absurd value from reaching the integer cast.
    if (!(seconds > 0))
        seconds = 0;
    // The cap comes to 277777777 hours, which fits the integer type and the buffer with room to
    // spare.
    if (seconds > 1e12)
        seconds = 1e12;
    const auto whole = static_cast<long long>(seconds);
    const long long h = whole / 3600;
    const long long m = (whole - 3600 * h) / 60;
    const long long s = whole - 3600 * h - 60 * m;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld'%02lld", h, m, s);
    return buffer;
}

// Adds up the numbers from left to right as hours, minutes and seconds; those that are missing
// count as 0. The numbers 1, 2 and 5 give 3725, and a lone 2 means two hours, 7200. A part may
// exceed 59: 0 and 90 give 5400. From the fourth number on, they are taken from the text but not
// added.
double GACancelingLogDuration<QLineEdit>::parseText(std::string text) {
    static constexpr double UNIT[] = {3600, 60, 1};
    double seconds = 0;
    int part = 0;
    int value = 0;
    while (SwToolkit::TakeLeadingInt(&value, text)) {
        if (part < 3)
            seconds += UNIT[part] * value;
        ++part;
    }
    return seconds;
}

void GACancelingLogDuration<QLineEdit>::update() {
    // While onEditChange writes to the model the field stays as typed. Formatting it then would
    // turn a first "1" into 01:00'00 before the user can go on.
    if (!m_edit || m_writing)
        return;
    m_showing = true;
    showEditText(m_edit, toQString(formatText(m_model->get())));
    m_showing = false;
    m_lastText = m_edit->text();
}

void GACancelingLogDuration<QLineEdit>::onEditChange() {
    if (m_showing || !m_edit || m_edit->text() == m_lastText)
        return;
    m_changed = true;
    m_lastText = m_edit->text();
    m_writing = true;
    m_model->set(parseText(toStdString(m_lastText)));
    m_writing = false;
}

void GACancelingLogDuration<QLineEdit>::onCommitData(const CommitData& data) {
    // Without an edit a cancel leaves the model alone. Since m_writing is off here, an update that
    // follows the set below can show the opening value in the field.
    if (data.scope != m_scope || data.commit || !m_changed)
        return;
    m_changed = false;
    m_model->set(m_opening);
}

// ---- start date and time ----

TCommittingTimeTypeDateAdapter<QDateEdit, QTimeEdit>::TCommittingTimeTypeDateAdapter(
    QDateEdit* date, QTimeEdit* time, ModelToolkit::IValueModel<SwToolkit::time_type>* model, int scope)
    : m_date(date), m_time(time), m_model(model), m_scope(scope) {
    // The picked values are copies of what the fields hold; a commit is built from them and does
    // not ask the fields.
    if (date)
        m_dateHook = QObject::connect(date, &QDateEdit::dateChanged, [this](QDate d) { m_pickedDate = d; });
    if (time)
        m_timeHook = QObject::connect(time, &QTimeEdit::timeChanged, [this](QTime t) { m_pickedTime = t; });
    m_model->attach(this);
    SwToolkit::subscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    update();
}

TCommittingTimeTypeDateAdapter<QDateEdit, QTimeEdit>::~TCommittingTimeTypeDateAdapter() {
    // The connections were made without a receiver object, so Qt would go on calling the lambdas
    // with a dead this if they were not cut here.
    QObject::disconnect(m_dateHook);
    QObject::disconnect(m_timeHook);
    SwToolkit::unsubscribeEvent<CommitData>(static_cast<ICommitObserver*>(this));
    m_model->detach(this);
}

void TCommittingTimeTypeDateAdapter<QDateEdit, QTimeEdit>::update() {
    // Through the date conversion, as the form library would see the value; a
    // value it cannot take shows as the failure date.
    const SwToolkit::time_type t =
        SwToolkit::DateTimeToTimeType(SwToolkit::TimeTypeToDateTime(m_model->get()));
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second, t.millisecond);
    if (m_date) {
        if (m_date->date() != date)
            m_date->setDate(date);
        // Read back from the field instead of taken from date, because a date edit keeps to its
        // own range and emits no dateChanged when its date stays the same.
        m_pickedDate = m_date->date();
    }
    if (m_time) {
        if (m_time->time() != time)
            m_time->setTime(time);
        m_pickedTime = m_time->time();
    }
}

void TCommittingTimeTypeDateAdapter<QDateEdit, QTimeEdit>::onCommitData(const CommitData& data) {
    if (data.scope != m_scope || !data.commit)
        return;
    // If either part is invalid, the model keeps its old value.
    if (!VERIFY(m_pickedDate.isValid() && m_pickedTime.isValid()))
        return;
    const SwToolkit::time_type value{
        static_cast<int16_t>(m_pickedDate.year()),   static_cast<int16_t>(m_pickedDate.month()),
        static_cast<int16_t>(m_pickedDate.day()),    static_cast<int16_t>(m_pickedTime.hour()),
        static_cast<int16_t>(m_pickedTime.minute()), static_cast<int16_t>(m_pickedTime.second()),
        static_cast<int16_t>(m_pickedTime.msec())};
    m_model->set(value);
}

} // namespace Norvak::Training
