/*
 * Shows the About frame by itself and checks its version text, its Close button, the centring of
 * its panel and the pulse line painted on it. The fixture makes a new frame for each test and
 * waits until it is on screen. The view that Close switches to lives in the PresentationManager
 * singleton, which outlasts a test, so TearDown puts it back to Training.
 */
#include "managers/presentationmanager.h"
#include "platform/widgets/shapebutton.h"
#include "toolkit/singleton.h"
#include "toolkit/version.h"
#include "ui/main/ttfraabout.h"
#include "uitestapp.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>

using namespace Norvak;
using namespace Norvak::Training;

namespace {

ModelToolkit::IValueModel<PresentationManager::MainVStat>* mainView() {
    return SwToolkit::TSingleton<PresentationManager>::instance()->getMainView();
}

class AboutTest : public Test::UiTest {
protected:
    void SetUp() override {
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, Norvak::Test::WAIT_LIMIT_MS));
    }
    void TearDown() override { mainView()->set(PresentationManager::Training); }

    TTfraAbout frame;
};

TEST_F(AboutTest, ShowsTheFullVersion) {
    auto* version = frame.findChild<QLabel*>(QStringLiteral("txtVersion"));
    ASSERT_NE(version, nullptr);
    // The expected text is built from the program's own version numbers, so a new version needs no
    // change here.
    const VersionInfo info;
    EXPECT_EQ(
        version->text(),
        QStringLiteral("%1.%2.%3.%4").arg(info.major).arg(info.minor).arg(info.release).arg(info.build));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version->text()).hasMatch())
        << version->text().toStdString();
}

TEST_F(AboutTest, CloseShowsTheTrainingCalendar) {
    // Starts from another view, since Training may already be set and the click would then prove
    // nothing.
    mainView()->set(PresentationManager::About);
    auto* close = frame.findChild<Platform::ShapeButton*>(QStringLiteral("btnClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->tag(), 0);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(int(mainView()->get()), int(PresentationManager::Training));
}

TEST_F(AboutTest, ThePanelStaysCentred) {
    QWidget* panel = frame.findChild<QWidget*>(QStringLiteral("pnlAbout"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(frame.minimumSize(), QSize(750, 490));
    EXPECT_EQ(panel->size(), QSize(555, 322));
    // Odd sizes are rounded down: at 1001 by 701 the panel stands at (223, 189), from 446 / 2 and
    // 379 / 2.
    for (const QSize size : {QSize(750, 490), QSize(1001, 701), QSize(1280, 1024)}) {
        frame.resize(size);
        EXPECT_EQ(panel->pos(), QPoint((size.width() - 555) / 2, (size.height() - 322) / 2));
    }
    // Saves a picture of the frame only when the environment variable names a folder; no check
    // depends on it.
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        frame.grab().save(QString::fromUtf8(out) + QStringLiteral("/about.png"));
}

} // namespace

namespace {

// The panel's faint pulse line is the only reddish thing near its foot: the
// gradient behind it is greyish blue, the Close button grey.
bool reddish(const QColor& c) {
    // The margin of 8 keeps greys, whose red and green are about equal, from counting as red.
    return c.red() > c.green() + 8;
}

TEST_F(AboutTest, ThePulseLineEndsBeforeTheCloseButton) {
    QWidget* panel = frame.findChild<QWidget*>(QStringLiteral("pnlAbout"));
    auto* close = frame.findChild<Platform::ShapeButton*>(QStringLiteral("btnClose"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(close, nullptr);
    const QImage image = panel->grab().toImage();
    const QRect button = close->geometry();
    // The rows of the button; the line runs across them further left, up
    // to a little before the button.
    int before = 0;
    int near = 0;
    for (int y = button.top(); y <= button.bottom(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!reddish(image.pixelColor(x, y)))
                continue;
            // With the button's left edge at 400, columns from 395 to the image's right edge count
            // as near and 370 to 394 as before; anything further left is ignored.
            if (x >= button.left() - 5)
                ++near; // beside, over or beyond the button
            else if (x >= button.left() - 30)
                ++before;
        }
    }
    // Shows that the line was found at all. Without it, a missing line would also leave near at 0
    // and pass.
    EXPECT_GT(before, 0) << "the line ends far from the button";
    EXPECT_EQ(near, 0);
}

} // namespace
