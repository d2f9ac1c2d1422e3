/*
 * Assembles the frames for a manually entered log and hosts them in a window with save and cancel.
 * An existing log also gets an actions frame and a graph, which a new log goes without. The window
 * passes its scope, activity selection and shared log to the frames, and range checks travel from
 * the window through the stack to the general and heart rate frames. On destruction the window
 * takes the frames down first and then, for a new log never saved, announces its deletion.
 */
#include "ui/logs/tmanuallogdetails.h"

#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/widgets/shapebutton.h"
#include "storage/traininglog.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/charts/tlogminigraph.h"
#include "ui/logs/logfileactions.h"
#include "ui/logs/tlogvalactions.h"
#include "ui/logs/tlogvalnotes.h"
#include "ui/logs/tmanuallogvalgeneral.h"
#include "ui/main/btndecorator.h"

#include <QVBoxLayout>

namespace Norvak::Training {

using SwToolkit::TSingleton;

TManualLogDetails::TManualLogDetails(QWidget* owner, bool newLog, int scope,
                                     ModelToolkit::ISelectionModel* activitySelection,
                                     std::shared_ptr<TrainingLog> log)
    : LogFrameStack(owner), m_log(std::move(log)) {
    setObjectName(QStringLiteral("TManualLogDetails"));
    std::vector<TLogValues*> frames;
    if (!newLog) {
        m_actions = new TLogValActions(pnlMidle);
        // The log's id is read at the click, not when the button is connected.
        connect(m_actions->btnWebvo, &QPushButton::clicked, this, [this] {
            SwToolkit::TValueEvent<OpenWebvoWindowData> asked(OpenWebvoWindowData{m_log->logId()->get()});
        });
        connect(m_actions->btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
        connect(m_actions->btnEmail, &QPushButton::clicked, this, [this] { EmailLogClick(); });
        frames.push_back(m_actions);
    }
    m_general = new TManualLogValGeneral(pnlMidle, scope, activitySelection, m_log);
    m_hr = new TManualLogValHR(pnlMidle, scope, m_log);
    // The order of this vector is the order handed to stackFrames: actions, general, heart rate,
    // graph, notes for an existing log, and general, heart rate, notes for a new one.
    frames.insert(frames.end(), {m_general, m_hr});
    if (!newLog) {
        // Hides itself when the log has neither samples nor laps to draw.
        m_graph = new TLogMiniGraph(pnlMidle, m_log);
        frames.push_back(m_graph);
    }
    m_notes = new TLogValNotes(pnlMidle, scope, m_log);
    frames.push_back(m_notes);
    stackFrames(std::move(frames));
}

TManualLogDetails::~TManualLogDetails() = default;

void TManualLogDetails::ShowDefaultDetails() {
    m_general->ShowDetails();
    m_notes->ShowDetails();
}

void TManualLogDetails::btnExportClick() {
    // What is typed but not saved is not in the file.
    exportLogFile(m_log->logId()->get(), window());
}

void TManualLogDetails::EmailLogClick() {
    mailLogFile(*m_log, window());
}

bool TManualLogDetails::checkRanges(QWidget** firstFailed) {
    // Both results are stored before they are combined, so the general frame is checked even when
    // the heart rate fails. Writing the calls directly around the && would skip the second one.
    const bool hr = m_hr->checkRanges(firstFailed);
    const bool general = m_general->checkRanges(firstFailed);
    return hr && general;
}

TfrmManualLogDetails::TfrmManualLogDetails(bool newLog, std::shared_ptr<TrainingLog> log)
    : LogWindowBase(std::move(log), QStringLiteral("Manual Log")), m_newLog(newLog) {
    setObjectName(QStringLiteral("TfrmManualLogDetails"));
    placeFrameAt(QPoint(465, 189));
    // Remembered at opening, so the destructor can tell whether the same user is still open.
    if (UserManager* users = TSingleton<UserManager>::instance())
        m_userFolder = users->getUserFolder();
    // The log parameter was moved into the base, so the frames get it through sharedLog.
    m_details = new TManualLogDetails(this, m_newLog, scope(), activitySelection(), sharedLog());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's height is the frames' total and its margin, set at each switch.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_details);
    // Set before ShowDefaultDetails below, so that the heights of the first expansion can already
    // reach the window.
    m_details->m_onHeight = [this](int total) { OnDetailsHeight(total); };
    connect(m_details->btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(m_details->btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    // A new log has no actions frame and so no print button to connect.
    if (m_details->m_actions)
        connect(m_details->m_actions->btnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    m_details->ShowDefaultDetails();
    BtnDecorator::decorateAll(this, true);
}

TfrmManualLogDetails::~TfrmManualLogDetails() {
    // The frames' adapters observe the activity choice, which goes with the base.
    m_details->m_onHeight = nullptr;
    // Deleted by hand because Qt would delete this child only in the QWidget destructor, after the
    // members of LogWindowBase are gone. The height callback is cleared first, so no frame calls
    // into a window being destroyed.
    delete m_details;
    if (!m_newLog || saved())
        return;
    // Ids repeat from user to user: after a switch this id names another log.
    UserManager* users = TSingleton<UserManager>::exists() ? TSingleton<UserManager>::instance() : nullptr;
    // The base part of the window is still whole in this body, so the log can be read here.
    const int id = log().logId()->get();
    // All three conditions must hold. If the log was opened under one user's folder and another
    // user is open now, the folders differ and the id is only traced, as it could match a log of
    // the second user.
    if (users && users->isUserOpen() && users->getUserFolder() == m_userFolder)
        SwToolkit::TValueEvent<LogsDeleted> deleted(LogsDeleted{{id}});
    else
        DebugTrace() << "Unsaved new log " << id << " not deleted: its user is no longer open\n";
}

bool TfrmManualLogDetails::checkRanges(QWidget** firstFailed) {
    return m_details->checkRanges(firstFailed);
}

void TfrmManualLogDetails::writeAfterCommit() {
    // The base writes first, so the zeros below are the last values this method sets.
    LogWindowBase::writeAfterCommit();
    // A log typed in by hand has no distances of its sensors.
    log().footDistance()->set(0.0);
    log().bikeDistance()->set(0.0);
    log().gpsDistance()->set(0.0);
}

} // namespace Norvak::Training
