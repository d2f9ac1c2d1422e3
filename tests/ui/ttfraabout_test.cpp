#include "managers/presentationmanager.h"
#include "platform/widgets/shapebutton.h"
#include "toolkit/singleton.h"
#include "toolkit/version.h"
#include "ui/main/ttfraabout.h"
#include "uitestapp.h"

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
    const VersionInfo info;
    EXPECT_EQ(
        version->text(),
        QStringLiteral("%1.%2.%3.%4").arg(info.major).arg(info.minor).arg(info.release).arg(info.build));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version->text()).hasMatch())
        << version->text().toStdString();
}

TEST_F(AboutTest, CloseShowsTheTrainingCalendar) {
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
    for (const QSize size : {QSize(750, 490), QSize(1001, 701), QSize(1280, 1024)}) {
        frame.resize(size);
        EXPECT_EQ(panel->pos(), QPoint((size.width() - 555) / 2, (size.height() - 322) / 2));
    }
    if (const char* out = std::getenv("ZOLT_RENDER_DIR"))
        frame.grab().save(QString::fromUtf8(out) + QStringLiteral("/about.png"));
}

} // namespace
