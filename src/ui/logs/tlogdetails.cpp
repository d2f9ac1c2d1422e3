/*
 * Puts six frames over one shared log into the base class's stack and connects the action buttons
 * to handlers for export, mail and upload. The frames that take part in a commit receive the
 * window's scope, and the range test of the window is passed down to the general values.
 */
#include "ui/logs/tlogdetails.h"

#include "managers/viewevents.h"
#include "platform/widgets/shapebutton.h"
#include "storage/traininglog.h"
#include "toolkit/valueevent.h"
#include "ui/charts/tlogminigraph.h"
#include "ui/logs/logfileactions.h"
#include "ui/logs/tlogvalactions.h"
#include "ui/logs/tlogvalgeneral.h"
#include "ui/logs/tlogvalhr.h"
#include "ui/logs/tlogvallaps.h"
#include "ui/logs/tlogvalnotes.h"

namespace Norvak::Training {

TLogDetails::TLogDetails(QWidget* owner, std::shared_ptr<TrainingLog> log,
                         ModelToolkit::ISelectionModel* activitySelection, int scope)
    : LogFrameStack(owner), m_log(std::move(log)), m_scope(scope) {
    setObjectName(QStringLiteral("TLogDetails"));
    // Every frame starts collapsed; the stack is laid out once they all exist.
    m_actions = new TLogValActions(pnlMidle);
    // The print button is left out here: TLogDetailsForm binds it, because printing first has to
    // test and commit the window's edits.
    connect(m_actions->btnWebvo, &QPushButton::clicked, this, [this] { WebvoClick(); });
    connect(m_actions->btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(m_actions->btnEmail, &QPushButton::clicked, this, [this] { EmailLogClick(); });
    m_general = new TLogValGeneral(pnlMidle, m_scope, activitySelection, m_log);
    // The heart rate and graph frames get the log alone, without the scope the general, lap and
    // note frames receive.
    m_hr = new TLogValHR(pnlMidle, m_log);
    // Hides itself when the log has neither samples nor laps to draw.
    m_graph = new TLogMiniGraph(pnlMidle, m_log);
    m_laps = new TLogValLaps(pnlMidle, m_scope, m_log);
    m_notes = new TLogValNotes(pnlMidle, m_scope, m_log);
    stackFrames({m_actions, m_general, m_hr, m_graph, m_laps, m_notes});
}

TLogDetails::~TLogDetails() = default;

void TLogDetails::ShowDefaultDetails() {
    m_general->ShowDetails();
    m_notes->ShowDetails();
}

bool TLogDetails::checkRanges(QWidget** firstFailed) {
    // The general values are the one frame asked, so its answer and its first refused control
    // stand for the whole stack.
    return m_general->checkRanges(firstFailed);
}

void TLogDetails::btnExportClick() {
    // What is typed but not saved is not in the file.
    exportLogFile(m_log->logId()->get(), window());
}

void TLogDetails::EmailLogClick() {
    mailLogFile(*m_log, window());
}

void TLogDetails::WebvoClick() {
    SwToolkit::TValueEvent<OpenWebvoWindowData> asked(OpenWebvoWindowData{m_log->logId()->get()});
}

} // namespace Norvak::Training
