/*
 * Puts a plain text editor under the title of a collapsible frame and connects it to the log's
 * notes through a committing adapter for the given scope.
 */
#include "ui/logs/tlogvalnotes.h"

#include "storage/traininglog.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "ui/toolkit/committingadapters.h"
#include "ui/toolkit/controltext.h"

#include <QPlainTextEdit>

namespace Norvak::Training {

TLogValNotes::TLogValNotes(QWidget* owner, int scope, std::shared_ptr<TrainingLog> log)
    : TLogValues(owner), m_log(std::move(log)), m_scope(scope) {
    setObjectName(QStringLiteral("TLogValNotes"));
    setTitle(QStringLiteral("Notes"));
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A placeholder, not text: a commit never stores the hint as notes.
    memo->setPlaceholderText(BuilderToolkit::tableText(TEXT_NOTES_HINT));
    m_memoAdapter = std::make_unique<BuilderToolkit::TCommittingMemoAdapter<QPlainTextEdit>>(
        memo, m_log->logNotes(), m_scope);
    setExpandedHeight(EXPANDED_HEIGHT);
    HideDetails();
}

TLogValNotes::~TLogValNotes() {
    // Released here while the memo, a child deleted later by the base, and the log are both still
    // alive.
    m_memoAdapter.reset();
}

void TLogValNotes::resizeEvent(QResizeEvent* e) {
    // The memo's height comes from the expanded height, not the current one: 241 - 27 - 3 = 211.
    // Collapsing therefore clips the memo instead of squeezing it.
    TLogValues::resizeEvent(e);
    // Under the title to the bottom of the expanded frame.
    memo->setGeometry(0, CONTENT_TOP, width(), std::max(0, expandedHeight() - CONTENT_TOP - 3));
}

} // namespace Norvak::Training
