/*
 * Drives a ShapeButton with synthetic mouse, tooltip and action events and judges it by the pixels
 * it paints and the state it reports. The fixture puts the button on a green panel and gives its
 * up, mouse-over and down states different colours, so one pixel of a grabbed picture tells which
 * state was painted. Tests that depend on hover or visibility call show() first, which also takes
 * the mouse off the button. The last test stands apart and checks which font the system supplies
 * for a missing family.
 */
#include "platform/widgets/designfont.h"
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "uitestapp.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <cstdlib>

using namespace Norvak;
using Platform::FilledPanel;
using Platform::fromWinColour;
using Platform::ShapeButton;

namespace {

// Compares red, green and blue but not alpha. The default tolerance lets a gradient pixel of 0xBE
// pass for 0xC0.
bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string name(const QColor& c) {
    return c.name().toStdString();
}

class ShapeButtonTest : public Test::UiTest {
protected:
    void SetUp() override {
        panel.resize(200, 100);
        // Colour numbers have blue in the high byte and red in the low one, so 0x0000C0 below is
        // red, 0xC00000 blue and 0x00C0C0 yellow.
        panel.setFillColour(fromWinColour(0x00FF00));
        // The panel is the button's parent and deletes it, so the fixture keeps a plain pointer.
        button = new ShapeButton("Go", &panel);
        button->setGeometry(20, 20, 100, 30);
        ShapeButton::Look look = button->look();
        look.up = fromWinColour(0x0000C0);
        look.mouseOver = fromWinColour(0xC00000);
        look.down = fromWinColour(0x00C0C0);
        look.brushColour = fromWinColour(0x808080);
        look.shadowColour = fromWinColour(0x404040);
        look.shadowDepth = 2;
        look.roundPercent = 25;
        look.transparent = true;
        button->setLook(look);
    }

    // Shows the panel with the mouse away from the button.
    void show() {
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, Norvak::Test::WAIT_LIMIT_MS));
        // The cursor may rest where an earlier test left it: over the button.
        QTest::mouseMove(button, QPoint(5, 5));
        // (190, 90) lies outside the button's rectangle. Coming from the button, this move ends
        // its hover, which the wait below confirms.
        QTest::mouseMove(&panel, QPoint(190, 90));
        ASSERT_TRUE(Norvak::Test::processUntil([&] { return !button->isHovered(); }));
    }

    // A pixel of the body where the gradient still has the state's colour.
    QColor bodyPixel() const { return button->grab().toImage().pixelColor(50, 6); }

    FilledPanel panel;
    ShapeButton* button = nullptr;
};

TEST_F(ShapeButtonTest, TheBodyShowsTheColourOfItsState) {
    show();
    EXPECT_TRUE(near(bodyPixel(), fromWinColour(0x0000C0))) << name(bodyPixel());

    QTest::mouseMove(button, QPoint(50, 15));
    ASSERT_TRUE(Norvak::Test::processUntil([&] { return button->isHovered(); }));
    EXPECT_TRUE(near(bodyPixel(), fromWinColour(0xC00000))) << name(bodyPixel());

    // The pointer is still over the button, so the down colour has to win over the mouse-over
    // colour.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_TRUE(near(bodyPixel(), fromWinColour(0x00C0C0))) << name(bodyPixel());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 15));

    // Without mouse-over colouring the hovered button stays in its up colour.
    ShapeButton::Look look = button->look();
    look.allowMouseOver = false;
    button->setLook(look);
    EXPECT_TRUE(button->isHovered());
    EXPECT_TRUE(near(bodyPixel(), fromWinColour(0x0000C0))) << name(bodyPixel());
}

TEST_F(ShapeButtonTest, TheShadowFallsRightAndBelowAndTheCornersShowTheParent) {
    const QImage image = panel.grab().toImage();
    const QColor shadow = fromWinColour(0x404040);
    // The button spans x 20..119, y 20..49; its body ends two pixels short.
    EXPECT_TRUE(near(image.pixelColor(20 + 98, 35), shadow)) << name(image.pixelColor(118, 35));
    // With a shadow depth of 2 the body ends at row 27 of the button's 0..29, so row 28 is the
    // first of the shadow.
    EXPECT_TRUE(near(image.pixelColor(70, 20 + 28), shadow)) << name(image.pixelColor(70, 48));
    // The rounding leaves the button's corner pixel uncovered, so it equals the panel's green
    // without a tolerance.
    EXPECT_EQ(image.pixelColor(20, 20), fromWinColour(0x00FF00));
    EXPECT_EQ(image.pixelColor(5, 5), fromWinColour(0x00FF00));

    // An opaque button fills its corners with its own colour.
    ShapeButton::Look look = button->look();
    look.transparent = false;
    look.colour = fromWinColour(0xFF00FF);
    button->setLook(look);
    EXPECT_EQ(panel.grab().toImage().pixelColor(20, 20), fromWinColour(0xFF00FF));
}

TEST_F(ShapeButtonTest, ABoundButtonFollowsItsAction) {
    // The action is a local with a parent. It is destroyed before the panel and leaves the panel's
    // child list then, so it is not deleted twice.
    QAction action("&Download", &panel);
    action.setStatusTip("Download the logs");
    button->setAction(&action);
    show();
    EXPECT_EQ(button->text(), "&Download");
    EXPECT_EQ(button->statusTip(), "Download the logs");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isVisible());

    action.setText("Stop");
    action.setEnabled(false);
    EXPECT_EQ(button->text(), "Stop");
    EXPECT_FALSE(button->isEnabled());
    // isVisible() needs a shown parent too, so these checks depend on the show() above.
    action.setVisible(false);
    EXPECT_FALSE(button->isVisible());
    action.setVisible(true);
    action.setEnabled(true);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());

    // Unbound, the button no longer follows.
    button->setAction(nullptr);
    action.setText("Again");
    EXPECT_EQ(button->text(), "Stop");
}

TEST_F(ShapeButtonTest, AClickTriggersTheActionOnlyWhileItIsEnabled) {
    struct Case {
        bool enabled;
        int triggers;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.enabled);
        QAction action("Go", &panel);
        action.setEnabled(c.enabled);
        int triggered = 0;
        QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
        button->setAction(&action);
        show();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 15));
        EXPECT_EQ(triggered, c.triggers);
        // Unbinds before the local action dies, so the second round starts with a free button.
        button->setAction(nullptr);
    }
}

TEST_F(ShapeButtonTest, AnActionDestroyedFirstLeavesTheButtonUnbound) {
    auto* action = new QAction("Go", &panel);
    button->setAction(action);
    show();
    delete action;
    EXPECT_EQ(button->action(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(button->text(), "Go");
}

TEST_F(ShapeButtonTest, TheHintPopsUpOnlyWhenAsked) {
    show();
    button->setToolTip("Start now");
    for (const bool showHint : {false, true}) {
        SCOPED_TRACE(showHint);
        // The tooltip is shared by the whole application. One still showing would spoil the round
        // that expects none.
        ASSERT_TRUE(Norvak::Test::processUntil([] { return !QToolTip::isVisible(); }));
        button->setShowHint(showHint);
        // Sending the event directly avoids waiting for the delay before a tooltip.
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), button->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::isVisible(), showHint);
    }
    QToolTip::hideText();
}

TEST_F(ShapeButtonTest, AFilledPanelPaintsItsColourUnderItsChildren) {
    panel.setFillColour(fromWinColour(0x123456));
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(image.pixelColor(199, 99), QColor(0x56, 0x34, 0x12));
}

TEST(DesignFont, AMissingFamilyFallsBackToDejaVuSans) {
    Norvak::Test::uiTestApp();
    if (QFontDatabase::hasFamily("Trebuchet MS"))
        GTEST_SKIP() << "Trebuchet MS is installed here";
    const QFont font = Platform::designFont("Trebuchet MS", 13, true);
    // QFont repeats what was asked for; QFontInfo tells which font was really matched.
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), "DejaVu Sans");
    EXPECT_EQ(info.pixelSize(), 13);
    EXPECT_TRUE(info.bold());
}

} // namespace
