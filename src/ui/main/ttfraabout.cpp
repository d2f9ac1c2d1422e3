/*
 * Shows a panel with the version and three notices, centred over the view's common title and
 * background. The constructor builds the controls once, fills in the version and lays them out;
 * after that each resize only moves the panel and lets the chrome lay itself out again. Closing
 * does not touch the frame itself: it sets the main view selection of the presentation manager.
 */
#include "ui/main/ttfraabout.h"
#include "ui/main/frametext.h"

#include "managers/presentationmanager.h"
#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "toolkit/version.h"

#include <QLabel>
#include <QResizeEvent>

namespace Norvak::Training {

using Platform::designFont;
using Platform::fromWinColour;
using SwToolkit::TSingleton;
namespace Palette = Platform::Palette;

namespace {

// The order here is the order on the panel from top to bottom, and it also numbers the labels
// lblNotice1 to lblNotice3.
constexpr int ID_NOTICES[] = {TEXT_ABOUT_PROGRAM, TEXT_ABOUT_SUPPORT, TEXT_ABOUT_COPYRIGHT};

} // namespace

TTfraAbout::TTfraAbout(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TTfraAbout"));
    setMinimumSize(DESIGN_WIDTH, DESIGN_HEIGHT);
    resize(DESIGN_WIDTH, DESIGN_HEIGHT);
    buildControls();
    // All four parts: the window title shows only three.
    txtVersion->setText(QString::fromStdString(VersionInfo().GetVersionString(true, true, true, true)));
    // A widget that is not yet shown gets its resize event only when it is shown, so the first
    // layout is done here. It has to follow buildControls, which creates the panel that
    // FrameResize moves.
    FrameResize();
}

// The chrome is built before the panel, so the panel starts out stacked above it.
void TTfraAbout::buildControls() {
    m_chrome = TViewChrome::build(this, tableText(TEXT_ABOUT_TITLE), "LMDLabel5",
                                  designFont(QStringLiteral("Trebuchet MS"), 17, true), Qt::AlignLeft);
    pnlAbout = new TPictureBackground(this);
    pnlAbout->setObjectName(QStringLiteral("pnlAbout"));
    pnlAbout->resize(ABOUT_WIDTH, ABOUT_HEIGHT);

    auto* mark = new TPulseMark(pnlAbout);
    mark->setObjectName(QStringLiteral("Image1"));
    mark->setGeometry(30, 30, 80, 80);
    auto* name = namedLabel(pnlAbout, "lblName", QStringLiteral("Norvak Kelvado Zolt"),
                            designFont(QStringLiteral("Trebuchet MS"), 26, true), Palette::TEXT_GREY);
    name->setGeometry(130, 40, 400, 36);
    txtVersion = namedLabel(pnlAbout, "txtVersion", QString(),
                            designFont(QStringLiteral("Verdana"), 11, false), 0x808080);
    txtVersion->setGeometry(132, 80, 300, 18);

    const QFont noticeFont = designFont(QStringLiteral("Verdana"), 11, false);
    // The notices start at 140, 180 and 220, and the last ends at 254, just above the Close button
    // at 259. A fourth one would run from 260 to 294 across the button, so the panel would have to
    // grow.
    int y = 140;
    int n = 1;
    for (int id : ID_NOTICES) {
        const QByteArray objectName = "lblNotice" + QByteArray::number(n++);
        auto* notice =
            namedLabel(pnlAbout, objectName.constData(), tableText(id), noticeFont, Palette::TEXT_GREY);
        notice->setWordWrap(true);
        notice->setGeometry(30, y, ABOUT_WIDTH - 60, 34);
        y += 40;
    }

    // Tag 0: the window gives it the house look.
    btnClose = new Platform::ShapeButton(tableText(TEXT_CLOSE), pnlAbout);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setTag(0);
    // Keeps 30 pixels free to the right and below: the button stands at 415, 259 in the 555 by 322
    // panel.
    btnClose->setGeometry(ABOUT_WIDTH - 30 - 110, ABOUT_HEIGHT - 30 - 33, 110, 33);
    connect(btnClose, &QAbstractButton::clicked, this, [this] { CloseAbout(); });
}

void TTfraAbout::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    FrameResize();
}

void TTfraAbout::FrameResize() {
    // At the design size of 750 by 490 the panel goes to 97, 84.
    m_chrome.layout(size());
    // Integer division truncates toward zero, also when the frame is smaller.
    pnlAbout->move((width() - pnlAbout->width()) / 2, (height() - pnlAbout->height()) / 2);
    // Keeps the panel above whatever the chrome has laid out.
    pnlAbout->raise();
}

// Without a presentation manager nothing is set and the about view stays.
void TTfraAbout::CloseAbout() {
    if (PresentationManager* presentation = TSingleton<PresentationManager>::instance(); VERIFY(presentation))
        presentation->getMainView()->set(PresentationManager::Training);
}

} // namespace Norvak::Training
