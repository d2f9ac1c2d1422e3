#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/usermanager/usermanager.h"
#include "managers/windowmanager.h"
#include "os/functormgr.h"
#include "platform/closeprogramevent.h"
#include "storage/applicationdata.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/version.h"
#include "ui/main/mainform.h"
#include "uitestapp.h"

#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

using Norvak::Os::FunctorMgr;
using Norvak::SwToolkit::TSingleton;
using Norvak::Test::processUntil;
using Norvak::Training::TTfrmZoltMain;

namespace {

TEST(MainFormSizeTest, ShrinksOnlyWhileNeitherSideFits) {
    struct Case {
        QSize workArea;
        QSize expected;
    };
    const Case cases[] = {
        {{1920, 1040}, {1100, 900}}, {{1150, 600}, {1100, 900}}, // the width fits: nothing shrinks
        {{1000, 950}, {1100, 900}},                              // the height fits
        {{1149, 949}, {1050, 850}},  {{1099, 899}, {1000, 800}}, {{1024, 768}, {1000, 700}},
        {{800, 600}, {1000, 700}},   {{0, 0}, {1000, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTfrmZoltMain::initialSize(c.workArea), c.expected)
            << c.workArea.width() << "x" << c.workArea.height();
}

TEST(MainFormCaptionTest, NameAndThreePartVersion) {
    const Norvak::VersionInfo version;
    const QString expected = QStringLiteral("Norvak Kelvado Zolt %1.%2.%3")
                                 .arg(version.major)
                                 .arg(version.minor)
                                 .arg(version.release);
    EXPECT_EQ(TTfrmZoltMain::caption(), expected);
}

// The managers are process-wide: every test here builds its window on the
// one data folder of the test binary.
class MainFormTest : public Norvak::Test::UiTest {
protected:
    static void SetUpTestSuite() {
        UiTest::SetUpTestSuite();
        if (!s_data)
            s_data = std::make_unique<QTemporaryDir>();
    }
    static void TearDownTestSuite() { s_data.reset(); }

    static std::string dataFolder() { return s_data->path().toStdString(); }

    static std::unique_ptr<QTemporaryDir> s_data;
};

std::unique_ptr<QTemporaryDir> MainFormTest::s_data;

struct CountingJob : Norvak::SwToolkit::FunctorAbs {
    std::atomic<int>* runs;
    std::thread::id* ranOn;
    CountingJob(std::atomic<int>* r, std::thread::id* t) : runs(r), ranOn(t) {}
    void operator()() override {
        *ranOn = std::this_thread::get_id();
        ++*runs;
    }
};

TEST_F(MainFormTest, BuildingTheWindowWiresTheManagers) {
    auto window = std::make_unique<TTfrmZoltMain>(dataFolder());

    EXPECT_EQ(Norvak::Storage::ApplicationPath::get(), dataFolder() + "/");
    EXPECT_EQ(Norvak::Training::ApplicationData::filePath(), dataFolder() + "/KelvadoZolt.nad");
    EXPECT_NE(Norvak::Training::TranslationManager::current(), nullptr);
    EXPECT_TRUE(TSingleton<Norvak::Training::UserManager>::exists());
    EXPECT_TRUE(TSingleton<Norvak::Training::WindowManager>::exists());
    EXPECT_TRUE(TSingleton<Norvak::Training::AppManager>::exists());

    // A first start stores the empty users list.
    QFile data(QString::fromStdString(Norvak::Training::ApplicationData::filePath()));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    const QByteArray bytes = data.readAll();
    EXPECT_TRUE(bytes.startsWith("$NLF"));
    EXPECT_TRUE(bytes.contains("CURRENTUSER 0"));

    // Jobs of worker threads run on the GUI thread through the window.
    FunctorMgr* functors = TSingleton<FunctorMgr>::instance();
    ASSERT_NE(functors, nullptr);
    EXPECT_TRUE(functors->hasReceiver());
    EXPECT_EQ(functors->messageNumber(), 0x8A6Fu);
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    std::thread worker([&] { functors->postOwned(std::make_unique<CountingJob>(&runs, &ranOn)); });
    worker.join();
    ASSERT_TRUE(processUntil([&runs] { return runs.load() == 1; }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    window.reset();
    EXPECT_FALSE(functors->hasReceiver());
}

TEST_F(MainFormTest, LayoutOfTheEmptyWindow) {
    TTfrmZoltMain window(dataFolder());
    EXPECT_EQ(window.windowTitle(), TTfrmZoltMain::caption());
    EXPECT_EQ(window.minimumSize(), QSize(1000, 700));
    EXPECT_GE(window.width(), 1000);
    EXPECT_GE(window.height(), 700);
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_TRUE(window.centralWidget()->children().isEmpty());

    const QStatusBar* bar = window.findChild<QStatusBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isSizeGripEnabled());
    const QList<QLabel*> labels = bar->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Device state:"));
    EXPECT_EQ(labels[0]->width(), 700);
    EXPECT_EQ(labels[1]->width(), 200);
}

TEST_F(MainFormTest, CloseMessageClosesTheWindow) {
    TTfrmZoltMain window(dataFolder());
    window.show();
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(Norvak::Platform::postCloseProgram(&window));
    // Posted: handled from the event loop, not inside the sender.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(processUntil([&window] { return !window.isVisible(); }));
}

TEST_F(MainFormTest, BringToFrontShowsAMinimisedWindow) {
    TTfrmZoltMain window(dataFolder());
    window.showMinimized();
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

} // namespace
