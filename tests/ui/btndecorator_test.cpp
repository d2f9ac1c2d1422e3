/*
 * Tests which shape buttons the decorator touches, what look it gives them and how that look
 * paints. The first test builds a form of nested buttons for each mode and asks of each button
 * whether it carries two marks of the house look, the up colour and the hand cursor. The next two
 * read settings back, and the last grabs pixels from a shown button in its normal, hovered and
 * pressed states. Colours written as one number have blue in the highest byte: 0xF1F0ED is red
 * 0xED, green 0xF0, blue 0xF1.
 */
#include "platform/widgets/filledpanel.h"
#include "platform/widgets/shapebutton.h"
#include "platform/wincolour.h"
#include "ui/main/btndecorator.h"
#include "uitestapp.h"

#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <map>
#include <string>

using namespace Norvak;
using namespace Norvak::Training;
using Platform::fromWinColour;
using Platform::ShapeButton;

namespace {

class BtnDecoratorTest : public Test::UiTest {};

class DerivedButton : public ShapeButton {
public:
    using ShapeButton::ShapeButton;
};

bool decorated(const ShapeButton& b) {
    return b.look().up == fromWinColour(0xF1F0ED) && b.cursor().shape() == Qt::PointingHandCursor;
}

// Compares channel by channel, so a painted pixel may be slightly off. With the default tolerance
// a red of 0xED (237) matches 235 to 239.
bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A form holding buttons directly, on a frame, under a button of a derived
// class and under a button that keeps its own look.
struct Form {
    QWidget form;
    // Borrowed pointers: the buttons belong to their Qt parents and go with the form.
    std::map<std::string, ShapeButton*> buttons;

    Form() {
        add("direct", &form, 0);
        add("tagged", &form, 1);
        auto* frame = new QFrame(&form);
        add("onFrame", frame, 0);
        auto* derived = new DerivedButton(&form);
        buttons["derived"] = derived;
        add("underDerived", derived, 0);
        // Reads the map entry made above, so "tagged" must be added before this; otherwise
        // operator[] would yield a null parent.
        add("underTagged", buttons["tagged"], 0);
    }

    void add(const std::string& name, QWidget* parent, int tag) {
        auto* b = new ShapeButton(QString::fromStdString(name), parent);
        b->setTag(tag);
        buttons[name] = b;
    }
};

TEST_F(BtnDecoratorTest, OnlyExactShapeButtonsWithTagZeroAreStyledAndRecursionReachesNestedOnes) {
    struct Case {
        bool recursive;
        std::map<std::string, bool> expected;
    };
    // Both modes skip the tagged and the derived button, but recursion goes on through them: with
    // it, underTagged and underDerived are styled although their parents are not.
    const Case cases[] = {
        {false,
         {{"direct", true},
          {"tagged", false},
          {"onFrame", false},
          {"derived", false},
          {"underDerived", false},
          {"underTagged", false}}},
        {true,
         {{"direct", true},
          {"tagged", false},
          {"onFrame", true},
          {"derived", false},
          {"underDerived", true},
          {"underTagged", true}}},
    };
    for (const Case& c : cases) {
        // Decoration stays on a button, so the recursive pass must not start from the flat pass's
        // form.
        Form f;
        BtnDecorator::decorateAll(&f.form, c.recursive);
        for (const auto& [name, expected] : c.expected) {
            SCOPED_TRACE(name + (c.recursive ? " recursive" : " flat"));
            EXPECT_EQ(decorated(*f.buttons.at(name)), expected);
        }
    }
}

TEST_F(BtnDecoratorTest, ATaggedButtonKeepsItsOwnLook) {
    QWidget form;
    ShapeButton side("Calendar", &form);
    side.setTag(1);
    ShapeButton::Look look = side.look();
    // Values the house look does not use (its rounding is 25), so an overwrite would show.
    look.roundPercent = 10;
    look.up = fromWinColour(0x336699);
    side.setLook(look);
    const QFont font = side.font();
    BtnDecorator::decorateAll(&form, true);
    EXPECT_EQ(side.look().roundPercent, 10);
    EXPECT_EQ(side.look().up, fromWinColour(0x336699));
    EXPECT_EQ(side.font(), font);
    EXPECT_NE(side.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(side.showHint());
}

TEST_F(BtnDecoratorTest, TheHouseLookSetsFontHintShapeAndColours) {
    ShapeButton b("OK");
    BtnDecorator::decorate(b);
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(b.showHint());
    // QFontInfo tells which font was really matched, while families() gives the names asked for,
    // so the family check holds even where that font is not installed.
    const QFontInfo info(b.font());
    EXPECT_EQ(info.pixelSize(), 13);
    EXPECT_TRUE(info.bold());
    EXPECT_TRUE(b.font().families().contains("Trebuchet MS"));
    EXPECT_EQ(b.palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
    const ShapeButton::Look& l = b.look();
    EXPECT_EQ(l.colour, QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(l.enterColour, QColor(0x00, 0x00, 0x6C));
    EXPECT_EQ(l.down, QColor(0xDC, 0xE2, 0xE4));
    EXPECT_EQ(l.mouseOver, QColor(0xF7, 0xF7, 0xE8));
    EXPECT_EQ(l.up, QColor(0xED, 0xF0, 0xF1));
    EXPECT_EQ(l.bevelColour, QColor(0x52, 0x52, 0x52));
    EXPECT_EQ(l.bevelLightColour, QColor(0x7D, 0x7D, 0x7D));
    EXPECT_EQ(l.bevelShadowColour, QColor(0x52, 0x52, 0x52));
    EXPECT_EQ(l.bevelStyle, ShapeButton::BevelStyle::Offset);
    EXPECT_EQ(l.bevelWidth, 1);
    EXPECT_EQ(l.roundPercent, 25);
    EXPECT_EQ(l.shadowColour, QColor(0xC8, 0xC6, 0xBB));
    EXPECT_EQ(l.shadowDepth, 2);
    EXPECT_EQ(l.shape, ShapeButton::Shape::RoundRectangle);
    EXPECT_TRUE(l.transparent);
    EXPECT_TRUE(l.allowMouseOver);
}

TEST_F(BtnDecoratorTest, ADecoratedButtonPaintsTheHouseColours) {
    Platform::FilledPanel panel;
    panel.resize(160, 60);
    panel.setFillColour(fromWinColour(0x0000FF));
    ShapeButton b("Close", &panel);
    b.setGeometry(10, 10, 100, 30);
    BtnDecorator::decorate(b);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, Norvak::Test::WAIT_LIMIT_MS));
    // The cursor may rest where an earlier test left it: over the button.
    QTest::mouseMove(&b, QPoint(5, 5));
    QTest::mouseMove(&panel, QPoint(150, 55));
    // The button must have noticed that the cursor left before the first grab, or it could paint
    // the hover colour instead of the up colour.
    ASSERT_TRUE(Norvak::Test::processUntil([&] { return !b.isHovered(); }));

    const QImage up = b.grab().toImage();
    EXPECT_TRUE(near(up.pixelColor(50, 6), fromWinColour(0xF1F0ED)))
        << up.pixelColor(50, 6).name().toStdString();
    // The button is 100 wide and the shadow 2 deep, so column 98 is the first of the two shadow
    // columns at the right edge.
    EXPECT_TRUE(near(up.pixelColor(98, 15), fromWinColour(0xBBC6C8)))
        << up.pixelColor(98, 15).name().toStdString();
    // The outline in the bevel colour at the top edge, and the parent
    // through the rounded corner.
    EXPECT_TRUE(near(up.pixelColor(50, 0), fromWinColour(0x525252), 40))
        << up.pixelColor(50, 0).name().toStdString();
    EXPECT_EQ(panel.grab().toImage().pixelColor(10, 10), fromWinColour(0x0000FF));

    QTest::mouseMove(&b, QPoint(50, 15));
    ASSERT_TRUE(Norvak::Test::processUntil([&] { return b.isHovered(); }));
    const QColor over = b.grab().toImage().pixelColor(50, 6);
    EXPECT_TRUE(near(over, fromWinColour(0xE8F7F7))) << over.name().toStdString();

    // The release comes only after the grab, as the down colour is wanted while the button is
    // held.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(50, 15));
    const QColor down = b.grab().toImage().pixelColor(50, 6);
    EXPECT_TRUE(near(down, fromWinColour(0xE4E2DC))) << down.name().toStdString();
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(50, 15));
}

} // namespace
