/*
 * Lays out a fixed-size question with three answers and turns buttons and keys into the dialog's
 * result. Key presses go through FormKeyDown() first, and only those it does not handle reach
 * QDialog. The click methods end the dialog through done(), so a key and its matching button give
 * the caller the same result.
 */
#include "ui/main/ttfrmacceptbelt.h"

#include "platform/widgets/designfont.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Norvak::Training {

namespace {

// Creates a wrapping label that its parent owns. Without bold it keeps the font inherited from the
// parent, here the form's Verdana 13.
QLabel* addLabel(QWidget* parent, const QString& text, const QRect& place, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setWordWrap(true);
    if (bold)
        label->setFont(Platform::designFont(QStringLiteral("Verdana"), 13, true));
    return label;
}

} // namespace

TTfrmAcceptBelt::TTfrmAcceptBelt(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Detected heart rate recorder"));
    setFixedSize(394, 346);
    setFont(Platform::designFont(QStringLiteral("Verdana"), 13, false));

    auto* pnlTitle = new QFrame(this);
    pnlTitle->setFrameShape(QFrame::Panel);
    pnlTitle->setFrameShadow(QFrame::Raised);
    pnlTitle->setGeometry(0, 0, 394, 72);
    LMDLabel5 = new QLabel(
        QStringLiteral("The detected heart rate recorder is not the recorder registered for the user!"),
        pnlTitle);
    LMDLabel5->setFont(Platform::designFont(QStringLiteral("Trebuchet MS"), 17, false));
    LMDLabel5->setWordWrap(true);
    LMDLabel5->setAlignment(Qt::AlignCenter);
    auto* titleLayout = new QVBoxLayout(pnlTitle);
    titleLayout->addWidget(LMDLabel5);

    addLabel(this, QStringLiteral("User:"), QRect(16, 84, 120, 20));
    lblUser = addLabel(this, QStringLiteral("User name comes here"), QRect(140, 84, 238, 20), true);
    lblUser->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addLabel(this, QStringLiteral("Detected heart rate recorder:"), QRect(16, 110, 240, 20));
    lblBeltId = addLabel(this, QStringLiteral("123456"), QRect(260, 110, 118, 20), true);
    lblBeltId->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addLabel(this, QStringLiteral("Do you want to enable the detected heart rate recorder for this user?"),
             QRect(16, 140, 362, 44));

    const QFont buttonFont = Platform::designFont(QStringLiteral("Verdana"), 13, true);
    int top = 196;
    // The loop goes over the addresses of the members so that it can fill them. The tops become
    // 196, 241 and 286, and the last button ends at 319, inside the form's height of 346.
    for (auto* slot : {&btnYes, &btnNo, &btnCancel}) {
        *slot = new QPushButton(this);
        (*slot)->setGeometry(47, top, 300, 33);
        (*slot)->setFont(buttonFont);
        // Enter reaches the form whichever button has the focus.
        (*slot)->setAutoDefault(false);
        top += 45;
    }
    btnYes->setText(QStringLiteral("Yes, start saving"));
    btnNo->setText(QStringLiteral("No, continue searching"));
    btnCancel->setText(QStringLiteral("Cancel, change user"));
    connect(btnYes, &QAbstractButton::clicked, this, [this] { btnYesClick(); });
    connect(btnNo, &QAbstractButton::clicked, this, [this] { btnNoClick(); });
    connect(btnCancel, &QAbstractButton::clicked, this, [this] { btnCancelClick(); });
}

void TTfrmAcceptBelt::keyPressEvent(QKeyEvent* event) {
    // A handled key must not go on to QDialog, which has its own handling of Enter and Escape and
    // could act on a dialog that is already done.
    if (!FormKeyDown(event->key()))
        QDialog::keyPressEvent(event);
}

// Enter, on the main keys or the keypad, answers Yes, and Escape answers No. The Cancel answer has
// no key here; it comes from its button.
bool TTfrmAcceptBelt::FormKeyDown(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnYesClick();
        return true;
    case Qt::Key_Escape:
        btnNoClick();
        return true;
    default:
        return false;
    }
}

} // namespace Norvak::Training
