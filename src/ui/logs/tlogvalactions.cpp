#include "ui/logs/tlogvalactions.h"

#include "platform/widgets/designfont.h"
#include "platform/widgets/shapebutton.h"

namespace Norvak::Training {

namespace {

Platform::ShapeButton* actionButton(QWidget* parent, const char* name, int top, const QString& caption,
                                    const QString& hint) {
    auto* button = new Platform::ShapeButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(32, top, 241, 25);
    button->setFont(Platform::designFont(QStringLiteral("Tahoma"), 11, true));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    // A click must not take the focus from an edit that checks its value on leaving.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TLogValActions::TLogValActions(QWidget* owner) : TLogValues(owner) {
    setObjectName(QStringLiteral("TLogValActions"));
    setTitle(QStringLiteral("Actions"));
    btnPrint = actionButton(this, "btnPrint", 31, QStringLiteral("Print"),
                            QStringLiteral("Show Print preview of this log"));
    btnExport = actionButton(this, "btnExport", 63, QStringLiteral("Export to .ndf"),
                             QStringLiteral("Export this log to .ndf file"));
    btnEmail = actionButton(this, "btnEmail", 95, QStringLiteral("Send as email"),
                            QStringLiteral("Send this log as an email attachment"));
    btnWebvo = actionButton(this, "btnWebvo", 95, QStringLiteral("Send to Webvo"),
                            QStringLiteral("Send this log to Webvo"));
    btnWebvo->hide();
    setExpandedHeight(EXPANDED_HEIGHT);
    HideDetails();
}

} // namespace Norvak::Training
