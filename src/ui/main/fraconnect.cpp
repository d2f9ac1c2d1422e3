/*
 * Shows a two-step connection guide and moves its highlight as the device state changes. The
 * constructor builds the controls, hands the status label to a GADeviceState and registers three
 * handlers with it; from then on its callbacks, not user input, decide which step is lit and
 * whether Close can be pressed. A step is lit by enabling its heading and un-greying its picture,
 * while the other step gets the opposite. Pictures are painted into an image first, so that
 * greying can work on finished pixels. Resizing only moves the outer panels, since the guide
 * itself has a fixed size.
 */
#include "ui/main/fraconnect.h"
#include "ui/main/frametext.h"

#include "managers/presentationmanager.h"
#include "platform/palette.h"
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/verify.h"
#include "ui/main/viewpictures.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>

namespace Norvak::Training {

using Platform::designFont;
using Platform::FilledPanel;
using Platform::fromWinColour;
using Platform::ShapeButton;
namespace Palette = Platform::Palette;
using SwToolkit::TSingleton;

namespace {

// Heights add up exactly: a 1-pixel border, 65 for headings, 318 for pictures, 94 for the footer
// and another border pixel make 479. Changing one means adjusting another, or the bands overlap or
// leave a gap.
constexpr int INSTRUCTIONS_WIDTH = 859;
constexpr int INSTRUCTIONS_HEIGHT = 479;
constexpr int HEADINGS_HEIGHT = 65;
constexpr int PICTURE_HEIGHT = 318;
constexpr int PLUG_IN_WIDTH = 416;
constexpr int CONNECT_WIDTH = 444;
constexpr int FOOTER_HEIGHT = 94;
constexpr int TITLE_HEIGHT = 40;
constexpr int SHADE_HEIGHT = 6;

// The label type is a parameter so that the title can use TRaisedLabel with the same set-up. The
// parent owns the returned label.
template <class Label = QLabel>
Label* label(QWidget* parent, const char* name, const QString& text, const QFont& font,
             std::uint32_t colour) {
    auto* l = new Label(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    l->setWordWrap(true);
    // The disabled group keeps the style's grey: a step that is not active
    // shows its heading greyed.
    QPalette palette = l->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, fromWinColour(colour));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, fromWinColour(colour));
    l->setPalette(palette);
    return l;
}

// A step number in a filled circle.
class StepMark : public QWidget {
public:
    StepMark(const QString& number, QWidget* parent) : QWidget(parent), m_number(number) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fromWinColour(Palette::DARK_GREEN));
        // Drawn one pixel inside the widget, so the smoothed edge of the circle is not cut off.
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        p.setPen(Qt::white);
        p.setFont(designFont(QStringLiteral("MS Sans Serif"), 16, true));
        p.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

} // namespace

TPicturePanel::TPicturePanel(Picture picture, QWidget* parent) : QWidget(parent), m_picture(picture) {}

// Sets both values together, so a picture is either in full colour or grey and darkened. update()
// only schedules a repaint; the pixels are worked out anew in paintEvent().
void TPicturePanel::setGreyed(bool greyed) {
    m_greyscale = greyed;
    m_brightness = greyed ? GREYED_BRIGHTNESS : 0;
    update();
}

QImage TPicturePanel::render() const {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels below are read and rewritten
        // directly.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_picture == Picture::PlugIn)
            drawPlugIn(p);
        else
            drawConnect(p);
    }
    if (!m_greyscale && m_brightness == 0)
        return image;
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 stores each pixel as one QRgb, which is what makes this cast valid.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int r = qRed(line[x]);
            int g = qGreen(line[x]);
            int b = qBlue(line[x]);
            // Grey comes first, then the brightness, then the clamp. With -40, white goes from 255
            // to 215, pure red becomes grey 87 and then 47, and black would reach -40 but stays at
            // 0.
            if (m_greyscale)
                r = g = b = qGray(r, g, b);
            r = std::clamp(r + m_brightness, 0, 255);
            g = std::clamp(g + m_brightness, 0, 255);
            b = std::clamp(b + m_brightness, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

void TPicturePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, render());
}

// A notebook computer with the receiver on its way into a USB slot on its side.
void TPicturePanel::drawPlugIn(QPainter& p) const {
    // Coordinates are fixed pixels for a panel of 416 by 318 and do not scale. The drawing stays
    // above y = 256, where the hint label laid over the picture begins.
    const QColor frame(0x50, 0x55, 0x5c);
    const QColor screen(0x3a, 0x7c, 0xc8);
    // Screen and lid.
    p.setPen(QPen(frame, 3));
    p.setBrush(QColor(0x2b, 0x2e, 0x33));
    p.drawRoundedRect(QRectF(60, 40, 220, 140), 8, 8);
    p.setBrush(screen);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(72, 52, 196, 116));
    // Base with keys.
    QPainterPath base;
    base.moveTo(40, 190);
    base.lineTo(300, 190);
    base.lineTo(320, 222);
    base.lineTo(20, 222);
    base.closeSubpath();
    p.setPen(QPen(frame, 3));
    p.setBrush(QColor(0xb8, 0xbd, 0xc4));
    p.drawPath(base);
    p.setPen(QPen(QColor(0x8a, 0x90, 0x98), 1));
    for (int x = 60; x < 280; x += 18)
        p.drawLine(x, 198, x + 8, 198);
    // USB slot on the right side of the base.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.drawRect(QRectF(306, 200, 10, 8));
    // The receiver, lid removed, and an arrow to the slot.
    p.setBrush(QColor(0x00, 0x7e, 0x2f).lighter(120));
    p.setPen(QPen(frame, 2));
    p.drawRoundedRect(QRectF(350, 192, 46, 24), 5, 5);
    p.setBrush(QColor(0xd0, 0xd0, 0xd0));
    p.drawRect(QRectF(334, 198, 16, 12));
    p.setPen(QPen(QColor(0xe0, 0x6a, 0x10), 4, Qt::SolidLine, Qt::RoundCap));
    // The shaft runs down to the tip at (326, 186); the next two strokes start at that tip and
    // form the head.
    p.drawLine(QPointF(360, 160), QPointF(326, 186));
    p.drawLine(QPointF(326, 186), QPointF(340, 186));
    p.drawLine(QPointF(326, 186), QPointF(328, 172));
}

// A wrist unit whose display reads "pc transfer", with the lower left button marked.
void TPicturePanel::drawConnect(QPainter& p) const {
    // The middle of the 444-pixel panel and of the 250-pixel strap. Everything else here is placed
    // relative to this point, so the unit moves as a whole apart from the strap's fixed top.
    const QPointF centre(222, 125);
    // Strap.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3c, 0x3f, 0x44));
    p.drawRoundedRect(QRectF(centre.x() - 45, 0, 90, 250), 20, 20);
    // Case and its buttons.
    p.setBrush(QColor(0x9a, 0xa1, 0xaa));
    p.drawRect(QRectF(centre.x() - 96, centre.y() + 40, 14, 22));
    p.drawRect(QRectF(centre.x() + 82, centre.y() + 40, 14, 22));
    p.drawRect(QRectF(centre.x() - 96, centre.y() - 62, 14, 22));
    p.drawRect(QRectF(centre.x() + 82, centre.y() - 62, 14, 22));
    p.setPen(QPen(QColor(0x50, 0x55, 0x5c), 3));
    p.setBrush(QColor(0x6e, 0x75, 0x7e));
    p.drawEllipse(centre, 88, 88);
    // Display.
    p.setBrush(QColor(0xc9, 0xd8, 0xb4));
    p.setPen(QPen(QColor(0x2b, 0x2e, 0x33), 2));
    p.drawEllipse(centre, 66, 66);
    p.setPen(QColor(0x20, 0x24, 0x20));
    p.setFont(designFont(QStringLiteral("Trebuchet MS"), 16, true));
    p.drawText(QRectF(centre.x() - 60, centre.y() - 14, 120, 28), Qt::AlignCenter,
               QStringLiteral("pc transfer"));
    // The lower left button to hold, with an arrow pointing at it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x6a, 0x10));
    // The same rectangle as the lower left button above, painted over in the marking colour; move
    // both together.
    p.drawRect(QRectF(centre.x() - 96, centre.y() + 40, 14, 22));
    p.setPen(QPen(QColor(0xe0, 0x6a, 0x10), 4, Qt::SolidLine, Qt::RoundCap));
    // Six pixels left of the button's edge at -96 and level with its middle, since 51 lies halfway
    // between 40 and 62.
    const QPointF tip(centre.x() - 102, centre.y() + 51);
    p.drawLine(tip - QPointF(50, 0), tip);
    p.drawLine(tip, tip + QPointF(-12, -10));
    p.drawLine(tip, tip + QPointF(-12, 10));
}

TTfraConnect::TTfraConnect(QWidget* parent, std::chrono::milliseconds completionDelay) : QWidget(parent) {
    setObjectName(QStringLiteral("TTfraConnect"));
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    resize(DESIGN_WIDTH, DESIGN_HEIGHT);
    buildControls();

    // Needs pnlDeviceState, so buildControls() must have run before this.
    m_state = std::make_unique<GADeviceState>(pnlDeviceState, GADeviceState::Target::Panel, completionDelay);
    using G = GADeviceState::Group;
    using H = GADeviceState::Handler;
    m_state->addHandler(G::Waiting, H::bind<&TTfraConnect::showPlugInStep>(this));
    m_state->addHandler(G::Connect, H::bind<&TTfraConnect::showConnectStep>(this));
    m_state->addHandler(G::Busy, H::bind<&TTfraConnect::lockClose>(this));
    // The display showed its line before these handlers were there: a guide
    // first built while the receiver already waits for the unit, or after a
    // download, shows the step the link is at, not step 1.
    m_state->catchUp();
    // Lays the panels out at once; Qt holds back the resize event of a widget that is not yet
    // shown.
    FrameResize();
}

TTfraConnect::~TTfraConnect() {
    using G = GADeviceState::Group;
    using H = GADeviceState::Handler;
    // Each removal names the same group, method and object as its addHandler() call in the
    // constructor; a handler added there needs its counterpart here.
    m_state->removeHandler(G::Waiting, H::bind<&TTfraConnect::showPlugInStep>(this));
    m_state->removeHandler(G::Connect, H::bind<&TTfraConnect::showConnectStep>(this));
    m_state->removeHandler(G::Busy, H::bind<&TTfraConnect::lockClose>(this));
    // Released while the status label still exists: child widgets are deleted by the QWidget
    // destructor, which runs after this body.
    m_state.reset();
}

// Creates the controls in the state of step 1, matching showPlugInStep(). Positions inside
// pnlInstructions are final here; the outer panels get theirs in FrameResize().
void TTfraConnect::buildControls() {
    pnlBack = namedPanel(this, "pnlBack", Palette::FORM_BACK);
    pnlTitle = namedPanel(this, "pnlTitle", Palette::TITLE_BAND);
    auto* title =
        label<TRaisedLabel>(pnlTitle, "LMDLabel5", tableText(TEXT_GUIDE_TITLE),
                            designFont(QStringLiteral("Trebuchet MS"), 17, true), Palette::TEXT_GREY);
    title->setWordWrap(false);
    title->setGeometry(16, 0, 600, TITLE_HEIGHT);
    pnlShadeTop = namedPanel(this, "pnlShadeTop", Palette::TITLE_SHADE);

    pnlInstructions = namedPanel(this, "pnlInstructions", Palette::WHITE);
    pnlInstructions->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette border = pnlInstructions->palette();
    // A plain frame draws its line in the WindowText colour, so this sets the border and not a
    // text colour.
    border.setColor(QPalette::WindowText, fromWinColour(Palette::SILVER));
    pnlInstructions->setPalette(border);
    pnlInstructions->resize(INSTRUCTIONS_WIDTH, INSTRUCTIONS_HEIGHT);
    // Leaves one pixel on either side for the box line: 859 - 2 = 857.
    const int inner = INSTRUCTIONS_WIDTH - 2;

    auto* headings = namedPanel(pnlInstructions, "LMDPanelFill4", Palette::WHITE);
    headings->setGeometry(1, 1, inner, HEADINGS_HEIGHT);
    const QFont headingFont = designFont(QStringLiteral("MS Sans Serif"), 16, true);
    auto* mark1 = new StepMark(QStringLiteral("1"), headings);
    mark1->setObjectName(QStringLiteral("LMDShapeControl1"));
    mark1->setGeometry(14, 16, 34, 34);
    lblPlugIn = label(headings, "lblPlugIn", tableText(TEXT_GUIDE_PLUG_IN), headingFont, Palette::BLACK);
    lblPlugIn->setGeometry(56, 4, PLUG_IN_WIDTH - 66, HEADINGS_HEIGHT - 8);
    auto* mark2 = new StepMark(QStringLiteral("2"), headings);
    mark2->setObjectName(QStringLiteral("LMDShapeControl2"));
    mark2->setGeometry(PLUG_IN_WIDTH + 8, 16, 34, 34);
    lblConnect = label(headings, "lblConnect", tableText(TEXT_GUIDE_CONNECT), headingFont, Palette::BLACK);
    lblConnect->setGeometry(PLUG_IN_WIDTH + 50, 4, inner - PLUG_IN_WIDTH - 58, HEADINGS_HEIGHT - 8);
    // Step 2 starts greyed; disabling the label switches it to the palette group that label() left
    // untouched.
    lblConnect->setEnabled(false);

    const QFont hintFont = designFont(QStringLiteral("MS Sans Serif"), 13, true);
    pnlPlugIn = new TPicturePanel(TPicturePanel::Picture::PlugIn, pnlInstructions);
    pnlPlugIn->setObjectName(QStringLiteral("pnlPlugIn"));
    pnlPlugIn->setGeometry(1, 1 + HEADINGS_HEIGHT, PLUG_IN_WIDTH, PICTURE_HEIGHT);
    // A child of the picture, so it lies on top of it, and setGreyed() does not change its colour.
    auto* hint5 = label(pnlPlugIn, "Label5", tableText(TEXT_GUIDE_PLUG_IN_HINT), hintFont, Palette::GREY);
    hint5->setAlignment(Qt::AlignCenter);
    hint5->setGeometry(20, PICTURE_HEIGHT - 62, PLUG_IN_WIDTH - 40, 52);
    pnlConnect = new TPicturePanel(TPicturePanel::Picture::Connect, pnlInstructions);
    pnlConnect->setObjectName(QStringLiteral("pnlConnect"));
    // Aligned to the right: it starts at 1 + 857 - 444 = 414, while the first picture reaches to
    // 417. The 3 shared pixels show this picture, which was created later and so lies on top.
    pnlConnect->setGeometry(1 + inner - CONNECT_WIDTH, 1 + HEADINGS_HEIGHT, CONNECT_WIDTH, PICTURE_HEIGHT);
    pnlConnect->setGreyed(true);
    auto* hint4 = label(pnlConnect, "Label4", tableText(TEXT_GUIDE_CONNECT_HINT), hintFont, Palette::GREY);
    hint4->setAlignment(Qt::AlignCenter);
    hint4->setGeometry(20, PICTURE_HEIGHT - 62, CONNECT_WIDTH - 40, 52);

    auto* footer = namedPanel(pnlInstructions, "LMDPanelFill3", Palette::WHITE);
    footer->setGeometry(1, INSTRUCTIONS_HEIGHT - 1 - FOOTER_HEIGHT, inner, FOOTER_HEIGHT);
    pnlDeviceState = new QLabel(tableText(TEXT_PLUG_IN_VREX), footer);
    pnlDeviceState->setObjectName(QStringLiteral("pnlDeviceState"));
    pnlDeviceState->setGeometry(24, 30, 337, 33);
    pnlDeviceState->setAlignment(Qt::AlignCenter);
    pnlDeviceState->setFont(designFont(QStringLiteral("Trebuchet MS"), 13, true));
    pnlDeviceState->setAutoFillBackground(true);
    QPalette statePalette = pnlDeviceState->palette();
    statePalette.setColor(QPalette::Window, fromWinColour(Palette::PALE_GREEN));
    statePalette.setColor(QPalette::WindowText, fromWinColour(Palette::DARK_GREEN));
    pnlDeviceState->setPalette(statePalette);
    btnClose2 = new ShapeButton(tableText(TEXT_CLOSE), footer);
    btnClose2->setObjectName(QStringLiteral("btnClose2"));
    // Keeps the same 24-pixel margin on the right as the status label has on the left: x = 857 -
    // 24 - 110 = 723.
    btnClose2->setGeometry(inner - 24 - 110, 30, 110, 33);
    QObject::connect(btnClose2, &QAbstractButton::clicked, this, [this] { btnCLoseClick(); });
}

void TTfraConnect::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FrameResize();
}

void TTfraConnect::FrameResize() {
    // A resize can arrive before the controls exist. pnlInstructions is the last of the four outer
    // panels to be created, so once it is set the other three are too.
    if (!pnlInstructions)
        return;
    pnlTitle->setGeometry(0, 0, width(), TITLE_HEIGHT);
    pnlShadeTop->setGeometry(0, TITLE_HEIGHT, width(), SHADE_HEIGHT);
    pnlBack->setGeometry(0, TITLE_HEIGHT + SHADE_HEIGHT, width(),
                         std::max(0, height() - TITLE_HEIGHT - SHADE_HEIGHT));
    // Integer division truncates toward zero, also when the frame is smaller
    // than the guide.
    pnlInstructions->move((width() - pnlInstructions->width()) / 2,
                          (height() - pnlInstructions->height()) / 2 - 20);
    // At the minimum size of 900 by 600 the guide sits at (20, 40) and overlaps the shade strip,
    // which spans 40 to 46, so it has to stay in front. At the design size of 1126 by 715 it sits
    // at (133, 98), clear of the strip.
    pnlInstructions->raise();
}

void TTfraConnect::btnCLoseClick() {
    // Without a presentation manager the click changes nothing.
    if (PresentationManager* presentation = TSingleton<PresentationManager>::instance(); VERIFY(presentation))
        presentation->getMainView()->set(PresentationManager::Training);
}

// Runs for the Waiting group. Like showConnectStep() it also enables Close, because lockClose()
// has no counterpart of its own: the lock lasts until one of these two runs.
void TTfraConnect::showPlugInStep() {
    btnClose2->setEnabled(true);
    lblPlugIn->setEnabled(true);
    lblConnect->setEnabled(false);
    pnlPlugIn->setGreyed(false);
    pnlConnect->setGreyed(true);
}

// Sets the same five properties as showPlugInStep() with the steps swapped, so the result does not
// depend on which step was shown before.
void TTfraConnect::showConnectStep() {
    btnClose2->setEnabled(true);
    lblPlugIn->setEnabled(false);
    lblConnect->setEnabled(true);
    pnlPlugIn->setGreyed(true);
    pnlConnect->setGreyed(false);
}

// Leaves headings and pictures as they are, so the step shown last stays lit while Close is
// locked.
void TTfraConnect::lockClose() {
    btnClose2->setEnabled(false);
}

} // namespace Norvak::Training
