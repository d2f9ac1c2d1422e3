#pragma once
#include "toolkit/datetime.h"
#include "toolkit/textmodel.h"
#include "toolkit/valuemodel.h"
#include "ui/toolkit/commitdata.h"
#include "ui/toolkit/pendingtext.h"

#include <QDate>
#include <QMetaObject>
#include <QPointer>
#include <QTime>
#include <string>

class QDateEdit;
class QLineEdit;
class QTimeEdit;

// Edits of the log windows: a committing edit with a range and a message, the
// edits that write at once and put the opening value back on cancel, and the
// date and time pickers of a log's start.
namespace Norvak::Training {

template <class C, class T> class GACommittingEditErrMsgAdapter;
template <class C> class TCancelingEditAdapter;
template <class C> class GACancelingLogDuration;
template <class D, class T> class TCommittingTimeTypeDateAdapter;

// Holds the typed text as pending like the committing edit; a committed value
// outside [lower, upper] is refused with the adapter's message and written
// nowhere. Once a control of the commit has failed, it writes nothing either.
template <>
class GACommittingEditErrMsgAdapter<QLineEdit, double> : public ModelToolkit::ITextModel::Observer,
                                                         public BuilderToolkit::ICommitObserver,
                                                         private BuilderToolkit::TPendingText<QLineEdit> {
public:
    GACommittingEditErrMsgAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model, double lower,
                                  double upper, int scope, std::string message);
    ~GACommittingEditErrMsgAdapter();
    GACommittingEditErrMsgAdapter(const GACommittingEditErrMsgAdapter&) = delete;
    GACommittingEditErrMsgAdapter& operator=(const GACommittingEditErrMsgAdapter&) = delete;

    void onEditChange() { onControlChange(); }
    using TPendingText::pending;
    using TPendingText::reload;

    // 0 stands for "no value" and passes whatever the bounds.
    void setZeroAllowed(bool allowed) { m_zeroAllowed = allowed; }
    // Tests the pending value as a commit would, writing nothing. A refused
    // value is reported as a commit reports it when *firstFailed is still
    // null: the edit goes into the slot, the message shows and the edit takes
    // the focus. So a window can test every range before anything is written.
    bool check(QWidget** firstFailed);

private:
    void notify(const ModelToolkit::ITextModel::Event&) override { reload(); }
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const BuilderToolkit::CommitData& data);
    bool inRange(const std::string& text) const;
    void refuse(QWidget** firstFailed);

    std::string m_message;
    double m_upper;
    double m_lower;
    bool m_zeroAllowed = false;
};

// Writes every accepted change at once; a cancel of its scope writes the text
// of construction back.
template <>
class TCancelingEditAdapter<QLineEdit> : public ModelToolkit::ITextModel::Observer,
                                         public BuilderToolkit::ICommitObserver {
public:
    // Without trackChanges the owner calls onEditChange from its own handler.
    TCancelingEditAdapter(QLineEdit* edit, ModelToolkit::ITextModel* model, int scope, bool trackChanges);
    ~TCancelingEditAdapter();
    TCancelingEditAdapter(const TCancelingEditAdapter&) = delete;
    TCancelingEditAdapter& operator=(const TCancelingEditAdapter&) = delete;

    void onEditChange();
    const std::string& savedText() const { return m_saved; }

private:
    // The edit is left as the user typed it when the model changes.
    void notify(const ModelToolkit::ITextModel::Event&) override {}
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const BuilderToolkit::CommitData& data);
    void show(const std::string& text);

    QPointer<QLineEdit> m_edit;
    ModelToolkit::ITextModel* m_model;
    int m_scope;
    bool m_trackChanges;
    std::string m_saved;
    bool m_showing = false;
    QMetaObject::Connection m_changeHook;
};

// A duration in seconds as hh:mm'ss. Typing writes the model at once; a
// cancel of its scope after a change puts the opening duration back. The
// edit is not rewritten under the typing: a masked edit would lose its caret.
template <>
class GACancelingLogDuration<QLineEdit> : public ModelToolkit::IValueModel<double>::Observer,
                                          public BuilderToolkit::ICommitObserver {
public:
    GACancelingLogDuration(QLineEdit* edit, ModelToolkit::IValueModel<double>* model, int scope);
    ~GACancelingLogDuration();
    GACancelingLogDuration(const GACancelingLogDuration&) = delete;
    GACancelingLogDuration& operator=(const GACancelingLogDuration&) = delete;

    // "01:02'05" for 3725 seconds.
    static std::string formatText(double seconds);
    // Hours, minutes and seconds as leading integers, each followed by one
    // separator; missing parts count 0, a text without a leading digit is 0.
    static double parseText(std::string text);

    void update();
    void onEditChange();
    bool changed() const { return m_changed; }

private:
    void notify(const ModelToolkit::IValueModel<double>::Event&) override { update(); }
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const BuilderToolkit::CommitData& data);

    QPointer<QLineEdit> m_edit;
    ModelToolkit::IValueModel<double>* m_model;
    int m_scope;
    bool m_changed = false;
    double m_opening;
    QString m_lastText;
    bool m_showing = false;
    bool m_writing = false;
    QMetaObject::Connection m_changeHook;
};

// The start of a log in a date picker and a time picker; a commit of its
// scope writes the picked date and time, changed or not.
template <>
class TCommittingTimeTypeDateAdapter<QDateEdit, QTimeEdit>
    : public ModelToolkit::IValueModel<SwToolkit::time_type>::Observer,
      public BuilderToolkit::ICommitObserver {
public:
    TCommittingTimeTypeDateAdapter(QDateEdit* date, QTimeEdit* time,
                                   ModelToolkit::IValueModel<SwToolkit::time_type>* model, int scope);
    ~TCommittingTimeTypeDateAdapter();
    TCommittingTimeTypeDateAdapter(const TCommittingTimeTypeDateAdapter&) = delete;
    TCommittingTimeTypeDateAdapter& operator=(const TCommittingTimeTypeDateAdapter&) = delete;

    void update();
    QDate pickedDate() const { return m_pickedDate; }

private:
    void notify(const ModelToolkit::IValueModel<SwToolkit::time_type>::Event&) override { update(); }
    void notify(const BuilderToolkit::CommitEvent& e) override { onCommitData(e.value); }
    void onCommitData(const BuilderToolkit::CommitData& data);

    QPointer<QDateEdit> m_date;
    QPointer<QTimeEdit> m_time;
    ModelToolkit::IValueModel<SwToolkit::time_type>* m_model;
    int m_scope;
    QDate m_pickedDate;
    QTime m_pickedTime;
    QMetaObject::Connection m_dateHook;
    QMetaObject::Connection m_timeHook;
};

} // namespace Norvak::Training
