/*
 * Drives the athlete edit dialog through its widgets and checks what it sends out. The fixture
 * shows the dialog, the tests type into its edits and click a button, and a listener collects each
 * heart-rate event that a save raises. The checks then read the collected values and whether the
 * dialog has closed.
 */
#include "managers/deviceevents.h"
#include "toolkit/valueevent.h"
#include "ui/main/tfrmathleteedit.h"
#include "uitestapp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TValueEvent;
using SwToolkit::TValueEventObserverProxy;

namespace {

struct Received {
    Received() : proxy(this, &Received::onStore) {}
    void onStore(const TValueEvent<StoreHrData>& e) { values.push_back(e.value); }
    std::vector<StoreHrData> values;
    // Declared after values, so the vector exists before the proxy is built and outlives it. The
    // proxy is given this object's address, so a Received must stay where it was constructed.
    TValueEventObserverProxy<Received, TValueEvent<StoreHrData>> proxy;
};

class AthleteEditTest : public Test::UiTest {
protected:
    void SetUp() override {
        dialog.show();
        dialog.activateWindow();
    }
    void type(QLineEdit* edit, const char* text) {
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    TfrmAthleteEdit dialog;
    Received received;
};

TEST_F(AthleteEditTest, SaveSendsEachEditInItsOwnFieldAndCloses) {
    // Every edit gets a different number, so two swapped fields would fail the test.
    type(dialog.txtHrZone1, "21");
    type(dialog.txtHrZone2, "42");
    type(dialog.txtHrZone3, "63");
    type(dialog.txtHrZone4, "84");
    type(dialog.txtBelow, "55");
    type(dialog.txtAbove, "166");
    type(dialog.txtMaxHr, "197");
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);

    ASSERT_EQ(received.values.size(), 1u);
    const StoreHrData& d = received.values[0];
    EXPECT_EQ(d.hrZone1, 21);
    EXPECT_EQ(d.hrZone2, 42);
    EXPECT_EQ(d.hrZone3, 63);
    EXPECT_EQ(d.hrZone4, 84);
    EXPECT_EQ(d.below, 55);
    EXPECT_EQ(d.above, 166);
    EXPECT_EQ(d.maxHr, 197);
    // Nothing was typed for the belt id, and it arrives as 0.
    EXPECT_EQ(d.beltId, 0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AthleteEditTest, TypedTextsBecomeTheLowByteOfWhatAStreamReads) {
    struct Case {
        const char* typed;
        int expected;
    };
    // Reading stops at the first character that cannot belong to an integer, and the result keeps
    // its low eight bits: 300 - 256 = 44, and -1 wraps to 255.
    const Case cases[] = {
        {"300", 44},   {"", 0},     {"   ", 0}, {"abc", 0}, {"-1", 255},
        {"12abc", 12}, {" 42", 42}, {"256", 0}, {"7.9", 7},
    };
    for (const auto& c : cases) {
        // Saving closes the dialog and typing adds to existing text, so each case starts with no
        // events, a shown dialog and an empty edit.
        received.values.clear();
        dialog.show();
        dialog.txtMaxHr->clear();
        type(dialog.txtMaxHr, c.typed);
        QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
        ASSERT_EQ(received.values.size(), 1u) << c.typed;
        EXPECT_EQ(received.values[0].maxHr, c.expected) << '"' << c.typed << '"';
    }
}

TEST_F(AthleteEditTest, CancelSendsNothing) {
    // Gives the dialog a pending edit that Cancel has to drop.
    type(dialog.txtMaxHr, "190");
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_TRUE(received.values.empty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AthleteEditTest, EditsStartEmptyAndTheBeltIdStaysHidden) {
    for (auto* edit : {dialog.txtMaxHr, dialog.txtAbove, dialog.txtBelow, dialog.txtHrZone4,
                       dialog.txtHrZone3, dialog.txtHrZone2, dialog.txtHrZone1}) {
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_EQ(edit->width(), 49);
        EXPECT_TRUE(edit->isVisible());
    }
    EXPECT_FALSE(dialog.txtBeltId->isVisible());
    // Saves a picture only when the variable is set; no check depends on it.
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        dialog.grab().save(QString::fromUtf8(out) + QStringLiteral("/athleteedit.png"));
}

} // namespace
