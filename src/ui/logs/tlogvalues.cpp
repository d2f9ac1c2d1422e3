/*
 * Switches a frame between a collapsed and an expanded fixed height. A click on either title
 * button or on the title text ends in ShowDetails or HideDetails, which set the state, swap the
 * buttons, change the height and the title colour, and then call OnHeightChange. Derived frames
 * set their expanded height and place their controls below the title.
 */
#include "ui/logs/tlogvalues.h"

#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace Norvak::Training {

using Platform::fromWinColour;

namespace {

constexpr int BUTTON_LEFT = 8;
constexpr int BUTTON_TOP = 2;
constexpr int TITLE_LEFT = 40;
constexpr int TITLE_TOP = 4;

QToolButton* titleButton(QWidget* parent, const char* name, Qt::ArrowType arrow) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(BUTTON_LEFT, BUTTON_TOP, TLogValues::BUTTON_SIZE, TLogValues::BUTTON_SIZE);
    button->setAutoRaise(true);
    button->setArrowType(arrow);
    button->setCursor(Qt::PointingHandCursor);
    // Without a focus policy of its own, the button leaves the keyboard focus where it is when a
    // group is folded.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TLogValues::TLogValues(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("TLogValues"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette colours = palette();
    // The Window colour is painted only because setAutoFillBackground is on.
    colours.setColor(QPalette::Window, fromWinColour(FRAME_COLOUR));
    setPalette(colours);

    pnlTitle = new Platform::FilledPanel(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlTitle->setLineWidth(1);
    pnlTitle->setFillColour(fromWinColour(EXPANDED_TITLE_COLOUR));
    pnlTitle->setGeometry(0, 0, width(), TITLE_HEIGHT);

    // Both in one place: only the one that fits the state shows.
    btnHide = titleButton(pnlTitle, "btnHide", Qt::DownArrow);
    btnShow = titleButton(pnlTitle, "btnShow", Qt::RightArrow);
    connect(btnHide, &QToolButton::clicked, this, [this] { HideDetails(); });
    connect(btnShow, &QToolButton::clicked, this, [this] { ShowDetails(); });

    lblTitle = new QLabel(pnlTitle);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(Platform::designFont(QStringLiteral("Tahoma"), 11, true));
    lblTitle->setAttribute(Qt::WA_TranslucentBackground);
    lblTitle->setCursor(Qt::PointingHandCursor);
    lblTitle->move(TITLE_LEFT, TITLE_TOP);
    // A QLabel has no clicked signal, so the frame watches the label's mouse events in
    // eventFilter.
    lblTitle->installEventFilter(this);

    pnlTopMargin = new QWidget(this);
    pnlTopMargin->setObjectName(QStringLiteral("pnlTopMargin"));
    pnlTopMargin->setGeometry(0, TITLE_HEIGHT, width(), TOP_MARGIN);

    // Must come after the title panel and both buttons exist, since it uses all three.
    // OnHeightChange is still empty, so nobody is told.
    HideDetails();
}

TLogValues::~TLogValues() {
    // A frame that goes tells its owner nothing more.
    OnHeightChange = nullptr;
}

void TLogValues::setTitle(const QString& title) {
    lblTitle->setText(title);
    // The label is in no layout, so it is fitted to each new text by hand; its size is also the
    // clickable area.
    lblTitle->adjustSize();
}

void TLogValues::ShowDetails() {
    // The state is set before the callback runs, so an owner that asks isExpanded there gets the
    // new answer. A repeated call notifies again, as there is no test for an unchanged state.
    m_expanded = true;
    btnHide->show();
    btnShow->hide();
    setHeightTo(m_expandedHeight);
    pnlTitle->setFillColour(fromWinColour(EXPANDED_TITLE_COLOUR));
    heightChanged();
}

void TLogValues::HideDetails() {
    m_expanded = false;
    btnShow->show();
    btnHide->hide();
    // With the title at 22 this gives 25, the value of COLLAPSED_HEIGHT.
    setHeightTo(pnlTitle->height() + 3);
    pnlTitle->setFillColour(fromWinColour(COLLAPSED_TITLE_COLOUR));
    heightChanged();
}

void TLogValues::setHeightTo(int height) {
    // Fixed, so that a layout the owner may stack the frames in keeps it.
    setFixedHeight(height);
}

void TLogValues::heightChanged() {
    // Calling an empty std::function would throw, so a frame without an owner's callback is
    // skipped.
    if (OnHeightChange)
        OnHeightChange(this);
}

void TLogValues::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    // Only the width follows the frame. A derived resizeEvent has to call this one, or the title
    // bar keeps its old width.
    pnlTitle->resize(width(), TITLE_HEIGHT);
    pnlTopMargin->resize(width(), TOP_MARGIN);
}

bool TLogValues::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lblTitle && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The title works as the visible button does.
        if (m_expanded)
            HideDetails();
        else
            ShowDetails();
        // The release is used up here; other events go on to the base class.
        return true;
    }
    return QFrame::eventFilter(watched, e);
}

} // namespace Norvak::Training
