/*
 * Tests the collapsible frame that log values are shown in, placed in a visible host widget. The
 * frame switches between the height of its title bar and a settable expanded height, by method,
 * title click or button, and reports each switch through OnHeightChange. The fixture records those
 * reports with the height at that moment, so tests can check their number and their timing. The
 * state checks ask isVisible(), which is true only inside a shown window, so SetUp() waits until
 * the host is exposed.
 */
#include "platform/widgets/filledpanel.h"
#include "platform/wincolour.h"
#include "ui/logs/tlogvalues.h"
#include "uitestapp.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;

namespace {

class LogValuesTest : public Test::UiTest {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(328, 700);
        // The host is the parent and deletes the frame, so the fixture keeps just a plain pointer.
        frame = new TLogValues(host.get());
        frame->setTitle(QStringLiteral("General information"));
        frame->resize(328, frame->height());
        // Notes the height during the call itself, which shows later whether the frame was resized
        // before or after telling its owner.
        frame->OnHeightChange = [this](TLogValues* sender) { calls.push_back({sender, sender->height()}); };
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), Norvak::Test::WAIT_LIMIT_MS));
    }

    // Everything that has to change together when the frame closes: state, height, the one visible
    // button and the title's colour.
    void expectCollapsed() const {
        EXPECT_FALSE(frame->isExpanded());
        EXPECT_EQ(frame->height(), 25);
        EXPECT_TRUE(frame->btnShow->isVisible());
        EXPECT_FALSE(frame->btnHide->isVisible());
        EXPECT_EQ(frame->pnlTitle->fillColour(), Platform::fromWinColour(14087407));
    }

    void expectExpanded(int height) const {
        EXPECT_TRUE(frame->isExpanded());
        EXPECT_EQ(frame->height(), height);
        EXPECT_TRUE(frame->btnHide->isVisible());
        EXPECT_FALSE(frame->btnShow->isVisible());
        EXPECT_EQ(frame->pnlTitle->fillColour(), QColor(Qt::white));
    }

    struct Call {
        TLogValues* sender;
        int height;
    };

    std::unique_ptr<QWidget> host;
    TLogValues* frame = nullptr;
    std::vector<Call> calls;
};

// The fresh frame has no parent and is never shown, so its buttons' visibility can't be checked on
// it; expectCollapsed() looks at the fixture's frame instead.
TEST_F(LogValuesTest, ANewFrameIsCollapsedToItsTitleBarAndToldNobody) {
    TLogValues fresh;
    int called = 0;
    fresh.OnHeightChange = [&](TLogValues*) { ++called; };
    EXPECT_FALSE(fresh.isExpanded());
    EXPECT_EQ(fresh.height(), 25);
    EXPECT_EQ(fresh.pnlTitle->height(), 22);
    EXPECT_EQ(fresh.expandedHeight(), 500);
    EXPECT_EQ(fresh.palette().color(QPalette::Window), QColor(215, 233, 255));
    EXPECT_EQ(fresh.pnlTitle->fillColour(), Platform::fromWinColour(14087407));
    // Both buttons are 17 x 17 in one place.
    EXPECT_EQ(fresh.btnShow->geometry(), fresh.btnHide->geometry());
    EXPECT_EQ(fresh.btnShow->size(), QSize(17, 17));
    EXPECT_TRUE(fresh.btnShow->autoRaise());
    EXPECT_EQ(called, 0);
    expectCollapsed();
}

TEST_F(LogValuesTest, ShowAndHideSizeTheFrameAndTellTheOwnerOncePerSwitch) {
    // Set while the frame is collapsed, the height takes effect only with ShowDetails().
    frame->setExpandedHeight(355);
    frame->ShowDetails();
    expectExpanded(355);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sender, frame);
    // The owner is told after the height changed.
    EXPECT_EQ(calls[0].height, 355);

    frame->HideDetails();
    expectCollapsed();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].height, 25);
}

TEST_F(LogValuesTest, TheTitleAndTheButtonsSwitchBetweenTheTwoStates) {
    frame->setExpandedHeight(241);
    QTest::mouseClick(frame->lblTitle, Qt::LeftButton);
    expectExpanded(241);
    QTest::mouseClick(frame->lblTitle, Qt::LeftButton);
    expectCollapsed();
    // One report for each click: opening and closing again make two, and the two buttons below
    // bring the total to four.
    EXPECT_EQ(calls.size(), 2u);

    QTest::mouseClick(frame->btnShow, Qt::LeftButton);
    expectExpanded(241);
    QTest::mouseClick(frame->btnHide, Qt::LeftButton);
    expectCollapsed();
    EXPECT_EQ(calls.size(), 4u);

    // Another button than the left one does nothing.
    QTest::mouseClick(frame->lblTitle, Qt::RightButton);
    expectCollapsed();
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(LogValuesTest, AFixedHeightHoldsInTheOwnersLayout) {
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(frame);
    // The stretch takes what the frame leaves free, 700 - 157 = 543 pixels when expanded, so the
    // layout has no need to pull the frame taller.
    layout->addStretch();
    frame->setExpandedHeight(157);
    frame->ShowDetails();
    // Lays the widgets out at once instead of at the next round of the event loop, so the sizes
    // can be checked right away.
    layout->activate();
    EXPECT_EQ(frame->height(), 157);
    EXPECT_EQ(frame->pnlTitle->width(), host->width());
    frame->HideDetails();
    layout->activate();
    EXPECT_EQ(frame->height(), 25);
}

} // namespace
