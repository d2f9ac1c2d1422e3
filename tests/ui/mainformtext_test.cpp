// The main window's texts as a person reads them: every caption whole inside
// its button with room around it, and the status texts clear of the window's
// edges.
#include "mainwindowfixture.h"
#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "platform/widgets/shapebutton.h"
#include "textink.h"
#include "toolkit/singleton.h"
#include "ui/main/mainform.h"
#include "uitestapp.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <set>
#include <string>

namespace {

using Norvak::Platform::ShapeButton;
using Norvak::SwToolkit::TSingleton;
using Norvak::Test::InkColumns;
using Norvak::Test::inkColumns;
using Norvak::Test::mainPresentation;
using Norvak::Test::roomFor;
using Norvak::Test::splashHasPickedItsView;
using Norvak::Training::PresentationManager;
using Norvak::Training::TTfrmZoltMain;

// The real main window on the laptop screen, with a user, past the splash.
class MainFormTextTest : public Norvak::Test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        window = std::make_unique<TTfrmZoltMain>(dataFolder());
        auto* apps = TSingleton<Norvak::Training::AppManager>::instance();
        (*apps->getCreateUser())("Reader", dataFolder());
        ASSERT_TRUE(splashHasPickedItsView());
        window->fitInto(QRect(0, 0, 1366, 768));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        MainWindowTest::TearDown();
    }

    void showView(PresentationManager::MainVStat view) {
        mainPresentation()->getMainView()->set(view);
        QCoreApplication::processEvents();
    }

    // Checks that the button's text is drawn inside its body with at least
    // half a line of its font left and right.
    static void expectRoomAround(ShapeButton& button) {
        SCOPED_TRACE(button.objectName().toStdString() + " \"" + button.text().toStdString() + "\"");
        const InkColumns ink = inkColumns(button);
        ASSERT_GE(ink.first, 0) << "no text drawn";
        // The body ends where the shadow starts.
        const int bodyRight = button.width() - 1 - button.look().shadowDepth;
        EXPECT_GE(ink.first, roomFor(button));
        EXPECT_GE(bodyRight - ink.last, roomFor(button));
    }

    std::unique_ptr<TTfrmZoltMain> window;
};

TEST_F(MainFormTextTest, EveryViewButtonShowsItsCaptionWithRoomAroundIt) {
    // The button of the view shown is disabled, and greyed: each is read in
    // the other view.
    std::set<std::string> read;
    for (const auto view : {PresentationManager::Training, PresentationManager::Grid}) {
        showView(view);
        auto* panel = window->findChild<QWidget*>(QStringLiteral("pnlButtons"));
        ASSERT_NE(panel, nullptr);
        for (ShapeButton* button : panel->findChildren<ShapeButton*>()) {
            if (!button->isVisible() || !button->isEnabled())
                continue;
            expectRoomAround(*button);
            read.insert(button->objectName().toStdString());
        }
    }
    EXPECT_EQ(read, (std::set<std::string>{"btnPrint", "LMDShapeButton1", "LMDShapeButton2",
                                           "LMDShapeButton3", "LMDShapeButton4"}));
}

TEST_F(MainFormTextTest, TheLogGridsButtonsShowTheirTextWithRoomAroundIt) {
    showView(PresentationManager::Grid);
    auto* remove = window->findChild<ShapeButton*>(QStringLiteral("btnRecycleSelected"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isVisible());
    EXPECT_EQ(remove->text(), QStringLiteral("Delete selected"));
    int read = 0;
    for (ShapeButton* button : remove->parentWidget()->findChildren<ShapeButton*>()) {
        if (!button->isVisible() || !button->isEnabled())
            continue;
        expectRoomAround(*button);
        ++read;
    }
    EXPECT_GE(read, 4);
}

TEST_F(MainFormTextTest, TheStatusTextsKeepClearOfTheWindowsEdges) {
    showView(PresentationManager::Training);
    QStatusBar* bar = window->statusBar();
    auto* state = bar->findChild<QLabel*>(QStringLiteral("deviceStatePanel"));
    ASSERT_NE(state, nullptr);
    // A long state, as the download writes them.
    state->setText(QStringLiteral("Completed: 6 new logs."));
    QCoreApplication::processEvents();
    ASSERT_EQ(bar->width(), window->width());
    const InkColumns ink = inkColumns(*bar);
    ASSERT_GE(ink.first, 0);
    EXPECT_GE(ink.first, roomFor(*state)) << "\"Device state:\" at the left edge";
    EXPECT_GE(bar->width() - 1 - ink.last, roomFor(*state)) << "the state at the right edge";
}

// "Device state:" and the state read as one line: between the caption's
// last letter and the state's first no more room than a few blanks, also
// while a hint shows in the bar.
TEST_F(MainFormTextTest, TheDeviceStateFollowsItsCaption) {
    showView(PresentationManager::Training);
    QStatusBar* bar = window->statusBar();
    QLabel* caption = nullptr;
    for (QLabel* label : bar->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Device state:"))
            caption = label;
    auto* state = bar->findChild<QLabel*>(QStringLiteral("deviceStatePanel"));
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(state, nullptr);
    state->setText(QStringLiteral("Plug in vrex to PC"));
    const int blank = QFontMetrics(state->font()).horizontalAdvance(QLatin1Char(' '));
    for (const bool hint : {false, true}) {
        SCOPED_TRACE(hint ? "with a hint" : "without a hint");
        if (hint)
            bar->showMessage(QStringLiteral("Closes the program"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(caption->isVisible());
        ASSERT_TRUE(state->isVisible());
        const InkColumns captionInk = inkColumns(*caption);
        const InkColumns stateInk = inkColumns(*state);
        ASSERT_GE(captionInk.last, 0);
        ASSERT_GE(stateInk.first, 0);
        const int gap = state->mapTo(bar, QPoint(stateInk.first, 0)).x() -
                        caption->mapTo(bar, QPoint(captionInk.last, 0)).x();
        EXPECT_GT(gap, 0);
        EXPECT_LE(gap, 4 * blank);
    }
    bar->clearMessage();
}

} // namespace
