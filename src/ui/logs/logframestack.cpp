/*
 * Lays out a fixed button panel above a scrolled column of value frames and keeps the sum of their
 * heights. The constructor builds the empty column, and stackFrames() fills it and hooks into each
 * frame's OnHeightChange. From then on a frame's change leads to RecalcHeight(), which stores the
 * new total and passes it to m_onHeight if one is set.
 */
#include "ui/logs/logframestack.h"

#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "ui/logs/logbutton.h"
#include "ui/logs/tlogvalues.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace Norvak::Training {

LogFrameStack::LogFrameStack(QWidget* owner) : QFrame(owner) {
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Platform::fromWinColour(FRAME_COLOUR));
    setPalette(colours);

    pnlTop = new Platform::FilledPanel(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFillColour(Platform::fromWinColour(FRAME_COLOUR));
    pnlTop->setFixedHeight(TOP_HEIGHT);
    btnSave = logButton(pnlTop, "btnSave", QRect(16, 12, 100, 25), QStringLiteral("Save"),
                        QStringLiteral("Click to save changes and close this window"));
    btnCancel = logButton(pnlTop, "btnCancel", QRect(128, 12, 100, 25), QStringLiteral("Cancel"),
                          QStringLiteral("Click to close this window"));

    scrFrames = new QScrollArea(this);
    scrFrames->setObjectName(QStringLiteral("scrFrames"));
    scrFrames->setFrameShape(QFrame::NoFrame);
    scrFrames->setWidgetResizable(true);
    scrFrames->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a button that takes no focus must leave the focus in the
    // edit, which checks its value on leaving.
    scrFrames->setFocusPolicy(Qt::NoFocus);
    pnlMidle = new QWidget(scrFrames);
    pnlMidle->setObjectName(QStringLiteral("pnlMidle"));
    pnlTopMargin = new QWidget(pnlMidle);
    pnlTopMargin->setObjectName(QStringLiteral("pnlTopMargin"));
    // This panel supplies the column's top margin; the layout's own margins cover only the left
    // and right sides.
    pnlTopMargin->setFixedHeight(MARGIN);
    m_stack = new QVBoxLayout(pnlMidle);
    m_stack->setContentsMargins(MARGIN, 0, MARGIN, 0);
    m_stack->setSpacing(0);
    m_stack->addWidget(pnlTopMargin);

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(pnlTop);
    // The panel already has its layout here, as QScrollArea requires of a widget it is given. The
    // scroll area owns the panel from now on.
    scrFrames->setWidget(pnlMidle);
    whole->addWidget(scrFrames, 1);
}

LogFrameStack::~LogFrameStack() {
    // The frames are destroyed with their panel; none may call back meanwhile.
    for (TLogValues* frame : m_frames)
        frame->OnHeightChange = nullptr;
}

// Meant to be called once, as each call adds a further stretch at the end. The frames must live as
// long as the stack, whose destructor still writes to them.
void LogFrameStack::stackFrames(std::vector<TLogValues*> frames) {
    m_frames = std::move(frames);
    for (TLogValues* frame : m_frames) {
        m_stack->addWidget(frame);
        frame->OnHeightChange = [this](TLogValues*) { RecalcHeight(); };
    }
    // The stretch takes the spare height, so the frames stay packed at the top.
    m_stack->addStretch(1);
    RecalcHeight();
}

void LogFrameStack::RecalcHeight() {
    int total = 0;
    for (const TLogValues* frame : m_frames)
        if (!frame->isHidden())
            total += frame->height();
    // Frames of 100 and 40 pixels, the second hidden, give 100 + 49 + 5 + 5 = 159.
    m_totalHeight = total + TOP_HEIGHT + MARGIN + MARGIN;
    if (m_onHeight)
        m_onHeight(m_totalHeight);
}

} // namespace Norvak::Training
