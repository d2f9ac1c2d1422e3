/*
 * Lays out the action buttons and leaves their clicks unconnected, so a button does nothing until
 * an owner binds it. The frame ends its construction collapsed.
 */
#include "ui/logs/tlogvalactions.h"

#include "platform/widgets/shapebutton.h"
#include "ui/logs/logbutton.h"

namespace Norvak::Training {

TLogValActions::TLogValActions(QWidget* owner) : TLogValues(owner) {
    setObjectName(QStringLiteral("TLogValActions"));
    setTitle(QStringLiteral("Actions"));
    // Rows start 32 pixels apart and are 25 high, which leaves 7 between buttons: the first covers
    // 31 to 55, the next starts at 63.
    const auto row = [](int top) { return QRect(32, top, 241, 25); };
    btnPrint = logButton(this, "btnPrint", row(31), QStringLiteral("Print"),
                         QStringLiteral("Show Print preview of this log"));
    btnExport = logButton(this, "btnExport", row(63), QStringLiteral("Export to .ndf"),
                          QStringLiteral("Export this log to .ndf file"));
    btnEmail = logButton(this, "btnEmail", row(95), QStringLiteral("Send as email"),
                         QStringLiteral("Send this log as an email attachment"));
    btnWebvo = logButton(this, "btnWebvo", row(95), QStringLiteral("Send to Webvo"),
                         QStringLiteral("Send this log to Webvo"));
    // It has the same rectangle as the mail button, so showing it would cover that one.
    btnWebvo->hide();
    setExpandedHeight(EXPANDED_HEIGHT);
    HideDetails();
}

} // namespace Norvak::Training
