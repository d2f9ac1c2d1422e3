#include "ui/logs/logframestack.h"

#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "ui/logs/tlogvalues.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace Norvak::Training {

namespace {

Platform::ShapeButton* topButton(QWidget* parent, const char* name, int left, const QString& caption,
                                 const QString& hint) {
    auto* button = new Platform::ShapeButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 12, 100, 25);
    button->setFont(Platform::designFont(QStringLiteral("Tahoma"), 11, true));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    // A click must leave the focus in an edit that checks its value on leaving.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

LogFrameStack::LogFrameStack(QWidget* owner) : QFrame(owner) {
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Platform::fromWinColour(FRAME_COLOUR));
    setPalette(colours);

    pnlTop = new Platform::FilledPanel(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFillColour(Platform::fromWinColour(FRAME_COLOUR));
    pnlTop->setFixedHeight(TOP_HEIGHT);
    btnSave = topButton(pnlTop, "btnSave", 16, QStringLiteral("Save"),
                        QStringLiteral("Click to save changes and close this window"));
    btnCancel = topButton(pnlTop, "btnCancel", 128, QStringLiteral("Cancel"),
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
    pnlTopMargin->setFixedHeight(MARGIN);
    m_stack = new QVBoxLayout(pnlMidle);
    m_stack->setContentsMargins(MARGIN, 0, MARGIN, 0);
    m_stack->setSpacing(0);
    m_stack->addWidget(pnlTopMargin);

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(pnlTop);
    scrFrames->setWidget(pnlMidle);
    whole->addWidget(scrFrames, 1);
}

LogFrameStack::~LogFrameStack() {
    // The frames are destroyed with their panel; none may call back meanwhile.
    for (TLogValues* frame : m_frames)
        frame->OnHeightChange = nullptr;
}

void LogFrameStack::stackFrames(std::vector<TLogValues*> frames) {
    m_frames = std::move(frames);
    for (TLogValues* frame : m_frames) {
        m_stack->addWidget(frame);
        frame->OnHeightChange = [this](TLogValues*) { RecalcHeight(); };
    }
    m_stack->addStretch(1);
    RecalcHeight();
}

void LogFrameStack::RecalcHeight() {
    int total = 0;
    for (const TLogValues* frame : m_frames)
        if (!frame->isHidden())
            total += frame->height();
    m_totalHeight = total + TOP_HEIGHT + MARGIN + MARGIN;
    if (m_onHeight)
        m_onHeight(m_totalHeight);
}

} // namespace Norvak::Training
