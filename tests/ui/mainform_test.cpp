/*
 * Drives the real main window with googletest and Qt's test tools and checks what shows from
 * outside: its size and place, menus, views, dialogs, status bar, closing and help. A window test
 * builds a window on the fixture's data folder, acts through the main view value, an action or a
 * published TValueEvent, and reads widgets back by object name. The managers are singletons that
 * outlive a window, so tests put back shared settings such as the language or the printer service.
 * The splash changes the view by itself soon after start, so a test that needs its view to stay
 * waits in splashHasPickedItsView() first. A dialog's answer is set up before the call that opens
 * it, because that call returns only when the dialog has closed.
 */
#include "common/boxanswer.h"
#include "common/erroroutput.h"
#include "common/modalpoller.h"
#include "common/pdfprinters.h"
#include "common/tempfolder.h"
#include "fakepresenter.h"
#include "languagefile.h"
#include "mainwindowfixture.h"
#include "managers/applicationpath.h"
#include "managers/appmanager.h"
#include "managers/deviceevents.h"
#include "managers/eventspy.h"
#include "managers/popupmessagemanager.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "managers/windowmanager.h"
#include "monitoring/controller/monitorcontroller.h"
#include "os/functormgr.h"
#include "platform/closeprogramevent.h"
#include "platform/helppages.h"
#include "platform/languagechoice.h"
#include "platform/messageboxpresenter.h"
#include "platform/widgets/shapebutton.h"
#include "storage/applicationdata.h"
#include "storage/logmanager.h"
#include "storage/traininglog.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/version.h"
#include "ui/grid/ttfragrid.h"
#include "ui/main/fraconnect.h"
#include "ui/main/mainform.h"
#include "ui/main/ttfrasettings.h"
#include "ui/main/ttfratools.h"
#include "ui/main/ttfrmacceptbelt.h"
#include "ui/main/ttfrmremoveuser.h"
#include "ui/reports/ttfraprintreport.h"
#include "uitestapp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using Norvak::Os::FunctorMgr;
using Norvak::SwToolkit::TSingleton;
using Norvak::Test::EventSpy;
using Norvak::Test::processUntil;
using Norvak::Training::PresentationManager;
using Norvak::Training::TTfrmZoltMain;
namespace HelpPages = Norvak::Platform::HelpPages;

namespace {

// The expected sizes start at 1100 by 900 and lose 50 at a time, each side on its own, until 50
// are left over or the minimum of 1000 by 700 is reached. For 1149 by 949, the width may be at
// most 1099 and becomes 1050, and the height may be at most 899 and becomes 850. Only an area too
// small for the minimum takes a side below it: 600 high gives 550.
TEST(MainFormSizeTest, EachSideShrinksUntilItFits) {
    struct Case {
        QSize workArea;
        QSize expected;
    };
    // The rows sit on both sides of the limits: a height of 800 leaves exactly 50 beside 750,
    // which is enough, while 1149 is one short of the 1150 that a width of 1100 needs. The zero
    // area stands for an unknown screen and must give the minimum, not an empty size.
    const Case cases[] = {
        {{1920, 1040}, {1100, 900}},
        {{1366, 768}, {1100, 700}}, // the width fits, the height shrinks to the minimum
        {{1280, 800}, {1100, 750}},
        {{1200, 850}, {1100, 800}},
        {{1000, 950}, {1000, 900}},
        {{1149, 949}, {1050, 850}},
        {{1099, 899}, {1000, 800}},
        {{1024, 768}, {1000, 700}}, // fits, though with less than 50 to spare
        {{1040, 760}, {1000, 700}},
        {{800, 600}, {750, 550}}, // smaller than the minimum: what the frame leaves of the area
        {{1150, 600}, {1100, 550}},
        {{1024, 600}, {1000, 550}},
        {{0, 0}, {1000, 700}}, // no area known
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTfrmZoltMain::initialSize(c.workArea), c.expected)
            << c.workArea.width() << "x" << c.workArea.height();
}

// The place is half of what is left after the window and 50 for the frame, but not less than zero,
// added to the area's own corner. For 1366 by 768 the window is 1100 by 700, so x is (266 - 50) /
// 2 = 108 and y is (68 - 50) / 2 = 9. For 1024 wide, 24 - 50 is negative and x stays 0.
TEST(MainFormSizeTest, CentredWithRoomForTheFrameAndNeverAboveTheArea) {
    struct Case {
        QRect workArea;
        QRect expected;
    };
    // In the last two rows the area does not start at the origin. With a height of 741 only 41 are
    // left, less than the frame's 50, so the window starts at the area's own top, 27. On the
    // second screen the x of 108 is counted from 1920, which gives 2028.
    const Case cases[] = {
        {{0, 0, 1366, 768}, {108, 9, 1100, 700}},
        {{0, 0, 1280, 800}, {65, 0, 1100, 750}},
        {{0, 0, 1024, 768}, {0, 9, 1000, 700}},
        {{0, 0, 1920, 1040}, {385, 45, 1100, 900}},
        // A panel above the area and a second screen to the right.
        {{0, 27, 1366, 741}, {108, 27, 1100, 700}},
        {{1920, 0, 1366, 768}, {2028, 9, 1100, 700}},
    };
    for (const Case& c : cases) {
        const QRect place = TTfrmZoltMain::initialGeometry(c.workArea);
        EXPECT_EQ(place, c.expected) << c.workArea.width() << "x" << c.workArea.height();
        // Checked apart from the exact numbers, so that a row with a wrong expectation cannot make
        // a window that sticks out of its area look right.
        EXPECT_TRUE(c.workArea.contains(place)) << c.workArea.width() << "x" << c.workArea.height();
    }
}

// The version numbers are taken from VersionInfo and not written out, so a new release does not
// break the test. What is fixed here is the name and that three parts follow it.
TEST(MainFormCaptionTest, NameAndThreePartVersion) {
    const Norvak::VersionInfo version;
    const QString expected = QStringLiteral("Norvak Kelvado Zolt %1.%2.%3")
                                 .arg(version.major)
                                 .arg(version.minor)
                                 .arg(version.release);
    EXPECT_EQ(TTfrmZoltMain::caption(), expected);
}

using MainFormTest = Norvak::Test::MainWindowTest;

// A job that notes the thread it ran on and how often it ran. It only borrows both pointers, so
// the test's variables must live until the job has run; the test makes sure of that by waiting for
// the count.
struct CountingJob : Norvak::SwToolkit::FunctorAbs {
    std::atomic<int>* runs;
    std::thread::id* ranOn;
    CountingJob(std::atomic<int>* r, std::thread::id* t) : runs(r), ranOn(t) {}
    void operator()() override {
        *ranOn = std::this_thread::get_id();
        // Counted last: the waiting test looks at this atomic alone, so once it reads 1 the thread
        // id above has been written, whichever thread did the writing.
        ++*runs;
    }
};

TEST_F(MainFormTest, BuildingTheWindowWiresTheManagers) {
    // Held by pointer so that the test can destroy the window halfway and look at what remains
    // registered afterwards.
    auto window = std::make_unique<TTfrmZoltMain>(dataFolder());

    EXPECT_EQ(Norvak::Storage::ApplicationPath::get(), dataFolder() + "/");
    EXPECT_EQ(Norvak::Training::ApplicationData::filePath(), dataFolder() + "/KelvadoZolt.nad");
    EXPECT_NE(Norvak::Training::TranslationManager::current(), nullptr);
    EXPECT_TRUE(TSingleton<Norvak::Training::UserManager>::exists());
    EXPECT_TRUE(TSingleton<Norvak::Training::WindowManager>::exists());
    EXPECT_TRUE(TSingleton<Norvak::Training::AppManager>::exists());

    // A first start stores the empty users list.
    QFile data(QString::fromStdString(Norvak::Training::ApplicationData::filePath()));
    // The file must already be there after the constructor alone, since nothing has been saved by
    // the test itself. The assertion stops here on a failed open, as the checks below would then
    // only look at an empty array.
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
    // Posting hands the job over without waiting for it to run. The join below relies on this: the
    // GUI thread is blocked there, so a post that waited for its job would never return.
    std::thread worker([&] { functors->postOwned(std::make_unique<CountingJob>(&runs, &ranOn)); });
    worker.join();
    // Runs the event loop until the job has been delivered; without it the job would stay queued,
    // because the test itself occupies the GUI thread.
    ASSERT_TRUE(processUntil([&runs] { return runs.load() == 1; }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // The functor manager outlives the window, so the window has to sign off as its receiver when
    // it goes. Otherwise later jobs would be sent to a destroyed window.
    window.reset();
    EXPECT_FALSE(functors->hasReceiver());
}

// Both conditions are needed: a minimised window still counts as visible in Qt, so isVisible()
// alone would pass even if the window had stayed in the task bar.
TEST_F(MainFormTest, BringToFrontShowsAMinimisedWindow) {
    TTfrmZoltMain window(dataFolder());
    window.showMinimized();
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

using Norvak::Test::mainPresentation;
using Norvak::Test::splashHasPickedItsView;

// Shows the window in a view, once the splash has picked its own, on the
// work area of a laptop screen.
bool showOnLaptop(TTfrmZoltMain& window, PresentationManager::MainVStat view) {
    // A view set before the splash has made its choice would be replaced a moment later. False is
    // returned instead of asserting here, so that the caller's ASSERT_TRUE ends the test itself
    // and not only this helper.
    if (!splashHasPickedItsView())
        return false;
    mainPresentation()->getMainView()->set(view);
    // Fitted before it is shown, with a given rectangle, so the result does not depend on the
    // screen of the machine that runs the test.
    window.fitInto(QRect(0, 0, 1366, 768));
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Searches the window's children at any depth and gives null for an unknown name. Many callers use
// the result directly, so a renamed action ends the run there; tests that walk a table of names
// assert on the pointer first.
QAction* actionOf(const QWidget& window, const char* name) {
    return window.findChild<QAction*>(QLatin1String(name));
}

// Answers the next modal dialog that shows with the button the callback picks.
[[nodiscard]] Norvak::Test::ModalPoller answerNextDialog(std::function<void(QWidget*)> answer) {
    // The caller must keep the returned poller in a variable while it opens the dialog. Opening
    // blocks in the dialog's own event loop, and the answer can only come from a poller that is
    // still alive inside that loop.
    return Norvak::Test::ModalPoller([answer = std::move(answer)](QWidget* modal) {
        answer(modal);
        return true;
    });
}

// Walks the whole menu tree and compares caption, object name and order with a table. The object
// names matter as much as the captions, since the other tests and the view buttons find their
// actions by them.
TEST_F(MainFormTest, MenusListTheirItemsWithTheirActions) {
    TTfrmZoltMain window(dataFolder());
    const QMenuBar* bar = window.findChild<QMenuBar*>(QStringLiteral("actMainMenu"));
    ASSERT_NE(bar, nullptr);
    // A native menu bar would be drawn by the desktop outside the window, where its margins and
    // place, which other tests measure, would mean nothing.
    EXPECT_FALSE(bar->isNativeMenuBar());
    struct Item {
        const char* caption;
        const char* action;
    };
    struct Menu {
        const char* title;
        std::vector<Item> items;
    };
    // Captions are written with their ampersands, so the table also fixes the letter that opens an
    // item from the keyboard, as in "S&et zoom to" and "&Settings" of one menu.
    const Menu menus[] = {
        {"&File",
         {{"&Print", "actPrint"},
          {"&Backup Data", "actBackupData"},
          {"&Import backup", "actImportBackup"},
          {"I&mport Log", "actImportLog"},
          {"&Exit", "actExitProgram"}}},
        {"&View",
         {{"&Training", "actTraining"},
          {"S&et zoom to", "actZoom"},
          {"&Log Analyze", "actGrid"},
          {"&Reports", "actReports"},
          {"&Settings", "actSettings"},
          {"Re&cycle Bin", "actRecycleBin"},
          {"&Monitoring", "actMonitoring"}}},
        {"&Actions",
         {{"C&reate log", "actCreateManualLog"},
          {"&Close All Windows", "actCloseWindows"},
          {"R&emove user...", "actRemoveUser"},
          {"Cre&ate new user...", "actCreateUser"},
          {"&Get connected to device", "actConnection"},
          {"&Show button panel", "actButtonPanel"}}},
        {"Hel&p", {{"&Contents", "HelpContents1"}, {"&Internet FAQ", "BrowseURL1"}, {"&About", "actAbout"}}},
    };
    const QList<QAction*> top = bar->actions();
    // Asserted and not just expected, because the loop below indexes both the actions and the
    // table up to 4.
    ASSERT_EQ(top.size(), 4);
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(menus[m].title);
        EXPECT_EQ(top[m]->text().toStdString(), menus[m].title);
        ASSERT_NE(top[m]->menu(), nullptr);
        const QList<QAction*> items = top[m]->menu()->actions();
        // Guards the index of the inner loop, and also catches an extra item, which comparing the
        // listed ones alone would miss.
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].items.size()));
        for (std::size_t i = 0; i < menus[m].items.size(); ++i) {
            EXPECT_EQ(items[i]->text().toStdString(), menus[m].items[i].caption);
            EXPECT_EQ(items[i]->objectName().toStdString(), menus[m].items[i].action);
            // Found by name among the window's actions.
            EXPECT_EQ(actionOf(window, menus[m].items[i].action), items[i]);
        }
    }
    EXPECT_EQ(top[0]->objectName(), QStringLiteral("actmnuFile"));
    EXPECT_EQ(top[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // The zoom item is itself a menu: its action carries three choices that the table above does
    // not reach, so they are compared here by identity and by text.
    const QMenu* zoom = actionOf(window, "actZoom")->menu();
    ASSERT_NE(zoom, nullptr);
    ASSERT_EQ(zoom->actions().size(), 3);
    EXPECT_EQ(zoom->actions()[0], actionOf(window, "actZoomWeek"));
    EXPECT_EQ(zoom->actions()[1], actionOf(window, "actZoomMonth"));
    EXPECT_EQ(zoom->actions()[2], actionOf(window, "actZoomYear"));
    EXPECT_EQ(actionOf(window, "actZoomWeek")->text(), QStringLiteral("&7 days"));
    EXPECT_EQ(actionOf(window, "actZoomMonth")->text(), QStringLiteral("&30 days"));
    EXPECT_EQ(actionOf(window, "actZoomYear")->text(), QStringLiteral("&Year"));
    // "Print" is an action of the menu that does not show.
    EXPECT_FALSE(actionOf(window, "actPrint")->isVisible());
    // The splash action is not in any menu.
    ASSERT_NE(actionOf(window, "actSplash"), nullptr);
    // An action lists the menus and widgets it was added to, so an empty list proves that it can
    // be triggered only from code.
    EXPECT_TRUE(actionOf(window, "actSplash")->associatedObjects().isEmpty());
    EXPECT_TRUE(actionOf(window, "actButtonPanel")->isCheckable());
    EXPECT_EQ(actionOf(window, "HelpContents1")->shortcut(), QKeySequence(Qt::Key_F1));
}

// Compares the status tips letter for letter. An empty string in the table is a check too: that
// action must have no tip, so a text added there by mistake fails the test.
TEST_F(MainFormTest, HintsAreStatusTips) {
    TTfrmZoltMain window(dataFolder());
    const std::pair<const char*, const char*> hints[] = {
        {"actExitProgram", "Closes the program"},
        {"actBackupData", "Create a backup of current users data"},
        {"actImportBackup", "Import a backup of user data"},
        {"actImportLog", ""},
        {"actGrid", "Go to Log Analyze view"},
        {"actReports", "Go to Reports view"},
        {"actSettings", "Go to settings view"},
        {"actTraining", "Go to Training view"},
        {"actMonitoring", "Go to Monitoring view"},
        {"actZoomWeek", ""},
        {"actConnection", "Get details how to connect to your Norvak device"},
        {"actSplash", ""},
        {"actAbout", ""},
        {"actCloseWindows", "Close all opende log detail windows"},
        {"actCreateManualLog", "Create a manula log"},
        {"actRecycleBin", "Go to recycle bin view"},
        {"actRemoveUser", "Open a dialog to remove user profile"},
        {"actCreateUser", "Go to user creation view"},
        {"actPrint", ""},
        {"actButtonPanel", "Show / Hide button panel"},
    };
    for (const auto& [name, hint] : hints) {
        const QAction* action = actionOf(window, name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->statusTip().toStdString(), hint) << name;
    }
    // A hint reaches the status bar.
    QStatusBar* bar = window.statusBar();
    // Sends the window the same status tip event that pointing at the menu item would cause.
    // QMainWindow answers it by showing the text in its status bar, so the way from action to bar
    // is tested without moving a mouse.
    actionOf(window, "actExitProgram")->showStatusText(&window);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Closes the program"));
}

// Fits one shown window into four areas in turn, so each step starts from the size and place the
// one before it left. This shows that a window can grow and shrink again and does not only open at
// the right size.
TEST_F(MainFormTest, TheWholeWindowIsOnTheAreaItOpensOn) {
    TTfrmZoltMain window(dataFolder());
    // The calendar view shows the menu, which the splash and welcome views hide.
    ASSERT_TRUE(showOnLaptop(window, PresentationManager::Training));
    const QWidget* menu = window.findChild<QMenuBar*>(QStringLiteral("actMainMenu"));
    ASSERT_NE(menu, nullptr);
    for (const QRect area :
         {QRect(0, 0, 1366, 768), QRect(0, 0, 1280, 800), QRect(0, 0, 1024, 768), QRect(0, 27, 1366, 741)}) {
        window.fitInto(area);
        // Lets the resize and the layout it causes take effect before positions are read; without
        // this the menu and the status bar could still be where the previous area put them.
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("%1x%2").arg(area.width()).arg(area.height());
        // The frame geometry includes the title bar and borders that the window system adds, so
        // this is stricter than checking the client area that fitInto() places.
        EXPECT_TRUE(area.contains(window.frameGeometry())) << name.toStdString();
        EXPECT_EQ(window.minimumSize(), QSize(1000, 700)) << name.toStdString();
        // The menu and the status bar, the window's top and bottom, are on the area.
        for (const QWidget* part : {menu, static_cast<const QWidget*>(window.statusBar())}) {
            // Turned into screen coordinates, since a child's own geometry is relative to its
            // parent and could not be compared with the area.
            const QRect onScreen(part->mapToGlobal(QPoint(0, 0)), part->size());
            EXPECT_TRUE(part->isVisible()) << name.toStdString() << " " << part->objectName().toStdString();
            EXPECT_TRUE(area.contains(onScreen))
                << name.toStdString() << " " << part->objectName().toStdString();
        }
    }
}

// A preview laid over the grid must leave none of the grid's title or buttons showing through. The
// test takes a picture of the window before and after and compares the pixels where those controls
// stand.
TEST_F(MainFormTest, ThePrintPreviewHidesTheViewItIsShownOver) {
    QTemporaryDir pdfs;
    const auto printers =
        std::make_shared<Norvak::Test::PdfPrinters>(pdfs.path().toStdString(), QStringList{"pdf"});
    // The call returns the service that was in place before, and the last line of the test puts it
    // back. The window lives in the inner block, so it is gone before the service under it is
    // changed.
    const std::shared_ptr<Norvak::Platform::IPrinterService> installed =
        Norvak::Platform::setPrinterService(printers);
    {
        TTfrmZoltMain window(dataFolder());
        ASSERT_TRUE(showOnLaptop(window, PresentationManager::Grid));
        // Looked up by object name and then cast, so a null covers both a missing frame and a
        // frame of another class under that name.
        auto* grid = dynamic_cast<Norvak::Training::TTfraGrid*>(
            window.findChild<QWidget*>(QStringLiteral("TTfraGrid")));
        ASSERT_NE(grid, nullptr);
        // The grid's title and the buttons of its bar, as the grid alone shows them.
        std::vector<QWidget*> controls{grid->lblPageTitle};
        for (QWidget* button : {grid->btnPrint, grid->btnEmail, grid->btnExport, grid->btnClose})
            controls.push_back(button);
        // Has to be taken before the click below, as it is the picture of the uncovered grid that
        // the later one is compared with.
        const QImage gridAlone = window.grab().toImage();

        QTest::mouseClick(grid->btnPrint, Qt::LeftButton);
        // The preview comes once the printing system has listed its printers.
        Norvak::Training::TTfraPrintReport* preview = nullptr;
        // The page count is part of the condition because a preview can be visible before it has
        // pages, and a picture taken then might not show the finished state.
        ASSERT_TRUE(processUntil([&window, &preview] {
            preview = dynamic_cast<Norvak::Training::TTfraPrintReport*>(
                window.findChild<QWidget*>(QStringLiteral("TTfraPrintReport")));
            return preview && preview->isVisible() && preview->pageCount() > 0;
        }));
        const QImage withPreview = window.grab().toImage();
        // When the environment variable names a folder, the picture is also written there for a
        // person to look at. The result of saving is not checked, so it cannot fail the test.
        if (const QByteArray out = qgetenv("ZOLT_RENDER_DIR"); !out.isEmpty())
            withPreview.save(QString::fromLocal8Bit(out) + "/grid-preview.png");
        // A grabbed picture is counted in device pixels and widget positions in logical ones. At a
        // ratio of 2 a button at 10, 20 is found at 20, 40 in the picture.
        const qreal ratio = withPreview.devicePixelRatio();
        for (const QWidget* control : controls) {
            // The grid's controls are covered, not hidden, so they still report visible and keep
            // the place that is compared next. isVisible() could therefore not tell whether the
            // preview hides them, which is why pixels are used.
            ASSERT_TRUE(control->isVisible()) << control->objectName().toStdString();
            const QRect place(control->mapTo(&window, QPoint(0, 0)) * ratio, control->size() * ratio);
            EXPECT_NE(withPreview.copy(place), gridAlone.copy(place)) << control->objectName().toStdString();
        }
        // An event without a report is what closes the preview. It is published while the window
        // still exists, so the preview is closed before its parent is destroyed.
        Norvak::SwToolkit::TValueEvent<Norvak::Training::PrintPreviewReport> closed(
            Norvak::Training::PrintPreviewReport{nullptr});
    }
    Norvak::Platform::setPrinterService(installed);
}

// German texts are longer than the English ones the panel was designed for. The test sends a
// finished download with 12 new and 3 damaged logs and checks that the whole sentence fits its
// panel and the panel fits the bar.
TEST_F(MainFormTest, InALongerLanguageTheDeviceStateLineHasTheRoomItTakes) {
    QTemporaryDir program;
    // Loaded before the window is built, so that the window starts in German and is laid out with
    // these texts from the beginning.
    ASSERT_TRUE(Norvak::Test::loadLanguageFile(program.path().toStdString(), "de"));
    {
        TTfrmZoltMain window(dataFolder());
        ASSERT_TRUE(showOnLaptop(window, PresentationManager::Training));
        Norvak::Training::DeviceProgress finished{Norvak::Training::DownloadState::Finished, 12, 3, false};
        { Norvak::SwToolkit::TValueEvent<Norvak::Training::DeviceProgress&> e(finished); }
        // Delivers what the event has queued, such as the request for a new layout, so that the
        // widths measured below belong to the new text.
        QCoreApplication::sendPostedEvents();
        const auto* panel = window.statusBar()->findChild<QLabel*>(QStringLiteral("deviceStatePanel"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->text().toStdString(), "Abgeschlossen: 12 neue Protokolle. 3 beschädigt.");
        EXPECT_GE(Norvak::Test::roomFor(panel), Norvak::Test::textWidth(panel));
        // The panel could also get its room by growing past the end of the bar, where the text
        // would be cut all the same. This check rules that out.
        EXPECT_TRUE(window.statusBar()->rect().contains(panel->geometry()));
    }
    // The language is shared by the whole process; left in place it would break later tests that
    // compare English texts. It is reset only after the window is gone.
    Norvak::SwToolkit::StringManager::resetLanguage();
}

// Follows one window from its unshown state through several views to the shown one. The order
// matters: the checks on frames that are not built yet must come before the views that build them,
// and the status bar is measured only after the window has been shown.
TEST_F(MainFormTest, LayoutOfTheWindow) {
    TTfrmZoltMain window(dataFolder());
    EXPECT_EQ(window.windowTitle(), TTfrmZoltMain::caption());
    // A screen with room for it keeps the designed minimum.
    window.fitInto(QRect(0, 0, 1920, 1040));
    EXPECT_EQ(window.minimumSize(), QSize(1000, 700));

    // The view panels share one cell; only the calendar shows at first.
    const char* views[] = {"pnlAbout",    "pnlConnect",      "pnlGrid",          "pnlLogChart",
                           "pnlMain",     "pnlPreviewChart", "pnlPreviewReport", "pnlReport",
                           "pnlSettings", "pnlSplash",       "pnlWelcome",       "pnlMonitoring"};
    const QWidget* panel1 = window.findChild<QWidget*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel1, nullptr);
    // Taken from the first panel found; the others are then compared with it. This checks that
    // they share a parent without the test having to know which widget it is.
    const QWidget* host = nullptr;
    for (const char* name : views) {
        const QWidget* panel = window.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(panel, nullptr) << name;
        if (!host)
            host = panel->parentWidget();
        EXPECT_EQ(panel->parentWidget(), host) << name;
        EXPECT_TRUE(panel1->isAncestorOf(panel)) << name;
        const auto* cell = qobject_cast<QGridLayout*>(host->layout());
        ASSERT_NE(cell, nullptr);
        int row = -1, column = -1, rows = 0, columns = 0;
        // getItemPosition() fills the four variables through pointers. They start at -1 and 0, so
        // a call that wrote nothing would fail the row and column checks below.
        cell->getItemPosition(cell->indexOf(panel), &row, &column, &rows, &columns);
        EXPECT_EQ(row, 0) << name;
        EXPECT_EQ(column, 0) << name;
        // The program starts on the splash view.
        EXPECT_EQ(panel->isHidden(), std::string(name) != "pnlSplash") << name;
    }
    const QWidget* main = window.findChild<QWidget*>(QStringLiteral("pnlMain"));
    for (const char* name : {"pnlTools", "pnlSelection", "pnlHistory"})
        EXPECT_EQ(window.findChild<QWidget*>(QLatin1String(name))->parentWidget(), main) << name;
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("pnlTools"))->height(), 72);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("pnlHistory"))->height(), 128);

    // Only the splash view's frame is built at start; every other view's
    // frames come when the view first shows, each in its panel.
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("pnlSplash"))
                  ->findChild<QWidget*>(QStringLiteral("TTfraSplash")),
              nullptr);
    // Their absence is part of the contract: a frame that was built at start would cost time for a
    // view the user may not open. The names are looked up in the whole window, so a frame in the
    // wrong panel is found as well.
    for (const char* frame : {"TTfraTools", "TTfraSelection", "TTfraHistory", "TTfraReports", "TTfraSettings",
                              "TTfraWelcome", "TTfraGrid", "TTfraAbout", "TTfraConnect", "TTfraMonitoring"})
        EXPECT_EQ(window.findChild<QWidget*>(QLatin1String(frame)), nullptr) << frame;
    mainPresentation()->getMainView()->set(PresentationManager::Settings);
    EXPECT_NE(dynamic_cast<Norvak::Training::TTfraSettings*>(
                  window.findChild<QWidget*>(QStringLiteral("pnlSettings"))
                      ->findChild<QWidget*>(QStringLiteral("TTfraSettings"))),
              nullptr);
    mainPresentation()->getMainView()->set(PresentationManager::Connect);
    // The Connect view is opened here also for the sake of a later check, which looks for the
    // close button of its frame; the frame stays in its panel after the view has changed.
    const QWidget* connect = window.findChild<QWidget*>(QStringLiteral("pnlConnect"));
    EXPECT_NE(dynamic_cast<Norvak::Training::TTfraConnect*>(
                  connect->findChild<QWidget*>(QStringLiteral("TTfraConnect"))),
              nullptr);
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    const std::pair<const char*, const char*> calendar[] = {
        {"pnlTools", "TTfraTools"}, {"pnlSelection", "TTfraSelection"}, {"pnlHistory", "TTfraHistory"}};
    // Setting the calendar view once has to build three frames, each under its own panel. The
    // search starts at the panel, so a frame placed in one of the other two does not count.
    for (const auto& [panel, frame] : calendar)
        EXPECT_NE(window.findChild<QWidget*>(QLatin1String(panel))->findChild<QWidget*>(QLatin1String(frame)),
                  nullptr)
            << frame;

    // Five view buttons, each following its action and keeping its own look.
    const QWidget* buttons = window.findChild<QWidget*>(QStringLiteral("pnlButtons"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->width(), 73);
    const std::pair<const char*, const char*> bound[] = {{"btnPrint", "actTraining"},
                                                         {"LMDShapeButton1", "actGrid"},
                                                         {"LMDShapeButton2", "actReports"},
                                                         {"LMDShapeButton3", "actSettings"},
                                                         {"LMDShapeButton4", "actMonitoring"}};
    // The object name of a button says nothing about its action: "btnPrint" goes with the training
    // view. The table therefore ties each name to the action it must follow, and the enabled state
    // is compared with that action and not with a fixed value.
    for (const auto& [name, action] : bound) {
        const auto* button = buttons->findChild<Norvak::Platform::ShapeButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->action(), actionOf(window, action)) << name;
        EXPECT_EQ(button->tag(), 1) << name;
        EXPECT_EQ(button->size(), QSize(70, 65)) << name;
        EXPECT_EQ(button->isEnabled(), actionOf(window, action)->isEnabled()) << name;
    }
    // The frames' own buttons take the house look; the view buttons keep theirs.
    const auto* close = window.findChild<QWidget*>(QStringLiteral("TTfraConnect"))
                            ->findChild<Norvak::Platform::ShapeButton*>(QStringLiteral("btnClose2"));
    // Compared with one of the view buttons: 25 percent is the rounding the frames' buttons are
    // given, 10 the one the view buttons keep. Both are read, so a look applied to every button of
    // the window would be noticed.
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->look().roundPercent, 25);
    EXPECT_EQ(
        buttons->findChild<Norvak::Platform::ShapeButton*>(QStringLiteral("btnPrint"))->look().roundPercent,
        10);
    // The menu starts beside the button panel.
    EXPECT_EQ(window.findChild<QMenuBar*>(QStringLiteral("actMainMenu"))->contentsMargins().left(), 73);

    const QStatusBar* bar = window.statusBar();
    EXPECT_EQ(bar->objectName(), QStringLiteral("StatusBar1"));
    EXPECT_FALSE(bar->isSizeGripEnabled());
    // Only direct children are counted, since a label inside another widget of the bar would shift
    // the indexes used below.
    const QList<QLabel*> labels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Device state:"));
    // The third tells of logs that could not be read, hidden while there are none.
    EXPECT_EQ(labels[2]->objectName(), QStringLiteral("unreadLogsPanel"));
    EXPECT_TRUE(labels[2]->isHidden());
    // The bar lays its panels out when it shows.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The caption stands just before the state, which is as wide as designed.
    EXPECT_LT(labels[0]->geometry().right(), labels[1]->geometry().left());
    EXPECT_EQ(labels[1]->width(), 200);
    // Panel 1 is the device-state display's.
    auto* state = mainPresentation()->getDeviceState();
    // The display's selection is shared with everything else that uses the presentation manager,
    // so it is remembered here and put back at the end of the test.
    const int before = state->selected();
    state->select(1);
    char text[128] = {};
    // The text is copied into the caller's buffer, with its size given as the limit. The buffer
    // starts zeroed, so it is a valid empty string even if nothing is written.
    state->getText(1, text, sizeof text);
    EXPECT_EQ(labels[1]->text().toStdString(), text);
    // Without this the comparison above would also pass with both texts empty, which would prove
    // nothing about the label and the display being connected.
    EXPECT_FALSE(labels[1]->text().isEmpty());
    state->select(before);
}

// Lists the enabled state in the calendar view, the one view in which the training action itself
// must be off. The zoom and print actions are expected off here because nothing in this path turns
// them on.
TEST_F(MainFormTest, ActionsOfTheViewsThatExistAreEnabled) {
    TTfrmZoltMain window(dataFolder());
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    const std::pair<const char*, bool> enabled[] = {{"actExitProgram", true},
                                                    {"actmnuFile", true},
                                                    {"HelpContents1", true},
                                                    {"actSettings", true},
                                                    {"actConnection", true},
                                                    {"actSplash", true},
                                                    {"actAbout", true},
                                                    {"actCreateManualLog", true},
                                                    {"actRemoveUser", true},
                                                    {"actCreateUser", true},
                                                    {"actButtonPanel", true},
                                                    {"actGrid", true},
                                                    {"actRecycleBin", true},
                                                    {"actMonitoring", true},
                                                    {"actReports", true},
                                                    // The view that shows.
                                                    {"actTraining", false},
                                                    // Enabled by the data-file and backup managers.
                                                    {"actBackupData", true},
                                                    {"actImportBackup", true},
                                                    {"actImportLog", true},
                                                    // Left as they are.
                                                    {"actZoomWeek", false},
                                                    {"actZoomMonth", false},
                                                    {"actZoomYear", false},
                                                    {"actPrint", false}};
    for (const auto& [name, on] : enabled)
        EXPECT_EQ(actionOf(window, name)->isEnabled(), on) << name;
    // Shown only while a log window is open, and an action that does not show is off.
    EXPECT_FALSE(actionOf(window, "actCloseWindows")->isVisible());
    // Shows the action by hand to prove that only its visibility kept it off: it becomes enabled
    // without a separate call, so code that opens a log window needs to show it and nothing more.
    actionOf(window, "actCloseWindows")->setVisible(true);
    EXPECT_TRUE(actionOf(window, "actCloseWindows")->isEnabled());
}

// Goes through the view values one after another in the same window and checks what shows, which
// action is off, and what is published. The calendar, value 0, comes first and again last, so it
// is also entered from a view that hides the menu.
TEST_F(MainFormTest, EachViewShowsItsPanelMenuAndLink) {
    TTfrmZoltMain window(dataFolder());
    // isVisible() of a child depends on its window being shown, so without this the visibility
    // checks below would find every panel hidden.
    window.show();
    const char* panels[] = {"pnlAbout",    "pnlConnect",      "pnlGrid",          "pnlLogChart",
                            "pnlMain",     "pnlPreviewChart", "pnlPreviewReport", "pnlReport",
                            "pnlSettings", "pnlSplash",       "pnlWelcome",       "pnlMonitoring"};
    const char* viewActions[] = {"actTraining", "actSettings", "actConnection", "actAbout"};
    struct View {
        int value;
        const char* panel; // "" for none
        const char* disabled;
        bool menu;
        int link;
        std::vector<std::string> events;
    };
    // Values 5 and 9 show the same panel and differ in the recycle event, 0 or 1, and in the
    // action that is off. Values 10 and 11 show none of the listed panels but keep the menu. Only
    // the monitoring view, 12, asks for link choice 1; the others ask for 0.
    const View views[] = {
        {0, "pnlMain", "actTraining", true, 0, {"preview"}},
        {1, "pnlMain", "actTraining", true, 0, {"preview"}},
        {2, "pnlSettings", "actSettings", true, 0, {"preview"}},
        {3, "pnlConnect", "actConnection", true, 0, {"preview"}},
        {4, "pnlReport", "actReports", true, 0, {"refresh report", "preview"}},
        {5, "pnlGrid", "actGrid", true, 0, {"recycle 0", "preview"}},
        {6, "pnlWelcome", "", false, 0, {"preview"}},
        {8, "pnlAbout", "actAbout", true, 0, {"preview"}},
        {9, "pnlGrid", "actRecycleBin", true, 0, {"recycle 1", "preview"}},
        {10, "", "", true, 0, {"preview"}},
        {11, "", "", true, 0, {"preview"}},
        {12, "pnlMonitoring", "actMonitoring", false, 1, {"preview"}},
        {0, "pnlMain", "actTraining", true, 0, {"preview"}},
    };
    const QMenuBar* bar = window.findChild<QMenuBar*>(QStringLiteral("actMainMenu"));
    const QWidget* topMargin = window.findChild<QWidget*>(QStringLiteral("pnlTopMargin"));
    const QWidget* buttons = window.findChild<QWidget*>(QStringLiteral("pnlButtons"));
    for (const View& v : views) {
        SCOPED_TRACE(v.value);
        // The lists and the spies are made anew for each view, just before it is set, so they hold
        // only what this one change publishes and no event left from the view before.
        std::vector<std::string> events;
        std::vector<int> links;
        EventSpy<int> link([&](int choice) { links.push_back(choice); });
        EventSpy<Norvak::Training::SetRecycleMode> recycle(
            [&](const auto& m) { events.push_back("recycle " + std::to_string(m.recycle)); });
        EventSpy<Norvak::Training::RefreshReport> refresh(
            [&](const auto&) { events.push_back("refresh report"); });
        // Adds to the same list as the two spies above, so the order across different event types
        // is checked too: the report is refreshed, or the recycle mode set, before the preview is
        // closed.
        EventSpy<Norvak::Training::PrintPreviewReport> preview(
            [&](const auto& p) { events.push_back(p.report ? "report" : "preview"); });
        mainPresentation()->getMainView()->set(static_cast<PresentationManager::MainVStat>(v.value));
        for (const char* name : panels)
            EXPECT_EQ(window.findChild<QWidget*>(QLatin1String(name))->isVisible(),
                      std::string(name) == v.panel)
                << name;
        // Tests the first character, so an empty name means that no action is expected to be off
        // for this view.
        if (*v.disabled) {
            EXPECT_FALSE(actionOf(window, v.disabled)->isEnabled());
        }
        for (const char* name : viewActions) {
            // Compared as strings, not as pointers: two equal literals need not share an address.
            if (std::string(name) != v.disabled) {
                EXPECT_TRUE(actionOf(window, name)->isEnabled()) << name;
            }
        }
        EXPECT_EQ(bar->isVisible(), v.menu);
        // The top margin takes the menu's place, so exactly one of the two must show in any view.
        EXPECT_EQ(topMargin->isVisible(), !v.menu);
        EXPECT_EQ(buttons->isVisible(), v.menu);
        // Compared as a list of one, so that a change of view that published its link choice twice
        // would fail as well.
        EXPECT_EQ(links, std::vector<int>{v.link});
        EXPECT_EQ(events, v.events);
    }
    { Norvak::SwToolkit::TValueEvent<int> giveBack(-1); }
}

// Closing may start from a posted message or from the Exit action, and both must do the same thing
// in the same order. The loop runs the whole test once for each, with a new window.
TEST_F(MainFormTest, TheCloseMessageClosesWithTheLinkGivenBackFirst) {
    for (const bool byMessage : {true, false}) {
        SCOPED_TRACE(byMessage ? "close message" : "Exit");
        TTfrmZoltMain window(dataFolder());
        window.show();
        ASSERT_TRUE(window.isVisible());
        std::vector<std::string> order;
        // Records the state at the moment the link event arrives, not afterwards. The expected
        // entry says that choice -1 is published while the window still shows and the frames still
        // exist, so that frames can react to it.
        EventSpy<int> link([&](int choice) {
            order.push_back(
                "link " + std::to_string(choice) + (window.isVisible() ? " shown" : " hidden") +
                (window.findChild<QWidget*>(QStringLiteral("TTfraSplash")) ? " frames" : " no frames"));
        });
        if (byMessage) {
            ASSERT_TRUE(Norvak::Platform::postCloseProgram(&window));
            // Posted: handled from the event loop, not inside the sender.
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(processUntil([&window] { return !window.isVisible(); }));
        } else {
            // Unlike the posted message, the action closes the window before trigger() returns, so
            // no event loop has to run here.
            actionOf(window, "actExitProgram")->trigger();
            EXPECT_FALSE(window.isVisible());
        }
        EXPECT_EQ(order, std::vector<std::string>{"link -1 shown frames"});
        // The frames are gone with the close, and a view shown later builds none again.
        EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("TTfraSplash")), nullptr);
        // Setting a view normally builds its frame on first use. After the close that must not
        // happen, or a late change of view would leave a new frame in a window that is being taken
        // down.
        mainPresentation()->getMainView()->set(PresentationManager::Settings);
        EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("TTfraSettings")), nullptr);
    }
}

// The two runs differ only in which panel is visible, so that is what decides whether closing also
// closes the preview. With the report panel showing, the preview event must follow the link and
// come while the frames are still there.
TEST_F(MainFormTest, ClosingOverTheReportViewClosesThePreviewBeforeTheFrames) {
    for (const bool reportShown : {true, false}) {
        SCOPED_TRACE(reportShown ? "report view" : "calendar");
        TTfrmZoltMain window(dataFolder());
        window.show();
        // The panels are switched directly and not through the main view value, because a real
        // change of view publishes preview events of its own and would build the frames of the
        // report view.
        window.findChild<QWidget*>(QStringLiteral("pnlMain"))->setVisible(!reportShown);
        window.findChild<QWidget*>(QStringLiteral("pnlReport"))->setVisible(reportShown);
        std::vector<std::string> order;
        EventSpy<int> link([&](int) { order.push_back("link"); });
        EventSpy<Norvak::Training::PrintPreviewReport> preview([&](const auto& p) {
            order.push_back(
                std::string(p.report ? "report" : "no report") +
                (window.findChild<QWidget*>(QStringLiteral("TTfraSplash")) ? " frames" : " no frames"));
        });
        window.close();
        // The calendar run expects the link alone: a preview event without a report view would be
        // a needless message to the frames, and the exact comparison of the lists catches it.
        const std::vector<std::string> expected = reportShown
                                                      ? std::vector<std::string>{"link", "no report frames"}
                                                      : std::vector<std::string>{"link"};
        EXPECT_EQ(order, expected);
    }
}

// Checks that one trigger changes four things together: the stored setting, the panel, the check
// mark and the menu's left margin. Two full rounds show that nothing drifts when the panel comes
// and goes.
TEST_F(MainFormTest, TheButtonPanelTogglesWithTheMenuMargin) {
    // The setting belongs to the presentation manager, not to the window, so it is set before the
    // window is built to give the test a known start whatever ran earlier.
    mainPresentation()->getButtonPanelVisible()->set(true);
    TTfrmZoltMain window(dataFolder());
    window.show();
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    QAction* toggle = actionOf(window, "actButtonPanel");
    const QWidget* buttons = window.findChild<QWidget*>(QStringLiteral("pnlButtons"));
    const QMenuBar* bar = window.findChild<QMenuBar*>(QStringLiteral("actMainMenu"));
    struct Step {
        bool visible;
        int margin;
    };
    // Where the menu's first item stands at start, with the panel shown.
    QCoreApplication::processEvents();
    // Measured in the window's coordinates, because hiding the panel can move the menu bar itself
    // as well as the item inside it.
    const int firstItem = bar->mapTo(&window, bar->actionGeometry(bar->actions().first()).topLeft()).x();
    // The panel shows at the start, so the first trigger hides it and the margin falls from 73 to
    // 5; the next one brings both back.
    for (const Step& step : {Step{false, 5}, Step{true, 73}, Step{false, 5}, Step{true, 73}}) {
        toggle->trigger();
        EXPECT_EQ(mainPresentation()->getButtonPanelVisible()->get(), step.visible);
        EXPECT_EQ(buttons->isVisible(), step.visible);
        EXPECT_EQ(toggle->isChecked(), step.visible);
        EXPECT_EQ(bar->contentsMargins().left(), step.margin);
        // The menu's first item moves with the margin.
        EXPECT_GE(bar->actionGeometry(bar->actions().first()).left(), step.margin);
        // Allows up to 20 for the style's own spacing before the first item. The lower bound alone
        // would also pass with the old, wider margin still in use: 73 is not less than 25.
        EXPECT_LT(bar->actionGeometry(bar->actions().first()).left(), step.margin + 20);
    }
    // Hidden and shown again, the panel leaves the menu where it was.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->mapTo(&window, bar->actionGeometry(bar->actions().first()).topLeft()).x(), firstItem);
}

TEST_F(MainFormTest, CtrlFOpensTheFileMenu) {
    TTfrmZoltMain window(dataFolder());
    window.show();
    // The splash hides the menu and would still change the view by itself. Waiting for it and then
    // setting the calendar makes sure the menu is there, and stays, when the key is pressed.
    ASSERT_TRUE(splashHasPickedItsView());
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    window.activateWindow();
    // Qt delivers a window's shortcuts only while that window is active, and activation is granted
    // by the window system some time after it is asked for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, Norvak::Test::WAIT_LIMIT_MS));
    QMenu* file = actionOf(window, "actmnuFile")->menu();
    ASSERT_NE(file, nullptr);
    ASSERT_FALSE(file->isVisible());
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(processUntil([file] { return file->isVisible(); }));
    // An open menu is a popup that takes the input, so it is closed before the window goes out of
    // scope.
    file->close();
}

// There are two ways to the same view: the menu action and the published ShowNewUser event. The
// view is set back to the calendar between them, since the second check would otherwise pass on
// what the first one left.
TEST_F(MainFormTest, CreatingAUserShowsTheWelcomeView) {
    TTfrmZoltMain window(dataFolder());
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    actionOf(window, "actCreateUser")->trigger();
    EXPECT_EQ(mainPresentation()->getMainView()->get(), PresentationManager::Welcome);
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    { Norvak::SwToolkit::TValueEvent<Norvak::Training::ShowNewUser> chosen(Norvak::Training::ShowNewUser{}); }
    EXPECT_EQ(mainPresentation()->getMainView()->get(), PresentationManager::Welcome);
    // Leaves the shared main view on the calendar, so that the next test does not start from the
    // welcome view.
    mainPresentation()->getMainView()->set(PresentationManager::Training);
}

TEST_F(MainFormTest, RemoveUserOpensItsDialog) {
    TTfrmZoltMain window(dataFolder());
    window.show();
    bool shown = false;
    // The test goes on only when the modal dialog has closed, so whichever dialog appears is
    // rejected, even one of the wrong class. The class is recorded and checked afterwards, which
    // gives a failed check instead of a test that hangs.
    const auto answer = answerNextDialog([&shown](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        shown = dynamic_cast<Norvak::Training::TTfrmRemoveUser*>(modal) != nullptr;
        if (dialog)
            dialog->reject();
    });
    actionOf(window, "actRemoveUser")->trigger();
    EXPECT_TRUE(shown);
    // Freed once closed.
    for (QDialog* dialog : window.findChildren<QDialog*>())
        EXPECT_EQ(dynamic_cast<Norvak::Training::TTfrmRemoveUser*>(dialog), nullptr);
}

// Makes three logs one day apart, damages the first and the last on disk, and moves the selected
// time window over them. The notice must count only unreadable logs inside that window and go away
// when there are none.
TEST_F(MainFormTest, TheStatusBarCountsTheLogsOfTheWindowThatCouldNotBeRead) {
    using Norvak::SwToolkit::DateTimeToTimeType;
    using Norvak::SwToolkit::TimeTypeToDateTime;
    TTfrmZoltMain window(dataFolder());
    window.show();
    (*TSingleton<Norvak::Training::AppManager>::instance()->getCreateUser())("Unread Logs", dataFolder());
    ASSERT_TRUE(splashHasPickedItsView());
    auto& users = *TSingleton<Norvak::Training::UserManager>::instance();
    // A date as a number of days, so adding 1 moves by a day and 0.5 by twelve hours. The logs
    // therefore start at 8 o'clock on the 1st, 2nd and 3rd of March 2031.
    const double day = TimeTypeToDateTime({2031, 3, 1, 8, 0, 0, 0});
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        Norvak::Training::NewLogHeader header;
        header.startTime = DateTimeToTimeType(day + i);
        const auto log = users.createLog(header);
        ASSERT_TRUE(log);
        log->duration()->set(1800.0);
        ASSERT_TRUE(log->save());
        files.push_back(log->fileName());
    }
    // Two of them are damaged behind the program's back.
    for (int i : {0, 2})
        std::ofstream(files[static_cast<std::size_t>(i)], std::ios::trunc) << "no log";
    // Drops the logs the manager still holds in memory. Without this the intact copies could be
    // used and the damage on disk would not be seen.
    TSingleton<Norvak::Training::LogManager>::instance()->clear();

    auto* notice = window.statusBar()->findChild<QLabel*>(QStringLiteral("unreadLogsPanel"));
    ASSERT_NE(notice, nullptr);
    auto* selection = TSingleton<Norvak::Training::SelectionManager>::instance();
    // Reaches from a day before the first log to well after the last, so all three are in it, and
    // the two damaged ones give the count of 2.
    selection->setWindow(DateTimeToTimeType(day - 1), DateTimeToTimeType(day + 5));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Logs that could not be read: 2"));
    // A window whose logs all read clears the notice.
    selection->setWindow(DateTimeToTimeType(day + 0.5), DateTimeToTimeType(day + 1.5));
    EXPECT_FALSE(notice->isVisible());
    mainPresentation()->getMainView()->set(PresentationManager::Training);
}

TEST_F(MainFormTest, AskingToChangeThreadPublishesTheWindowThenTheChange) {
    TTfrmZoltMain window(dataFolder());
    auto* selection = TSingleton<Norvak::Training::SelectionManager>::instance();
    ASSERT_NE(selection, nullptr);
    // Read before the spies are set up; the window that is published must carry these same bounds,
    // which shows that asking does not change the selection.
    const auto start = selection->getStartTime()->get();
    const auto end = selection->getEndTime()->get();
    std::vector<std::string> order;
    // A window with other bounds gets another word in the list, so one comparison at the end
    // checks the content, the number and the order of the events.
    EventSpy<Norvak::Training::TimeWindow> windows([&](const Norvak::Training::TimeWindow& w) {
        order.push_back(w.start == start && w.end == end ? "window" : "other window");
    });
    EventSpy<Norvak::Training::ThreadChanged> changed([&](const auto&) { order.push_back("changed"); });
    {
        Norvak::SwToolkit::TValueEvent<Norvak::Training::AskToChangeThread> ask(
            Norvak::Training::AskToChangeThread{});
    }
    EXPECT_EQ(order, (std::vector<std::string>{"window", "changed"}));
}

// Publishes the question as an event and answers the dialog in four ways. Only Yes accepts;
// closing the dialog counts as No. Cancel refuses too, and is the only answer that also leaves the
// current view for the calendar.
TEST_F(MainFormTest, TheBeltQuestionIsAnsweredAndCancelGoesToTheCalendar) {
    using Norvak::Training::TTfrmAcceptBelt;
    TTfrmZoltMain window(dataFolder());
    window.show();
    struct Case {
        const char* what;
        std::function<void(TTfrmAcceptBelt&)> answer;
        bool accepted;
        PresentationManager::MainVStat view;
    };
    const Case cases[] = {
        {"Yes", [](TTfrmAcceptBelt& d) { d.btnYes->click(); }, true, PresentationManager::Settings},
        {"No", [](TTfrmAcceptBelt& d) { d.btnNo->click(); }, false, PresentationManager::Settings},
        {"closed", [](TTfrmAcceptBelt& d) { d.close(); }, false, PresentationManager::Settings},
        {"Cancel", [](TTfrmAcceptBelt& d) { d.btnCancel->click(); }, false, PresentationManager::Training},
    };
    // The name the tools bar shows is the user the belt would record for.
    ASSERT_TRUE(TSingleton<Norvak::Training::AppManager>::instance()->getCreateUser() != nullptr);
    (*TSingleton<Norvak::Training::AppManager>::instance()->getCreateUser())("Belt Owner", dataFolder());
    // The splash picks the first view a second after start; on a slow run that
    // tick would land inside a question's event loop and move the view.
    ASSERT_TRUE(splashHasPickedItsView());
    // The tools bar is the calendar view's, built when that view first shows.
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    auto* tools =
        dynamic_cast<Norvak::Training::TTfraTools*>(window.findChild<QWidget*>(QStringLiteral("TTfraTools")));
    ASSERT_NE(tools, nullptr);
    // With an empty name the comparison with the dialog's user label would prove nothing, as both
    // could be empty for unrelated reasons.
    ASSERT_FALSE(tools->userName().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for every answer, so that the move to the calendar can be told from staying,
        // and so that one case does not start in the view another left.
        mainPresentation()->getMainView()->set(PresentationManager::Settings);
        QString beltShown;
        QString userShown;
        // The callback writes to the local variables by reference. That is sound because the
        // poller is a local declared after them and so is destroyed before them.
        const auto answer = answerNextDialog([&](QWidget* modal) {
            auto* dialog = dynamic_cast<TTfrmAcceptBelt*>(modal);
            ASSERT_NE(dialog, nullptr);
            beltShown = dialog->lblBeltId->text();
            userShown = dialog->lblUser->text();
            c.answer(*dialog);
        });
        // Starts with the opposite of the expected answer, so the check fails if the dialog leaves
        // the field alone. The event carries a reference, which is how the answer gets back to the
        // one who asked.
        Norvak::Training::AcceptBelt question{4711, !c.accepted};
        { Norvak::SwToolkit::TValueEvent<Norvak::Training::AcceptBelt&> ask(question); }
        EXPECT_EQ(beltShown, QStringLiteral("4711"));
        EXPECT_EQ(userShown, tools->userName());
        EXPECT_EQ(question.answer, c.accepted);
        EXPECT_EQ(mainPresentation()->getMainView()->get(), c.view);
    }
    mainPresentation()->getMainView()->set(PresentationManager::Training);
}

// The belt side hearing one belt that is not the user's, heard long enough
// to be put to the person at once; once accepted it beats at 150.
class ForeignBelt final : public Norvak::Training::IBeltHeartRate {
public:
    explicit ForeignBelt(Norvak::Training::ICheckBelt& check) : m_check(check) {}
    // Goes on asking the checker on each read until the belt is accepted. After a No it therefore
    // asks again on the next tick, and it is up to the controller not to put the question to the
    // person a second time.
    int getHeartRate() override {
        ++reads;
        if (!m_accepted)
            m_accepted = m_check.checkBelt(77, 11);
        return m_accepted ? 150 : 255;
    }
    // Hands out the two intervals once for each acceptance and forgets the acceptance with them. A
    // second call gives an empty list, and the next read of the heart rate has to go through
    // checkBelt() again.
    std::vector<int> getBeatIntervals() override {
        const bool had = m_accepted;
        m_accepted = false;
        return had ? std::vector<int>{400, 401} : std::vector<int>{};
    }
    // Counted on every read, so the test can wait for a number of ticks to pass instead of for a
    // length of time.
    std::atomic<int> reads{0};

private:
    Norvak::Training::ICheckBelt& m_check;
    bool m_accepted = false;
};

// Plays three monitoring runs with the same strange belt: Cancel, No and Yes. Each run must ask
// once. Only the accepted run may add a log, which is then read back from its file to compare it
// with what the belt delivered.
TEST_F(MainFormTest, MonitoringRunsAskAboutAForeignBeltAndStoreOnlyAcceptedRuns) {
    using Norvak::Training::AcceptBelt;
    using Norvak::Training::TTfrmAcceptBelt;
    TTfrmZoltMain window(dataFolder());
    window.show();
    (*TSingleton<Norvak::Training::AppManager>::instance()->getCreateUser())("Run Owner", dataFolder());
    // The start-up view hands over to the first real view on its own.
    ASSERT_TRUE(splashHasPickedItsView());
    auto* monitor = TSingleton<Norvak::Training::MonitorController>::instance();
    ASSERT_NE(monitor, nullptr);
    ForeignBelt belt(*monitor);
    // The controller keeps a plain pointer to a local object, so the source has to be taken out
    // again before this test ends and the belt is destroyed.
    monitor->setBeltSource(&belt);
    auto& users = *TSingleton<Norvak::Training::UserManager>::instance();
    const std::size_t logsBefore = users.getLogDescriptors().get().size();
    // Without a callback the spy only counts. It listens to the event that carries the question,
    // so it tells how often a person would have been asked, whatever the answer.
    EventSpy<AcceptBelt&> asked;
    // Takes a pointer to a member, so one helper can press any of the three buttons: the dialog to
    // press it in does not exist yet when the helper is called.
    auto answerWith = [](QPushButton* TTfrmAcceptBelt::*button) {
        return answerNextDialog([button](QWidget* modal) {
            if (auto* dialog = dynamic_cast<TTfrmAcceptBelt*>(modal))
                (dialog->*button)->click();
        });
    };
    // The target is fixed at the call, so ticksLater(2) with 5 reads behind it waits for the
    // seventh. The wait runs the event loop, which lets the monitoring go on meanwhile.
    auto ticksLater = [&](int n) {
        const int until = belt.reads + n;
        return processUntil([&] { return belt.reads >= until; });
    };

    // Cancel: back to the calendar, nothing stored.
    std::optional<Norvak::Test::ModalPoller> answer = answerWith(&TTfrmAcceptBelt::btnCancel);
    mainPresentation()->getMainView()->set(PresentationManager::Monitoring);
    EXPECT_TRUE(processUntil(
        [&] { return mainPresentation()->getMainView()->get() == PresentationManager::Training; }));
    EXPECT_EQ(asked.count, 1);
    EXPECT_FALSE(monitor->recording().get());
    EXPECT_EQ(users.getLogDescriptors().get().size(), logsBefore);

    // No: the run goes on without asking again, and stores nothing.
    answer = answerWith(&TTfrmAcceptBelt::btnNo);
    mainPresentation()->getMainView()->set(PresentationManager::Monitoring);
    EXPECT_TRUE(processUntil([&] { return asked.count == 2; }));
    // The belt is still not accepted, so the reads during these ticks reach the checker again.
    // That the count stays at 2 shows that the No is remembered for the rest of the run.
    EXPECT_TRUE(ticksLater(2));
    EXPECT_EQ(asked.count, 2);
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    EXPECT_EQ(users.getLogDescriptors().get().size(), logsBefore);

    // The next run asks again; Yes records, and leaving stores the run.
    answer = answerWith(&TTfrmAcceptBelt::btnYes);
    mainPresentation()->getMainView()->set(PresentationManager::Monitoring);
    // Waits for the recording and not for the question, since recording starts only after the
    // answer has been handled.
    EXPECT_TRUE(processUntil([&] { return monitor->recording().get(); }));
    EXPECT_EQ(asked.count, 3);
    EXPECT_TRUE(ticksLater(2));
    EXPECT_EQ(monitor->heartRate().get(), 150);
    // Leaving the monitoring view ends the run, and the log is written at that point; the
    // descriptors read next already have to contain it.
    mainPresentation()->getMainView()->set(PresentationManager::Training);
    const auto logs = users.getLogDescriptors().get();
    ASSERT_EQ(logs.size(), logsBefore + 1);
    monitor->setBeltSource(nullptr);
    // Read back from its file: a recorded log with a byte a tick and the belt's intervals.
    Norvak::Training::TrainingLog stored(users.getUserFolder() + std::to_string(logs.back().logId));
    ASSERT_TRUE(stored.isLoaded());
    EXPECT_EQ(stored.logType()->get(), 1);
    const std::vector<unsigned char> samples = stored.hrSamples()->get();
    EXPECT_GE(samples.size(), 2u);
    // Every stored sample must be 150. This also shows that the 255 the belt gave before it was
    // accepted did not get into the log.
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 150), static_cast<long>(samples.size()));
    EXPECT_EQ(stored.ibiSamples()->get(), (std::vector<int>{400, 401}));
    EXPECT_EQ(stored.maxHr()->get(), 150);
}

// Help pages in a folder of the test's own, and what the window hands to the desktop.
class MainFormHelpTest : public MainFormTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_help.isValid());
        HelpPages::setFolder(m_help.path());
        // Replaces the hand-over to the desktop with a list, so no browser starts during a test.
        // Returning true reports the page as opened; the function holds a pointer to this fixture
        // and must be removed before the fixture goes.
        HelpPages::setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    // Takes back what is shared by the process or lies on disk: the opener, the folder, the
    // language and the settings file that a test may have written. The base class comes last.
    void TearDown() override {
        HelpPages::setUrlOpener({});
        HelpPages::setFolder({});
        Norvak::SwToolkit::StringManager::resetLanguage();
        QFile::remove(Norvak::Platform::programSettingsFile());
        MainFormTest::TearDown();
    }
    void writePage(const QString& name) {
        QFile page(m_help.path() + QLatin1Char('/') + name);
        // An assertion in a helper ends only the helper, but it still marks the test as failed. A
        // name with a subfolder works only if that folder has been made before.
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
    }
    QUrl page(const QString& name) const {
        return QUrl::fromLocalFile(m_help.path() + QLatin1Char('/') + name);
    }
    // Lays a language of these lines over English.
    void layLanguage(const std::string& lines) {
        // Placed beside the help folder and not in it, so it cannot be mistaken for a help page.
        // The process id keeps test programs that run at the same time from writing to the same
        // file.
        const std::string file =
            m_help.path().toStdString() + "/../lang-" + std::to_string(::getpid()) + ".txt";
        {
            // The stream lives in a block of its own, so the text is flushed and the file closed
            // before it is loaded.
            std::ofstream out(file);
            out << lines;
        }
        ASSERT_TRUE(Norvak::SwToolkit::StringManager::loadLanguage(file));
        std::remove(file.c_str());
    }
    // A language whose help file name is the one given.
    void helpFileName(const std::string& name) { layLanguage("3006\t" + name + "\n"); }

    QTemporaryDir m_help;
    std::vector<QUrl> opened;
};

// F1 has to work from the window itself, from a panel that is hidden and from a frame deep inside,
// even while the menu that holds the command does not show. The second half calls FormHelp()
// directly with numbers that must and must not open the page.
TEST_F(MainFormHelpTest, F1AnywhereInTheWindowOpensTheHelpContents) {
    writePage(HelpPages::FALLBACK_PAGE);
    TTfrmZoltMain window(dataFolder());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, Norvak::Test::WAIT_LIMIT_MS));
    // The splash view shows no menu; F1 works all the same.
    ASSERT_FALSE(window.findChild<QMenuBar*>(QStringLiteral("actMainMenu"))->isVisible());
    QWidget* deep = window.findChild<QWidget*>(QStringLiteral("TTfraSplash"));
    ASSERT_NE(deep, nullptr);
    for (QWidget* target :
         {static_cast<QWidget*>(&window), window.findChild<QWidget*>(QStringLiteral("pnlMain")), deep}) {
        opened.clear();
        QTest::keyClick(target, Qt::Key_F1);
        EXPECT_EQ(opened, std::vector<QUrl>{page(HelpPages::FALLBACK_PAGE)})
            << target->objectName().toStdString();
    }
    opened.clear();
    actionOf(window, "HelpContents1")->trigger();
    EXPECT_EQ(opened.size(), 1u);

    // Only the contents commands open anything.
    for (const int command : {0, 2, 3, 7, 9, 0x0102}) {
        opened.clear();
        // FormHelp() returns true for a command it does nothing with as well, so its result does
        // not tell whether a page was opened; the list does.
        EXPECT_TRUE(window.FormHelp(command, 0));
        EXPECT_TRUE(opened.empty()) << command;
    }
    for (const int command : {TTfrmZoltMain::HELP_CONTEXT, TTfrmZoltMain::HELP_CONTEXTPOPUP}) {
        opened.clear();
        EXPECT_TRUE(window.FormHelp(command, 0));
        EXPECT_EQ(opened.size(), 1u) << command;
    }
}

TEST_F(MainFormHelpTest, TheHelpNameOfALanguageIsABareNameOrTheFallback) {
    writePage(HelpPages::FALLBACK_PAGE);
    writePage(QStringLiteral("KelvadoZolt_DE.html"));
    QDir(m_help.path()).mkdir(QStringLiteral("de"));
    writePage(QStringLiteral("de/KelvadoZolt_DE.html"));
    struct Case {
        std::string name;
        QString expected;
    };
    // The name's .chm ending is replaced by .html. A name with a folder in it gives the fallback
    // page even though the file it points to exists, in "de" and by way of "..", so the refusal
    // comes from the name and not from a missing file.
    const Case cases[] = {
        {"KelvadoZolt_DE.chm", QStringLiteral("KelvadoZolt_DE.html")},
        {"KelvadoZolt_FR.chm", HelpPages::FALLBACK_PAGE},
        {"de/KelvadoZolt_DE.chm", HelpPages::FALLBACK_PAGE},
        {"../" + QFileInfo(m_help.path()).fileName().toStdString() + "/KelvadoZolt_DE.chm",
         HelpPages::FALLBACK_PAGE},
        {"..", HelpPages::FALLBACK_PAGE},
    };
    // One window serves every case: the help name is looked up each time the help is opened, so a
    // language loaded later still takes effect.
    TTfrmZoltMain window(dataFolder());
    for (const Case& c : cases) {
        helpFileName(c.name);
        opened.clear();
        window.HelpContents1Execute();
        EXPECT_EQ(opened, std::vector<QUrl>{page(c.expected)}) << c.name;
    }
}

// No page is written here, so even the fallback is missing. The message must name the full path
// that was looked for, and nothing may be handed to the desktop.
TEST_F(MainFormHelpTest, AMissingPageIsNamedInAMessage) {
    Norvak::Test::FakePresenter messages;
    TTfrmZoltMain window(dataFolder());
    window.HelpContents1Execute();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::string missing = (m_help.path() + QLatin1Char('/') + HelpPages::FALLBACK_PAGE).toStdString();
    EXPECT_EQ(messages.shown[0], "This help page cannot be found:\n" + missing);
}

TEST_F(MainFormHelpTest, APageOthersMayChangeIsNotOpenedAndTheMessageSaysWhy) {
    writePage(HelpPages::FALLBACK_PAGE);
    const QString file = m_help.path() + QLatin1Char('/') + HelpPages::FALLBACK_PAGE;
    // Gives other users the right to write, which is the condition the window refuses. The page
    // exists and can be read, so the permission is the only reason left for not opening it.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                                QFile::WriteOther));
    Norvak::Test::FakePresenter messages;
    TTfrmZoltMain window(dataFolder());
    window.HelpContents1Execute();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    // The message holds two paths: the resolved one of the file that others may change, and the
    // one the help was asked for. They differ where the temporary folder is reached through a
    // symbolic link, so the first is resolved here too.
    EXPECT_EQ(messages.shown[0], "This help page is not opened, because all users may change " +
                                     QFileInfo(file).canonicalFilePath().toStdString() + ":\n" +
                                     file.toStdString());
}

// A stand-in xdg-open first on the path: as xdg-open ends on a machine
// without a browser, saying so on its error output, line after line.
class NoBrowser {
public:
    // Puts the folder with the script in front of the search path, so this xdg-open is found
    // before an installed one. The old path is already saved at this point, because members are
    // initialised before the constructor's body runs.
    NoBrowser() {
        EXPECT_TRUE(m_bin.isValid());
        {
            // Closed at the end of the block, before the file is made executable; the system may
            // refuse to run a script that is still open for writing.
            std::ofstream script((m_bin.path() + QStringLiteral("/xdg-open")).toStdString());
            script << "#!/bin/sh\nfor i in 1 2 3; do echo \"xdg-mime: mimetype not found\" >&2; done\n"
                   << "echo \"Couldn't find a suitable web browser!\" >&2\nexit 3\n";
        }
        QFile::setPermissions(m_bin.path() + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", m_bin.path().toLocal8Bit() + ":" + m_path);
    }
    // The path belongs to the whole process, so it must be put back; whatever is started after
    // this object is gone is searched for in the usual folders again.
    ~NoBrowser() { qputenv("PATH", m_path); }
    NoBrowser(const NoBrowser&) = delete;
    NoBrowser& operator=(const NoBrowser&) = delete;

private:
    QTemporaryDir m_bin;
    QByteArray m_path = qgetenv("PATH");
};

// The columns of the last line of text in a picture, in a font of `height`
// pixels: the first and last columns with dark pixels in the rows of the
// lowest line.
struct InkSpan {
    int first = -1;
    int last = -1;
};

// Looks from the bottom up for the first row with a dark pixel and then measures the rows of that
// line. With a height of 16 and the lowest dark row at 100 it looks at rows 100 to 86. In a
// picture without dark pixels both columns stay -1.
InkSpan lastLine(const QImage& image, int height) {
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 96; };
    int bottom = -1;
    for (int y = image.height() - 1; y >= 0 && bottom < 0; --y)
        for (int x = 0; x < image.width() && bottom < 0; ++x)
            if (dark(x, y))
                bottom = y;
    InkSpan span;
    for (int y = bottom; y >= 0 && y > bottom - height + 1; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!dark(x, y))
                continue;
            // The -1 of a span that is still empty must not take part in the minimum, or it would
            // win against every real column; the maximum needs no such care.
            span.first = span.first < 0 ? x : std::min(span.first, x);
            span.last = std::max(span.last, x);
        }
    }
    return span;
}

TEST_F(MainFormHelpTest, WithoutABrowserTheMessageSaysWhereTheHelpIs) {
    writePage(HelpPages::FALLBACK_PAGE);
    // The desktop's own opener, finding no program for the page.
    HelpPages::setUrlOpener({});
    Norvak::Test::TempFolder log;
    Norvak::Test::FakePresenter messages;
    std::string terminal;
    {
        NoBrowser noBrowser;
        Norvak::Test::ErrorOutputCapture errorOutput;
        TTfrmZoltMain window(dataFolder());
        // A language file fills the numbers of its range, this one too: none
        // of its texts takes the place of the program's own message.
        layLanguage("4075\tEin Text der Sprachdatei, %s\n");
        // Only starts the opener, which runs as a process of its own. How it ended is known later,
        // so the event loop has to run until the window no longer reports a page being handed
        // over.
        window.HelpContents1Execute();
        EXPECT_TRUE(processUntil([&window] { return !window.handingOverPage(); }));
        // Read while the capture is still active and after the opener has finished, so its
        // complete output would be in here if it had reached the terminal.
        terminal = errorOutput.take();
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "No program was found to show the help. The help is in the file:\n" +
                                     page(HelpPages::FALLBACK_PAGE).toLocalFile().toStdString());
    // What the opener said stays off the terminal; the error log keeps its end.
    EXPECT_EQ(terminal.find("suitable web browser"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("xdg-mime"), std::string::npos) << terminal;
    // Three parts are checked together: the message names the file, the terminal stays quiet, and
    // the error log has the exit code 3 and the last line the script wrote. The last line is the
    // one that gives the reason.
    EXPECT_NE(log.errorLog().find("xdg-open ended with 3: "), std::string::npos) << log.errorLog();
    EXPECT_NE(log.errorLog().find("Couldn't find a suitable web browser!"), std::string::npos)
        << log.errorLog();
}

// The message box of that message, in help folders whose names hold
// hyphens, where lines may break: one path wider than a message box makes
// itself (half the offscreen screen), one narrower than the sentence above
// it. The path stands whole on its line, the box as wide as it needs, and
// no line is cut at the box's edge.
TEST_F(MainFormHelpTest, WithoutABrowserTheBoxShowsTheHelpsPathWhole) {
    // This test needs the real message box, since it measures drawn text. It therefore uses the
    // desktop's opener and the popup presenter, and not the fake one that only records messages.
    HelpPages::setUrlOpener({});
    Norvak::Platform::installPopupPresenter();
    for (const char* name : {"/kelvado-zolt-help-pages/of-the-training-diary", "/h-e-l-p"}) {
        SCOPED_TRACE(name);
        const QString folder = m_help.path() + QLatin1String(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        HelpPages::setFolder(folder);
        {
            // An empty file is enough: the page has to exist to be handed over, but the script
            // does not read it.
            QFile pageFile(folder + QLatin1Char('/') + HelpPages::FALLBACK_PAGE);
            ASSERT_TRUE(pageFile.open(QIODevice::WriteOnly));
        }
        const QString path = folder + QLatin1Char('/') + HelpPages::FALLBACK_PAGE;
        QImage text;
        QFont font;
        // Set up before the help is opened, because the box is modal and its picture has to be
        // taken while it is open. The picture and the font are filled in through the references
        // given here.
        const auto grab = Norvak::Test::takeBoxText(text, font);
        {
            NoBrowser noBrowser;
            TTfrmZoltMain window(dataFolder());
            window.HelpContents1Execute();
            // Waits for both, as the picture is taken while the box is still open and the
            // hand-over may not be finished at that moment.
            EXPECT_TRUE(processUntil([&] { return !window.handingOverPage() && !text.isNull(); }));
        }
        ASSERT_FALSE(text.isNull());
        // The last line drawn is the path, as wide as the whole path in the box's font.
        const QFontMetrics metrics(font);
        const InkSpan last = lastLine(text, metrics.height());
        ASSERT_GE(last.first, 0);
        // The ink is a little narrower than the advance width, which includes the blank space
        // beside the first and last letter; 4 pixels are allowed for that. A path broken at a
        // hyphen would leave a much shorter last line.
        EXPECT_GE(last.last - last.first + 1, metrics.horizontalAdvance(path) - 4) << path.toStdString();
        // No text reaches the label's right edge, where a line too long for it is cut.
        const InkSpan all = lastLine(text, text.height());
        EXPECT_LT(all.last, text.width() - 2);
    }
    // Takes the presenter installed above out of the shared manager, so that a message in a later
    // test does not open a real, blocking box.
    Norvak::SwToolkit::TSingleton<Norvak::Training::PopupMessageManager>::instance()->setPresenter(nullptr);
}

// The address comes from the settings file, which a user can edit, so only web addresses may be
// opened. For a local file, another scheme or no value, the action is off and triggering it opens
// nothing.
TEST_F(MainFormHelpTest, TheFaqIsAWebAddressOfTheSettingsOrNothing) {
    struct Case {
        const char* value;
        bool enabled;
    };
    const Case cases[] = {
        {"https://norvak.example/faq", true},
        {"http://norvak.example/faq", true},
        {"file:///etc/passwd", false},
        {"ftp://norvak.example/faq", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        {
            // The settings object lives in a block of its own, because its destructor writes the
            // value to the file. The window built below reads it from there, which is also why
            // every case needs a new window.
            QSettings settings(Norvak::Platform::programSettingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Help/FaqUrl"), QString::fromUtf8(c.value));
        }
        TTfrmZoltMain window(dataFolder());
        QAction* faq = actionOf(window, "BrowseURL1");
        EXPECT_EQ(faq->isEnabled(), c.enabled);
        opened.clear();
        // Qt ignores trigger() on a disabled action, so the refused values must leave the list
        // empty, while an accepted one must arrive unchanged and only once.
        faq->trigger();
        EXPECT_EQ(opened,
                  c.enabled ? std::vector<QUrl>{QUrl(QString::fromUtf8(c.value))} : std::vector<QUrl>{});
    }
}

} // namespace
